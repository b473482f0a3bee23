/*
 * Implements se::Object, the native wrapper around a V8 object. It covers creating wrappers: held
 * ones, which keep their script object strong until a native pointer is mapped to them, and
 * borrowed ones, which live for one call on a Local handle. It also covers reading and writing
 * properties, array elements and typed-array bytes, calling functions, rooting, and linking native
 * pointers through NativeObjectMap, including giving a wrapper a new script object after
 * collection. The file-static isolate, wrapper table and live count are shared by all of these.
 * setIsolate and setupObjectTable come first, and cleanup runs last: it finalizes every mapped
 * native object, disposes every tabled handle and forgets the isolate.
 */
#include "scripting/js-bindings/jswrapper/Object.h"

#include "scripting/js-bindings/jswrapper/Class.h"
#include "scripting/js-bindings/jswrapper/CollectionStress.h"
#include "scripting/js-bindings/jswrapper/Log.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/ScriptEngine.h"
#include "scripting/js-bindings/jswrapper/Utils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace se {

namespace {

// Set by setIsolate and nulled at the end of cleanup. Creation, borrowing, revival and the stress
// points check it and give up while it is null.
v8::Isolate* s_isolate = nullptr;
// Holds every wrapper that is kept beyond a call while the table exists, so cleanup can reach
// their handles. Borrowed wrappers join it only through keepBeyondCall.
std::unordered_set<Object*>* s_objectTable = nullptr;
// Every wrapper kept beyond a call, counted once when made (or kept) and
// once when deleted, whether or not the table exists at the time.
int s_liveObjects = 0;

// Two key makers let the getPropertyNamed and setPropertyNamed templates accept both name types.
// This one reads up to the terminator; the std::string one passes an explicit size.
v8::MaybeLocal<v8::String> makeKey(const char* name) {
    return v8::String::NewFromUtf8(s_isolate, name, v8::NewStringType::kNormal);
}

v8::MaybeLocal<v8::String> makeKey(const std::string& name) {
    return makeScriptString(s_isolate, name.data(), name.size());
}

// Reports (through the engine) any exception a script call left behind.
void reportIfCaught(v8::TryCatch& tryCatch) {
    if (tryCatch.HasCaught()) {
        ScriptEngine::getInstance()->reportException(tryCatch);
    }
}

// Uses the converted byte length, so embedded NULs survive. A failed conversion yields an empty
// string.
std::string utf8(v8::Local<v8::Value> value) {
    v8::String::Utf8Value text(s_isolate, value);
    return *text != nullptr ? std::string(*text, static_cast<size_t>(text.length())) : std::string();
}

}  // namespace

// A kept wrapper is counted at once. It is entered in the table only if the table exists; the
// destructor undoes both according to `_counted`.
Object::Object() : _counted(true) {
    ++s_liveObjects;
    if (s_objectTable != nullptr) {
        s_objectTable->insert(this);
    }
}

// Borrowed wrappers join the table only when they are kept beyond their call.
Object::Object(BorrowedTag) : _borrowed(true) {}

// A wrapper deleted while still rooted gives back the ref that root() took. Erasing from the table
// is harmless for a wrapper that never joined it.
Object::~Object() {
    if (_rootCount > 0) {
        _obj.unref();
    }
    if (_counted) {
        --s_liveObjects;
    }
    if (s_objectTable != nullptr) {
        s_objectTable->erase(this);
    }
}

// Binds the persistent handle and registers onNativeFinalize as its finalize callback. Unlike
// createHeld, it takes no native hold.
bool Object::init(ScriptClass* cls, v8::Local<v8::Object> object) {
    _cls = cls;
    _obj.init(s_isolate, object);
    _obj.setFinalize(&Object::onNativeFinalize);
    return true;
}

// Returns null for an empty handle or before setIsolate.
Object* Object::createFromHandle(ScriptClass* cls, v8::Local<v8::Object> object) {
    if (object.IsEmpty() || s_isolate == nullptr) {
        return nullptr;
    }
    Object* obj = new Object();
    if (!obj->init(cls, object)) {
        obj->decRef();
        return nullptr;
    }
    return obj;
}

// The script object is held strongly (`initStrong`, `_nativeHeld`) until endNativeHold, which
// setPrivateData calls once NativeObjectMap owns the wrapper. The stress point comes after the
// wrapper is complete, so a forced collection only ever sees whole wrappers.
Object* Object::createHeld(ScriptClass* cls, v8::Local<v8::Object> object) {
    if (object.IsEmpty() || s_isolate == nullptr) {
        return nullptr;
    }
    Object* obj = new Object();
    obj->_cls = cls;
    obj->_obj.initStrong(s_isolate, object);
    obj->_obj.setFinalize(&Object::onNativeFinalize);
    obj->_nativeHeld = true;
    stressPoint();
    return obj;
}

