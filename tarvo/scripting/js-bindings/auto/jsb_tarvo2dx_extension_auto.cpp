/*
 * Binds the asset updater to the script namespace `jsb` as AssetsManager, EventAssetsManager and
 * Manifest. Most methods are table rows that forward straight to the native members, and getState
 * and getEventCode go through glue that turns the enum into an int32. The hand-written parts are
 * the three constructors, the two-form loadLocalManifest and the callback setters. Each setter
 * stores the script function on the manager's script object under a slot name, wraps it in a
 * counted HeldFunction, and installs a native adapter lambda that calls it. register_all_extension
 * defines all three classes and returns false if any definition failed.
 */
#include "scripting/js-bindings/auto/jsb_tarvo2dx_extension_auto.h"

#include "assets-manager/AssetsManagerEx.h"
#include "scripting/js-bindings/jswrapper/HeldFunction.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

using tarvo2d::extension::AssetsManagerEx;
using tarvo2d::extension::EventAssetsManagerEx;
using tarvo2d::extension::Manifest;
using tarvo2d::extension::ManifestAsset;

// Class records written during register_all_extension and used by the constructor rows.
se::ScriptClass* jsb_tarvo2d_extension_AssetsManagerEx_class = nullptr;
se::ScriptClass* jsb_tarvo2d_extension_EventAssetsManagerEx_class = nullptr;
se::ScriptClass* jsb_tarvo2d_extension_Manifest_class = nullptr;

