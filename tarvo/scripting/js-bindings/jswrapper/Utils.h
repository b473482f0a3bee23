// Value transfer between V8 handles and se::Value, private native pointers of
// script objects, and results handed back to the engine.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/Object.h"
#include "scripting/js-bindings/jswrapper/Value.h"

#include "v8.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace se {

class Object;
class HandleWrapper;

// The record of a native pointer kept by an object without internal fields:
// allocated with malloc, carried by a hidden holder object of class
// "__PrivateData".
struct PrivateData {
    void* data;
    Object* seObj;
};

// V8 handle -> se::Value. Objects arrive rooted (autoRoot on). A string
// arrives whole (see Value.h for the text rule).
void scriptToValue(v8::Isolate* isolate, v8::Local<v8::Value> jsval, Value* v);

// A script string of `length` bytes of native text, exactly the string
// scriptToValue turns into those bytes: UTF-8 with U+0000 kept, and the
// three-byte forms of lone surrogates turned back into those surrogates.
// Other bytes that are not UTF-8 become U+FFFD, as V8 reads them. Empty when
// the text is longer than a script string may be.
v8::MaybeLocal<v8::String> makeScriptString(v8::Isolate* isolate, const char* data, size_t length);
void scriptToValueList(const v8::FunctionCallbackInfo<v8::Value>& info, ValueList* out);

namespace detail {
// The number a value holds, when it is one: a small integer is read from the
// tagged word itself, without V8's out-of-line number check.
inline bool numberOf(v8::Local<v8::Value> value, double* out) {
    using I = v8::internal::Internals;
    const v8::internal::Address raw = *reinterpret_cast<const v8::internal::Address*>(*value);
    if (!I::HasHeapObjectTag(raw)) {
        *out = static_cast<double>(I::SmiValue(raw));
        return true;
    }
    if (value->IsNumber()) {
        *out = value.As<v8::Number>()->Value();
        return true;
    }
    return false;
}
}  // namespace detail

// The arguments of one native call as borrowed values (see Value.h and
// Object.h): an object argument's value holds the object's mapped wrapper
// or a pooled borrowed wrapper, and roots nothing. Lives on the stack of the
// engine callback, inside the call's handle scope; its destructor releases
// the values, so a wrapper native code still holds becomes an ordinary one
// while the call's handles are open. The lists are reused across calls (one
// per nesting level), so a call allocates nothing for them once grown.
// Numbers and ordinary objects (plain or wrapped) are converted inline.
class [[nodiscard]] CallArguments final {
public:
    // A conversion that throws (a text too long for memory) gives the list
    // back before the exception leaves, as the destructor would.
    explicit CallArguments(const v8::FunctionCallbackInfo<v8::Value>& info) {
        const int count = info.Length();
        if (count > 0) {
            acquire(static_cast<size_t>(count));
            v8::Isolate* isolate = info.GetIsolate();
            try {
                for (int i = 0; i < count; ++i) {
                    push(isolate, info[i]);
                }
            } catch (...) {
                release();
                throw;
            }
        }
    }
    // One value (a property setter's new value).
    CallArguments(v8::Isolate* isolate, v8::Local<v8::Value> value) {
        acquire(1);
        try {
            if (value.IsEmpty()) {
                add(isolate, value);
            } else {
                push(isolate, value);
            }
        } catch (...) {
            release();
            throw;
        }
    }
    ~CallArguments() { release(); }
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    const ValueList& list() const { return _list != nullptr ? *_list : emptyList(); }

private:
    void release() {
        if (_list == nullptr) {
            return;
        }
        // Released while the call's handles are open (a borrowed wrapper still
        // held must take its own handle now).
        if (_borrowedCount != 0) {
            releaseBorrowed();
        }
        _list->clear();
        --s_depth;
        _list = nullptr;
    }
    void acquire(size_t count) {
        if (s_depth < s_lists.size()) {
            _list = s_lists[s_depth].get();
            if (_list->capacity() >= count) {
                ++s_depth;
                return;
            }
        }
        acquireSlow(count);
    }
    void acquireSlow(size_t count);
    static v8::internal::Address rawOf(v8::Local<v8::Value> value) {
        return *reinterpret_cast<const v8::internal::Address*>(*value);
    }
    static bool isSmallInteger(v8::Local<v8::Value> value) {
        return !v8::internal::Internals::HasHeapObjectTag(rawOf(value));
    }
    static double smallIntegerOf(v8::Local<v8::Value> value) {
        return static_cast<double>(v8::internal::Internals::SmiValue(rawOf(value)));
    }
    // One argument (not empty): a small integer inline, else pushHeapValue.
    void push(v8::Isolate* isolate, v8::Local<v8::Value> value) {
        if (isSmallInteger(value)) {
            _list->emplace_back(smallIntegerOf(value));
        } else {
            pushHeapValue(isolate, value);
        }
    }
    // A value that is not a small integer.
    void pushHeapValue(v8::Isolate* isolate, v8::Local<v8::Value> value) {
        using I = v8::internal::Internals;
        const v8::internal::Address raw = rawOf(value);
        // An ordinary object, plain or made from a template, read without
        // V8's out-of-line object check; every other object takes add().
        const int type = I::GetInstanceType(raw);
        if (type == I::kJSObjectType || (type >= I::kFirstJSApiObjectType && type <= I::kLastJSApiObjectType)) {
            lend(isolate, value.As<v8::Object>());
        } else if (type >= I::kFirstNonstringType && type != I::kOddballType && value->IsNumber()) {
            _list->emplace_back(value.As<v8::Number>()->Value());
        } else {
            add(isolate, value);
        }
    }
    // An object argument: its mapped wrapper, else a borrowed one.
    void lend(v8::Isolate* isolate, v8::Local<v8::Object> object);
    void add(v8::Isolate* isolate, v8::Local<v8::Value> value);
    void releaseBorrowed();
    static const ValueList& emptyList();

