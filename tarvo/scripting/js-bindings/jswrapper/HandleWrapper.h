// se::HandleWrapper: the persistent V8 handle of one script object, weak
// unless referenced, with the native pointer it wraps and the function that
// finalizes that pointer once the engine has collected the script object.
//
// Collection runs in two passes: the first (inside the collector) disposes the
// handle; the second (a platform task, run by ScriptEngine::pumpTasks or a
// forced collection) calls the finalize function. A wrapper destroyed between
// the two passes cancels the second; its pending record is freed then or at
// engine clean-up (freePendingFinalizers).
//
// Threads: the engine thread only.
#pragma once

#include "v8.h"

#include <cstdint>

namespace se {

class HandleWrapper final {
public:
    using FinalizeFunc = void (*)(void* nativePtr);

    HandleWrapper();
    ~HandleWrapper();
    HandleWrapper(const HandleWrapper&) = delete;
    HandleWrapper& operator=(const HandleWrapper&) = delete;

    // Takes the script object as a new persistent handle, weak at once.
    void init(v8::Isolate* isolate, v8::Local<v8::Object> object);
    // Takes the script object as a new persistent handle that is strong, as
    // after one ref(): the matching unref() makes it weak.
    void initStrong(v8::Isolate* isolate, v8::Local<v8::Object> object);
    // Takes a new script object in place of one the collector took (the
    // handle is empty): a pending second pass is cancelled, so the wrapped
    // pointer stays with this wrapper and is not finalized; the handle is
    // weak unless referenced. The caller writes the pointer into the new
    // object.
    void replaceCollected(v8::Isolate* isolate, v8::Local<v8::Object> object);
    // Stores `nativePtr` and writes it into internal field 0 (when present).
    void wrap(void* nativePtr);
    void* getWrapped() const { return _nativePtr; }
    // Only the wrapped pointer is replaced (internal field untouched).
    void setWrappedPointer(void* nativePtr) { _nativePtr = nativePtr; }
    void setFinalize(FinalizeFunc finalize) { _finalize = finalize; }

    // Makes the handle strong (counted).
    void ref();
    // Undoes one ref; at zero the handle is weak again.
    void unref();
    // Clears weakness and disposes the handle.
    void dispose();

    bool isEmpty() const { return _handle.IsEmpty(); }
    v8::Local<v8::Object> handle(v8::Isolate* isolate) const { return _handle.Get(isolate); }
    v8::Persistent<v8::Object>& persistent() { return _handle; }
    uint32_t strongCount() const { return _strongCount; }

    // Frees the records of second passes that never ran (engine clean-up,
    // after the isolate is gone).
    static void freePendingFinalizers();

private:
    struct WeakRecord;
    void makeWeak();
    static void weakCallback(const v8::WeakCallbackInfo<WeakRecord>& info);
    static void secondPassCallback(const v8::WeakCallbackInfo<WeakRecord>& info);

    uint32_t _strongCount = 0;
    v8::Persistent<v8::Object> _handle;
    void* _nativePtr = nullptr;
    FinalizeFunc _finalize = nullptr;
    WeakRecord* _record = nullptr;
};

}  // namespace se
