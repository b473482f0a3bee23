/*
 * Owns the process-wide V8 set-up and a single engine instance. V8Process initialises V8 on the
 * first ScriptEngine construction and disposes of it at exit only when no isolate remains. init
 * builds an isolate, a context and a rooted global object, installs error listeners and console
 * replacements, and runs the before- and after-init hooks. start runs init, then runs and consumes
 * the registered callbacks. cleanup undoes init: it drops every ScriptCallback, releases the
 * global, object and class tables, collects, then disposes of the context and isolate. Script
 * errors, fatal errors, out-of-memory and promise rejections all end in callExceptionCallbacks,
 * and onMessage also calls the script's __errorHandler.
 */
#include "scripting/js-bindings/jswrapper/ScriptEngine.h"

#include "base/Clock.h"

#include "scripting/js-bindings/jswrapper/ScriptCallback.h"

#include "scripting/js-bindings/jswrapper/Class.h"
#include "scripting/js-bindings/jswrapper/HelperMacros.h"
#include "scripting/js-bindings/jswrapper/Log.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/Object.h"
#include "scripting/js-bindings/jswrapper/Utils.h"

#include "libplatform/libplatform.h"

#include <cstdlib>
#include <cstring>

namespace se {

// Set by init when the class is created and cleared by cleanup, so it never outlives its isolate.
ScriptClass* ScriptEngine::s_privateDataClass = nullptr;

namespace {

// Created on demand by getInstance; peekInstance and the V8Process destructor read it without
// creating one.
ScriptEngine* s_instance = nullptr;

// V8 may be initialised only once per process: the platform lives until exit.
// A program that ends without the engine's clean-up still has its isolate,
// and the isolate's background jobs (an optimising compile) may be running:
// V8 is then left as it is, since tearing it down would pull its tables from
// under those jobs, and the platform stays reachable until the process is gone.
v8::Platform* s_platformAtExit = nullptr;

struct V8Process {
    std::unique_ptr<v8::Platform> platform;
    V8Process() {
        platform = v8::platform::NewDefaultPlatform(0, v8::platform::IdleTaskSupport::kDisabled,
                                                    v8::platform::InProcessStackDumping::kDisabled, nullptr);
        v8::V8::InitializePlatform(platform.get());
        // The flag exposes V8's collector as the global __jsb_gc__, which init reads into _gcFunc.
        // Flags are set after the platform is installed and before V8::Initialize.
        const char flags[] = " --expose-gc-as=__jsb_gc__";
        v8::V8::SetFlagsFromString(flags, strlen(flags));
        v8::V8::Initialize();
    }
    ~V8Process() {
        // An engine that still has an isolate at exit keeps V8 alive. The platform is released
        // into s_platformAtExit rather than destroyed.
        if (s_instance != nullptr && s_instance->getIsolate() != nullptr) {
            s_platformAtExit = platform.release();
            return;
        }
        v8::V8::Dispose();
        v8::V8::DisposePlatform();
    }
};

V8Process& v8Process() {
    // Function-local static: V8 is initialised once, on the first call, which the ScriptEngine
    // constructor makes.
    static V8Process process;
    return process;
}

// The frame loop's counter, in nanoseconds: `gameTick` and `performance.now`
// measure from the start on the same clock as the loop's frames.
int64_t monotonicNanos() {
    return tarvo2d::platform::counterNanoseconds(tarvo2d::platform::performanceCounter());
}

// The console functions that `init` replaced.
Value s_oldConsoleLog;
Value s_oldConsoleDebug;
Value s_oldConsoleInfo;
Value s_oldConsoleWarn;
Value s_oldConsoleError;
Value s_oldConsoleAssert;

std::string toUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    // An empty handle or a value that cannot be turned into UTF-8 gives an empty string.
    if (value.IsEmpty()) {
        return std::string();
    }
    v8::String::Utf8Value text(isolate, value);
    return *text != nullptr ? std::string(*text, static_cast<size_t>(text.length())) : std::string();
}

// Writes one console line: the arguments from `first` on, the first being a
// format whose %d, %s and %f take the following arguments in turn.
void formatConsole(const ValueList& args, const char* prefix, int first) {
    // A negative start logs nothing.
    if (first < 0) {
        return;
    }
    const size_t f = static_cast<size_t>(first);
    // A lone argument is printed as is, so a '%' in it is never treated as a format.
    if (args.size() == f + 1) {
        SE_LOGD_AT(143, "JS: %s%s\n", prefix, args[f].toDisplayString().c_str());
        return;
    }
    if (args.size() < 2 || args.size() <= f) {
        return;
    }
    // Example: ("x=%d y=%s", 3, "a", 7) becomes "x=3 y=a 7". Each argument replaces the first %d,
    // %s or %f left in the text, and an argument with no placeholder left is appended after a
    // space.
    std::string text = args[f].toDisplayString();
    for (size_t i = f + 1; i < args.size(); ++i) {
        const std::string arg = args[i].toDisplayString();
        const size_t pos = text.find('%');
        if (pos == std::string::npos || pos + 1 >= text.size() ||
            (text[pos + 1] != 'd' && text[pos + 1] != 's' && text[pos + 1] != 'f')) {
            text += " ";
            text += arg;
        } else {
            // %f takes the argument's display string, with no numeric formatting.
            text.replace(pos, 2, arg);
        }
    }
    SE_LOGD_AT(162, "JS: %s%s\n", prefix, text.c_str());
}

void callOldConsole(CallState& s, const Value& oldFunc) {
    // The replaced function gets the same arguments and this, and its result is ignored. A console
    // that lacked the method saved undefined, which is skipped here.
    if (oldFunc.isObject() && oldFunc.toObject()->isFunction()) {
        oldFunc.toObject()->call(s.args(), s.thisObject());
    }
}

bool JSB_console_format_log(CallState& s, const char* prefix, int first) {
    formatConsole(s.args(), prefix, first);
    return true;
}

bool JSB_console_log(CallState& s) {
    JSB_console_format_log(s, "", 0);
    callOldConsole(s, s_oldConsoleLog);
    return true;
}
SE_BIND_FUNC(JSB_console_log)

bool JSB_console_debug(CallState& s) {
    JSB_console_format_log(s, "[DEBUG]: ", 0);
    callOldConsole(s, s_oldConsoleDebug);
    return true;
}
SE_BIND_FUNC(JSB_console_debug)

bool JSB_console_info(CallState& s) {
    JSB_console_format_log(s, "[INFO]: ", 0);
    callOldConsole(s, s_oldConsoleInfo);
    return true;
}
SE_BIND_FUNC(JSB_console_info)

bool JSB_console_warn(CallState& s) {
    JSB_console_format_log(s, "[WARN]: ", 0);
    callOldConsole(s, s_oldConsoleWarn);
    return true;
}
SE_BIND_FUNC(JSB_console_warn)

bool JSB_console_error(CallState& s) {
    JSB_console_format_log(s, "[ERROR]: ", 0);
    callOldConsole(s, s_oldConsoleError);
    return true;
}
SE_BIND_FUNC(JSB_console_error)

bool JSB_console_assert(CallState& s) {
    const ValueList& args = s.args();
    // Only a boolean false fails: console.assert(0, "x") logs nothing because 0 is not a boolean.
    // The message starts at the second argument, so first is 1.
    if (!args.empty() && args[0].isBoolean() && !args[0].toBoolean()) {
        JSB_console_format_log(s, "[ASSERT]: ", 1);
        callOldConsole(s, s_oldConsoleAssert);
    }
    return true;
}
SE_BIND_FUNC(JSB_console_assert)

bool jsbLog(CallState& s) {
    const ValueList& args = s.args();
    // Only a string first argument is logged; any later arguments are ignored.
    if (!args.empty() && args[0].isString()) {
        SE_LOGD_AT(73, "JS: %s\n", args[0].toString().c_str());
    }
    return true;
}
SE_BIND_FUNC(jsbLog)

bool jsbForceGC(CallState& /*s*/) {
    ScriptEngine::getInstance()->garbageCollect();
    return true;
}
SE_BIND_FUNC(jsbForceGC)

}  // namespace