    ValueList* _list = nullptr;  // null for a call without arguments
    size_t _borrowedCount = 0;   // values holding a borrowed reference

    // Lists reused across calls, one per nesting level.
    static std::vector<std::unique_ptr<ValueList>> s_lists;
    static size_t s_depth;
};
// se::Value -> V8 handle. A released object gives an empty handle.
void valueToScript(v8::Isolate* isolate, const Value& v, v8::Local<v8::Value>* jsval);
void valueListToScript(v8::Isolate* isolate, const ValueList& args, std::vector<v8::Local<v8::Value>>* out);

// Attaches `data` to the object of `wrapper`: internal field 0 when it has
// one, else a hidden "__PrivateData" holder (returned in *outHolder).
void setPrivate(v8::Isolate* isolate, HandleWrapper& wrapper, void* data, PrivateData** outHolder);
void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value);
// The same for a value known to be an object (reads its field count once).
void* getHolderPrivate(v8::Isolate* isolate, v8::Local<v8::Object> object);

// What objects of one hidden class (V8's map) offer for internal field 0,
// asked of V8 once per map and remembered by the map's address until the
// next collection: between two collections a map neither moves nor dies,
// and its field count and instance type never change. Every call path
// reads the native pointer of `this` (and of each object argument) through
// this table instead of V8's out-of-line field count.
namespace detail {
enum class FieldShape : uint8_t {
    kUnknown = 0,  // empty slot
    kNone,         // no internal fields: a plain object
    kInline,       // fields, at the place V8's own inline reader takes them from
    kOther,        // fields, read through V8's accessor
};
struct FieldShapeSlot {
    v8::internal::Address map = 0;
    FieldShape shape = FieldShape::kUnknown;
};
constexpr size_t kFieldShapeSlots = 32;
extern FieldShapeSlot g_fieldShapes[kFieldShapeSlots];
FieldShape lookUpFieldShape(v8::Local<v8::Object> object, v8::internal::Address map);

inline v8::internal::Address rawAddressOf(v8::Local<v8::Object> object) {
    return *reinterpret_cast<const v8::internal::Address*>(*object);
}

inline FieldShape fieldShapeOf(v8::Local<v8::Object> object) {
    using I = v8::internal::Internals;
    const v8::internal::Address map = I::ReadTaggedPointerField(rawAddressOf(object), I::kHeapObjectMapOffset);
    const FieldShapeSlot& slot = g_fieldShapes[(map >> 4) & (kFieldShapeSlots - 1)];
    if (slot.map == map) {
        return slot.shape;
    }
    return lookUpFieldShape(object, map);
}

// Field 0 of an object of shape kInline: the read V8's inline
// GetAlignedPointerFromInternalField makes once it knows the object's type.
inline void* readFirstFieldInline(v8::Local<v8::Object> object) {
    using I = v8::internal::Internals;
    const v8::internal::Address obj = rawAddressOf(object);
    int offset = I::kJSObjectHeaderSize;
#ifdef V8_SANDBOXED_EXTERNAL_POINTERS
    offset += I::kEmbedderDataSlotRawPayloadOffset;
#endif
    return reinterpret_cast<void*>(I::ReadExternalPointerField(I::GetIsolateForSandbox(obj), obj, offset,
                                                               v8::internal::kEmbedderDataSlotPayloadTag));
}
}  // namespace detail

