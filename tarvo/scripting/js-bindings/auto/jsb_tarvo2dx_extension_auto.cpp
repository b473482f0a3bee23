#include "scripting/js-bindings/auto/jsb_tarvo2dx_extension_auto.h"

#include "assets-manager/AssetsManagerEx.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

using tarvo2d::extension::AssetsManagerEx;
using tarvo2d::extension::EventAssetsManagerEx;
using tarvo2d::extension::Manifest;
using tarvo2d::extension::ManifestAsset;

se::Object* jsb_tarvo2d_extension_AssetsManagerEx_proto = nullptr;
se::ScriptClass* jsb_tarvo2d_extension_AssetsManagerEx_class = nullptr;
se::Object* jsb_tarvo2d_extension_EventAssetsManagerEx_proto = nullptr;
se::ScriptClass* jsb_tarvo2d_extension_EventAssetsManagerEx_class = nullptr;
se::Object* jsb_tarvo2d_extension_Manifest_proto = nullptr;
se::ScriptClass* jsb_tarvo2d_extension_Manifest_class = nullptr;

namespace {

#define EXT_SITE(name) ::se::bind::Site{#name, __FILE__, __LINE__}

// A script function called with the manager's script object as `this`
// (only during the engine run that made it).
class ScriptFunction {
public:
    ScriptFunction(se::Object* thisObject, se::Object* function)
        : _this(thisObject != nullptr ? se::Value(thisObject) : se::Value()),
          _function(function),
          _vmId(se::ScriptEngine::getInstance()->getVMId()) {}
    bool call(const se::ValueList& args, se::Value* result) const {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid() || engine->getVMId() != _vmId || !_function.isObject()) {
            return false;
        }
        engine->clearException();
        se::Object* thisObject = _this.isObject() ? _this.toObject() : nullptr;
        if (!_function.toObject()->call(args, thisObject, result)) {
            engine->clearException();
            return false;
        }
        return true;
    }

private:
    se::Value _this;
    se::Value _function;
    uint32_t _vmId;
};

// The function argument as an adapter source, kept in `slot` of the manager's
// script object (so it lives as long as that object); null for any other
// value, which also clears the slot.
std::shared_ptr<ScriptFunction> keepFunction(se::Object* self, const char* slot, const se::Value& value) {
    const bool isFunction = value.isObject() && value.toObject()->isFunction();
    if (self != nullptr) {
        self->setProperty(slot, isFunction ? value : se::Value::Undefined);
    }
    return isFunction ? std::make_shared<ScriptFunction>(self, value.toObject()) : nullptr;
}

AssetsManagerEx::EventCallback eventAdapter(std::shared_ptr<ScriptFunction> fn) {
    if (!fn) {
        return nullptr;
    }
    return [fn](EventAssetsManagerEx* event) {
        v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
        se::ValueList args(1);
        nativePtrToScriptValue(event, &args[0]);
        fn->call(args, nullptr);
    };
}

AssetsManagerEx::VerifyCallback verifyAdapter(std::shared_ptr<ScriptFunction> fn) {
    if (!fn) {
        return nullptr;
    }
    return [fn](const std::string& path, ManifestAsset asset) {
        v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
        se::ValueList args(2);
        args[0].setString(path);
        ManifestAsset_to_seval(asset, &args[1]);
        se::Value result;
        if (!fn->call(args, &result)) {
            return false;  // a failing verify function refuses the file
        }
        bool accepted = false;
        seval_to_boolean(result, &accepted);
        return accepted;
    };
}

AssetsManagerEx::VersionCompareHandle versionAdapter(std::shared_ptr<ScriptFunction> fn) {
    if (!fn) {
        return nullptr;
    }
    return [fn](const std::string& a, const std::string& b) {
        v8::HandleScope scope(se::ScriptEngine::getInstance()->getIsolate());
        se::ValueList args(2);
        args[0].setString(a);
        args[1].setString(b);
        se::Value result;
        int32_t order = 0;
        if (fn->call(args, &result) && !seval_to_int32(result, &order)) {
            SE_REPORT_ERROR("lambda function : Error processing return value with type int");
            order = 0;
        }
        return static_cast<int>(order);
    };
}

// ---- jsb.AssetsManager -------------------------------------------------------

SE_FINALIZER(js_tarvo2d_extension_AssetsManagerEx_finalize, AssetsManagerEx)