ScriptEngine* ScriptEngine::getInstance() {
    // Lazy creation: a call after destroyInstance builds a new engine.
    if (s_instance == nullptr) {
        s_instance = new ScriptEngine();
    }
    return s_instance;
}

ScriptEngine* ScriptEngine::peekInstance() { return s_instance; }

void ScriptEngine::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

// Constructing the engine is what initialises V8 for the process.
ScriptEngine::ScriptEngine() { v8Process(); }

ScriptEngine::~ScriptEngine() {
    // cleanup runs before the hook lists are cleared, so the before- and after-cleanup hooks still
    // fire when the engine is destroyed.
    cleanup();
    _beforeInitHooks.clear();
    _afterInitHooks.clear();
    _beforeCleanupHooks.clear();
    _afterCleanupHooks.clear();
}

void ScriptEngine::addRegisterCallback(RegisterCallback cb) { _registerCallbacks.push_back(std::move(cb)); }
void ScriptEngine::addBeforeInitHook(Hook hook) { _beforeInitHooks.push_back(std::move(hook)); }
void ScriptEngine::addAfterInitHook(Hook hook) { _afterInitHooks.push_back(std::move(hook)); }
void ScriptEngine::addBeforeCleanupHook(Hook hook) { _beforeCleanupHooks.push_back(std::move(hook)); }
void ScriptEngine::addAfterCleanupHook(Hook hook) { _afterCleanupHooks.push_back(std::move(hook)); }

