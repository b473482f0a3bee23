/*
 * Exposes six native engine classes to script under the jsb namespace: a canvas gradient, the
 * label renderer, the 2D canvas context, device queries, a property-list parser and file
 * utilities. Each class is described by a constant member table whose rows name the script
 * property, the generated entry point and the native member or glue function it calls.
 * registerEngineClasses hands each table to defineLazyClass along with the address of the matching
 * class record. Small glue functions adapt signatures the rows cannot bind directly. Four
 * hand-written entry points cover what a row cannot: renameFile's overloads, setDelegate, the
 * canvas constructor and the LabelRenderer ctor.
 */
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"

#include "2d/CanvasRenderingContext2D.h"
#include "2d/LabelRenderer.h"
#include "base/SAXParser.h"
#include "platform/Device.h"
#include "platform/FileUtils.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/jswrapper/Utils.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"
#include "scripting/js-bindings/manual/jsb_label_component.h"

#include <algorithm>

using tarvo2d::CanvasGradient;
using tarvo2d::CanvasRenderingContext2D;
using tarvo2d::Device;
using tarvo2d::FileUtils;
using tarvo2d::LabelRenderer;
using tarvo2d::SAXParser;

// Class records, one per class, each starting as nullptr; registerEngineClasses passes each one's
// address to defineLazyClass, so code that dereferences one (renewLabelRenderer reads the
// LabelRenderer record's finalizer) relies on that class having been made.
se::ScriptClass* js_engine_CanvasGradient_class = nullptr;
se::ScriptClass* js_engine_LabelRenderer_class = nullptr;
se::ScriptClass* js_engine_CanvasRenderingContext2D_class = nullptr;
se::ScriptClass* js_engine_Device_class = nullptr;
se::ScriptClass* js_engine_PlistParser_class = nullptr;
se::ScriptClass* js_engine_FileUtils_class = nullptr;

namespace {

// ---- glue ---------------------------------------------------------------------

tarvo2d::Size canvasMeasureText(CanvasRenderingContext2D* self, std::string text) {
    // Only the width and height of the measurement reach script, repacked as a Size.
    const tarvo2d::CanvasTextSize size = self->measureText(text);
    return tarvo2d::Size(size.width, size.height);
}

// Glue with self as the first parameter so the row can bind a free function like a method; the
// Data argument arrives already converted from the script value.
void canvasFillImageData(CanvasRenderingContext2D* self, tarvo2d::Data data, float width, float height, float x,
                         float y) {
    self->fillImageData(data, width, height, x, y);
}

// Sizes and counts reach script as integers.
int32_t deviceGetDevicePixelRatio() { return static_cast<int32_t>(Device::getDevicePixelRatio()); }
int32_t deviceGetNetworkType() { return Device::getNetworkType(); }
int32_t deviceGetDeviceRotation() { return Device::getDeviceRotation(); }
int32_t deviceGetDPI() { return Device::getDPI(); }
// Battery level and safe-area edges keep their float and Vec4 types; turning the Vec4 into a
// script value is left to the table row.
float deviceGetBatteryLevel() { return Device::getBatteryLevel(); }
tarvo2d::Vec4 deviceGetSafeAreaEdge() { return Device::getSafeAreaEdge(); }
std::string deviceGetDeviceModel() { return Device::getDeviceModel(); }
// The setters are static passthroughs with no range check here, so interval and duration reach
// Device exactly as script gave them.
void deviceSetAccelerometerEnabled(bool enabled) { Device::setAccelerometerEnabled(enabled); }
void deviceSetAccelerometerInterval(float interval) { Device::setAccelerometerInterval(interval); }
void deviceVibrate(float duration) { Device::vibrate(duration); }
void deviceSetKeepScreenOn(bool keepOn) { Device::setKeepScreenOn(keepOn); }

// init receives a C string pointing into the local copy, which lives until the call returns.
bool saxParserInit(SAXParser* self, std::string encoding) { return self->init(encoding.c_str()); }

// An EffectVariant or an EffectNative.
void labelSetEffect(LabelRenderer* self, tarvo2d::renderer::EffectBase* effect) { self->setEffect(effect); }
// The LabelRenderer glue takes the instance first so rows bind it like methods; render goes
// through renderLabelFromScript and setJsComponent through keepLabelComponent instead of
// LabelRenderer members.
void labelBindNodeProxy(LabelRenderer* self, tarvo2d::renderer::NodeProxy* node) { self->bindNodeProxy(node); }
void labelRender(LabelRenderer* self) { renderLabelFromScript(self); }
void labelSetJsComponent(LabelRenderer* self, se::Object* component) { keepLabelComponent(self, component); }
// Returns script null, not undefined, when labelComponentObject finds no component for this
// renderer.
se::Value labelGetJsComponent(LabelRenderer* self) {
    se::Object* component = labelComponentObject(self);
    return component != nullptr ? se::Value(component) : se::Value::Null;
}

// The size given by script never reaches past the string's bytes.
tarvo2d::ValueMap fileUtilsGetValueMapFromData(FileUtils* self, std::string data, int32_t size) {
    // The string length is first capped at INT32_MAX so the cast cannot wrap; the requested size
    // is then clamped to the range 0 to length. For a 10-byte string, size 50 becomes 10 and size
    // -3 becomes 0.
    const int32_t length = static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX));
    return self->getValueMapFromData(data.data(), std::max(0, std::min(size, length)));
}

