/*
 * Builds the script-side globals at each engine start and drops what it kept at clean-up.
 * registerGlobalBindings makes the image thread pool, installs the loader globals, gets the jsb
 * namespace object and the single WebGLRenderingContext instance, then fills jsb, the global
 * object and a new performance object from the member tables below. The jsb and __gl references
 * and the pool live in file-scope statics that the getters hand out. The before-cleanup hook drops
 * the pool; the after-cleanup hook empties the module cache and releases both references, so the
 * getters return null until the next start.
 */
#include "scripting/js-bindings/manual/jsb_global_functions.h"

#include "base/AutoreleasePool.h"
#include "base/Clock.h"
#include "base/ThreadPool.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/TextInputBox.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_global.h"
#include "scripting/js-bindings/manual/jsb_image.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// Holds one reference to the jsb namespace object, taken in registerGlobalBindings and released by
// the after-cleanup hook; null in between.
se::Object* s_jsbObj = nullptr;
// The WebGLRenderingContext instance published as __gl, with its reference counted the same way as
// s_jsbObj.
se::Object* s_glObj = nullptr;
// Made at every start with kImageThreads workers and reset before clean-up, so image requests
// arriving during clean-up find no pool.
std::shared_ptr<tarvo2d::ThreadPool> s_imagePool;

constexpr int kImageThreads = 3;

// Script language names, indexed by Application::LanguageType.
constexpr const char* kLanguageNames[] = {"en", "zh", "fr", "it", "de", "es", "du", "ru", "ko", "ja",
                                          "hu", "pt", "ar", "no", "pl", "tr", "uk", "ro", "bg"};
// Ties the table length to BULGARIAN's value plus one, so every language value up to BULGARIAN has
// a name and a length mismatch fails to compile instead of letting JSB_getCurrentLanguage read
// past the table.
static_assert(sizeof(kLanguageNames) / sizeof(kLanguageNames[0]) ==
                  static_cast<size_t>(tarvo2d::Application::LanguageType::BULGARIAN) + 1,
              "one script name per language");

// Clears the pool at the top of the autorelease stack; both hooks call it, once before and once
// after the engine clean-up.
void clearCurrentPool() {
    tarvo2d::AutoreleasePoolStack::instance()->currentPool()->clear();
}

void globalBindingsBeforeCleanup() {
    // Reset first, so that an image request made during clean-up finds no pool and invokeRequest
    // discards its callback instead of queuing decode work.
    s_imagePool.reset();
    clearCurrentPool();
}

void globalBindingsAfterCleanup() {
    clearCurrentPool();
    // Emptied so the next start evaluates modules again instead of reusing exports cached under
    // the old engine.
    clearModuleCache();
    // Releases the reference taken at start and nulls the pointer, so getJsbObject returns null
    // until the next start and a second run of this hook releases nothing.
    if (s_jsbObj != nullptr) {
        s_jsbObj->decRef();
        s_jsbObj = nullptr;
    }
    if (s_glObj != nullptr) {
        s_glObj->decRef();
        s_glObj = nullptr;
    }
}

// ---- global functions ------------------------------------------------------

bool JSB_getPlatform(se::CallState& s) {
    tarvo2d::Application* app = tarvo2d::Application::getInstance();
    // Falls back to kPlatformDesktop when no Application instance exists.
    s.rval().setInt32(app != nullptr ? app->getPlatform() : tarvo2d::Application::kPlatformDesktop);
    return true;
}

bool JSB_getOS(se::CallState& s) {
    // A fixed name; the Application is not asked.
    s.rval().setString("Windows");
    return true;
}

bool JSB_getOSVersion(se::CallState& s) {
    tarvo2d::Application* app = tarvo2d::Application::getInstance();
    s.rval().setString(app != nullptr ? app->getOSVersion() : std::string("unknown Windows version"));
    return true;
}

bool JSB_getCurrentLanguage(se::CallState& s) {
    tarvo2d::Application* app = tarvo2d::Application::getInstance();
    // Without an application the language is ENGLISH, giving "en"; the enum value indexes
    // kLanguageNames directly, which the static_assert keeps in range.
    const auto language = app != nullptr ? app->getCurrentLanguage() : tarvo2d::Application::LanguageType::ENGLISH;
    s.rval().setString(kLanguageNames[static_cast<size_t>(language)]);
    return true;
}

bool JSB_getCurrentLanguageCode(se::CallState& s) {
    tarvo2d::Application* app = tarvo2d::Application::getInstance();
    s.rval().setString(app != nullptr ? app->getCurrentLanguageCode() : std::string("en"));
    return true;
}

bool JSB_getVersion(se::CallState&) {
    return true;
}

bool JSB_restartVM(se::CallState&) {
    if (tarvo2d::Application* app = tarvo2d::Application::getInstance()) {
        app->restartVM();
    }
    return true;
}