// Can be called repeatedly: only the first call after createHeld drops the strong hold.
void Object::endNativeHold() {
    if (_nativeHeld) {
        _nativeHeld = false;
        _obj.unref();
    }
}

// The checks short-circuit, so the count advances only while no stress collection is running and
// an isolate exists. Example with s_stressEvery 3: calls 1 and 2 return, call 3 resets the count
// to 0 and collects, unless the engine is invalid, cleaning up or already collecting.
void Object::stressPointSlow() {
    if (s_stressCollecting || s_isolate == nullptr || ++s_stressCount < s_stressEvery) {
        return;
    }
    s_stressCount = 0;
    ScriptEngine* engine = ScriptEngine::getInstance();
    if (!engine->isValid() || engine->isInCleanup() || engine->isInGarbageCollection()) {
        return;
    }
    // Finalizers may run inside this collection and make or set objects.
    s_stressCollecting = true;
    ++s_stressCollections;
    s_isolate->RequestGarbageCollectionForTesting(v8::Isolate::kFullGarbageCollection);
    s_stressCollecting = false;
}

namespace detail {
bool g_callStressOn = false;
}  // namespace detail

namespace {
uint32_t s_callStressCount = 0;
uint64_t s_callStressCollections = 0;
bool s_callStressCollecting = false;
}  // namespace

// Resetting the count makes the period start again at each switch.
void setCollectionStressAtCalls(bool on) {
    detail::g_callStressOn = on;
    s_callStressCount = 0;
}
bool collectionStressAtCalls() { return detail::g_callStressOn; }
uint64_t callStressCollections() { return s_callStressCollections; }

// Shares the period of getCollectionStress (0 turns it off) but has its own counter and re-entry
// flag. A collection forced here therefore does not disturb stressPointSlow's count.
void detail::callStressPointSlow() {
    const uint32_t every = Object::getCollectionStress();
    if (every == 0 || s_callStressCollecting || s_isolate == nullptr || ++s_callStressCount < every) {
        return;
    }
    s_callStressCount = 0;
    ScriptEngine* engine = ScriptEngine::getInstance();
    if (!engine->isValid() || engine->isInCleanup() || engine->isInGarbageCollection()) {
        return;
    }
    // Finalizers may run inside this collection and call bindings or read
    // properties: no collection inside it.
    s_callStressCollecting = true;
    ++s_callStressCollections;
    s_isolate->RequestGarbageCollectionForTesting(v8::Isolate::kFullGarbageCollection);
    s_callStressCollecting = false;
}

// The pool is empty: a new wrapper, which joins the pool when given back.
Object* Object::createBorrowedSlow(v8::Local<v8::Object> object) {
    if (object.IsEmpty() || s_isolate == nullptr) {
        return nullptr;
    }
    Object* obj = new Object(BorrowedTag{});
    obj->_borrowedHandle = object;
    obj->_borrowedEngine = s_engineRun;
    return obj;
}

// Not a borrowed wrapper nobody else holds, or the pool cannot take it.
void Object::releaseBorrowedSlow(Object* obj) {
    if (obj->_borrowed && obj->getRefCount() > 1) {
        obj->keepBeyondCall();  // still held: an ordinary weak wrapper from now on
    }
    obj->decRef();
}

// Moves the Local into the persistent `_obj`, counts the wrapper once and enters it in the table.
// If the isolate is gone or the engine has restarted since the borrow, no handle is bound and the
// wrapper stays without a script object.
void Object::keepBeyondCall() {
    if (!_borrowed) {
        return;
    }
    v8::Local<v8::Object> handle = _borrowedHandle;
    _borrowedHandle.Clear();
    _borrowed = false;
    if (!_counted) {
        _counted = true;
        ++s_liveObjects;
    }
    if (s_isolate != nullptr && !handle.IsEmpty() && _borrowedEngine == s_engineRun) {
        _obj.init(s_isolate, handle);
        _obj.setFinalize(&Object::onNativeFinalize);
    }
    if (s_objectTable != nullptr) {
        s_objectTable->insert(this);
    }
}

// The size is zeroed and the pool closed before the loop, so decRefs inside it meet an empty,
// closed pool. Each wrapper loses its borrowed flag before its reference is dropped.
void Object::clearBorrowedPool() {
    const size_t count = s_borrowedPoolSize;
    s_borrowedPoolSize = 0;
    s_borrowedPoolOpen = false;
    for (size_t i = 0; i < count; ++i) {
        Object* obj = s_borrowedPool[i];
        s_borrowedPool[i] = nullptr;
        obj->_borrowed = false;
        obj->decRef();
    }
}