// Named wrappers for the two renameFile overloads, so each branch of the entry point below calls
// one unambiguous function.
bool fileUtilsRenameTwo(FileUtils* self, std::string from, std::string to) { return self->renameFile(from, to); }
bool fileUtilsRenameInDirectory(FileUtils* self, std::string dir, std::string from, std::string to) {
    return self->renameFile(dir, from, to);
}

// renameFile: two paths, or a directory and two names; only the count
// decides (every value converts to text).
bool js_engine_FileUtils_renameFile(se::CallState& s) {
    // site names this entry point in each error report below.
    const se::bind::Site site{"js_engine_FileUtils_renameFile", __FILE__, __LINE__};
    // nativeThis yields null when there is no native instance to call; returning false then leaves
    // the call failed.
    FileUtils* self = se::bind::nativeThis<FileUtils>(s, site);
    if (self == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    // The strings are filled in place by the conversions, and a and b are shared by both branches.
    std::string a;
    std::string b;
    std::string c;
    // Conversions may run script, and script may replace the instance.
    const uint64_t stamp = se::bind::s_detachStamp;
    const auto stillValid = [&]() {
        if (stamp == se::bind::s_detachStamp || se::NativeObjectMap::find(self) != se::NativeObjectMap::end()) {
            return true;
        }
        se::bind::reportInvalidNative(site);
        return false;
    };
    // Two arguments mean source and target paths. If a conversion fails here, the three-argument
    // test still runs and, failing on the count, falls through to the overload report.
    if (args.size() == 2 && seval_to_std_string(args[0], &a) && seval_to_std_string(args[1], &b)) {
        if (!stillValid()) {
            return false;
        }
        s.rval().setBoolean(fileUtilsRenameTwo(self, a, b));
        return true;
    }
    // Three arguments mean a directory, the old name and the new name; any other count, such as 1
    // or 4, reaches reportNoOverload with that count.
    if (args.size() == 3 && seval_to_std_string(args[0], &a) && seval_to_std_string(args[1], &b) &&
        seval_to_std_string(args[2], &c)) {
        if (!stillValid()) {
            return false;
        }
        s.rval().setBoolean(fileUtilsRenameInDirectory(self, a, b, c));
        return true;
    }
    se::bind::reportNoOverload(site, args.size());
    return false;
}

// setDelegate: the script objects of the instance being replaced are cut
// loose first, so none is left wrapping a deleted object. Handing in the
// current instance changes nothing (deleting it would install a deleted
// object).
bool js_engine_FileUtils_setDelegate(se::CallState& s) {
    const se::bind::Site site{"js_engine_FileUtils_setDelegate", __FILE__, __LINE__};
    const se::ValueList& args = s.args();
    // Exactly one argument is accepted; a second one is an error rather than being ignored.
    if (args.size() != 1) {
        se::bind::reportArgumentCount(site, args.size(), 1);
        return false;
    }
    FileUtils* delegate = nullptr;
    // A value that does not convert to a FileUtils pointer is rejected before any state changes.
    if (!scriptValueToNativePtr(args[0], &delegate)) {
        se::bind::reportBadArguments(site);
        return false;
    }
    // Null skips this test, so passing null still detaches every FileUtils script object and
    // reaches FileUtils::setDelegate.
    if (delegate != nullptr && delegate == FileUtils::getInstance()) {
        return true;
    }
    // Detaching comes before setDelegate, so no FileUtils script object is left pointing at the
    // instance being replaced.
    se::bind::detachObjectsOfClass(js_engine_FileUtils_class);
    FileUtils::setDelegate(delegate);
    return true;
}

// CanvasRenderingContext2D(width, height): both numbers; the count beyond
// two is not read.
bool js_engine_CanvasRenderingContext2D_constructor(se::CallState& s) {
    const se::bind::Site site{"js_engine_CanvasRenderingContext2D_constructor", __FILE__, __LINE__};
    const se::ValueList& args = s.args();
    float width = 0.0f;
    float height = 0.0f;
    // Both conversions are tried before the check, and a missing or non-numeric width or height
    // fails the whole call; with one argument, the size test on the next line makes ok false.
    bool ok = args.size() >= 1 && seval_to_float(args[0], &width);
    ok = args.size() >= 2 && seval_to_float(args[1], &height) && ok;
    if (!ok) {
        se::bind::reportBadArguments(site);
        return false;
    }
    // The new context becomes the private data of the script object under construction, then is
    // entered in NonRefObjectMap with the flag true, keyed by the native pointer.
    se::Object* self = s.thisObject();
    auto* context = new CanvasRenderingContext2D(width, height);
    self->setPrivateData(context);
    se::NonRefObjectMap::emplace(context, true);
    return true;
}

// ctor on an object: the constructor's steps; an object that holds a
// renderer already gets a new one in place of the old, which is released.
void renewLabelRenderer(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope scope(isolate);
    // held is the native pointer stored on this; a non-object receiver, or one with no private
    // data, takes the fresh-construction path.
    void* held = info.This()->IsObject() ? se::getPrivate(isolate, info.This()) : nullptr;
    auto found = held != nullptr ? se::NativeObjectMap::find(held) : se::NativeObjectMap::end();
    // Fresh construction also applies when the pointer is unknown to NativeObjectMap or its script
    // object belongs to another class, so only a live LabelRenderer wrapper is renewed.
    if (found == se::NativeObjectMap::end() ||
        !se::detail::isObjectOfClass(found->second, js_engine_LabelRenderer_class)) {
        // invokeCtorMethod runs default LabelRenderer construction the way a constructor call
        // would, with this class's record and finalizer.
        se::bind::invokeCtorMethod(
            info,
            [](se::CallState& s) -> bool {
                return se::bind::constructDefault<LabelRenderer>(s, {"js_engine_LabelRenderer_ctor", __FILE__, __LINE__});
            },
            js_engine_LabelRenderer_class, js_engine_LabelRenderer_class->getFinalizeFunction(),
            "js_engine_LabelRenderer_ctor", __FILE__, __LINE__);
        return;
    }
    se::Object* self = found->second;
    // The extra reference keeps self alive across the _ctor call below, which runs script; the
    // decRef at the end balances it.
    self->incRef();
    auto* old = static_cast<LabelRenderer*>(held);
    // The old pointer is detached and the stamp bumped before the new renderer is installed, so
    // glue that captured the old pointer, as renameFile's stillValid does, rechecks the object
    // map.
    self->clearPrivateData(true);
    ++se::bind::s_detachStamp;
    self->setPrivateData(new LabelRenderer());
    // The old renderer is released only once self holds the new one, so self never wraps a
    // released object.
    old->release();
    se::ValueList args;
    // Every script argument is forwarded to _ctor; if _ctor is absent or not a function, the
    // renewal ends without calling into script.
    se::scriptToValueList(info, &args);
    se::Value ctorVal;
    if (self->getProperty("_ctor", &ctorVal) && ctorVal.isObject() && ctorVal.toObject()->isFunction()) {
        ctorVal.toObject()->call(args, self);
    }
    self->decRef();
}

void js_engine_LabelRenderer_ctor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Runs the renewal inside guardNativeCall, which is given this entry point's name and
    // location.
    se::detail::guardNativeCall("js_engine_LabelRenderer_ctor", __FILE__, __LINE__,
                                [&] { renewLabelRenderer(info); });
}

