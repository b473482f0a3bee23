/*
 * Builds the ordered list of script modules and engine hooks, and carries native results back to
 * script. registerNativeModules reads the fixed table from nativeModuleTable and adds hooks and
 * callbacks to the script engine, which runs them later. The hooks share the class-type registry
 * and the current autorelease pool. postScriptCallback copies its strings into a task that
 * postToMainThread queues on the scheduler, and on the main thread invokeScriptCallback calls the
 * script function. registerNativeUtil adds jsb.nativeUtil, whose writeLogToFile goes through
 * appendToLogFile.
 */
#include "jsb_module_register.h"

#include "agora_jsb.h"
#include "OtherTestBrask.h"
#include "ZemSpeecher.h"
#include "ZemWwiseEngine.h"
#include "gcloudmsg_jsb.h"

#include "base/AutoreleasePool.h"
#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/FileUtilsPlatform.h"
#include "scripting/js-bindings/auto/jsb_audioengine_auto.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"
#include "scripting/js-bindings/auto/jsb_network_auto.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_dragonbones_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_editor_support_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_particle_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_extension_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_spine_auto.h"
#include "scripting/js-bindings/manual/jsb_spine_manual.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_manual.h"
#include "scripting/js-bindings/manual/jsb_gfx_manual.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"
#include "scripting/js-bindings/manual/jsb_socketio.h"
#include "scripting/js-bindings/manual/jsb_network_manual.h"
#include "scripting/js-bindings/manual/jsb_platform.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual.h"
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"
#include "scripting/js-bindings/manual/jsb_websocket.h"
#include "scripting/js-bindings/manual/jsb_xmlhttprequest.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace {

void clearCurrentPool() {
    tarvo2d::AutoreleasePoolStack::instance()->currentPool()->clear();
}

void moduleBeforeInit() {
    ClassTypeRegistry::init();
}

// Two rounds of collection and pool clearing, so objects released by the first pool clear get
// another collection before clean-up goes on.
void moduleBeforeCleanup() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    for (int i = 0; i < 2; ++i) {
        engine->garbageCollect();
        clearCurrentPool();
    }
}

// The pool is emptied before the registry is destroyed; the registry was created by the
// before-init hook.
void moduleAfterCleanup() {
    clearCurrentPool();
    ClassTypeRegistry::destroy();
}

void defineOpenSystemBrowser() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // evalString runs outside any script call, so a V8 handle scope is opened here for the handles
    // it creates.
    v8::HandleScope scope(engine->getIsolate());
    engine->evalString(openSystemBrowserScript());
}

// Answers true even when the argument is missing or is not a string, so script never sees an
// error; whether the write succeeded is not reported.
bool jsb_native_writeLogToFile(se::CallState& s) {
    const auto& args = s.args();
    if (args.empty() || !args[0].isString()) {
        return true;
    }
    appendToLogFile(kGameLogFile, args[0].toString());
    return true;
}

}  // namespace

// In the script, an undeclared qz throws inside the try and a missing openURL fails the && chain,
// so the function answers false in both cases rather than throwing.
const char* openSystemBrowserScript() {
    return "console.log('[JSB] Registering openSystemBrowser...');\n"
           "window.openSystemBrowser = function (url) {\n"
           "    console.log('[openSystemBrowser] Opening: ' + url);\n"
           "    try {\n"
           "        if (qz && qz.sys && qz.sys.openURL) {\n"
           "            qz.sys.openURL(url);\n"
           "            console.log('[openSystemBrowser] Called qz.sys.openURL');\n"
           "            return true;\n"
           "        }\n"
           "    } catch (e) {\n"
           "        console.error('[openSystemBrowser] Error: ' + e);\n"
           "    }\n"
           "    return false;\n"
           "};\n"
           "console.log('[JSB] window.openSystemBrowser ready');\n";
}

// The table is built on the first call and lives for the rest of the process, so the returned
// reference stays valid across launches.
const NativeModuleTable& nativeModuleTable() {
    // Every later subsystem fills its own row; rows without a callback are
    // modules not yet part of this program.
    static const NativeModuleTable table = {{
        {"registerGlobalBindings", registerGlobalBindings},
        {"register_all_webgl", register_all_webgl},
        {"registerEngineClasses", registerEngineClasses},
        {"registerEngineManualBindings", registerEngineManualBindings},
        {"registerLoadFont", registerLoadFont},
        {"register_all_network", register_all_network},
        {"register_all_network_manual", register_all_network_manual},
        {"register_all_xmlhttprequest", register_all_xmlhttprequest},
        {"register_all_extension", register_all_extension},
        {"registerZemWwiseEngineModule", registerZemWwiseEngineModule},
        {"registerZemSpeecherModule", registerZemSpeecherModule},
        {"registerOtherTestBraskModule", registerOtherTestBraskModule},
        {"registerGCloudMsgNative", registerGCloudMsgNative},
        {"registerAgoraNative", registerAgoraNative},
        {"register_all_gfx", register_all_gfx},
        {"register_all_gfx_manual", register_all_gfx_manual},
        {"register_all_renderer", register_all_renderer},
        {"register_all_renderer_manual", register_all_renderer_manual},
        {"register_all_audioengine", register_all_audioengine},
        {"register_all_websocket", register_all_websocket},
        {"register_all_socketio", register_all_socketio},
        {"register_all_tarvo2dx_editor_support", register_all_tarvo2dx_editor_support},
        {"js_register_tarvo2dx_spine_all", js_register_tarvo2dx_spine_all},
        {"js_register_spine_manual", js_register_spine_manual},
        {"register_all_tarvo2dx_dragonbones", register_all_tarvo2dx_dragonbones},
        {"register_all_dragonbones_manual", register_all_dragonbones_manual},
        {"register_all_tarvo2dx_particle", register_all_tarvo2dx_particle},
        {"registerNativeUtil", registerNativeUtil},
    }};
    return table;
}

