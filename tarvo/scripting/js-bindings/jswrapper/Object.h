// se::Object: a counted native wrapper of one script object.
//
// What a call was handed or has read stays alive until the call returns,
// however much script runs or however many holds end inside it. Reading a
// property or an element, converting a value and calling a function can all
// run script, and any script can drop objects and collect; so:
// - the arguments are kept by the call's own handles (borrowed, below);
// - what a binding reads from script is held from the moment it is read,
//   before anything else is read or called: a se::Value kept for the call
//   roots its script object, and a list or map of wrapped objects is read
//   through se::readHeldArray / se::readHeldProperties
//   (jswrapper/HeldNative.h), which also retain each reference-counted
//   native object as it is read, and read an uncounted one back through its
//   kept script object when it is used (null once native code destroyed it).
//   No bare native pointer is kept across a later read, a call into script
//   or any other step that can run script;
// - native data a call is handed and may itself let go of on the way (a
//   pool returned, a waiting disposal) is held for the call, or its release
//   waits until the call returns.
// The collector stress at call boundaries (jswrapper/CollectionStress.h)
// collects after every such step.
//
// Who keeps the script object alive, and until when:
//
// - An object native code makes (createPlainObject, createArrayObject,
//   createArrayBufferObject, createTypedArray, createUint8TypedArray,
//   createJSONObject, createObjectWithClass) is held strongly by its wrapper
//   for as long as the wrapper lives, that is while native code holds a
//   reference to it: between the create call and the moment it is stored on
//   a script object, put into an argument list or handed back as a result,
//   any collection (and any allocation may start one) leaves it alone.
//   When the last native reference goes, the wrapper goes, and the script
//   object lives on only as far as script reaches it. Event objects,
//   payloads, the arrays and plain objects the conversions build, and
//   argument lists of calls into script need nothing more than the counted
//   reference (a se::Value holding the wrapper is one).
// - That hold ends for good when the wrapper is given a native pointer
//   (setPrivateData): NativeObjectMap then owns the creation reference, and
//   the script object's life decides the native object's (its finalizer
//   releases it), so from then on only roots keep it, as for any mapped
//   object. The same holds for the hidden holder that carries the pointer of
//   an object without internal fields. A native object that holds a
//   counted reference to its own wrapper therefore makes no cycle. A
//   conversion that hands a mapped wrapper back to script
//   (nativePtrToScriptValue, NativeObjectMap::setLiveValue) sets a value
//   that roots it (autoRoot), since script may no longer reach it: no
//   collection takes it before the value is stored, handed back or dropped.
// - A wrapper of an object that came from script (createFromHandle, the
//   values of conversions) holds it weakly: the script keeps it, and a
//   se::Value converted from script roots it (autoRoot).
// - root/unroot (counted) make any wrapper strong on top of the above; a
//   native object that keeps a script object beyond the call that gave it
//   (a listener, a shared typed array) roots it.
//
// A native pointer attached with setPrivateData maps the pointer to the
// wrapper in NativeObjectMap, which then owns the wrapper's creation
// reference; the finalizer path (or engine clean-up) releases it.
//
// The wrapper of a plain script object passed to a native call is borrowed:
// it holds the call's local handle (no persistent handle, no weak callback)
// and is reused by later calls. It turns into an ordinary weak wrapper when
// native code needs more than the call: root(), setPrivateData(),
// getHandleWrapper(), or a reference still held when the call returns.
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
    // caller, or null on failure. The script object is held strongly while
    // the wrapper lives and has no native pointer (see the banner).
    static Object* createPlainObject();
    static Object* createArrayObject(size_t length);
    // The bytes are copied from `data`, or zero-filled when it is null.
    static Object* createArrayBufferObject(const void* data, size_t byteLength);
    static Object* createTypedArray(TypedArrayType type, const void* data, size_t byteLength);
    static Object* createUint8TypedArray(const uint8_t* data, size_t byteLength);
    // Null when the text is not valid JSON.
    static Object* createJSONObject(const std::string& jsonStr);
    static Object* createObjectWithClass(ScriptClass* cls);
    // A weak wrapper of an existing script object (see the banner).
    static Object* createFromHandle(ScriptClass* cls, v8::Local<v8::Object> object);
    // The wrapper mapped to `ptr` with one added reference (caller releases),
    // or null.
    static Object* getObjectWithPtr(void* ptr);

    bool getProperty(const char* name, Value* out) const;
    bool setProperty(const char* name, const Value& value);
    // The same for a name as getAllKeys gives it: the whole text, U+0000
    // and lone surrogates included (Value.h), names that property.
    bool getProperty(const std::string& name, Value* out) const;
    bool setProperty(const std::string& name, const Value& value);
    bool defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                        v8::AccessorNameSetterCallback setter);
    bool defineFunction(const char* name, v8::FunctionCallback func);
    bool deleteProperty(const char* name);
    // Own enumerable-or-not string keys, each whole (Value.h), and array
    // indices as decimal text.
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

    // jsb.registerNativeRef / jsb.unregisterNativeRef (this, child) when the
    // scripts define them; otherwise this object keeps `child` alive in a
    // list scripts cannot see, once per attach, until the matching detach
    // (or its own end). False when nothing was attached or detached.
    bool attachObject(Object* child);
    bool detachObject(Object* child);

    void root();
    void unroot();
    bool isRooted() const { return _rootCount > 0; }
    uint32_t getRootCount() const { return _rootCount; }

    void setPrivateData(void* data);
    void* getPrivateData() const { return _privateData != nullptr ? _privateData : lookUpPrivateData(); }
    void clearPrivateData(bool clearMapping = true);
    void setFinalizeCallback(FinalizeFunc finalizeCb) { _finalizeCb = finalizeCb; }
    FinalizeFunc getFinalizeCallback() const { return _finalizeCb; }

    bool strictEquals(Object* other) const;
    std::string toString() const;
    bool isNativeFunction() const;

    ScriptClass* getClass() const { return _cls; }
    // A local handle: the caller holds a v8::HandleScope.
    v8::Local<v8::Object> getHandle() const;
    HandleWrapper& getHandleWrapper() {
        if (_borrowed) {
            keepBeyondCall();
        }
        return _obj;
    }
    bool isReleased() const { return !_borrowed && _obj.isEmpty(); }
    // For a wrapper whose script object the collector took while its native
    // pointer is still mapped (the finalizer has not run yet): a new script
    // object of the same class now wraps the pointer, and the pending
    // finalizer is cancelled, so the wrapper keeps the native reference it
    // owns and nothing is released twice; the class's revive function
    // (ScriptClass::defineReviveFunction) puts back the own properties the
    // class gave the old object. True when the wrapper has a live script
    // object (already or now).
    bool reviveIfCollected();
    // True while this is a call's borrowed wrapper (see the banner).
    bool isBorrowed() const { return _borrowed; }
    // True while the wrapper holds the script object it made strongly
    // without a root (see the banner).
    bool isHeldByNative() const { return _nativeHeld; }

    // Test support: forces a full collection at every `every`-th point where
    // native code has made an object, or is about to set a property or an
    // element or to call into script (0: never, the default). Not during a
    // collection's finalizers or the engine's clean-up. The same `every`
    // counts the call-boundary points (jswrapper/CollectionStress.h) when
    // they are on.
    static void setCollectionStress(uint32_t every) {
        s_stressEvery = every;
        s_stressCount = 0;
    }
    static uint32_t getCollectionStress() { return s_stressEvery; }
    // Number of collections the stress setting forced so far.
    static uint64_t stressCollections() { return s_stressCollections; }

    // A borrowed wrapper of `object` (an argument of the running native
    // call) with one reference owned by the caller, who gives it back
    // through releaseBorrowed while the call's handle scope is open.
    static Object* createBorrowed(v8::Local<v8::Object> object) {
        // The pool holds wrappers only while an engine runs.
        if (s_borrowedPoolSize > 0 && !object.IsEmpty()) {
            Object* obj = s_borrowedPool[--s_borrowedPoolSize];
            obj->_borrowed = true;
            obj->_borrowedHandle = object;
            obj->_borrowedEngine = s_engineRun;
            return obj;
        }
        return createBorrowedSlow(object);
    }
    // Drops the caller's reference of a borrowed argument wrapper (or of any
    // wrapper the argument value held): a borrowed wrapper nobody else holds
    // goes back to the pool, one still held becomes an ordinary weak wrapper.
    static void releaseBorrowed(Object* obj) {
        if (obj->_borrowed && obj->getRefCount() == 1 && s_borrowedPoolOpen &&
            s_borrowedPoolSize < kBorrowedPoolLimit) {
            // Nobody else holds it: back to the pool, as good as new.
            obj->_borrowedHandle.Clear();
            obj->_cls = nullptr;
            obj->_privateData = nullptr;
            obj->_finalizeCb = nullptr;
            s_borrowedPool[s_borrowedPoolSize++] = obj;
            return;
        }
        releaseBorrowedSlow(obj);
    }

    // Engine start and clean-up.
    static void setIsolate(v8::Isolate* isolate);
    static void setupObjectTable();
    static void cleanup();
    // Number of live wrappers (borrowed ones count once kept beyond their
    // call), exact at any time, also after the clean-up.
    static int liveObjectCount();
    // The finalize function of ordinary wrappers.
    static void onNativeFinalize(void* nativePtr);