namespace {
// Runs a hook list in order of addition, then empties it. Hooks added while
// it runs are kept for the next run.
void runHooks(std::vector<ScriptEngine::Hook>& hooks) {
    std::vector<ScriptEngine::Hook> running;
    running.swap(hooks);
    for (auto& hook : running) {
        if (hook) {
            hook();
        }
    }
}
}  // namespace

v8::Local<v8::Context> ScriptEngine::getContext() const { return _context.Get(_isolate); }

bool ScriptEngine::init() {
    // A second init first tears down the previous isolate, since cleanup returns at once when none
    // is valid.
    cleanup();
    SE_LOGD_AT(485, "Initializing V8, version: %s\n", v8::V8::GetVersion());
    ++_vmId;
    // evalString refuses scripts from any thread other than the one recorded here.
    _engineThreadId = std::this_thread::get_id();

    runHooks(_beforeInitHooks);

    v8::Isolate::CreateParams params;
    // The allocator is owned here and deleted in cleanup, after the isolate that uses it has been
    // disposed.
    _allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    params.array_buffer_allocator = _allocator;
    _isolate = v8::Isolate::New(params);
    _isolate->Enter();
    v8::HandleScope scope(_isolate);

    // Uncaught exceptions keep up to 20 frames with script name, function name, line and column,
    // which onMessage turns into the STACK text.
    _isolate->SetCaptureStackTraceForUncaughtExceptions(
        true, 20,
        static_cast<v8::StackTrace::StackTraceOptions>(v8::StackTrace::kLineNumber | v8::StackTrace::kColumnOffset |
                                                       v8::StackTrace::kScriptName |
                                                       v8::StackTrace::kFunctionName));
    // V8 calls these with script on the stack: an exception that left them
    // would end the game (see HelperMacros.h). Nothing waits for their
    // answer, so a failure is logged only.
    _isolate->SetFatalErrorHandler([](const char* location, const char* message) {
        detail::guardEngineHook("se::ScriptEngine::onFatalError", __FILE__, __LINE__,
                                [&] { onFatalError(location, message); });
    });
    _isolate->SetOOMErrorHandler([](const char* location, bool isHeapOom) {
        detail::guardEngineHook("se::ScriptEngine::onOutOfMemory", __FILE__, __LINE__,
                                [&] { onOutOfMemory(location, isHeapOom); });
    });
    _isolate->AddMessageListener([](v8::Local<v8::Message> message, v8::Local<v8::Value> data) {
        detail::guardEngineHook("se::ScriptEngine::onMessage", __FILE__, __LINE__, [&] { onMessage(message, data); });
    });
    _isolate->SetPromiseRejectCallback([](v8::PromiseRejectMessage msg) {
        detail::guardEngineHook("se::ScriptEngine::onPromiseRejected", __FILE__, __LINE__,
                                [&] { onPromiseRejected(msg); });
    });
    // Maps move or die only in a collection: the remembered field shapes
    // (Utils.h) hold until the next one starts.
    _isolate->AddGCPrologueCallback(
        [](v8::Isolate* /*isolate*/, v8::GCType /*type*/, v8::GCCallbackFlags /*flags*/) { forgetFieldShapes(); });

    v8::Local<v8::Context> context = v8::Context::New(_isolate);
    _context.Reset(_isolate, context);
    // The context stays entered until cleanup exits it, so code outside any scope of its own still
    // runs in it.
    context->Enter();

    // The object maps and tables must exist before the global object is wrapped below.
    NativeObjectMap::init();
    NonRefObjectMap::init();
    Object::setupObjectTable();
    ScriptClass::setIsolate(_isolate);
    Object::setIsolate(_isolate);

    _globalObj = Object::createFromHandle(nullptr, context->Global());
    // Rooted so the wrapper lives across collections; cleanup unroots it and drops this reference.
    _globalObj->root();
    _globalObj->setProperty("window", Value(_globalObj));

    Value consoleVal;
    // Each original console method is saved before it is overwritten, so the replacements can
    // forward to it.
    if (_globalObj->getProperty("console", &consoleVal) && consoleVal.isObject()) {
        Object* console = consoleVal.toObject();
        console->getProperty("log", &s_oldConsoleLog);
        console->defineFunction("log", _SE(JSB_console_log));
        console->getProperty("debug", &s_oldConsoleDebug);
        console->defineFunction("debug", _SE(JSB_console_debug));
        console->getProperty("info", &s_oldConsoleInfo);
        console->defineFunction("info", _SE(JSB_console_info));
        console->getProperty("warn", &s_oldConsoleWarn);
        console->defineFunction("warn", _SE(JSB_console_warn));
        console->getProperty("error", &s_oldConsoleError);
        console->defineFunction("error", _SE(JSB_console_error));
        console->getProperty("assert", &s_oldConsoleAssert);
        console->defineFunction("assert", _SE(JSB_console_assert));
    }

    _globalObj->setProperty("scriptEngineType", Value("V8"));
    _globalObj->defineFunction("log", _SE(jsbLog));
    _globalObj->defineFunction("forceGC", _SE(jsbForceGC));

    _globalObj->getProperty("__jsb_gc__", &_gcFuncValue);
    // _gcFunc stays null when the flag gave no function, and garbageCollect then falls back to
    // isolate notifications.
    _gcFunc = _gcFuncValue.isObject() && _gcFuncValue.toObject()->isFunction() ? _gcFuncValue.toObject() : nullptr;

    s_privateDataClass = ScriptClass::create("__PrivateData", _globalObj, nullptr, nullptr);
    if (s_privateDataClass != nullptr) {
        s_privateDataClass->defineFinalizeFunction(privateDataFinalize);
        s_privateDataClass->setCreateProto(false);
        s_privateDataClass->install();
    }

    // Set before the after-init hooks, so they can already run scripts.
    _isValid = true;

    runHooks(_afterInitHooks);
    return _isValid;
}