// A local HandleScope is enough: createHeld turns the handle into a strong persistent one before
// the scope closes.
Object* Object::createPlainObject() {
    v8::HandleScope scope(s_isolate);
    return createHeld(nullptr, v8::Object::New(s_isolate));
}

Object* Object::createArrayObject(size_t length) {
    v8::HandleScope scope(s_isolate);
    // v8::Array::New takes an int, so larger lengths are refused instead of truncated.
    if (length > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    return createHeld(nullptr, v8::Array::New(s_isolate, static_cast<int>(length)));
}

// The buffer gets its own copy, or zeros when `data` is null, so the caller's bytes may be freed
// afterwards. With byteLength 0 the backing store is not touched.
Object* Object::createArrayBufferObject(const void* data, size_t byteLength) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(s_isolate, byteLength);
    if (byteLength > 0) {
        void* dst = buffer->GetBackingStore()->Data();
        if (data != nullptr) {
            memcpy(dst, data, byteLength);
        } else {
            memset(dst, 0, byteLength);
        }
    }
    return createHeld(nullptr, buffer);
}

// The element count is byteLength divided by the element size, truncated. Example: 10 bytes as
// INT32 give 10 / 4 = 2 elements, and the last 2 bytes sit in the buffer outside the view.
Object* Object::createTypedArray(TypedArrayType type, const void* data, size_t byteLength) {
    if (type == TypedArrayType::NONE) {
        SE_LOGE_AT(233, "Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!");
        return nullptr;
    }
    if (type == TypedArrayType::UINT8_CLAMPED) {
        SE_LOGE_AT(239, "Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!");
        return nullptr;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(s_isolate, byteLength);
    if (byteLength > 0) {
        void* dst = buffer->GetBackingStore()->Data();
        if (data != nullptr) {
            memcpy(dst, data, byteLength);
        } else {
            memset(dst, 0, byteLength);
        }
    }
    v8::Local<v8::Object> array;
    switch (type) {
        case TypedArrayType::INT8:
            array = v8::Int8Array::New(buffer, 0, byteLength);
            break;
        case TypedArrayType::INT16:
            array = v8::Int16Array::New(buffer, 0, byteLength / 2);
            break;
        case TypedArrayType::INT32:
            array = v8::Int32Array::New(buffer, 0, byteLength / 4);
            break;
        case TypedArrayType::UINT8:
            array = v8::Uint8Array::New(buffer, 0, byteLength);
            break;
        case TypedArrayType::UINT16:
            array = v8::Uint16Array::New(buffer, 0, byteLength / 2);
            break;
        case TypedArrayType::UINT32:
            array = v8::Uint32Array::New(buffer, 0, byteLength / 4);
            break;
        case TypedArrayType::FLOAT32:
            array = v8::Float32Array::New(buffer, 0, byteLength / 4);
            break;
        case TypedArrayType::FLOAT64:
            array = v8::Float64Array::New(buffer, 0, byteLength / 8);
            break;
        default:
            return nullptr;
    }
    return createHeld(nullptr, array);
}

Object* Object::createUint8TypedArray(const uint8_t* data, size_t byteLength) {
    return createTypedArray(TypedArrayType::UINT8, data, byteLength);
}

// Sizes above kMaxLength are refused before the int cast. The TryCatch swallows a parse error
// without reporting it. A result that is not an object, such as a number or null, yields null;
// arrays are objects and are accepted.
Object* Object::createJSONObject(const std::string& jsonStr) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::Local<v8::String> text;
    if (jsonStr.size() > static_cast<size_t>(v8::String::kMaxLength) ||
        !v8::String::NewFromUtf8(s_isolate, jsonStr.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(jsonStr.size()))
             .ToLocal(&text)) {
        return nullptr;
    }
    v8::TryCatch tryCatch(s_isolate);
    v8::Local<v8::Value> parsed;
    if (!v8::JSON::Parse(context, text).ToLocal(&parsed) || !parsed->IsObject()) {
        return nullptr;  // invalid JSON is the caller's failure, not a script error
    }
    return createHeld(nullptr, parsed.As<v8::Object>());
}

