// Value transfer between V8 handles and se::Value, private native pointers of
// script objects, and results handed back to the engine.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/Value.h"

#include "v8.h"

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
inline void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Object> object) {
    if (object.IsEmpty()) {
        return nullptr;
    }
    if (object->InternalFieldCount() > 0) {
        return object->GetAlignedPointerFromInternalField(0);
    }
    return getHolderPrivate(isolate, object);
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