// ---- member tables --------------------------------------------------------------

const se::bind::Member kCanvasGradientMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_engine_CanvasGradient_constructor, js_engine_CanvasGradient_class, CanvasGradient),
    SE_ROW_METHOD("addColorStop", js_engine_CanvasGradient_addColorStop, &CanvasGradient::addColorStop),
    SE_ROW_FINALIZER(js_tarvo2d_CanvasGradient_finalize, CanvasGradient),
};

// ctor is a plain function row rather than a constructor, so script can call it on an existing
// object to renew its renderer, while the default constructor row serves new.
const se::bind::Member kLabelRendererMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_engine_LabelRenderer_constructor, js_engine_LabelRenderer_class, LabelRenderer),
    SE_ROW_METHOD_FN("setEffect", js_engine_LabelRenderer_setEffect, &labelSetEffect),
    SE_ROW_METHOD_FN("bindNodeProxy", js_engine_LabelRenderer_bindNodeProxy, &labelBindNodeProxy),
    SE_ROW_METHOD_FN("render", js_engine_LabelRenderer_render, &labelRender),
    SE_ROW_METHOD_FN("setJsComponent", js_engine_LabelRenderer_setJsComponent, &labelSetJsComponent),
    SE_ROW_METHOD_FN("getJsComponent", js_engine_LabelRenderer_getJsComponent, &labelGetJsComponent),
    se::bind::Member::fn(se::bind::MemberKind::kFunction, "ctor", js_engine_LabelRenderer_ctor),
    SE_ROW_FINALIZER(js_tarvo2d_LabelRenderer_finalize, LabelRenderer),
};