// The instance comes from the class's own creation helper, so the class's template applies. A null
// class yields null.
Object* Object::createObjectWithClass(ScriptClass* cls) {
    if (cls == nullptr) {
        return nullptr;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> handle = ScriptClass::createInstanceHandle(cls);
    return createHeld(cls, handle);
}

// The reference added here belongs to the caller, who must give it back. Going through findLive
// means a collected script object is revived first.
Object* Object::getObjectWithPtr(void* ptr) {
    Object* obj = NativeObjectMap::findLive(ptr);
    if (obj != nullptr) {
        obj->incRef();
    }
    return obj;
}

// Null both for an unmapped pointer and for a failed revival. In the second case the entry stays
// mapped.
Object* NativeObjectMap::findLive(void* nativeObj) {
    auto it = find(nativeObj);
    if (it == end()) {
        return nullptr;
    }
    return it->second->reviveIfCollected() ? it->second : nullptr;
}

bool NativeObjectMap::setLiveValue(void* nativeObj, Value* out) {
    Object* obj = findLive(nativeObj);
    if (obj == nullptr) {
        return false;
    }
    // The `true` roots the wrapper through the value (autoRoot), as the header describes.
    out->setObject(obj, true);
    return true;
}

// A borrowed wrapper, or one that still has its script object, needs nothing. Otherwise it needs a
// native pointer, an isolate and a running engine that is not cleaning up. It then gets a new
// instance of its class (or a plain object), is relinked to the same native pointer, and the
// class's revive hook restores what construction had set.
bool Object::reviveIfCollected() {
    if (_borrowed || !_obj.isEmpty()) {
        return true;
    }
    void* native = _privateData;
    ScriptEngine* engine = ScriptEngine::getInstance();
    if (native == nullptr || s_isolate == nullptr || !engine->isValid() || engine->isInCleanup()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> object =
        _cls != nullptr ? ScriptClass::createInstanceHandle(_cls) : v8::Object::New(s_isolate);
    if (object.IsEmpty()) {
        return false;
    }
    if (_privateDataHolder != nullptr) {
        // The old holder goes with the old object; its finalizer no longer
        // finalizes the native object (it frees only its own record).
        _privateDataHolder->data = nullptr;
        _privateDataHolder = nullptr;
    }
    _obj.replaceCollected(s_isolate, object);
    setPrivate(s_isolate, _obj, native, &_privateDataHolder);
    // What the class put on the old object when it made it.
    const ScriptClass::ReviveFunc revive = _cls != nullptr ? _cls->getReviveFunction() : nullptr;
    if (revive != nullptr) {
        revive(this, native);
    }
    return true;
}

// A borrowed wrapper answers with its Local directly; a kept one builds a Local from its
// persistent handle in the caller's scope.
v8::Local<v8::Object> Object::getHandle() const {
    return _borrowed ? _borrowedHandle : _obj.handle(s_isolate);
}

template <typename Name>
bool Object::getPropertyNamed(const Name& name, Value* out) const {
    // `out` is cleared first, so every failure path leaves undefined in it.
    out->setUndefined();
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::Local<v8::String> key;
    if (!makeKey(name).ToLocal(&key)) {
        return false;
    }
    v8::Local<v8::Object> object = getHandle();
    v8::TryCatch tryCatch(s_isolate);
    // A missing property is a failure (false), not a successful undefined. A throwing proxy or
    // getter is reported.
    v8::Maybe<bool> has = object->Has(context, key);
    if (has.IsNothing() || !has.FromJust()) {
        reportIfCaught(tryCatch);
        return false;
    }
    v8::Local<v8::Value> value;
    if (!object->Get(context, key).ToLocal(&value)) {
        reportIfCaught(tryCatch);
        return false;
    }
    scriptToValue(s_isolate, value, out);
    detail::callStressPoint();  // the read may have run script
    return true;
}

template <typename Name>
bool Object::setPropertyNamed(const Name& name, const Value& value) {
    // The stress collection runs before any Local is made, so no handle of this call is in flight
    // during it.
    stressPoint();
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::Local<v8::String> key;
    if (!makeKey(name).ToLocal(&key)) {
        return false;
    }
    v8::Local<v8::Value> jsval;
    valueToScript(s_isolate, value, &jsval);
    if (jsval.IsEmpty()) {
        jsval = v8::Undefined(s_isolate);
    }
    v8::TryCatch tryCatch(s_isolate);
    v8::Maybe<bool> ok = getHandle()->Set(context, key, jsval);
    // Only a Nothing result fails. A Just(false) from a refused store still counts as success.
    if (ok.IsNothing()) {
        SE_LOGD_AT(394, "ERROR: %s, Set return nothing ...\n", "se::Object::setProperty");
        reportIfCaught(tryCatch);
        return false;
    }
    return true;
}

bool Object::getProperty(const char* name, Value* out) const { return getPropertyNamed(name, out); }
bool Object::getProperty(const std::string& name, Value* out) const { return getPropertyNamed(name, out); }
bool Object::setProperty(const char* name, const Value& value) { return setPropertyNamed(name, value); }
bool Object::setProperty(const std::string& name, const Value& value) { return setPropertyNamed(name, value); }

bool Object::defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                            v8::AccessorNameSetterCallback setter) {
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> key;
    if (!makeKey(name).ToLocal(&key)) {
        return false;
    }
    v8::Maybe<bool> ok = getHandle()->SetAccessor(s_isolate->GetCurrentContext(), key, getter, setter);
    return ok.FromMaybe(false);
}

// SetName gives the new function the property name it is stored under. An exception from a setter
// on the object is reported.
bool Object::defineFunction(const char* name, v8::FunctionCallback func) {
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::Local<v8::String> key;
    if (!makeKey(name).ToLocal(&key)) {
        return false;
    }
    v8::Local<v8::Function> fn;
    if (!v8::Function::New(context, func).ToLocal(&fn)) {
        return false;
    }
    fn->SetName(key);
    v8::TryCatch tryCatch(s_isolate);
    v8::Maybe<bool> ok = getHandle()->Set(context, key, fn);
    reportIfCaught(tryCatch);
    return ok.FromMaybe(false);
}

// Returns V8's answer, so a non-configurable property gives false as well.
bool Object::deleteProperty(const char* name) {
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> key;
    if (!makeKey(name).ToLocal(&key)) {
        return false;
    }
    v8::TryCatch tryCatch(s_isolate);
    v8::Maybe<bool> ok = getHandle()->Delete(s_isolate->GetCurrentContext(), key);
    reportIfCaught(tryCatch);
    return ok.FromMaybe(false);
}

// Only string and number keys are kept; others are skipped. A number key goes through int.
// Example: key 3 becomes "3". An element that fails mid-way empties `keys` and returns false.
bool Object::getAllKeys(std::vector<std::string>* keys) const {
    keys->clear();
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::TryCatch tryCatch(s_isolate);
    v8::Local<v8::Array> names;
    if (!getHandle()->GetOwnPropertyNames(context).ToLocal(&names)) {
        reportIfCaught(tryCatch);
        return false;
    }
    const uint32_t count = names->Length();
    keys->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        v8::Local<v8::Value> key;
        if (!names->Get(context, i).ToLocal(&key)) {
            keys->clear();
            reportIfCaught(tryCatch);
            return false;
        }
        if (key->IsString()) {
            keys->push_back(utf8(key));
        } else if (key->IsNumber()) {
            char buffer[32];
            snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(key.As<v8::Number>()->Value()));
            keys->push_back(buffer);
        }
    }
    return true;
}

