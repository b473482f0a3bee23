// se::Object: a counted native wrapper of one script object.
//
// A fresh wrapper holds its script object weakly: the engine may collect it
// unless the wrapper is rooted (root/unroot, counted). A native pointer
// attached with setPrivateData maps the pointer to the wrapper in
// NativeObjectMap, which then owns the wrapper's creation reference; the
// finalizer path (or engine clean-up) releases it.
//
// Threads: the engine thread only. Every operation that can run script holds
// a v8::TryCatch, so nothing throws into the calling script.
#pragma once

#include "scripting/js-bindings/jswrapper/HandleWrapper.h"
#include "scripting/js-bindings/jswrapper/RefCounter.h"
#include "scripting/js-bindings/jswrapper/Value.h"

#include "v8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace se {

class ScriptClass;
struct PrivateData;

class Object final : public RefCounter {
public:
    using FinalizeFunc = void (*)(void* nativePtr);

    enum class TypedArrayType {
        NONE = 0,
        INT8,
        INT16,
        INT32,
        UINT8,
        UINT8_CLAMPED,
        UINT16,
        UINT32,
        FLOAT32,
        FLOAT64,
    };

    // Creation: each returns a new wrapper with one reference owned by the
    // caller, or null on failure.
    static Object* createPlainObject();
    static Object* createArrayObject(size_t length);
    // The bytes are copied from `data`, or zero-filled when it is null.
    static Object* createArrayBufferObject(const void* data, size_t byteLength);
    static Object* createTypedArray(TypedArrayType type, const void* data, size_t byteLength);
    static Object* createUint8TypedArray(const uint8_t* data, size_t byteLength);
    // Null when the text is not valid JSON.
    static Object* createJSONObject(const std::string& jsonStr);
    static Object* createObjectWithClass(ScriptClass* cls);
    static Object* createFromHandle(ScriptClass* cls, v8::Local<v8::Object> object);
    // The wrapper mapped to `ptr` with one added reference (caller releases),
    // or null.
    static Object* getObjectWithPtr(void* ptr);

    bool getProperty(const char* name, Value* out) const;
    bool setProperty(const char* name, const Value& value);
    bool defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                        v8::AccessorNameSetterCallback setter);
    bool defineFunction(const char* name, v8::FunctionCallback func);
    bool deleteProperty(const char* name);
    bool getAllKeys(std::vector<std::string>* keys) const;

    bool isArray() const;
    bool isArrayBuffer() const;
    bool isTypedArray() const;
    bool isFunction() const;
    bool getArrayLength(uint32_t* length) const;
    bool getArrayElement(uint32_t index, Value* out) const;
    bool setArrayElement(uint32_t index, const Value& value);
    TypedArrayType getTypedArrayType() const;
    // The view's bytes: buffer start + byte offset, view byte length. The
    // pointer stays valid while the buffer lives and is not detached.
    bool getTypedArrayData(uint8_t** ptr, size_t* length) const;
    bool getArrayBufferData(uint8_t** ptr, size_t* length) const;

    // Calls this object as a function; `thisObject` null passes undefined.
    bool call(const ValueList& args, Object* thisObject, Value* rval = nullptr);

    // jsb.registerNativeRef / jsb.unregisterNativeRef (this, child).
    bool attachObject(Object* child);
    bool detachObject(Object* child);

    void root();
    void unroot();
    bool isRooted() const { return _rootCount > 0; }
    uint32_t getRootCount() const { return _rootCount; }

    void setPrivateData(void* data);
    void* getPrivateData() const;
    void clearPrivateData(bool clearMapping = true);
    void setFinalizeCallback(FinalizeFunc finalizeCb) { _finalizeCb = finalizeCb; }
    FinalizeFunc getFinalizeCallback() const { return _finalizeCb; }

    bool strictEquals(Object* other) const;
    std::string toString() const;
    bool isNativeFunction() const;

    ScriptClass* getClass() const { return _cls; }
    // A local handle: the caller holds a v8::HandleScope.
    v8::Local<v8::Object> getHandle() const;
    HandleWrapper& getHandleWrapper() { return _obj; }
    bool isReleased() const { return _obj.isEmpty(); }

    // Engine start and clean-up.
    static void setIsolate(v8::Isolate* isolate);
    static void setupObjectTable();
    static void cleanup();
    // Number of live wrappers, -1 when the table does not exist.
    static int liveObjectCount();
    // The finalize function of ordinary wrappers.
    static void onNativeFinalize(void* nativePtr);

private:
    Object();
    ~Object() override;
    bool init(ScriptClass* cls, v8::Local<v8::Object> object);
    static bool callNativeRefFunction(const char* name, Object* self, Object* child);

    ScriptClass* _cls = nullptr;
    HandleWrapper _obj;
    uint32_t _rootCount = 0;
    mutable void* _privateData = nullptr;
    FinalizeFunc _finalizeCb = nullptr;
    PrivateData* _privateDataHolder = nullptr;

    friend class RefCounter;
    friend class ScriptEngine;
};

}  // namespace se