// The constructor row uses the hand-written function above because both sizes are required; the
// fillText and strokeText rows supply -1.0f when script omits their last argument.
const se::bind::Member kCanvasContextMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_engine_CanvasRenderingContext2D_constructor, js_engine_CanvasRenderingContext2D_class),
    SE_ROW_METHOD("restore", js_engine_CanvasRenderingContext2D_restore, &CanvasRenderingContext2D::restore),
    SE_ROW_METHOD("moveTo", js_engine_CanvasRenderingContext2D_moveTo, &CanvasRenderingContext2D::moveTo),
    SE_ROW_METHOD("lineTo", js_engine_CanvasRenderingContext2D_lineTo, &CanvasRenderingContext2D::lineTo),
    SE_ROW_METHOD("setPremultiply", js_engine_CanvasRenderingContext2D_setPremultiply,
                  &CanvasRenderingContext2D::setPremultiply),
    SE_ROW_METHOD("setTransform", js_engine_CanvasRenderingContext2D_setTransform,
                  &CanvasRenderingContext2D::setTransform),
    SE_ROW_METHOD("stroke", js_engine_CanvasRenderingContext2D_stroke, &CanvasRenderingContext2D::stroke),
    SE_ROW_METHOD_FN("measureText", js_engine_CanvasRenderingContext2D_measureText, &canvasMeasureText),
    SE_ROW_METHOD("fill", js_engine_CanvasRenderingContext2D_fill, &CanvasRenderingContext2D::fill),
    SE_ROW_METHOD_FN("_fillImageData", js_engine_CanvasRenderingContext2D__fillImageData, &canvasFillImageData),
    SE_ROW_METHOD("scale", js_engine_CanvasRenderingContext2D_scale, &CanvasRenderingContext2D::scale),
    SE_ROW_METHOD("clearRect", js_engine_CanvasRenderingContext2D_clearRect, &CanvasRenderingContext2D::clearRect),
    SE_ROW_METHOD("transform", js_engine_CanvasRenderingContext2D_transform, &CanvasRenderingContext2D::transform),
    SE_ROW_METHOD_DEFAULTS("fillText", js_engine_CanvasRenderingContext2D_fillText,
                           &CanvasRenderingContext2D::fillText, -1.0f),
    SE_ROW_METHOD_DEFAULTS("strokeText", js_engine_CanvasRenderingContext2D_strokeText,
                           &CanvasRenderingContext2D::strokeText, -1.0f),
    SE_ROW_METHOD("save", js_engine_CanvasRenderingContext2D_save, &CanvasRenderingContext2D::save),
    SE_ROW_METHOD("fillRect", js_engine_CanvasRenderingContext2D_fillRect, &CanvasRenderingContext2D::fillRect),
    SE_ROW_METHOD("rotate", js_engine_CanvasRenderingContext2D_rotate, &CanvasRenderingContext2D::rotate),
    SE_ROW_METHOD("beginPath", js_engine_CanvasRenderingContext2D_beginPath, &CanvasRenderingContext2D::beginPath),
    SE_ROW_METHOD("rect", js_engine_CanvasRenderingContext2D_rect, &CanvasRenderingContext2D::rect),
    SE_ROW_METHOD("translate", js_engine_CanvasRenderingContext2D_translate, &CanvasRenderingContext2D::translate),
    SE_ROW_METHOD("createLinearGradient", js_engine_CanvasRenderingContext2D_createLinearGradient,
                  &CanvasRenderingContext2D::createLinearGradient),
    SE_ROW_METHOD("closePath", js_engine_CanvasRenderingContext2D_closePath, &CanvasRenderingContext2D::closePath),
    SE_ROW_FINALIZER(js_tarvo2d_CanvasRenderingContext2D_finalize, CanvasRenderingContext2D),
};