bool JSB_cleanScript(se::CallState&) {
    return true;
}

bool JSB_isObjectValid(se::CallState& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments: %d. Expecting: 1", static_cast<int>(args.size()));
        return false;
    }
    const se::Value& v = args[0];
    // True only for an object that carries private data; primitives, null and objects without
    // private data give false.
    s.rval().setBoolean(v.isObject() && v.toObject()->getPrivateData() != nullptr);
    return true;
}

bool JSB_close(se::CallState&) {
    if (tarvo2d::Application* app = tarvo2d::Application::getInstance()) {
        app->close();
    }
    return true;
}

bool JSB_performanceNow(se::CallState& s) {
    const int64_t now = tarvo2d::platform::counterNanoseconds(tarvo2d::platform::performanceCounter());
    s.rval().setNumber(performanceNowMilliseconds(now, se::ScriptEngine::getInstance()->getStartTime()));
    return true;
}

// ---- jsb functions ---------------------------------------------------------

bool JSB_garbageCollect(se::CallState&) {
    se::ScriptEngine::getInstance()->garbageCollect();
    return true;
}

bool JSB_dumpNativePtrToSeObjectMap(se::CallState&) {
    // The total is read before the validity check, so an invalid map still logs its reported size,
    // just with no entries between the two lines.
    const int total = static_cast<int>(se::NativeObjectMap::size());
    tarvo2d::log(">>> total: %d, Dump (native -> jsobj) map begin", total);
    std::vector<std::pair<std::string, void*>> entries;
    if (se::NativeObjectMap::isValid()) {
        for (auto it = se::NativeObjectMap::begin(); it != se::NativeObjectMap::end(); ++it) {
            // An entry with no object or no class gets an empty name, which sorts ahead of every
            // named one.
            se::ScriptClass* cls = it->second != nullptr ? it->second->getClass() : nullptr;
            entries.emplace_back(cls != nullptr ? cls->getName() : std::string(), it->first);
        }
    }
    // Sorts by class name ignoring case, so "Node" comes before "sprite" because 'n' < 's';
    // std::sort is not stable, so equal names keep no set order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                            [](char x, char y) {
                                                return std::tolower(static_cast<unsigned char>(x)) <
                                                       std::tolower(static_cast<unsigned char>(y));
                                            });
    });
    for (const auto& entry : entries) {
        tarvo2d::log("%s: %p", entry.first.c_str(), entry.second);
    }
    tarvo2d::log(">>> total: %d, nonRefMap: %d, Dump (native -> jsobj) map end", total,
                 static_cast<int>(se::NonRefObjectMap::size()));
    return true;
}

bool js_setDebugViewText(se::CallState& s) {
    const auto& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
        return false;
    }
    int32_t index = 0;
    SE_PRECONDITION2(seval_to_int32(args[0], &index), false, "Convert arg0 index failed!");
    std::string text;
    seval_to_std_string(args[1], &text);
    return true;
}

bool JSB_openDebugView(se::CallState&) {
    return true;
}

bool JSB_disableBatchGLCommandsToNative(se::CallState&) {
    return true;
}

bool JSB_openURL(se::CallState& s) {
    const auto& args = s.args();
    // Only the first argument is read; any further ones are ignored.
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string url;
    seval_to_std_string(args[0], &url);
    if (tarvo2d::Application* app = tarvo2d::Application::getInstance()) {
        app->openURL(url);
    }
    return true;
}

bool JSB_copyTextToClipboard(se::CallState& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string text;
    seval_to_std_string(args[0], &text);
    if (tarvo2d::Application* app = tarvo2d::Application::getInstance()) {
        app->copyTextToClipboard(text);
    }
    return true;
}

bool JSB_setPreferredFramesPerSecond(se::CallState& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    int32_t fps = 0;
    // A value that does not convert to int32 fails the call before the application is reached.
    SE_PRECONDITION2(seval_to_int32(args[0], &fps), false, "fps is invalid!");
    if (tarvo2d::Application* app = tarvo2d::Application::getInstance()) {
        app->setPreferredFramesPerSecond(fps);
    }
    return true;
}