// A pointer to a member of v8::Object; v8::Value's predicates convert to it because v8::Object
// derives from v8::Value.
bool Object::handleIs(bool (v8::Object::*kind)() const) const {
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    return ((*getHandle())->*kind)();
}

bool Object::isArray() const { return handleIs(&v8::Value::IsArray); }
bool Object::isArrayBuffer() const { return handleIs(&v8::Value::IsArrayBuffer); }
bool Object::isTypedArray() const { return handleIs(&v8::Value::IsTypedArray); }
bool Object::isFunction() const { return handleIs(&v8::Object::IsCallable); }

// Reads the "length" property, so any object that has one answers. A missing one gives 0 and
// false.
bool Object::getArrayLength(uint32_t* length) const {
    *length = 0;
    Value value;
    if (!getProperty("length", &value)) {
        return false;
    }
    *length = value.toUint32();
    return true;
}

// Unlike getProperty there is no Has check, so a hole or an index past the end returns true with
// undefined.
bool Object::getArrayElement(uint32_t index, Value* out) const {
    out->setUndefined();
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::TryCatch tryCatch(s_isolate);
    v8::Local<v8::Value> value;
    if (!getHandle()->Get(s_isolate->GetCurrentContext(), index).ToLocal(&value)) {
        reportIfCaught(tryCatch);
        return false;
    }
    scriptToValue(s_isolate, value, out);
    detail::callStressPoint();  // the read may have run script
    return true;
}

bool Object::setArrayElement(uint32_t index, const Value& value) {
    stressPoint();
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Value> jsval;
    valueToScript(s_isolate, value, &jsval);
    if (jsval.IsEmpty()) {
        jsval = v8::Undefined(s_isolate);
    }
    v8::TryCatch tryCatch(s_isolate);
    v8::Maybe<bool> ok = getHandle()->Set(s_isolate->GetCurrentContext(), index, jsval);
    reportIfCaught(tryCatch);
    return ok.FromMaybe(false);
}