bool registerNativeModules(const NativeModuleTable& table) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addBeforeInitHook(moduleBeforeInit);
    engine->addBeforeCleanupHook(moduleBeforeCleanup);
    // Rows 1 to 27 are added after the before-init and before-clean-up hooks but ahead of the
    // after-clean-up hook; a row with a null callback is skipped, so the table's length never has
    // to change.
    for (size_t i = 0; i < kModulesBeforeAfterCleanupHook; ++i) {
        if (table[i].callback) {
            engine->addRegisterCallback(table[i].callback);
        }
    }
    engine->addAfterCleanupHook(moduleAfterCleanup);
    // This loop covers only index 27, which in the game's table is registerNativeUtil.
    for (size_t i = kModulesBeforeAfterCleanupHook; i < kNativeModuleCount; ++i) {
        if (table[i].callback) {
            engine->addRegisterCallback(table[i].callback);
        }
    }
    engine->addAfterInitHook(defineOpenSystemBrowser);
    return true;
}

bool registerAllNativeModules() {
    return registerNativeModules(nativeModuleTable());
}

void invokeScriptCallback(const std::string& handler, const std::string& method, const std::string& text) {
    // kEveryCall looks up global[handler][method] on each call, so a handler that script replaces
    // later is still reached; kGlobal makes the global object `this`.
    se::ScriptCallback<std::string> callback(handler.c_str(), method.c_str(), se::CallbackThis::kGlobal,
                                             se::CallbackLookup::kEveryCall);
    callback.call(text);
}

bool postToMainThread(std::function<void()> task) {
    if (tarvo2d::Application::getInstance() == nullptr) {
        return false;
    }
    // getScheduler gives only a weak reference; once the scheduler is gone, lock yields null and
    // the task is dropped with false.
    std::weak_ptr<tarvo2d::Scheduler> weak = tarvo2d::Application::getScheduler();
    std::shared_ptr<tarvo2d::Scheduler> scheduler = weak.lock();
    if (!scheduler) {
        return false;
    }
    scheduler->performFunctionInMainThread(std::move(task));
    return true;
}

void postScriptCallback(const std::string& handler, const std::string& method, const std::string& text) {
    // The lambda captures copies because the caller's strings may be gone by the time the main
    // thread runs it; a false from postToMainThread is ignored.
    postToMainThread([handler, method, text] { invokeScriptCallback(handler, method, text); });
}

const se::bind::Member kNativeUtilFunctions[] = {
    SE_ROW_FUNC("writeLogToFile", jsb_native_writeLogToFile),
};

bool registerNativeUtil(se::Object* global) {
    se::Value jsbValue;
    se::Object* jsb = nullptr;
    // An existing jsb object is reused so the properties other modules put on it stay; incRef here
    // pairs with the decRef at the end, which in the other branch balances the object's creation.
    if (global->getProperty("jsb", &jsbValue) && jsbValue.isObject()) {
        jsb = jsbValue.toObject();
        jsb->incRef();
    } else {
        jsb = se::Object::createPlainObject();
        global->setProperty("jsb", se::Value(jsb));
    }
    se::Object* util = se::Object::createPlainObject();
    se::bind::defineFunctions(util, kNativeUtilFunctions);
    jsb->setProperty("nativeUtil", se::Value(util));
    util->decRef();
    jsb->decRef();
    return true;
}

bool appendToLogFile(const std::string& path, const std::string& text) {
    std::string bytes;
    // Reserves about one extra byte per 16 characters for the inserted CRs; for example "a\nb" (3
    // characters) becomes "a\r\nb" (4 bytes).
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            bytes.push_back('\r');
        }
        bytes.push_back(c);
    }
    // Append-binary mode keeps earlier log lines, and the C library adds no line-end translation
    // of its own.
    std::FILE* file = tarvo2d::platform::openFile(path, "ab");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write, because written is computed first; the result is true
    // only when every byte was written and the close succeeded.
    return std::fclose(file) == 0 && written;
}