namespace {

// The function argument as an adapter source, called with the manager's
// script object as `this` and kept in `slot` of that object (so it lives as
// long as the object); null for any other value, which also clears the slot.
std::shared_ptr<se::HeldFunction> keepFunction(se::Object* self, const char* slot, const se::Value& value) {
    const bool isFunction = value.isObject() && value.toObject()->isFunction();
    // The function is stored on the object under `slot`, which keeps it reachable. Storing
    // undefined for a non-function drops whatever that slot held before. With no object, nothing
    // is stored.
    if (self != nullptr) {
        self->setProperty(slot, isFunction ? value : se::Value::Undefined);
    }
    // Counted holder with `self` as the function's `this`. The adapters below test it for null
    // before building a lambda.
    return se::HeldFunction::make(value, se::HeldFunction::Keep::kCounted, self);
}

// The adapters: the call may replace the manager's callback, and with it the
// adapter: the held function is a copy on the stack.
AssetsManagerEx::EventCallback eventAdapter(std::shared_ptr<se::HeldFunction> held) {
    // A null holder gives a null callback, so setting a non-function clears the manager's
    // callback.
    if (!held) {
        return nullptr;
    }
    return [held](EventAssetsManagerEx* event) {
        const std::shared_ptr<se::HeldFunction> fn = held;
        // The event is the only argument, and the function's return value is ignored.
        fn->invoke(nullptr, nullptr, event);
    };
}

// Adapter for per-file verification. The script function gets the file path and the asset, and its
// result decides acceptance.
AssetsManagerEx::VerifyCallback verifyAdapter(std::shared_ptr<se::HeldFunction> held) {
    if (!held) {
        return nullptr;
    }
    return [held](const std::string& path, ManifestAsset asset) {
        const std::shared_ptr<se::HeldFunction> fn = held;
        se::Value result;
        if (!fn->invoke(&result, nullptr, path, asset)) {
            // An exception or failed call counts as rejection, never acceptance.
            return false;  // a failing verify function refuses the file
        }
        // accepted starts false, so a file passes only when the result converts to true.
        bool accepted = false;
        seval_to_boolean(result, &accepted);
        return accepted;
    };
}

// Adapter for comparing two version strings. The script function receives both, and its int32
// result is returned unchanged.
AssetsManagerEx::VersionCompareHandle versionAdapter(std::shared_ptr<se::HeldFunction> held) {
    if (!held) {
        return nullptr;
    }
    return [held](const std::string& a, const std::string& b) {
        const std::shared_ptr<se::HeldFunction> fn = held;
        se::Value result;
        int32_t order = 0;
        // Both failure paths give 0. A failed call leaves order at its start value. A result that
        // is not an int32, for example a string, logs and resets order to 0. A returned -1 passes
        // through as -1.
        if (fn->invoke(&result, nullptr, a, b) && !seval_to_int32(result, &order)) {
            SE_REPORT_ERROR("lambda function : Error processing return value with type int");
            order = 0;
        }
        return static_cast<int>(order);
    };
}

// ---- jsb.AssetsManager -------------------------------------------------------

bool js_extension_AssetsManagerEx_constructor(se::CallState& s) {
    const se::ValueList& args = s.args();
    se::Object* self = s.thisObject();
    std::string url;
    std::string storage;
    // Takes (url, storagePath) or (url, storagePath, compareFunction). A wrong count or a
    // non-string first or second argument is reported as a wrong argument count.
    if (self == nullptr || (args.size() != 2 && args.size() != 3) || !seval_to_std_string(args[0], &url) ||
        !seval_to_std_string(args[1], &storage)) {
        SE_REPORT_ERROR("wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    AssetsManagerEx* native = nullptr;
    if (args.size() == 3) {
        // The third argument lands in the `__versionCompare` slot, the same slot
        // setVersionCompareHandle writes. A later setter call therefore replaces it on the object
        // too.
        native = new AssetsManagerEx(url, storage, versionAdapter(keepFunction(self, "__versionCompare", args[2])));
    } else {
        native = new AssetsManagerEx(url, storage);
    }
    // The native manager is attached as the object's private data. The table's finalizer row is
    // tied to this class.
    self->setPrivateData(native);
    return true;
}

// Glue for the getState row: the state enum is cast to int32 for script.
int32_t getStateGlue(AssetsManagerEx* self) { return static_cast<int32_t>(self->getState()); }

// loadLocalManifest(url) or loadLocalManifest(manifest or null, storagePath).
bool js_extension_AssetsManagerEx_loadLocalManifest(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_extension_AssetsManagerEx_loadLocalManifest);
    AssetsManagerEx* self = se::bind::nativeThis<AssetsManagerEx>(s, site);
    if (self == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    // One argument must be a URL string, and two must be a manifest (or null) plus a storage path.
    // Any other count, or a value that does not convert, falls through to the no-overload report.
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

// Shared checks for the three callback setters: a live native object and exactly one argument.
// Only then does install run.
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
    // install receives the native manager, its script object (where the function slot lives) and
    // the single argument.
    install(self, s.thisObject(), s.args()[0]);
    return true;
}

bool js_extension_AssetsManagerEx_setEventCallback(se::CallState& s) {
    return setAdapter(s, SE_BIND_SITE(js_extension_AssetsManagerEx_setEventCallback),
                      [](AssetsManagerEx* self, se::Object* obj, const se::Value& v) {
                          // Each setter overwrites its own slot, `__eventCallback` here, so only
                          // the latest function stays reachable from the object.
                          self->setEventCallback(eventAdapter(keepFunction(obj, "__eventCallback", v)));
                      });
}

bool js_extension_AssetsManagerEx_setVerifyCallback(se::CallState& s) {
    return setAdapter(s, SE_BIND_SITE(js_extension_AssetsManagerEx_setVerifyCallback),
                      [](AssetsManagerEx* self, se::Object* obj, const se::Value& v) {
                          // The verify function is kept under `__verifyCallback`. A non-function
                          // removes both the stored function and the native callback.
                          self->setVerifyCallback(verifyAdapter(keepFunction(obj, "__verifyCallback", v)));
                      });
}

bool js_extension_AssetsManagerEx_setVersionCompareHandle(se::CallState& s) {
    return setAdapter(s, SE_BIND_SITE(js_extension_AssetsManagerEx_setVersionCompareHandle),
                      [](AssetsManagerEx* self, se::Object* obj, const se::Value& v) {
                          // Shares the `__versionCompare` slot with the three-argument
                          // constructor.
                          self->setVersionCompareHandle(versionAdapter(keepFunction(obj, "__versionCompare", v)));
                      });
}

// ---- jsb.EventAssetsManager ---------------------------------------------------

bool js_extension_EventAssetsManagerEx_constructor(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_extension_EventAssetsManagerEx_constructor);
    const se::ValueList& args = s.args();
    se::Object* self = s.thisObject();
    // At least three arguments (name, manager, code) are needed; any beyond the third are ignored.
    if (args.size() < 3) {
        se::bind::reportArgumentCount(site, args.size(), 3);
        return false;
    }
    std::string name;
    AssetsManagerEx* manager = nullptr;
    int32_t code = 0;
    // Every conversion runs, because each call comes before `&& ok`. A bad first argument still
    // lets the rest be tried, and all failures end in one bad-arguments report.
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

// Glue for the getEventCode row, turning the enum into an int32 for script.
int32_t getEventCodeGlue(EventAssetsManagerEx* self) { return static_cast<int32_t>(self->getEventCode()); }


// ---- jsb.Manifest ------------------------------------------------------------

bool js_extension_Manifest_constructor(se::CallState& s) {
    const se::ValueList& args = s.args();
    se::Object* self = s.thisObject();
    std::string first;
    std::string second;
    // Accepts zero to two strings. More than two arguments, or a non-string, is reported as a
    // wrong argument count.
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
    // Two arguments select the two-string constructor. Zero or one select the one-string
    // constructor with `first`.
    self->setPrivateData(args.size() == 2 ? new Manifest(first, second) : new Manifest(first));
    return true;
}


// ---- member tables -------------------------------------------------------------

const se::bind::Member kAssetsManagerMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_extension_AssetsManagerEx_constructor, jsb_tarvo2d_extension_AssetsManagerEx_class),
    SE_ROW_METHOD("getDownloadedFiles", js_extension_AssetsManagerEx_getDownloadedFiles, &AssetsManagerEx::getDownloadedFiles),
    SE_ROW_FUNC("setEventCallback", js_extension_AssetsManagerEx_setEventCallback),
    SE_ROW_METHOD("downloadFailedAssets", js_extension_AssetsManagerEx_downloadFailedAssets, &AssetsManagerEx::downloadFailedAssets),
    SE_ROW_METHOD("getTotalFiles", js_extension_AssetsManagerEx_getTotalFiles, &AssetsManagerEx::getTotalFiles),
    SE_ROW_METHOD("checkUpdate", js_extension_AssetsManagerEx_checkUpdate, &AssetsManagerEx::checkUpdate),
    SE_ROW_FUNC("loadLocalManifest", js_extension_AssetsManagerEx_loadLocalManifest),
    SE_ROW_METHOD("setMaxConcurrentTask", js_extension_AssetsManagerEx_setMaxConcurrentTask, &AssetsManagerEx::setMaxConcurrentTask),
    SE_ROW_METHOD("getLocalManifest", js_extension_AssetsManagerEx_getLocalManifest, &AssetsManagerEx::getLocalManifest),
    SE_ROW_METHOD("getRemoteManifest", js_extension_AssetsManagerEx_getRemoteManifest, &AssetsManagerEx::getRemoteManifest),
    SE_ROW_METHOD("cancelUpdate", js_extension_AssetsManagerEx_cancelUpdate, &AssetsManagerEx::cancelUpdate),
    SE_ROW_METHOD("isResuming", js_extension_AssetsManagerEx_isResuming, &AssetsManagerEx::isResuming),
    SE_ROW_METHOD_FN("getState", js_extension_AssetsManagerEx_getState, &getStateGlue),
    SE_ROW_METHOD("getMaxConcurrentTask", js_extension_AssetsManagerEx_getMaxConcurrentTask, &AssetsManagerEx::getMaxConcurrentTask),
    SE_ROW_FUNC("setVersionCompareHandle", js_extension_AssetsManagerEx_setVersionCompareHandle),
    SE_ROW_METHOD("getTotalBytes", js_extension_AssetsManagerEx_getTotalBytes, &AssetsManagerEx::getTotalBytes),
    SE_ROW_FUNC("setVerifyCallback", js_extension_AssetsManagerEx_setVerifyCallback),
    SE_ROW_METHOD("getStoragePath", js_extension_AssetsManagerEx_getStoragePath, &AssetsManagerEx::getStoragePath),
    SE_ROW_METHOD("update", js_extension_AssetsManagerEx_update, &AssetsManagerEx::update),
    SE_ROW_METHOD("getDownloadedBytes", js_extension_AssetsManagerEx_getDownloadedBytes, &AssetsManagerEx::getDownloadedBytes),
    SE_ROW_METHOD("prepareUpdate", js_extension_AssetsManagerEx_prepareUpdate, &AssetsManagerEx::prepareUpdate),
    SE_ROW_METHOD("loadRemoteManifest", js_extension_AssetsManagerEx_loadRemoteManifest, &AssetsManagerEx::loadRemoteManifest),
    SE_ROW_FACTORY("create", js_extension_AssetsManagerEx_create, &AssetsManagerEx::create),
    SE_ROW_FINALIZER(js_tarvo2d_extension_AssetsManagerEx_finalize, AssetsManagerEx),
};

// getEventCode goes through glue; every other getter forwards directly.
const se::bind::Member kEventAssetsManagerMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_extension_EventAssetsManagerEx_constructor, jsb_tarvo2d_extension_EventAssetsManagerEx_class),
    SE_ROW_METHOD("getAssetsManagerEx", js_extension_EventAssetsManagerEx_getAssetsManagerEx, &EventAssetsManagerEx::getAssetsManagerEx),
    SE_ROW_METHOD("getDownloadedFiles", js_extension_EventAssetsManagerEx_getDownloadedFiles, &EventAssetsManagerEx::getDownloadedFiles),
    SE_ROW_METHOD("getTotalFiles", js_extension_EventAssetsManagerEx_getTotalFiles, &EventAssetsManagerEx::getTotalFiles),
    SE_ROW_METHOD("getAssetId", js_extension_EventAssetsManagerEx_getAssetId, &EventAssetsManagerEx::getAssetId),
    SE_ROW_METHOD("getTotalBytes", js_extension_EventAssetsManagerEx_getTotalBytes, &EventAssetsManagerEx::getTotalBytes),
    SE_ROW_METHOD("getCURLECode", js_extension_EventAssetsManagerEx_getCURLECode, &EventAssetsManagerEx::getCURLECode),
    SE_ROW_METHOD("getMessage", js_extension_EventAssetsManagerEx_getMessage, &EventAssetsManagerEx::getMessage),
    SE_ROW_METHOD("getCURLMCode", js_extension_EventAssetsManagerEx_getCURLMCode, &EventAssetsManagerEx::getCURLMCode),
    SE_ROW_METHOD("getDownloadedBytes", js_extension_EventAssetsManagerEx_getDownloadedBytes, &EventAssetsManagerEx::getDownloadedBytes),
    SE_ROW_METHOD("getPercentByFile", js_extension_EventAssetsManagerEx_getPercentByFile, &EventAssetsManagerEx::getPercentByFile),
    SE_ROW_METHOD_FN("getEventCode", js_extension_EventAssetsManagerEx_getEventCode, &getEventCodeGlue),
    SE_ROW_METHOD("getPercent", js_extension_EventAssetsManagerEx_getPercent, &EventAssetsManagerEx::getPercent),
    SE_ROW_METHOD("isResuming", js_extension_EventAssetsManagerEx_isResuming, &EventAssetsManagerEx::isResuming),
    SE_ROW_FINALIZER(js_tarvo2d_extension_EventAssetsManagerEx_finalize, EventAssetsManagerEx),
};