bool ScriptEngine::start() {
    if (!init()) {
        return false;
    }
    v8::HandleScope scope(_isolate);
    _startTime = monotonicNanos();
    // start fails when no register callbacks were added. The first callback that returns false
    // stops the rest, and the list is consumed either way, so a second start has none to run.
    bool ok = false;
    std::vector<RegisterCallback> callbacks;
    callbacks.swap(_registerCallbacks);
    if (!callbacks.empty()) {
        ok = true;
        for (auto& cb : callbacks) {
            if (!cb(_globalObj)) {
                ok = false;
                break;
            }
        }
    }
    return ok;
}

void ScriptEngine::cleanup() {
    // Nothing to undo when init has not succeeded, which lets both the destructor and init call
    // this freely.
    if (!_isValid) {
        return;
    }
    SE_LOGD_AT(579, "ScriptEngine::cleanup begin ...\n");
    // While this is set, ScriptCallback destructors leave their handles alone and nameKey caches
    // nothing.
    _isInCleanup = true;
    {
        v8::HandleScope scope(_isolate);

        runHooks(_beforeCleanupHooks);
        // Callbacks are dropped while the isolate still exists, before the global and the object
        // tables go, so their rooted handles are released in time.
        ScriptCallbackBase::dropAll();

        if (_globalObj != nullptr) {
            _globalObj->unroot();
            _globalObj->decRef();
            _globalObj = nullptr;
        }

        // The collection runs after the tables are cleared, so objects that only they held can be
        // finalised.
        Object::cleanup();
        ScriptClass::cleanup();
        s_privateDataClass = nullptr;
        garbageCollect();

        // The saved console functions and the gc function belong to this isolate, so they are
        // cleared before it is disposed.
        s_oldConsoleLog.setUndefined();
        s_oldConsoleDebug.setUndefined();
        s_oldConsoleInfo.setUndefined();
        s_oldConsoleWarn.setUndefined();
        s_oldConsoleError.setUndefined();
        s_oldConsoleAssert.setUndefined();
        _gcFuncValue.setUndefined();
        _gcFunc = nullptr;

        // The context is exited inside the handle scope because Get makes a local. The scope
        // itself must close before the isolate is exited and disposed.
        _context.Get(_isolate)->Exit();
        _context.Reset();
    }
    _isolate->Exit();
    _isolate->Dispose();
    _isolate = nullptr;
    delete _allocator;
    _allocator = nullptr;
    // Runs only after the isolate has been disposed.
    HandleWrapper::freePendingFinalizers();
    // Cleared before the after-cleanup hooks, so a hook sees the engine as invalid.
    _isValid = false;

    _registerCallbacks.clear();
    runHooks(_afterCleanupHooks);

    // Reset before the maps are destroyed, after every hook has run.
    _isInCleanup = false;
    NativeObjectMap::destroy();
    NonRefObjectMap::destroy();
    SE_LOGD_AT(640, "ScriptEngine::cleanup end ...\n");
}

