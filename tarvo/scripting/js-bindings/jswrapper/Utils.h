// Value transfer between V8 handles and se::Value, private native pointers of
// script objects, and results handed back to the engine.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/Value.h"

#include "v8.h"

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

// V8 handle -> se::Value. Objects arrive rooted (autoRoot on).
void scriptToValue(v8::Isolate* isolate, v8::Local<v8::Value> jsval, Value* v);
void scriptToValueList(const v8::FunctionCallbackInfo<v8::Value>& info, ValueList* out);

// The arguments of one native call as borrowed values (see Value.h and
// Object.h): an object argument's value holds the object's mapped wrapper
// or a pooled borrowed wrapper, and roots nothing. Lives on the stack of the
// engine callback, inside the call's handle scope; its destructor releases
// the values, so a wrapper native code still holds becomes an ordinary one
// while the call's handles are open. The lists are reused across calls (one
// per nesting level), so a call allocates nothing for them once grown.
class [[nodiscard]] CallArguments final {
public:
    explicit CallArguments(const v8::FunctionCallbackInfo<v8::Value>& info) {
        const int count = info.Length();
        if (count > 0) {
            fill(info, count);
        }
    }
    // One value (a property setter's new value).
    CallArguments(v8::Isolate* isolate, v8::Local<v8::Value> value);
    ~CallArguments();
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    const ValueList& list() const { return _list != nullptr ? *_list : emptyList(); }

private:
    void fill(const v8::FunctionCallbackInfo<v8::Value>& info, int count);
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
    void add(v8::Isolate* isolate, v8::Local<v8::Value> value);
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

// The hidden key of holder objects (cached for the engine run).
v8::Local<v8::Private> privateDataKey(v8::Isolate* isolate);
// Forgets the cached key (engine clean-up, before the isolate goes).
void resetPrivateDataKey();

}  // namespace se