bool JSB_showInputBox(se::CallState& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    // A non-object argument has none of the required properties.
    se::Object* obj = args[0].isObject() ? args[0].toObject() : nullptr;
    // Maps a missing property, or any property of a non-object argument, to undefined, so the
    // checks below need no separate case for either.
    auto read = [obj](const char* name, se::Value* out) {
        if (obj == nullptr || !obj->getProperty(name, out)) {
            out->setUndefined();
        }
    };
    TextInputBox::ShowOptions options;
    se::Value v;

    read("defaultValue", &v);
    // defaultValue, maxLength and multiple are required: undefined fails these checks and the call
    // returns false with no box shown.
    SE_PRECONDITION2(v.isString(), false, "defaultValue is invalid!");
    options.defaultValue = v.toString();
    read("maxLength", &v);
    SE_PRECONDITION2(v.isNumber(), false, "maxLength is invalid!");
    options.maxLength = v.toInt32();
    read("multiple", &v);
    SE_PRECONDITION2(v.isBoolean(), false, "multiple is invalid!");
    options.isMultiline = v.toBoolean();

    // The remaining options may be left out: undefined keeps the ShowOptions default, while a
    // present value of the wrong type fails the whole call.
    read("confirmHold", &v);
    if (!v.isUndefined()) {
        SE_PRECONDITION2(v.isBoolean(), false, "confirmHold is invalid!");
        options.confirmHold = v.toBoolean();
    }
    read("confirmType", &v);
    if (!v.isUndefined()) {
        SE_PRECONDITION2(v.isString(), false, "confirmType is invalid!");
        options.confirmType = v.toString();
    }
    read("inputType", &v);
    if (!v.isUndefined()) {
        SE_PRECONDITION2(v.isString(), false, "inputType is invalid!");
        options.inputType = v.toString();
    }
    read("originX", &v);
    if (!v.isUndefined()) {
        SE_PRECONDITION2(v.isNumber(), false, "originX is invalid!");
        options.x = v.toInt32();
    }
    read("originY", &v);
    if (!v.isUndefined()) {
        SE_PRECONDITION2(v.isNumber(), false, "originY is invalid!");
        options.y = v.toInt32();
    }
    read("width", &v);
    if (!v.isUndefined()) {
        SE_PRECONDITION2(v.isNumber(), false, "width is invalid!");
        options.width = v.toInt32();
    }
    read("height", &v);
    if (!v.isUndefined()) {
        SE_PRECONDITION2(v.isNumber(), false, "height is invalid!");
        options.height = v.toInt32();
    }
    // Reached only after every option has passed its check, so a bad option never shows a box with
    // part of its settings.
    TextInputBox::show(options);
    return true;
}

bool JSB_hideInputBox(se::CallState&) {
    TextInputBox::hide();
    return true;
}

bool JSB_updateInputBoxRect(se::CallState& s) {
    const auto& args = s.args();
    if (args.size() != 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 4);
        return false;
    }
    // All four are checked before any conversion, so one bad argument leaves the current rect
    // unchanged.
    SE_PRECONDITION2(args[0].isNumber(), false, "x is invalid!");
    SE_PRECONDITION2(args[1].isNumber(), false, "y is invalid!");
    SE_PRECONDITION2(args[2].isNumber(), false, "width is invalid!");
    SE_PRECONDITION2(args[3].isNumber(), false, "height is invalid!");
    TextInputBox::updateRect(args[0].toInt32(), args[1].toInt32(), args[2].toInt32(), args[3].toInt32());
    return true;
}

// ---- the tables ------------------------------------------------------------

const se::bind::Member kJsbFunctions[] = {
    SE_ROW_FUNC("garbageCollect", JSB_garbageCollect),
    SE_ROW_FUNC("dumpNativePtrToSeObjectMap", JSB_dumpNativePtrToSeObjectMap),
};

// After the image functions (loadImage, saveImageData).
const se::bind::Member kJsbInputFunctions[] = {
    SE_ROW_FUNC("setDebugViewText", js_setDebugViewText),
    SE_ROW_FUNC("openDebugView", JSB_openDebugView),
    SE_ROW_FUNC("disableBatchGLCommandsToNative", JSB_disableBatchGLCommandsToNative),
    SE_ROW_FUNC("openURL", JSB_openURL),
    SE_ROW_FUNC("copyTextToClipboard", JSB_copyTextToClipboard),
    SE_ROW_FUNC("setPreferredFramesPerSecond", JSB_setPreferredFramesPerSecond),
    SE_ROW_FUNC("showInputBox", JSB_showInputBox),
    SE_ROW_FUNC("hideInputBox", JSB_hideInputBox),
    SE_ROW_FUNC("updateInputBoxRect", JSB_updateInputBoxRect),
};

// Defined directly on the global object, unlike the two jsb tables above.
const se::bind::Member kGlobalFunctions[] = {
    SE_ROW_FUNC("__getPlatform", JSB_getPlatform),
    SE_ROW_FUNC("__getOS", JSB_getOS),
    SE_ROW_FUNC("__getOSVersion", JSB_getOSVersion),
    SE_ROW_FUNC("__getCurrentLanguage", JSB_getCurrentLanguage),
    SE_ROW_FUNC("__getCurrentLanguageCode", JSB_getCurrentLanguageCode),
    SE_ROW_FUNC("__getVersion", JSB_getVersion),
    SE_ROW_FUNC("__restartVM", JSB_restartVM),
    SE_ROW_FUNC("__cleanScript", JSB_cleanScript),
    SE_ROW_FUNC("__isObjectValid", JSB_isObjectValid),
    SE_ROW_FUNC("close", JSB_close),
};