bool ScriptEngine::evalString(const char* script, ssize_t length, Value* ret, const char* fileName) {
    // A call from another thread, on an invalid engine or with a null script does nothing and
    // returns false.
    if (std::this_thread::get_id() != _engineThreadId || !_isValid || script == nullptr) {
        return false;
    }
    if (length < 0) {
        // A negative length means a NUL-terminated script.
        length = static_cast<ssize_t>(strlen(script));
    }
    const char* callerName = fileName;
    if (fileName == nullptr) {
        fileName = "(no filename)";
    }
    std::string sourceName = fileName;
    const char* quick = "/temp/quick-scripts/";
    // Example: "proj/temp/quick-scripts/a/b.js" is named "a/b.js" in the script origin. Error logs
    // still use the caller's full name.
    const size_t cut = sourceName.find(quick);
    if (cut != std::string::npos) {
        sourceName = sourceName.substr(cut + strlen(quick));
    }
    const char* reportName = callerName != nullptr ? callerName : "(null)";

    v8::HandleScope scope(_isolate);
    v8::Local<v8::Context> context = getContext();
    v8::Local<v8::String> source;
    v8::Local<v8::String> name;
    // The length is checked against V8's limit before it is narrowed to int.
    if (length > v8::String::kMaxLength ||
        !v8::String::NewFromUtf8(_isolate, script, v8::NewStringType::kNormal, static_cast<int>(length))
             .ToLocal(&source) ||
        !v8::String::NewFromUtf8(_isolate, sourceName.c_str(), v8::NewStringType::kNormal).ToLocal(&name)) {
        return false;
    }
    v8::ScriptOrigin origin(_isolate, name, 0, 0);
    v8::Local<v8::Script> compiled;
    {
        // Syntax errors reach onMessage through the engine's message listener.
        v8::TryCatch tryCatch(_isolate);
        // Verbose, so a syntax error reaches the message listener (onMessage) while this TryCatch
        // still holds it.
        tryCatch.SetVerbose(true);
        if (!v8::Script::Compile(context, source, &origin).ToLocal(&compiled)) {
            SE_LOGE_AT(825, "ScriptEngine::evalString script %s, failed!\n", reportName);
            return false;
        }
    }
    // Not verbose: a runtime exception is reported once, by the explicit onMessage call below.
    v8::TryCatch tryCatch(_isolate);
    v8::Local<v8::Value> result;
    const bool ok = compiled->Run(context).ToLocal(&result);
    // An undefined result leaves ret untouched.
    if (ok && ret != nullptr && !result->IsUndefined()) {
        scriptToValue(_isolate, result, ret);
    }
    if (tryCatch.HasCaught()) {
        SE_LOGE_AT(818, "ScriptEngine::evalString catch exception:\n");
        onMessage(tryCatch.Message(), tryCatch.Exception());
    }
    if (!ok) {
        SE_LOGE_AT(825, "ScriptEngine::evalString script %s, failed!\n", reportName);
    }
    return ok;
}

