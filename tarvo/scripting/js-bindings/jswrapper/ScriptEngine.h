// se::ScriptEngine: the single owner of the script engine (V8): platform,
// isolate and context, the global object, the hook lists and register
// callbacks through which every subsystem adds its script surface, evaluation
// of script text and files, garbage collection and the reporting of uncaught
// script errors.
//
// Life cycle: getInstance (V8 initialised once per process) -> start (init +
// register callbacks) -> ... -> cleanup (may start again) -> destroyInstance.
// Hooks and register callbacks are one-shot: each list is emptied after it
// runs; whoever needs them in the next run adds them again before `start`.
//
// The frame loop (and any test driving the engine) calls `pumpTasks` every
// turn: platform tasks, including the second pass of weak callbacks that
// finalizes collected native objects, run only then.
//
// Threads: the thread that ran `init` only; evalString refuses any other.
#pragma once

#include "scripting/js-bindings/jswrapper/Value.h"

#include "v8.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace se {

class Object;
class ScriptClass;

class ScriptEngine final {
public:
    // The four file functions through which the engine reads script files.
    struct FileOperationDelegate {
        std::function<void(const std::string&, const std::function<void(const uint8_t*, size_t)>&)>
            onGetDataFromFile;
        std::function<std::string(const std::string&)> onGetStringFromFile;
        std::function<bool(const std::string&)> onCheckFileExists;
        std::function<std::string(const std::string&)> onGetFullPath;

        bool isValid() const {
            return onGetDataFromFile && onGetStringFromFile && onCheckFileExists && onGetFullPath;
        }
    };

    using RegisterCallback = std::function<bool(Object*)>;
    using Hook = std::function<void()>;
    using ExceptionCallback = std::function<void(const char* location, const char* message, const char* stack)>;

    // Creates the instance on first use.
    static ScriptEngine* getInstance();
    // The instance, or null when none exists (creates nothing).
    static ScriptEngine* peekInstance();
    // Cleans up and destroys the instance. V8 itself stays initialised until
    // the process ends (it cannot be initialised twice).
    static void destroyInstance();

    void addRegisterCallback(RegisterCallback cb);
    void addBeforeInitHook(Hook hook);
    void addAfterInitHook(Hook hook);
    void addBeforeCleanupHook(Hook hook);
    void addAfterCleanupHook(Hook hook);

    bool init();
    bool start();
    void cleanup();

    // Evaluates `length` bytes (negative: up to the terminating zero) under
    // `fileName` (null: "(no filename)"). A result other than undefined goes
    // to `ret` when given. False on compile or run failure (reported).
    bool evalString(const char* script, ssize_t length = -1, Value* ret = nullptr, const char* fileName = nullptr);
    // Text through the delegate's onGetStringFromFile, then evalString.
    bool runScript(const std::string& path, Value* ret = nullptr);
    void garbageCollect();
    // Runs pending platform tasks (second-pass weak callbacks and others).
    // Returns the number of tasks run.
    int pumpTasks();
    // The current script stack (at most 20 frames), empty when not valid.
    std::string getCurrentStackTrace();

    void setExceptionCallback(const ExceptionCallback& cb) { _exceptionCallback = cb; }
    void setScriptExceptionCallback(const ExceptionCallback& cb) { _scriptExceptionCallback = cb; }
    void setFileOperationDelegate(const FileOperationDelegate& delegate) { _fileOperationDelegate = delegate; }
    const FileOperationDelegate& getFileOperationDelegate() const { return _fileOperationDelegate; }

    // No added reference.
    Object* getGlobalObject() const { return _globalObj; }
    bool isValid() const { return _isValid; }
    bool isInCleanup() const { return _isInCleanup; }
    bool isInGarbageCollection() const { return _isGarbageCollecting; }
    void setInGarbageCollection(bool v) { _isGarbageCollecting = v; }
    void clearException() {}

    void enableDebugger(const std::string& serverAddress, uint32_t port, bool isWait = false);
    bool isDebuggerEnabled() const { return !_debuggerServerAddr.empty() && _debuggerServerPort != 0; }

    v8::Isolate* getIsolate() const { return _isolate; }
    v8::Local<v8::Context> getContext() const;
    uint32_t getVMId() const { return _vmId; }
    // Monotonic nanoseconds taken when `start` ran its register callbacks.
    int64_t getStartTime() const { return _startTime; }

    // Reports a caught exception like an uncaught one (log, callbacks,
    // __errorHandler). Every se-layer call into script uses it.
    void reportException(v8::TryCatch& tryCatch);

    static ScriptClass* getPrivateDataClass() { return s_privateDataClass; }
    static void privateDataFinalize(void* data);
    static std::string stackTraceToString(v8::Local<v8::StackTrace> stack);

    // Engine message hooks (installed on the isolate).
    static void onMessage(v8::Local<v8::Message> message, v8::Local<v8::Value> data);
    static void onFatalError(const char* location, const char* message);
    static void onOutOfMemory(const char* location, bool isHeapOom);
    static void onPromiseRejected(v8::PromiseRejectMessage msg);

private:
    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    void callExceptionCallbacks(const char* location, const char* message, const char* stack);

    int64_t _startTime = 0;
    std::vector<RegisterCallback> _registerCallbacks;
    std::vector<Hook> _beforeInitHooks;
    std::vector<Hook> _afterInitHooks;
    std::vector<Hook> _beforeCleanupHooks;
    std::vector<Hook> _afterCleanupHooks;
    v8::Persistent<v8::Context> _context;
    v8::Isolate* _isolate = nullptr;
    v8::ArrayBuffer::Allocator* _allocator = nullptr;
    Object* _globalObj = nullptr;
    Value _gcFuncValue;
    Object* _gcFunc = nullptr;
    FileOperationDelegate _fileOperationDelegate;
    ExceptionCallback _exceptionCallback;
    ExceptionCallback _scriptExceptionCallback;
    std::thread::id _engineThreadId;
    std::string _debuggerServerAddr;
    uint32_t _debuggerServerPort = 0;
    bool _isWaitForConnect = false;
    uint32_t _vmId = 0;
    bool _isValid = false;
    bool _isGarbageCollecting = false;
    bool _isInCleanup = false;
    bool _isErrorHandleWorking = false;

    static ScriptClass* s_privateDataClass;
};

}  // namespace se