const se::bind::Member kPerformanceFunctions[] = {
    SE_ROW_FUNC("now", JSB_performanceNow),
};

}  // namespace

// Subtracts in nanoseconds, truncates to whole microseconds, then scales: now 5000123456 and start
// 2000000000 give 3000123 microseconds, returned as 3000.123.
double performanceNowMilliseconds(int64_t nowNanoseconds, int64_t startNanoseconds) {
    const int64_t micros = (nowNanoseconds - startNanoseconds) / 1000;
    return static_cast<double>(micros) * 0.001;
}

se::Object* getJsbObject() {
    return s_jsbObj;
}

se::Object* getWebGLContextObject() {
    return s_glObj;
}

std::shared_ptr<tarvo2d::ThreadPool> getImageThreadPool() {
    return s_imagePool;
}

bool getOrCreatePlainObject(const char* name, se::Object* parent, se::Object** out) {
    se::Value existing;
    // An existing object gets one extra reference so the caller owns exactly one in both branches,
    // matching the creation reference of a new object.
    if (parent->getProperty(name, &existing) && existing.isObject()) {
        *out = existing.toObject();
        (*out)->incRef();
        return true;
    }
    *out = se::Object::createPlainObject();
    // A value under name that is not an object is overwritten by the new object.
    parent->setProperty(name, se::Value(*out));
    return true;
}

bool defineClassExtend(const char* namespaceName, const char* className) {
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    if (global == nullptr) {
        return false;
    }
    se::Value ns;
    se::Value qz;
    se::Value classValue;
    se::Value extend;
    se::Value target;
    // Each lookup stops at the first missing or non-object link and returns false, so nothing is
    // assigned unless the whole chain exists.
    if (!global->getProperty(namespaceName, &ns) || !ns.isObject()) {
        return false;
    }
    if (!global->getProperty("qz", &qz) || !qz.isObject() || !qz.toObject()->getProperty("Class", &classValue) ||
        !classValue.isObject()) {
        return false;
    }
    if (!classValue.toObject()->getProperty("extend", &extend) || !extend.isObject() ||
        !extend.toObject()->isFunction()) {
        return false;
    }
    if (!ns.toObject()->getProperty(className, &target) || !target.isObject()) {
        return false;
    }
    // Stores the function value itself, so the class's extend and qz.Class.extend are one
    // function.
    return target.toObject()->setProperty("extend", extend);
}

bool registerGlobalBindings(se::Object* global) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();

    // A new pool at every start; the one from the previous start was reset by the before-cleanup
    // hook.
    s_imagePool = std::shared_ptr<tarvo2d::ThreadPool>(tarvo2d::ThreadPool::createFixedPool(kImageThreads));

    registerScriptLoaderGlobals(global);

    // Releases any reference left from an earlier start before getOrCreatePlainObject stores a new
    // owned one.
    if (s_jsbObj != nullptr) {
        s_jsbObj->decRef();
        s_jsbObj = nullptr;
    }
    getOrCreatePlainObject("jsb", global, &s_jsbObj);

    // When class creation fails, __gl is not set and s_glObj stays null.
    se::ScriptClass* glClass = se::ScriptClass::create("WebGLRenderingContext", global, nullptr, nullptr);
    if (glClass != nullptr) {
        glClass->install();
    }
    if (s_glObj != nullptr) {
        s_glObj->decRef();
        s_glObj = nullptr;
    }
    if (glClass != nullptr) {
        // The creation reference is kept in s_glObj and given up by the after-cleanup hook.
        s_glObj = se::Object::createObjectWithClass(glClass);
        if (s_glObj != nullptr) {
            global->setProperty("__gl", se::Value(s_glObj));
        }
    }

    // The three calls fill jsb in the order the tables and the image module list their functions.
    se::bind::defineFunctions(s_jsbObj, kJsbFunctions);
    registerImageFunctions(s_jsbObj);  // loadImage, saveImageData
    se::bind::defineFunctions(s_jsbObj, kJsbInputFunctions);
    se::bind::defineFunctions(global, kGlobalFunctions);

    se::Object* performance = se::Object::createPlainObject();
    if (performance != nullptr) {
        se::bind::defineFunctions(performance, kPerformanceFunctions);
        global->setProperty("performance", se::Value(performance));
        // Only the creation reference is dropped; the object stays reachable through the global
        // property, unlike jsb and __gl, whose native references are kept until clean-up.
        performance->decRef();
    }

    // Both hooks are added again at every start.
    engine->addBeforeCleanupHook(globalBindingsBeforeCleanup);
    engine->addAfterCleanupHook(globalBindingsAfterCleanup);
    return true;
}