// Every row is static: script calls these on the Device class, and the table has no constructor or
// finalizer row.
const se::bind::Member kDeviceMembers[] = {
    SE_ROW_STATIC("getDevicePixelRatio", js_engine_Device_getDevicePixelRatio, &deviceGetDevicePixelRatio),
    SE_ROW_STATIC("setAccelerometerEnabled", js_engine_Device_setAccelerometerEnabled,
                  &deviceSetAccelerometerEnabled),
    SE_ROW_STATIC("setAccelerometerInterval", js_engine_Device_setAccelerometerInterval,
                  &deviceSetAccelerometerInterval),
    SE_ROW_STATIC("vibrate", js_engine_Device_vibrate, &deviceVibrate),
    SE_ROW_STATIC("setKeepScreenOn", js_engine_Device_setKeepScreenOn, &deviceSetKeepScreenOn),
    SE_ROW_STATIC("getNetworkType", js_engine_Device_getNetworkType, &deviceGetNetworkType),
    SE_ROW_STATIC("getBatteryLevel", js_engine_Device_getBatteryLevel, &deviceGetBatteryLevel),
    SE_ROW_STATIC("getDeviceRotation", js_engine_Device_getDeviceRotation, &deviceGetDeviceRotation),
    SE_ROW_STATIC("getDPI", js_engine_Device_getDPI, &deviceGetDPI),
    SE_ROW_STATIC("getSafeAreaEdge", js_engine_Device_getSafeAreaEdge, &deviceGetSafeAreaEdge),
    SE_ROW_STATIC("getDeviceModel", js_engine_Device_getDeviceModel, &deviceGetDeviceModel),
};

// The class is registered as PlistParser but wraps SAXParser, and init is the only member script
// sees.
const se::bind::Member kPlistParserMembers[] = {
    SE_ROW_METHOD_FN("init", js_engine_SAXParser_init, &saxParserInit),
};

using tarvo2d::ValueMap;
using tarvo2d::ValueVector;
using StringList = std::vector<std::string>;