bool ScriptEngine::runScript(const std::string& path, Value* ret) {
    std::string text;
    if (_fileOperationDelegate.onGetStringFromFile) {
        text = _fileOperationDelegate.onGetStringFromFile(path);
    }
    // An empty file and a missing file delegate both fail here, before any evaluation.
    if (text.empty()) {
        SE_LOGE_AT(862, "ScriptEngine::runScript script %s, buffer is empty!\n", path.c_str());
        return false;
    }
    return evalString(text.c_str(), static_cast<ssize_t>(text.size()), ret, path.c_str());
}

void ScriptEngine::garbageCollect() {
    if (_isolate == nullptr) {
        return;
    }
    SE_LOGD_AT(719, "GC begin ..., (js->native map) size: %d, all objects: %d\n",
               static_cast<int>(NativeObjectMap::size()), Object::liveObjectCount());
    // The exposed gc function forces a full collection. Without it, V8 is only told that a context
    // went away, given one second of idle time and warned of low memory.
    if (_gcFunc != nullptr) {
        _gcFunc->call(EmptyValueArray, nullptr);
    } else {
        _isolate->ContextDisposedNotification();
        _isolate->IdleNotificationDeadline(v8Process().platform->MonotonicallyIncreasingTime() + 1.0);
        _isolate->LowMemoryNotification();
    }
    SE_LOGD_AT(737, "GC end ..., (js->native map) size: %d, all objects: %d\n",
               static_cast<int>(NativeObjectMap::size()), Object::liveObjectCount());
}

int ScriptEngine::pumpTasks() {
    if (_isolate == nullptr) {
        return 0;
    }
    // Bounded, so a task that keeps posting tasks cannot hold the frame.
    int ran = 0;
    // Microtasks run first, then up to 1000 platform tasks.
    _isolate->PerformMicrotaskCheckpoint();
    while (ran < 1000 && v8::platform::PumpMessageLoop(v8Process().platform.get(), _isolate)) {
        ++ran;
    }
    return ran;
}