Object::TypedArrayType Object::getTypedArrayType() const {
    if (!hasHandle()) {
        return TypedArrayType::NONE;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> h = getHandle();
    if (h->IsInt8Array()) return TypedArrayType::INT8;
    if (h->IsInt16Array()) return TypedArrayType::INT16;
    if (h->IsInt32Array()) return TypedArrayType::INT32;
    if (h->IsUint8Array()) return TypedArrayType::UINT8;
    if (h->IsUint8ClampedArray()) return TypedArrayType::UINT8_CLAMPED;
    if (h->IsUint16Array()) return TypedArrayType::UINT16;
    if (h->IsUint32Array()) return TypedArrayType::UINT32;
    if (h->IsFloat32Array()) return TypedArrayType::FLOAT32;
    if (h->IsFloat64Array()) return TypedArrayType::FLOAT64;
    return TypedArrayType::NONE;
}

// Points at the view's first byte, the buffer base plus ByteOffset. Example: a 16-byte view at
// offset 8 gives base+8 and length 16. The pointer stays usable only while the buffer lives and is
// not detached.
bool Object::getTypedArrayData(uint8_t** ptr, size_t* length) const {
    *ptr = nullptr;
    *length = 0;
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> h = getHandle();
    if (!h->IsTypedArray()) {
        return false;
    }
    v8::Local<v8::TypedArray> view = h.As<v8::TypedArray>();
    // A detached buffer has no bytes to give (a view of it reads as empty).
    if (view->Buffer()->WasDetached()) {
        return false;
    }
    uint8_t* base = static_cast<uint8_t*>(view->Buffer()->Data());
    *length = view->ByteLength();
    *ptr = base != nullptr ? base + view->ByteOffset() : nullptr;
    return true;
}

// The ArrayBuffer counterpart: no offset, the whole buffer.
bool Object::getArrayBufferData(uint8_t** ptr, size_t* length) const {
    *ptr = nullptr;
    *length = 0;
    if (!hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> h = getHandle();
    if (!h->IsArrayBuffer()) {
        return false;
    }
    v8::Local<v8::ArrayBuffer> buffer = h.As<v8::ArrayBuffer>();
    if (buffer->WasDetached()) {
        return false;
    }
    *ptr = static_cast<uint8_t*>(buffer->Data());
    *length = buffer->ByteLength();
    return true;
}

bool Object::call(const ValueList& args, Object* thisObject, Value* rval) {
    stressPoint();
    if (!hasHandle()) {
        SE_LOGD_AT(532, "Function object is released!\n");
        return false;
    }
    v8::HandleScope scope(s_isolate);
    std::vector<v8::Local<v8::Value>> argv;
    valueListToScript(s_isolate, args, &argv);
    // A null thisObject calls with an undefined `this`.
    v8::Local<v8::Value> self = v8::Undefined(s_isolate);
    if (thisObject != nullptr) {
        if (!thisObject->hasHandle()) {
            SE_LOGD_AT(546, "This object is released!\n");
            return false;
        }
        self = thisObject->getHandle();
    }
    // An argument whose conversion left an empty handle stops the call before script runs.
    for (size_t i = 0; i < argv.size(); ++i) {
        if (argv[i].IsEmpty()) {
            SE_LOGD_AT(556, "%s argv[%d] is released!\n", "se::Object::call", static_cast<int>(i));
            return false;
        }
    }
    v8::Local<v8::Object> fn = getHandle();
    if (!fn->IsCallable()) {
        SE_LOGE_AT(574, "[ERROR] (" __FILE__ ", 574): Invoking function (%p) failed!\n", static_cast<void*>(this));
        return false;
    }
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::TryCatch tryCatch(s_isolate);
    v8::MaybeLocal<v8::Value> result =
        fn->CallAsFunction(context, self, static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data());
    v8::Local<v8::Value> value;
    if (result.ToLocal(&value)) {
        if (rval != nullptr) {
            scriptToValue(s_isolate, value, rval);
        }
        // The stress collection comes after the result is converted into `rval`, so the converted
        // result is not left as a bare script handle during it.
        detail::callStressPoint();
        return true;
    }
    // On failure the exception is reported and then the engine's pending exception is cleared.
    SE_LOGE_AT(574, "[ERROR] (" __FILE__ ", 574): Invoking function (%p) failed!\n", static_cast<void*>(this));
    reportIfCaught(tryCatch);
    ScriptEngine::getInstance()->clearException();
    return false;
}

// Attach and detach pair up. Each goes through the script's `jsb.registerNativeRef` /
// `unregisterNativeRef` when they exist, else through holdChild.
bool Object::attachObject(Object* child) {
    return callNativeRefFunction("registerNativeRef", this, child);
}

bool Object::detachObject(Object* child) {
    return callNativeRefFunction("unregisterNativeRef", this, child);
}

// Once the script function is found, the result is true whatever the call returns. Without it,
// hold or release is chosen by comparing the name.
bool Object::callNativeRefFunction(const char* name, Object* self, Object* child) {
    Object* global = ScriptEngine::getInstance()->getGlobalObject();
    if (global == nullptr || child == nullptr) {
        return false;
    }
    Value jsbVal;
    Value funcVal;
    if (!global->getProperty("jsb", &jsbVal) || !jsbVal.isObject() ||
        !jsbVal.toObject()->getProperty(name, &funcVal) || !funcVal.isObject() ||
        !funcVal.toObject()->isFunction()) {
        // The scripts keep no references of their own: the owner holds its
        // children in a list only native code sees.
        return self->holdChild(child, std::strcmp(name, "registerNativeRef") == 0);
    }
    ValueList args;
    args.push_back(Value(self));
    args.push_back(Value(child));
    funcVal.toObject()->call(args, global);
    return true;
}

// Children are kept in an array stored under a private key on the owner's script object, so they
// stay reachable while the owner does. Releasing with no array returns false without creating one.
bool Object::holdChild(Object* child, bool hold) {
    if (!hasHandle() || !child->hasHandle()) {
        return false;
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::Local<v8::Private> key =
        v8::Private::ForApi(s_isolate, v8::String::NewFromUtf8Literal(s_isolate, "__qz_attached_objects"));
    v8::Local<v8::Object> owner = getHandle();
    v8::Local<v8::Value> listValue;
    v8::Local<v8::Array> list;
    if (owner->GetPrivate(context, key).ToLocal(&listValue) && listValue->IsArray()) {
        list = listValue.As<v8::Array>();
    } else if (!hold) {
        return false;
    } else {
        list = v8::Array::New(s_isolate);
        if (!owner->SetPrivate(context, key, list).FromMaybe(false)) {
            return false;
        }
    }
    const uint32_t length = list->Length();
    if (hold) {
        return list->Set(context, length, child->getHandle()).FromMaybe(false);
    }
    // One hold given back: the last entry moves into its place.
    v8::Local<v8::Value> entry;
    // Searches from the end and removes one occurrence by moving the last entry into its place.
    // Example: [a, b, c] minus a gives [c, b]. A child held twice needs two releases.
    for (uint32_t i = length; i-- > 0;) {
        if (!list->Get(context, i).ToLocal(&entry) || !entry->StrictEquals(child->getHandle())) {
            continue;
        }
        v8::Local<v8::Value> last;
        if (i + 1 != length && list->Get(context, length - 1).ToLocal(&last)) {
            list->Set(context, i, last).Check();
        }
        list->Set(context, v8::String::NewFromUtf8Literal(s_isolate, "length"),
                  v8::Integer::NewFromUnsigned(s_isolate, length - 1))
            .Check();
        return true;
    }
    return false;
}

// Nested: only the first root takes the ref. A borrowed wrapper becomes a kept one first, because
// a Local cannot be rooted.
void Object::root() {
    if (_borrowed) {
        keepBeyondCall();
    }
    if (_rootCount == 0) {
        _obj.ref();
    }
    ++_rootCount;
}

// An unroot without a matching root is ignored.
void Object::unroot() {
    if (_rootCount == 0) {
        return;
    }
    --_rootCount;
    if (_rootCount == 0) {
        _obj.unref();
    }
}

// emplace leaves an existing entry alone. The hold ends only if the map really points at this
// wrapper afterwards, when the map's reference replaces the creation one. If another wrapper is
// already mapped, the hold stays.
void Object::setPrivateData(void* data) {
    if (_borrowed) {
        keepBeyondCall();
    }
    if (!hasHandle()) {
        return;
    }
    setPrivate(s_isolate, _obj, data, &_privateDataHolder);
    NativeObjectMap::emplace(data, this);
    _privateData = data;
    if (NativeObjectMap::findObject(data) == this) {
        endNativeHold();  // the map owns the creation reference now
    }
}

// The pointer is read from the script object once and cached.
void* Object::lookUpPrivateData() const {
    if (_privateData == nullptr && hasHandle()) {
        v8::HandleScope scope(s_isolate);
        _privateData = getPrivate(s_isolate, getHandle());
    }
    return _privateData;
}

// With clearMapping false the NativeObjectMap entry stays, for a caller that handles it itself.
void Object::clearPrivateData(bool clearMapping) {
    if (_privateData == nullptr) {
        return;
    }
    if (_borrowed) {
        keepBeyondCall();
    }
    if (clearMapping) {
        NativeObjectMap::erase(_privateData);
    }
    clearPrivate(s_isolate, _obj);
    _privateDataHolder = nullptr;
    _privateData = nullptr;
}

// Two wrappers without script objects count as equal; a null `other` does not.
bool Object::strictEquals(Object* other) const {
    if (other == nullptr) {
        return false;
    }
    if (!hasHandle() || !other->hasHandle()) {
        return !hasHandle() && !other->hasHandle();
    }
    v8::HandleScope scope(s_isolate);
    return getHandle()->StrictEquals(other->getHandle());
}

// Only functions, arrays and typed arrays are converted by script. Other objects get fixed
// strings, so a script-defined toString on them is not run.
std::string Object::toString() const {
    if (!hasHandle()) {
        return "[object Object]";
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::Object> h = getHandle();
    if (h->IsFunction() || h->IsArray() || h->IsTypedArray()) {
        v8::TryCatch tryCatch(s_isolate);
        v8::Local<v8::String> text;
        if (!h->ToString(s_isolate->GetCurrentContext()).ToLocal(&text)) {
            reportIfCaught(tryCatch);
            return std::string();
        }
        return utf8(text);
    }
    if (h->IsArrayBuffer()) {
        return "[object ArrayBuffer]";
    }
    return "[object Object]";
}

// A function counts as native when its source text contains "[native code]".
bool Object::isNativeFunction() const {
    return isFunction() && toString().find("[native code]") != std::string::npos;
}

void Object::setIsolate(v8::Isolate* isolate) {
    s_isolate = isolate;
    forgetFieldShapes();
}

// Opens the borrowed pool each time. An existing table is kept.
void Object::setupObjectTable() {
    if (s_objectTable == nullptr) {
        s_objectTable = new std::unordered_set<Object*>();
    }
    s_borrowedPoolOpen = true;
}

int Object::liveObjectCount() { return s_liveObjects; }

// The wrapper's own finalizer takes precedence over its class's. The entry is looked up again
// afterwards and erased only if it still maps to the same wrapper. The final decRef gives back the
// reference the map owned.
void Object::onNativeFinalize(void* nativePtr) {
    if (nativePtr == nullptr) {
        return;
    }
    auto it = NativeObjectMap::find(nativePtr);
    if (it == NativeObjectMap::end()) {
        return;
    }
    Object* wrapper = it->second;
    FinalizeFunc finalize = wrapper->_finalizeCb;
    if (finalize == nullptr && wrapper->_cls != nullptr) {
        finalize = wrapper->_cls->getFinalizeFunction();
    }
    if (finalize != nullptr) {
        finalize(nativePtr);
    }
    // The finalizer may have changed the map: look the entry up again.
    it = NativeObjectMap::find(nativePtr);
    if (it != NativeObjectMap::end() && it->second == wrapper) {
        NativeObjectMap::erase(it);
    }
    wrapper->decRef();
}

// The private-data key is reset and the borrowed pool emptied first. Then s_engineRun advances, so
// wrappers borrowed in this run can no longer bind their handles.
void Object::cleanup() {
    resetPrivateDataKey();
    clearBorrowedPool();
    ++s_engineRun;
    // Finalize every native object still mapped.
    if (NativeObjectMap::isValid()) {
        // The entries are swapped into a local map, so finalizers that look up or erase see an
        // empty map, and the loop's iterators are not disturbed.
        NativeObjectMap::Map entries;
        entries.swap(*NativeObjectMap::getMap());
        for (auto& entry : entries) {
            void* nativePtr = entry.first;
            Object* wrapper = entry.second;
            FinalizeFunc finalize = wrapper->_finalizeCb;
            if (finalize == nullptr && wrapper->_cls != nullptr) {
                finalize = wrapper->_cls->getFinalizeFunction();
            }
            if (finalize != nullptr) {
                finalize(nativePtr);
            }
            // The holder record is freed here and its seObj nulled, since its script object will
            // not be finalized any more.
            if (wrapper->_privateDataHolder != nullptr) {
                wrapper->_privateDataHolder->seObj = nullptr;
                free(wrapper->_privateDataHolder);
                wrapper->_privateDataHolder = nullptr;
            }
            wrapper->decRef();
        }
    }
    NativeObjectMap::clear();
    NonRefObjectMap::clear();

    if (s_objectTable != nullptr) {
        ScriptClass* holderClass = ScriptEngine::getPrivateDataClass();
        // Holder wrappers are gathered first and released after the loop, so decRefs that erase
        // from the table cannot disturb the loop over it.
        std::vector<Object*> holders;
        for (Object* obj : *s_objectTable) {
            obj->_nativeHeld = false;
            obj->_obj.dispose();
            obj->_obj.setWrappedPointer(nullptr);
            obj->_rootCount = 0;
            if (holderClass != nullptr && obj->_cls == holderClass) {
                holders.push_back(obj);
            }
        }
        for (Object* holder : holders) {
            holder->decRef();
        }
        delete s_objectTable;
        s_objectTable = nullptr;
    }
    // Forgetting the isolate last makes later creations and stress points give up until setIsolate
    // runs again.
    s_isolate = nullptr;
}

}  // namespace se