// renameFile and setDelegate are the two rows backed by hand-written functions; getFileSize is
// converted through long, and addSearchResolutionsOrder and addSearchPath default their last
// argument to false.
const se::bind::Member kFileUtilsMembers[] = {
    SE_ROW_METHOD("writeDataToFile", js_engine_FileUtils_writeDataToFile, &FileUtils::writeDataToFile),
    SE_ROW_METHOD("fullPathForFilename", js_engine_FileUtils_fullPathForFilename, &FileUtils::fullPathForFilename),
    SE_ROW_METHOD("getStringFromFile", js_engine_FileUtils_getStringFromFile, &FileUtils::getStringFromFile),
    SE_ROW_METHOD("removeFile", js_engine_FileUtils_removeFile, &FileUtils::removeFile),
    SE_ROW_METHOD("getDataFromFile", js_engine_FileUtils_getDataFromFile, &FileUtils::getDataFromFile),
    SE_ROW_METHOD("isAbsolutePath", js_engine_FileUtils_isAbsolutePath, &FileUtils::isAbsolutePath),
    SE_ROW_FUNC("renameFile", js_engine_FileUtils_renameFile),
    SE_ROW_METHOD("normalizePath", js_engine_FileUtils_normalizePath, &FileUtils::normalizePath),
    SE_ROW_METHOD("getDefaultResourceRootPath", js_engine_FileUtils_getDefaultResourceRootPath,
                  &FileUtils::getDefaultResourceRootPath),
    SE_ROW_METHOD("loadFilenameLookup", js_engine_FileUtils_loadFilenameLookupDictionaryFromFile,
                  &FileUtils::loadFilenameLookupDictionaryFromFile),
    SE_ROW_METHOD("isPopupNotify", js_engine_FileUtils_isPopupNotify, &FileUtils::isPopupNotify),
    SE_ROW_METHOD("getValueVectorFromFile", js_engine_FileUtils_getValueVectorFromFile,
                  &FileUtils::getValueVectorFromFile),
    SE_ROW_METHOD("getSearchPaths", js_engine_FileUtils_getSearchPaths, &FileUtils::getSearchPaths),
    SE_ROW_METHOD("getFileDir", js_engine_FileUtils_getFileDir, &FileUtils::getFileDir),
    SE_ROW_METHOD("writeToFile", js_engine_FileUtils_writeToFile, &FileUtils::writeToFile),
    SE_ROW_METHOD("getOriginalSearchPaths", js_engine_FileUtils_getOriginalSearchPaths,
                  &FileUtils::getOriginalSearchPaths),
    SE_ROW_METHOD("listFiles", js_engine_FileUtils_listFiles, &FileUtils::listFiles),
    SE_ROW_METHOD("getValueMapFromFile", js_engine_FileUtils_getValueMapFromFile, &FileUtils::getValueMapFromFile),
    SE_ROW_METHOD_AS("getFileSize", js_engine_FileUtils_getFileSize, &FileUtils::getFileSize, long),
    SE_ROW_METHOD_FN("getValueMapFromData", js_engine_FileUtils_getValueMapFromData, &fileUtilsGetValueMapFromData),
    SE_ROW_METHOD("removeDirectory", js_engine_FileUtils_removeDirectory, &FileUtils::removeDirectory),
    SE_ROW_METHOD("setSearchPaths", js_engine_FileUtils_setSearchPaths, &FileUtils::setSearchPaths),
    SE_ROW_METHOD("writeStringToFile", js_engine_FileUtils_writeStringToFile, &FileUtils::writeStringToFile),
    SE_ROW_METHOD("setSearchResolutionsOrder", js_engine_FileUtils_setSearchResolutionsOrder,
                  &FileUtils::setSearchResolutionsOrder),
    SE_ROW_METHOD_DEFAULTS("addSearchResolutionsOrder", js_engine_FileUtils_addSearchResolutionsOrder,
                           &FileUtils::addSearchResolutionsOrder, false),
    SE_ROW_METHOD_DEFAULTS("addSearchPath", js_engine_FileUtils_addSearchPath, &FileUtils::addSearchPath, false),
    SE_ROW_METHOD("writeValueVectorToFile", js_engine_FileUtils_writeValueVectorToFile,
                  &FileUtils::writeValueVectorToFile),
    SE_ROW_METHOD("isFileExist", js_engine_FileUtils_isFileExist, &FileUtils::isFileExist),
    SE_ROW_METHOD("purgeCachedEntries", js_engine_FileUtils_purgeCachedEntries, &FileUtils::purgeCachedEntries),
    SE_ROW_METHOD("fullPathFromRelativeFile", js_engine_FileUtils_fullPathFromRelativeFile,
                  &FileUtils::fullPathFromRelativeFile),
    SE_ROW_METHOD("getSuitableFOpen", js_engine_FileUtils_getSuitableFOpen, &FileUtils::getSuitableFOpen),
    SE_ROW_METHOD("writeValueMapToFile", js_engine_FileUtils_writeValueMapToFile, &FileUtils::writeValueMapToFile),
    SE_ROW_METHOD("getFileExtension", js_engine_FileUtils_getFileExtension, &FileUtils::getFileExtension),
    SE_ROW_METHOD("setWritablePath", js_engine_FileUtils_setWritablePath, &FileUtils::setWritablePath),
    SE_ROW_METHOD("setPopupNotify", js_engine_FileUtils_setPopupNotify, &FileUtils::setPopupNotify),
    SE_ROW_METHOD("isDirectoryExist", js_engine_FileUtils_isDirectoryExist, &FileUtils::isDirectoryExist),
    SE_ROW_METHOD("setDefaultResourceRootPath", js_engine_FileUtils_setDefaultResourceRootPath,
                  &FileUtils::setDefaultResourceRootPath),
    SE_ROW_METHOD("getSearchResolutionsOrder", js_engine_FileUtils_getSearchResolutionsOrder,
                  &FileUtils::getSearchResolutionsOrder),
    SE_ROW_METHOD("createDirectory", js_engine_FileUtils_createDirectory, &FileUtils::createDirectory),
    SE_ROW_METHOD("getWritablePath", js_engine_FileUtils_getWritablePath, &FileUtils::getWritablePath),
    SE_ROW_STATIC_FUNC("setDelegate", js_engine_FileUtils_setDelegate),
    SE_ROW_SINGLETON_GETTER("getInstance", js_engine_FileUtils_getInstance, &FileUtils::getInstance),
    SE_ROW_FINALIZER(js_tarvo2d_FileUtils_finalize, FileUtils),
};

}  // namespace