private:
    template <typename Name>
    bool getPropertyNamed(const Name& name, Value* out) const;
    template <typename Name>
    bool setPropertyNamed(const Name& name, const Value& value);
    // What the script object is, asked of V8 (false without a handle).
    bool handleIs(bool (v8::Object::*kind)() const) const;
    struct BorrowedTag {};
    Object();
    explicit Object(BorrowedTag);
    ~Object() override;
    bool init(ScriptClass* cls, v8::Local<v8::Object> object);
    // A wrapper native code made: strong until it is mapped or goes.
    static Object* createHeld(ScriptClass* cls, v8::Local<v8::Object> object);
    // Ends the native hold (the handle turns weak unless rooted).
    void endNativeHold();
    friend void setPrivate(v8::Isolate* isolate, HandleWrapper& wrapper, void* data, PrivateData** outHolder);
    static void stressPoint() {
        if (s_stressEvery != 0) {
            stressPointSlow();
        }
    }
    static void stressPointSlow();
    // Gives a borrowed wrapper its own (weak) persistent handle; the call's
    // local handle must still be open.
    void keepBeyondCall();
    bool hasHandle() const { return _borrowed || !_obj.isEmpty(); }
    void* lookUpPrivateData() const;
    static Object* createBorrowedSlow(v8::Local<v8::Object> object);
    static void releaseBorrowedSlow(Object* obj);
    static void clearBorrowedPool();
    static bool callNativeRefFunction(const char* name, Object* self, Object* child);
    bool holdChild(Object* child, bool hold);

    ScriptClass* _cls = nullptr;
    HandleWrapper _obj;
    uint32_t _rootCount = 0;
    mutable void* _privateData = nullptr;
    FinalizeFunc _finalizeCb = nullptr;
    PrivateData* _privateDataHolder = nullptr;
    bool _borrowed = false;
    bool _counted = false;  // in the live count
    bool _nativeHeld = false;  // made by native code, strong, not mapped yet
    v8::Local<v8::Object> _borrowedHandle;
    uint32_t _borrowedEngine = 0;  // the engine run whose call lent the handle

    // Borrowed wrappers waiting for their next call (kept between engine
    // start and clean-up). Bounded: a call with more object arguments than
    // this only allocates the extra wrappers.
    static constexpr size_t kBorrowedPoolLimit = 64;
    static inline Object* s_borrowedPool[kBorrowedPoolLimit] = {};
    static inline size_t s_borrowedPoolSize = 0;  // 0 whenever the pool is closed
    static inline bool s_borrowedPoolOpen = false;
    // Moves on at every clean-up: a handle lent by a call of an earlier
    // engine run is never made persistent.
    static inline uint32_t s_engineRun = 1;
    static inline uint32_t s_stressEvery = 0;
    static inline uint32_t s_stressCount = 0;
    static inline uint64_t s_stressCollections = 0;
    static inline bool s_stressCollecting = false;

    friend class RefCounter;
    friend class ScriptEngine;
};

}  // namespace se