std::string ScriptEngine::getCurrentStackTrace() {
    if (!_isValid) {
        return std::string();
    }
    v8::HandleScope scope(_isolate);
    // Up to 20 frames, in the format of stackTraceToString.
    v8::Local<v8::StackTrace> stack = v8::StackTrace::CurrentStackTrace(_isolate, 20, v8::StackTrace::kDetailed);
    return stackTraceToString(stack);
}

void ScriptEngine::enableDebugger(const std::string& serverAddress, uint32_t port, bool isWait) {
    // Only stores the settings; nothing here starts a debugger.
    _debuggerServerAddr = serverAddress;
    _debuggerServerPort = port;
    _isWaitForConnect = isWait;
}

std::string ScriptEngine::stackTraceToString(v8::Local<v8::StackTrace> stack) {
    std::string text;
    if (stack.IsEmpty()) {
        return text;
    }
    // Uses the current isolate, so it must be called while one is entered.
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    const int count = stack->GetFrameCount();
    for (int i = 0; i < count; ++i) {
        v8::Local<v8::StackFrame> frame = stack->GetFrame(isolate, static_cast<uint32_t>(i));
        std::string function = toUtf8(isolate, frame->GetFunctionName());
        std::string script = toUtf8(isolate, frame->GetScriptName());
        if (i > 0) {
            text += "\n";
        }
        text += "[" + std::to_string(i) + "]";
        text += function.empty() ? "anonymous" : function;
        text += "@";
        text += script.empty() ? "(no filename)" : script;
        text += ":" + std::to_string(frame->GetLineNumber());
    }
    return text;
}

void ScriptEngine::callExceptionCallbacks(const char* location, const char* message, const char* stack) {
    // Copies: a callback may replace itself (jsb.onError inside the handler).
    if (_exceptionCallback) {
        const ExceptionCallback callback = _exceptionCallback;
        callback(location, message, stack);
    }
    if (_scriptExceptionCallback) {
        const ExceptionCallback callback = _scriptExceptionCallback;
        callback(location, message, stack);
    }
}

void ScriptEngine::reportException(v8::TryCatch& tryCatch) {
    if (!tryCatch.HasCaught()) {
        return;
    }
    v8::Local<v8::Message> message = tryCatch.Message();
    v8::Local<v8::Value> exception = tryCatch.Exception();
    // Cleared before reporting, so the TryCatch holds nothing afterwards and the same exception is
    // not reported a second time.
    tryCatch.Reset();
    onMessage(message, exception);
}

void ScriptEngine::onMessage(v8::Local<v8::Message> message, v8::Local<v8::Value> /*data*/) {
    // Static because V8 calls it through the listener, so it reaches the engine through
    // getInstance.
    ScriptEngine* engine = getInstance();
    v8::Isolate* isolate = engine->_isolate;
    if (isolate == nullptr || message.IsEmpty()) {
        return;
    }
    v8::HandleScope scope(isolate);
    // Nothing reported here may throw into the script that failed.
    v8::TryCatch guard(isolate);
    Value msg;
    scriptToValue(isolate, message->Get(), &msg);
    v8::ScriptOrigin origin = message->GetScriptOrigin();
    Value resourceName;
    scriptToValue(isolate, origin.ResourceName(), &resourceName);
    Value line(static_cast<int32_t>(origin.LineOffset()));
    Value column(static_cast<int32_t>(origin.ColumnOffset()));

    std::string location = resourceName.toDisplayString() + ":" + line.toDisplayString() + ":" + column.toDisplayString();
    std::string text = msg.toString() + ", location: " + location;
    std::string stack = stackTraceToString(message->GetStackTrace());
    if (!stack.empty()) {
        if (line.toInt32() == 0) {
            location = "(see stack)";
        }
        text += "\nSTACK:\n" + stack;
    }
    SE_LOGE_AT(348, "ERROR: %s\n", text.c_str());
    engine->callExceptionCallbacks(location.c_str(), msg.toString().c_str(), stack.c_str());

    // Re-entry guard: an error reported while __errorHandler is running is logged, but the handler
    // is not called again.
    if (engine->_isErrorHandleWorking) {
        SE_LOGE_AT(371, "ERROR: __errorHandler has exception\n");
        return;
    }
    engine->_isErrorHandleWorking = true;
    Object* global = engine->_globalObj;
    Value handler;
    // The handler is called with the global object as this and receives (resource name, line,
    // message, stack).
    if (global != nullptr && global->getProperty("__errorHandler", &handler) && handler.isObject() &&
        handler.toObject()->isFunction()) {
        ValueList args;
        args.push_back(resourceName);
        args.push_back(line);
        args.push_back(msg);
        args.push_back(Value(stack));
        handler.toObject()->call(args, global);
    }
    engine->_isErrorHandleWorking = false;
}