// Every Manifest method forwards directly; only the constructor is hand-written.
const se::bind::Member kManifestMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_extension_Manifest_constructor, jsb_tarvo2d_extension_Manifest_class),
    SE_ROW_METHOD("getManifestRoot", js_extension_Manifest_getManifestRoot, &Manifest::getManifestRoot),
    SE_ROW_METHOD("setUpdating", js_extension_Manifest_setUpdating, &Manifest::setUpdating),
    SE_ROW_METHOD("getManifestFileUrl", js_extension_Manifest_getManifestFileUrl, &Manifest::getManifestFileUrl),
    SE_ROW_METHOD("isVersionLoaded", js_extension_Manifest_isVersionLoaded, &Manifest::isVersionLoaded),
    SE_ROW_METHOD("parseFile", js_extension_Manifest_parseFile, &Manifest::parseFile),
    SE_ROW_METHOD("isLoaded", js_extension_Manifest_isLoaded, &Manifest::isLoaded),
    SE_ROW_METHOD("getPackageUrl", js_extension_Manifest_getPackageUrl, &Manifest::getPackageUrl),
    SE_ROW_METHOD("isUpdating", js_extension_Manifest_isUpdating, &Manifest::isUpdating),
    SE_ROW_METHOD("getVersion", js_extension_Manifest_getVersion, &Manifest::getVersion),
    SE_ROW_METHOD("parseJSONString", js_extension_Manifest_parseJSONString, &Manifest::parseJSONString),
    SE_ROW_METHOD("getVersionFileUrl", js_extension_Manifest_getVersionFileUrl, &Manifest::getVersionFileUrl),
    SE_ROW_METHOD("getSearchPaths", js_extension_Manifest_getSearchPaths, &Manifest::getSearchPaths),
    SE_ROW_FINALIZER(js_tarvo2d_extension_Manifest_finalize, Manifest),
};

}  // namespace

bool register_all_extension(se::Object* global) {
    // Gets or creates global.jsb. All three classes are defined on it.
    se::Object* jsb = se::bind::namespaceObject(global, "jsb");
    // Each later definition is called before `&& ok`, so all three classes are tried even after a
    // failure. The result is false if any one failed.
    bool ok = se::bind::defineLazyClass<AssetsManagerEx>("AssetsManager", jsb, nullptr, kAssetsManagerMembers,
                                                         &jsb_tarvo2d_extension_AssetsManagerEx_class);
    ok = se::bind::defineLazyClass<EventAssetsManagerEx>("EventAssetsManager", jsb, nullptr, kEventAssetsManagerMembers,
                                                         &jsb_tarvo2d_extension_EventAssetsManagerEx_class) &&
         ok;
    ok = se::bind::defineLazyClass<Manifest>("Manifest", jsb, nullptr, kManifestMembers,
                                             &jsb_tarvo2d_extension_Manifest_class) &&
         ok;
    // Releases the namespace reference taken above.
    jsb->decRef();
    // Clears any exception the definitions left pending before returning.
    se::ScriptEngine::getInstance()->clearException();
    return ok;
}