// Returns false if any definition failed, but the classes after a failed one are still defined.
bool registerEngineClasses(se::Object* global) {
    // jsb is the namespace object that each class below is placed on.
    se::Object* jsb = se::bind::namespaceObject(global, "jsb");
    // Every class is installed lazily: made when a script or native code
    // first reaches it (the manual bindings' additions with it).
    bool ok = se::bind::defineLazyClass<CanvasGradient>("CanvasGradient", jsb, nullptr, kCanvasGradientMembers,
                                                        &js_engine_CanvasGradient_class);
    // ok sits to the right of &&, so each define call still runs after an earlier failure.
    ok = se::bind::defineLazyClass<LabelRenderer>("LabelRenderer", jsb, nullptr, kLabelRendererMembers,
                                                  &js_engine_LabelRenderer_class) &&
         ok;
    // extend is added to LabelRenderer only, right after its class is defined; no other class here
    // receives it.
    defineClassExtend("jsb", "LabelRenderer");
    ok = se::bind::defineLazyClass<CanvasRenderingContext2D>("CanvasRenderingContext2D", jsb, nullptr,
                                                             kCanvasContextMembers,
                                                             &js_engine_CanvasRenderingContext2D_class) &&
         ok;
    ok = se::bind::defineLazyClass<Device>("Device", jsb, nullptr, kDeviceMembers, &js_engine_Device_class) && ok;
    ok = se::bind::defineLazyClass<SAXParser>("PlistParser", jsb, nullptr, kPlistParserMembers,
                                              &js_engine_PlistParser_class) &&
         ok;
    ok = se::bind::defineLazyClass<FileUtils>("FileUtils", jsb, nullptr, kFileUtilsMembers,
                                              &js_engine_FileUtils_class) &&
         ok;
    // Drops the reference on jsb once every class is defined; nothing after this line uses it.
    jsb->decRef();
    // Clears any exception a definition left pending, so it does not surface in the caller.
    se::ScriptEngine::getInstance()->clearException();
    return ok;
}