void ScriptEngine::onFatalError(const char* location, const char* message) {
    std::string text = std::string("[FATAL ERROR] location: ") + (location ? location : "") +
                       ", message: " + (message ? message : "");
    SE_LOGE_AT(299, "%s\n", text.c_str());
    // No trace is available here, so a fixed text stands in for the stack.
    getInstance()->callExceptionCallbacks(location ? location : "", message ? message : "",
                                          "(no stack information)");
}

void ScriptEngine::onOutOfMemory(const char* location, bool isHeapOom) {
    std::string detail = std::string("is heap out of memory: ") + (isHeapOom ? "true" : "false");
    std::string text = std::string("[OOM ERROR] location: ") + (location ? location : "") + ", " + detail;
    SE_LOGE_AT(316, "%s\n", text.c_str());
    getInstance()->callExceptionCallbacks(location ? location : "", detail.c_str(), "(no stack information)");
}

void ScriptEngine::onPromiseRejected(v8::PromiseRejectMessage msg) {
    ScriptEngine* engine = getInstance();
    v8::Isolate* isolate = engine->_isolate;
    if (isolate == nullptr) {
        return;
    }
    v8::HandleScope scope(isolate);
    const char* event = "[invalidatePromiseEvent]";
    // An event outside these four keeps the "[invalidatePromiseEvent]" name.
    switch (msg.GetEvent()) {
        case v8::kPromiseRejectWithNoHandler:
            event = "unhandledRejectedPromise";
            break;
        case v8::kPromiseHandlerAddedAfterReject:
            event = "handlerAddedAfterPromiseRejected";
            break;
        case v8::kPromiseRejectAfterResolved:
            event = "rejectAfterPromiseResolved";
            break;
        case v8::kPromiseResolveAfterResolved:
            event = "resolveAfterPromiseResolved";
            break;
    }
    std::string text;
    v8::Local<v8::Value> value = msg.GetValue();
    if (!value.IsEmpty()) {
        // A value whose conversion throws is left out of the report.
        v8::TryCatch tryCatch(isolate);
        v8::Local<v8::String> str;
        if (value->ToString(isolate->GetCurrentContext()).ToLocal(&str)) {
            text += toUtf8(isolate, str) + "\n";
        }
    }
    text += "stacktrace: \n";
    text += engine->getCurrentStackTrace() + "\n";
    // The location is empty, the event name goes in as the message, and the value plus trace go in
    // as the stack.
    engine->callExceptionCallbacks("", event, text.c_str());
}

void ScriptEngine::privateDataFinalize(void* data) {
    PrivateData* record = static_cast<PrivateData*>(data);
    if (record == nullptr) {
        return;
    }
    // The native side is notified first. The wrapper then stops pointing at the record and gives
    // up its reference before the record is released with free.
    Object::onNativeFinalize(record->data);
    if (record->seObj != nullptr) {
        // The holder stops wrapping the record before it is freed.
        record->seObj->getHandleWrapper().setWrappedPointer(nullptr);
        record->seObj->decRef();
    }
    free(record);
}

}  // namespace se