bool js_extension_AssetsManagerEx_constructor(se::CallState& s) {
    const se::ValueList& args = s.args();
    se::Object* self = s.thisObject();
    std::string url;
    std::string storage;
    if (self == nullptr || (args.size() != 2 && args.size() != 3) || !seval_to_std_string(args[0], &url) ||
        !seval_to_std_string(args[1], &storage)) {
        SE_REPORT_ERROR("wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    AssetsManagerEx* native = nullptr;
    if (args.size() == 3) {
        native = new AssetsManagerEx(url, storage, versionAdapter(keepFunction(self, "__versionCompare", args[2])));
    } else {
        native = new AssetsManagerEx(url, storage);
    }
    self->setPrivateData(native);
    return true;
}
SE_BIND_CTOR(js_extension_AssetsManagerEx_constructor, jsb_tarvo2d_extension_AssetsManagerEx_class,
             js_tarvo2d_extension_AssetsManagerEx_finalize)

int32_t getStateGlue(AssetsManagerEx* self) { return static_cast<int32_t>(self->getState()); }

SE_METHOD(js_extension_AssetsManagerEx_getDownloadedFiles, &AssetsManagerEx::getDownloadedFiles)
SE_METHOD(js_extension_AssetsManagerEx_downloadFailedAssets, &AssetsManagerEx::downloadFailedAssets)
SE_METHOD(js_extension_AssetsManagerEx_getTotalFiles, &AssetsManagerEx::getTotalFiles)
SE_METHOD(js_extension_AssetsManagerEx_checkUpdate, &AssetsManagerEx::checkUpdate)
SE_METHOD(js_extension_AssetsManagerEx_setMaxConcurrentTask, &AssetsManagerEx::setMaxConcurrentTask)
SE_METHOD(js_extension_AssetsManagerEx_getLocalManifest, &AssetsManagerEx::getLocalManifest)
SE_METHOD(js_extension_AssetsManagerEx_getRemoteManifest, &AssetsManagerEx::getRemoteManifest)
SE_METHOD(js_extension_AssetsManagerEx_cancelUpdate, &AssetsManagerEx::cancelUpdate)
SE_METHOD(js_extension_AssetsManagerEx_isResuming, &AssetsManagerEx::isResuming)
SE_METHOD_FN(js_extension_AssetsManagerEx_getState, &getStateGlue)
SE_METHOD(js_extension_AssetsManagerEx_getMaxConcurrentTask, &AssetsManagerEx::getMaxConcurrentTask)
SE_METHOD(js_extension_AssetsManagerEx_getTotalBytes, &AssetsManagerEx::getTotalBytes)
SE_METHOD(js_extension_AssetsManagerEx_getStoragePath, &AssetsManagerEx::getStoragePath)
SE_METHOD(js_extension_AssetsManagerEx_update, &AssetsManagerEx::update)
SE_METHOD(js_extension_AssetsManagerEx_getDownloadedBytes, &AssetsManagerEx::getDownloadedBytes)
SE_METHOD(js_extension_AssetsManagerEx_prepareUpdate, &AssetsManagerEx::prepareUpdate)
SE_METHOD(js_extension_AssetsManagerEx_loadRemoteManifest, &AssetsManagerEx::loadRemoteManifest)
// loadLocalManifest(url) or loadLocalManifest(manifest or null, storagePath).
bool js_extension_AssetsManagerEx_loadLocalManifest(se::CallState& s) {
    const auto site = EXT_SITE(js_extension_AssetsManagerEx_loadLocalManifest);
    AssetsManagerEx* self = se::bind::nativeThis<AssetsManagerEx>(s, site);
    if (self == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    if (args.size() == 1) {
        std::string url;
        if (seval_to_std_string(args[0], &url)) {
            s.rval().setBoolean(self->loadLocalManifest(url));
            return true;
        }
    } else if (args.size() == 2) {
        Manifest* manifest = nullptr;
        std::string storage;
        if (scriptValueToNativePtr(args[0], &manifest) && seval_to_std_string(args[1], &storage)) {
            s.rval().setBoolean(self->loadLocalManifest(manifest, storage));
            return true;
        }
    }
    se::bind::reportNoOverload(site, args.size());
    return false;
}
SE_BIND_FUNC(js_extension_AssetsManagerEx_loadLocalManifest)
SE_FACTORY(js_extension_AssetsManagerEx_create, &AssetsManagerEx::create)

template <typename Install>
bool setAdapter(se::CallState& s, const se::bind::Site& site, Install install) {
    AssetsManagerEx* self = se::bind::nativeThis<AssetsManagerEx>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    install(self, s.thisObject(), s.args()[0]);
    return true;
}

bool js_extension_AssetsManagerEx_setEventCallback(se::CallState& s) {
    return setAdapter(s, EXT_SITE(js_extension_AssetsManagerEx_setEventCallback),
                      [](AssetsManagerEx* self, se::Object* obj, const se::Value& v) {
                          self->setEventCallback(eventAdapter(keepFunction(obj, "__eventCallback", v)));
                      });
}
SE_BIND_FUNC(js_extension_AssetsManagerEx_setEventCallback)

bool js_extension_AssetsManagerEx_setVerifyCallback(se::CallState& s) {
    return setAdapter(s, EXT_SITE(js_extension_AssetsManagerEx_setVerifyCallback),
                      [](AssetsManagerEx* self, se::Object* obj, const se::Value& v) {
                          self->setVerifyCallback(verifyAdapter(keepFunction(obj, "__verifyCallback", v)));
                      });
}
SE_BIND_FUNC(js_extension_AssetsManagerEx_setVerifyCallback)

bool js_extension_AssetsManagerEx_setVersionCompareHandle(se::CallState& s) {
    return setAdapter(s, EXT_SITE(js_extension_AssetsManagerEx_setVersionCompareHandle),
                      [](AssetsManagerEx* self, se::Object* obj, const se::Value& v) {
                          self->setVersionCompareHandle(versionAdapter(keepFunction(obj, "__versionCompare", v)));
                      });
}
SE_BIND_FUNC(js_extension_AssetsManagerEx_setVersionCompareHandle)

// ---- jsb.EventAssetsManager ---------------------------------------------------

SE_FINALIZER(js_tarvo2d_extension_EventAssetsManagerEx_finalize, EventAssetsManagerEx)

bool js_extension_EventAssetsManagerEx_constructor(se::CallState& s) {
    const auto site = EXT_SITE(js_extension_EventAssetsManagerEx_constructor);
    const se::ValueList& args = s.args();
    se::Object* self = s.thisObject();
    if (args.size() < 3) {
        se::bind::reportArgumentCount(site, args.size(), 3);
        return false;
    }
    std::string name;
    AssetsManagerEx* manager = nullptr;
    int32_t code = 0;
    bool ok = seval_to_std_string(args[0], &name);
    ok = scriptValueToNativePtr(args[1], &manager) && ok;
    ok = seval_to_int32(args[2], &code) && ok;
    if (!ok || self == nullptr) {
        se::bind::reportBadArguments(site);
        return false;
    }
    self->setPrivateData(
        new EventAssetsManagerEx(name, manager, static_cast<EventAssetsManagerEx::EventCode>(code)));
    return true;
}
SE_BIND_CTOR(js_extension_EventAssetsManagerEx_constructor, jsb_tarvo2d_extension_EventAssetsManagerEx_class,
             js_tarvo2d_extension_EventAssetsManagerEx_finalize)

int32_t getEventCodeGlue(EventAssetsManagerEx* self) { return static_cast<int32_t>(self->getEventCode()); }

SE_METHOD(js_extension_EventAssetsManagerEx_getAssetsManagerEx, &EventAssetsManagerEx::getAssetsManagerEx)
SE_METHOD(js_extension_EventAssetsManagerEx_getDownloadedFiles, &EventAssetsManagerEx::getDownloadedFiles)
SE_METHOD(js_extension_EventAssetsManagerEx_getTotalFiles, &EventAssetsManagerEx::getTotalFiles)
SE_METHOD(js_extension_EventAssetsManagerEx_getAssetId, &EventAssetsManagerEx::getAssetId)
SE_METHOD(js_extension_EventAssetsManagerEx_getTotalBytes, &EventAssetsManagerEx::getTotalBytes)
SE_METHOD(js_extension_EventAssetsManagerEx_getCURLECode, &EventAssetsManagerEx::getCURLECode)
SE_METHOD(js_extension_EventAssetsManagerEx_getMessage, &EventAssetsManagerEx::getMessage)
SE_METHOD(js_extension_EventAssetsManagerEx_getCURLMCode, &EventAssetsManagerEx::getCURLMCode)
SE_METHOD(js_extension_EventAssetsManagerEx_getDownloadedBytes, &EventAssetsManagerEx::getDownloadedBytes)
SE_METHOD(js_extension_EventAssetsManagerEx_getPercentByFile, &EventAssetsManagerEx::getPercentByFile)
SE_METHOD_FN(js_extension_EventAssetsManagerEx_getEventCode, &getEventCodeGlue)
SE_METHOD(js_extension_EventAssetsManagerEx_getPercent, &EventAssetsManagerEx::getPercent)
SE_METHOD(js_extension_EventAssetsManagerEx_isResuming, &EventAssetsManagerEx::isResuming)

// ---- jsb.Manifest ------------------------------------------------------------

SE_FINALIZER(js_tarvo2d_extension_Manifest_finalize, Manifest)

bool js_extension_Manifest_constructor(se::CallState& s) {
    const se::ValueList& args = s.args();
    se::Object* self = s.thisObject();
    std::string first;
    std::string second;
    bool ok = self != nullptr && args.size() <= 2;
    if (ok && !args.empty()) {
        ok = seval_to_std_string(args[0], &first);
    }
    if (ok && args.size() == 2) {
        ok = seval_to_std_string(args[1], &second);
    }
    if (!ok) {
        SE_REPORT_ERROR("wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    self->setPrivateData(args.size() == 2 ? new Manifest(first, second) : new Manifest(first));
    return true;
}
SE_BIND_CTOR(js_extension_Manifest_constructor, jsb_tarvo2d_extension_Manifest_class,
             js_tarvo2d_extension_Manifest_finalize)

SE_METHOD(js_extension_Manifest_getManifestRoot, &Manifest::getManifestRoot)
SE_METHOD(js_extension_Manifest_setUpdating, &Manifest::setUpdating)
SE_METHOD(js_extension_Manifest_getManifestFileUrl, &Manifest::getManifestFileUrl)
SE_METHOD(js_extension_Manifest_isVersionLoaded, &Manifest::isVersionLoaded)
SE_METHOD(js_extension_Manifest_parseFile, &Manifest::parseFile)
SE_METHOD(js_extension_Manifest_isLoaded, &Manifest::isLoaded)
SE_METHOD(js_extension_Manifest_getPackageUrl, &Manifest::getPackageUrl)
SE_METHOD(js_extension_Manifest_isUpdating, &Manifest::isUpdating)
SE_METHOD(js_extension_Manifest_getVersion, &Manifest::getVersion)
SE_METHOD(js_extension_Manifest_parseJSONString, &Manifest::parseJSONString)
SE_METHOD(js_extension_Manifest_getVersionFileUrl, &Manifest::getVersionFileUrl)
SE_METHOD(js_extension_Manifest_getSearchPaths, &Manifest::getSearchPaths)

se::Object* registered(se::ScriptClass* cls, se::ScriptClass** classVar, se::Object** protoVar) {
    cls->install();
    *classVar = cls;
    *protoVar = cls->getProto();
    return *protoVar;
}

}  // namespace

bool register_all_extension(se::Object* global) {
    se::Object* jsb = se::bind::namespaceObject(global, "jsb");

    auto* am = se::ScriptClass::create("AssetsManager", jsb, nullptr, _SE(js_extension_AssetsManagerEx_constructor));
    am->defineFunction("getDownloadedFiles", _SE(js_extension_AssetsManagerEx_getDownloadedFiles));
    am->defineFunction("setEventCallback", _SE(js_extension_AssetsManagerEx_setEventCallback));
    am->defineFunction("downloadFailedAssets", _SE(js_extension_AssetsManagerEx_downloadFailedAssets));
    am->defineFunction("getTotalFiles", _SE(js_extension_AssetsManagerEx_getTotalFiles));
    am->defineFunction("checkUpdate", _SE(js_extension_AssetsManagerEx_checkUpdate));
    am->defineFunction("loadLocalManifest", _SE(js_extension_AssetsManagerEx_loadLocalManifest));
    am->defineFunction("setMaxConcurrentTask", _SE(js_extension_AssetsManagerEx_setMaxConcurrentTask));
    am->defineFunction("getLocalManifest", _SE(js_extension_AssetsManagerEx_getLocalManifest));
    am->defineFunction("getRemoteManifest", _SE(js_extension_AssetsManagerEx_getRemoteManifest));
    am->defineFunction("cancelUpdate", _SE(js_extension_AssetsManagerEx_cancelUpdate));
    am->defineFunction("isResuming", _SE(js_extension_AssetsManagerEx_isResuming));
    am->defineFunction("getState", _SE(js_extension_AssetsManagerEx_getState));
    am->defineFunction("getMaxConcurrentTask", _SE(js_extension_AssetsManagerEx_getMaxConcurrentTask));
    am->defineFunction("setVersionCompareHandle", _SE(js_extension_AssetsManagerEx_setVersionCompareHandle));
    am->defineFunction("getTotalBytes", _SE(js_extension_AssetsManagerEx_getTotalBytes));
    am->defineFunction("setVerifyCallback", _SE(js_extension_AssetsManagerEx_setVerifyCallback));
    am->defineFunction("getStoragePath", _SE(js_extension_AssetsManagerEx_getStoragePath));
    am->defineFunction("update", _SE(js_extension_AssetsManagerEx_update));
    am->defineFunction("getDownloadedBytes", _SE(js_extension_AssetsManagerEx_getDownloadedBytes));
    am->defineFunction("prepareUpdate", _SE(js_extension_AssetsManagerEx_prepareUpdate));
    am->defineFunction("loadRemoteManifest", _SE(js_extension_AssetsManagerEx_loadRemoteManifest));
    am->defineStaticFunction("create", _SE(js_extension_AssetsManagerEx_create));
    am->defineFinalizeFunction(_SE(js_tarvo2d_extension_AssetsManagerEx_finalize));
    registered(am, &jsb_tarvo2d_extension_AssetsManagerEx_class, &jsb_tarvo2d_extension_AssetsManagerEx_proto);
    ClassTypeRegistry::registerClass<AssetsManagerEx>(am);

    auto* ev = se::ScriptClass::create("EventAssetsManager", jsb, nullptr,
                                       _SE(js_extension_EventAssetsManagerEx_constructor));
    ev->defineFunction("getAssetsManagerEx", _SE(js_extension_EventAssetsManagerEx_getAssetsManagerEx));
    ev->defineFunction("getDownloadedFiles", _SE(js_extension_EventAssetsManagerEx_getDownloadedFiles));
    ev->defineFunction("getTotalFiles", _SE(js_extension_EventAssetsManagerEx_getTotalFiles));
    ev->defineFunction("getAssetId", _SE(js_extension_EventAssetsManagerEx_getAssetId));
    ev->defineFunction("getTotalBytes", _SE(js_extension_EventAssetsManagerEx_getTotalBytes));
    ev->defineFunction("getCURLECode", _SE(js_extension_EventAssetsManagerEx_getCURLECode));
    ev->defineFunction("getMessage", _SE(js_extension_EventAssetsManagerEx_getMessage));
    ev->defineFunction("getCURLMCode", _SE(js_extension_EventAssetsManagerEx_getCURLMCode));
    ev->defineFunction("getDownloadedBytes", _SE(js_extension_EventAssetsManagerEx_getDownloadedBytes));
    ev->defineFunction("getPercentByFile", _SE(js_extension_EventAssetsManagerEx_getPercentByFile));
    ev->defineFunction("getEventCode", _SE(js_extension_EventAssetsManagerEx_getEventCode));
    ev->defineFunction("getPercent", _SE(js_extension_EventAssetsManagerEx_getPercent));
    ev->defineFunction("isResuming", _SE(js_extension_EventAssetsManagerEx_isResuming));
    ev->defineFinalizeFunction(_SE(js_tarvo2d_extension_EventAssetsManagerEx_finalize));
    registered(ev, &jsb_tarvo2d_extension_EventAssetsManagerEx_class,
               &jsb_tarvo2d_extension_EventAssetsManagerEx_proto);
    ClassTypeRegistry::registerClass<EventAssetsManagerEx>(ev);

    auto* mf = se::ScriptClass::create("Manifest", jsb, nullptr, _SE(js_extension_Manifest_constructor));
    mf->defineFunction("getManifestRoot", _SE(js_extension_Manifest_getManifestRoot));
    mf->defineFunction("setUpdating", _SE(js_extension_Manifest_setUpdating));
    mf->defineFunction("getManifestFileUrl", _SE(js_extension_Manifest_getManifestFileUrl));
    mf->defineFunction("isVersionLoaded", _SE(js_extension_Manifest_isVersionLoaded));
    mf->defineFunction("parseFile", _SE(js_extension_Manifest_parseFile));
    mf->defineFunction("isLoaded", _SE(js_extension_Manifest_isLoaded));
    mf->defineFunction("getPackageUrl", _SE(js_extension_Manifest_getPackageUrl));
    mf->defineFunction("isUpdating", _SE(js_extension_Manifest_isUpdating));
    mf->defineFunction("getVersion", _SE(js_extension_Manifest_getVersion));
    mf->defineFunction("parseJSONString", _SE(js_extension_Manifest_parseJSONString));
    mf->defineFunction("getVersionFileUrl", _SE(js_extension_Manifest_getVersionFileUrl));
    mf->defineFunction("getSearchPaths", _SE(js_extension_Manifest_getSearchPaths));
    mf->defineFinalizeFunction(_SE(js_tarvo2d_extension_Manifest_finalize));
    registered(mf, &jsb_tarvo2d_extension_Manifest_class, &jsb_tarvo2d_extension_Manifest_proto);
    ClassTypeRegistry::registerClass<Manifest>(mf);

    jsb->decRef();
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
