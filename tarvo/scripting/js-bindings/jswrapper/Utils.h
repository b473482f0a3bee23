// Value transfer between V8 handles and se::Value, private native pointers of
// script objects, and results handed back to the engine.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/Value.h"

#include "v8.h"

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
// se::Value -> V8 handle. A released object gives an empty handle.
void valueToScript(v8::Isolate* isolate, const Value& v, v8::Local<v8::Value>* jsval);
void valueListToScript(v8::Isolate* isolate, const ValueList& args, std::vector<v8::Local<v8::Value>>* out);

// Attaches `data` to the object of `wrapper`: internal field 0 when it has
// one, else a hidden "__PrivateData" holder (returned in *outHolder).
void setPrivate(v8::Isolate* isolate, HandleWrapper& wrapper, void* data, PrivateData** outHolder);
void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value);
bool hasPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value);
// Clears the attached pointer. A holder record is freed after the holder's
// own wrapped pointer is cleared, so the holder's later finalization finds
// nothing to do.
void clearPrivate(v8::Isolate* isolate, HandleWrapper& wrapper);

void setReturnValue(const Value& data, const v8::FunctionCallbackInfo<v8::Value>& argv);
void setReturnValue(const Value& data, const v8::PropertyCallbackInfo<v8::Value>& argv);

// The hidden key of holder objects.
v8::Local<v8::Private> privateDataKey(v8::Isolate* isolate);

}  // namespace se