// Forgets every remembered map: at the start of each collection, and when
// an engine starts or is cleaned up (a new isolate reuses addresses).
void forgetFieldShapes();

inline void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Object> object) {
    if (object.IsEmpty()) {
        return nullptr;
    }
    switch (detail::fieldShapeOf(object)) {
        case detail::FieldShape::kInline:
            return detail::readFirstFieldInline(object);
        case detail::FieldShape::kOther:
            return object->GetAlignedPointerFromInternalField(0);
        default:
            return getHolderPrivate(isolate, object);
    }
}
bool hasPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value);
// Clears the attached pointer. A holder record is freed after the holder's
// own wrapped pointer is cleared, so the holder's later finalization finds
// nothing to do.
void clearPrivate(v8::Isolate* isolate, HandleWrapper& wrapper);

void setReturnValue(const Value& data, const v8::FunctionCallbackInfo<v8::Value>& argv);
void setReturnValue(const Value& data, const v8::PropertyCallbackInfo<v8::Value>& argv);

// A number result: a whole number in int32 range (not -0) goes straight in as
// a small integer, the form the engine gives that number anyway, without a
// handle made out of line.
template <typename Info>
inline void setNumberReturnValue(double number, const Info& argv) {
    if (number >= -2147483648.0 && number <= 2147483647.0) {
        const int32_t whole = static_cast<int32_t>(number);
        if (static_cast<double>(whole) == number && (whole != 0 || !std::signbit(number))) {
            argv.GetReturnValue().Set(whole);
            return;
        }
    }
    argv.GetReturnValue().Set(number);
}

inline void CallArguments::lend(v8::Isolate* isolate, v8::Local<v8::Object> object) {
    Value& v = _list->emplace_back();
    Object* wrapper = nullptr;
    void* nativePtr = getPrivate(isolate, object);
    if (nativePtr != nullptr) {
        auto it = NativeObjectMap::find(nativePtr);
        if (it != NativeObjectMap::end()) {
            wrapper = it->second;
            wrapper->incRef();
        }
    }
    if (wrapper == nullptr) {
        wrapper = Object::createBorrowed(object);
    }
    if (wrapper != nullptr) {
        v.setBorrowedObject(wrapper);
        ++_borrowedCount;
    }
}

inline void CallArguments::releaseBorrowed() {
    for (Value& v : *_list) {
        if (v._borrowed) {
            Object* object = v._u.object;
            v._u.bits = 0;
            v._type = Value::Type::Undefined;
            v._autoRoot = false;
            v._borrowed = false;
            // A mapped wrapper (not borrowed itself) only loses the reference.
            Object::releaseBorrowed(object);
            if (--_borrowedCount == 0) {
                return;
            }
        }
    }
}

// The hidden key of holder objects (cached for the engine run).
v8::Local<v8::Private> privateDataKey(v8::Isolate* isolate);
// Forgets the cached key (engine clean-up, before the isolate goes).
void resetPrivateDataKey();

}  // namespace se
