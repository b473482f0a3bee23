/*
 * Converts between V8 values and se::Value in both directions, for single values, argument lists
 * and return values, and stores a native pointer on a script object. An object with internal
 * fields keeps the pointer there. Any other object gets a hidden holder object, reached through a
 * private key, whose record carries the pointer. Text going into V8 passes through
 * makeScriptString, which keeps the three-byte forms of lone surrogates as single UTF-16 units.
 * CallArguments keeps one pooled list per nesting depth, so a call made while another call's
 * arguments are still alive does not reuse their list.
 */
#include "scripting/js-bindings/jswrapper/Utils.h"

#include "scripting/js-bindings/jswrapper/Class.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/Object.h"
#include "scripting/js-bindings/jswrapper/ScriptEngine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace se {

namespace {
// The key, looked up once per engine run (every lookup of a plain object's
// pointer needs it). Never destroyed: it is reset at engine clean-up, while
// its isolate still exists.
v8::Global<v8::Private>& cachedPrivateDataKey() {
    static v8::Global<v8::Private>* key = new v8::Global<v8::Private>();
    return *key;
}

// Whether any object of this engine run was given a hidden holder. Until one
// is, an object without internal fields cannot carry a pointer, and an
// argument such as a plain {} is converted without a property lookup.
bool s_holderGiven = false;
}  // namespace

// Private::ForApi returns the same private symbol for the same name within one isolate, so
// recreating the key after a reset finds holders set under that name.
v8::Local<v8::Private> privateDataKey(v8::Isolate* isolate) {
    v8::Global<v8::Private>& key = cachedPrivateDataKey();
    if (key.IsEmpty()) {
        key.Reset(isolate, v8::Private::ForApi(isolate, v8::String::NewFromUtf8Literal(isolate, "__qz_private_data")));
    }
    return key.Get(isolate);
}

// Must run while the isolate still exists. The holder flag and the shape cache are cleared as
// well, because cached map addresses from the old heap could match unrelated maps in a later run.
void resetPrivateDataKey() {
    cachedPrivateDataKey().Reset();
    s_holderGiven = false;
    forgetFieldShapes();
}

namespace detail {
FieldShapeSlot g_fieldShapes[kFieldShapeSlots];

// Direct-mapped cache: the slot is chosen from address bits 4 and up and is overwritten on a
// collision; the mask needs kFieldShapeSlots to be a power of two. For example, with 64 slots, map
// 0x1230 gives 0x123 & 63 = 35. kInline means the instance type allows the internal field to be
// read in place.
FieldShape lookUpFieldShape(v8::Local<v8::Object> object, v8::internal::Address map) {
    FieldShape shape = FieldShape::kNone;
    if (object->InternalFieldCount() > 0) {
        using I = v8::internal::Internals;
        const bool inlineRead = v8::internal::CanHaveInternalField(I::GetInstanceType(rawAddressOf(object)));
        shape = inlineRead ? FieldShape::kInline : FieldShape::kOther;
    }
    FieldShapeSlot& slot = g_fieldShapes[(map >> 4) & (kFieldShapeSlots - 1)];
    slot.map = map;
    slot.shape = shape;
    return shape;
}
}  // namespace detail

void forgetFieldShapes() {
    for (detail::FieldShapeSlot& slot : detail::g_fieldShapes) {
        slot = detail::FieldShapeSlot{};
    }
}

// The order of the tests matters: null is checked before object. An empty handle counts as
// undefined.
void scriptToValue(v8::Isolate* isolate, v8::Local<v8::Value> jsval, Value* v) {
    if (jsval.IsEmpty() || jsval->IsUndefined()) {
        v->setUndefined();
    } else if (jsval->IsNull()) {
        v->setNull();
    } else if (jsval->IsNumber()) {
        v->setNumber(jsval.As<v8::Number>()->Value());
    } else if (jsval->IsString()) {
        // Written straight into the value's text (a short text needs no
        // buffer of its own); the same bytes as v8::String::Utf8Value.
        v8::Local<v8::String> str = jsval.As<v8::String>();
        std::string text;
        // Utf8Length counts bytes, not characters: "é" gives 2. The text is then trimmed to what
        // WriteUtf8 actually wrote.
        text.resize(static_cast<size_t>(str->Utf8Length(isolate)));
        if (!text.empty()) {
            const int written = str->WriteUtf8(isolate, &text[0], static_cast<int>(text.size()), nullptr,
                                               v8::String::NO_NULL_TERMINATION);
            text.resize(written > 0 ? static_cast<size_t>(written) : 0);
        }
        v->setString(std::move(text));
    } else if (jsval->IsBoolean()) {
        v->setBoolean(jsval->BooleanValue(isolate));
    } else if (jsval->IsObject()) {
        v8::Local<v8::Object> object = jsval.As<v8::Object>();
        // A pointer found on the object leads back to its existing wrapper; only without one is a
        // new wrapper created from the handle.
        void* nativePtr = getPrivate(isolate, object);
        Object* wrapper = nullptr;
        if (nativePtr != nullptr) {
            wrapper = Object::getObjectWithPtr(nativePtr);
        }
        if (wrapper == nullptr) {
            wrapper = Object::createFromHandle(nullptr, object);
        }
        if (wrapper == nullptr) {
            v->setUndefined();
            return;
        }
        // The value is set with the wrapper and `true`, then one reference is dropped.
        v->setObject(wrapper, true);
        wrapper->decRef();
    }
    // Symbols, BigInts and the like leave `v` unchanged.
}

// The list is resized to the argument count and each slot is converted in place; a symbol or
// BigInt argument leaves that slot's earlier content as it was.
void scriptToValueList(const v8::FunctionCallbackInfo<v8::Value>& info, ValueList* out) {
    v8::Isolate* isolate = info.GetIsolate();
    const int count = info.Length();
    out->resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        scriptToValue(isolate, info[i], &(*out)[static_cast<size_t>(i)]);
    }
}

namespace {
// Starting capacity of each pooled list; a call with more arguments grows it in acquireSlow.
constexpr size_t kReservedArgs = 10;
}  // namespace

// One list per nesting depth, each behind its own pointer, so growing `s_lists` never moves a list
// a deeper call is still using.
std::vector<std::unique_ptr<ValueList>> CallArguments::s_lists;
size_t CallArguments::s_depth = 0;

const ValueList& CallArguments::emptyList() {
    static const ValueList empty;
    return empty;
}

// A new list is added only when every existing one is in use. For example, a first call at depth 0
// with an empty pool adds a list with room for 10; if that call has 12 arguments, the list is
// reserved to 12 before it is taken.
void CallArguments::acquireSlow(size_t count) {
    if (s_depth == s_lists.size()) {
        s_lists.push_back(std::make_unique<ValueList>());
        s_lists.back()->reserve(kReservedArgs);
    }
    // Reserved up front: the values never move once made. The list is
    // taken only once that has succeeded.
    ValueList* list = s_lists[s_depth].get();
    if (list->capacity() < count) {
        list->reserve(count);
    }
    _list = list;
    ++s_depth;
}

// Everything but a number and an ordinary object: texts, null and
// undefined, booleans, functions, arrays and the other kinds of object.
void CallArguments::add(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    // Every object, including functions and arrays, is lent rather than converted; only primitives
    // reach scriptToValue.
    if (!value.IsEmpty() && !value->IsNullOrUndefined() && !value->IsString() && value->IsObject()) {
        lend(isolate, value.As<v8::Object>());
        return;
    }
    Value& v = _list->emplace_back();
    scriptToValue(isolate, value, &v);
}

namespace {

// Where `text` holds the three-byte form of a lone surrogate, from `from`
// on; `length` when it holds none.
size_t findSurrogateForm(const unsigned char* text, size_t length, size_t from) {
    // Looks for the byte ED followed by A0–BF and then 80–BF, the UTF-8 pattern for U+D800–U+DFFF.
    // The search stops two bytes before the end, so i + 2 is always inside the text. For example,
    // in "a ED A0 80" it returns 1, while ED 9F BF fails because 0x9F & 0xE0 is 0x80.
    while (from + 2 < length) {
        const void* lead = std::memchr(text + from, 0xED, length - 2 - from);
        if (lead == nullptr) {
            break;
        }
        const size_t i = static_cast<size_t>(static_cast<const unsigned char*>(lead) - text);
        if ((text[i + 1] & 0xE0) == 0xA0 && (text[i + 2] & 0xC0) == 0x80) {
            return i;
        }
        from = i + 1;
    }
    return length;
}

}  // namespace

v8::MaybeLocal<v8::String> makeScriptString(v8::Isolate* isolate, const char* data, size_t length) {
    // Oversized input gives an empty result, which also keeps the int casts below in range.
    if (length > static_cast<size_t>(v8::String::kMaxLength)) {
        return v8::MaybeLocal<v8::String>();
    }
    const auto* text = reinterpret_cast<const unsigned char*>(data);
    size_t form = findSurrogateForm(text, length, 0);
    // Without any surrogate form, the whole text goes to V8 unchanged.
    if (form == length) {
        return v8::String::NewFromUtf8(isolate, data, v8::NewStringType::kNormal, static_cast<int>(length));
    }
    // The pieces between the forms are read by V8 (its UTF-8 rules, U+FFFD
    // for what is not UTF-8); each form becomes its one surrogate.
    std::u16string units;
    // A UTF-16 string never has more units than its UTF-8 source has bytes, so this reservation is
    // enough.
    units.reserve(length);
    size_t start = 0;
    for (;;) {
        if (form > start) {
            v8::Local<v8::String> piece;
            if (!v8::String::NewFromUtf8(isolate, data + start, v8::NewStringType::kNormal,
                                         static_cast<int>(form - start))
                     .ToLocal(&piece)) {
                return v8::MaybeLocal<v8::String>();
            }
            const size_t at = units.size();
            units.resize(at + static_cast<size_t>(piece->Length()));
            piece->Write(isolate, reinterpret_cast<uint16_t*>(&units[at]), 0, piece->Length(),
                         v8::String::NO_NULL_TERMINATION);
        }
        if (form == length) {
            break;
        }
        // Decodes the three bytes; for example, ED A0 80 gives 0xD000 | (0x20 << 6) | 0 = 0xD800.
        units.push_back(static_cast<char16_t>(((text[form] & 0x0F) << 12) | ((text[form + 1] & 0x3F) << 6) |
                                              (text[form + 2] & 0x3F)));
        start = form + 3;
        form = findSurrogateForm(text, length, start);
    }
    // Checked again because the decoded units, not the input bytes, make up the string.
    if (units.size() > static_cast<size_t>(v8::String::kMaxLength)) {
        return v8::MaybeLocal<v8::String>();
    }
    return v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(units.data()),
                                      v8::NewStringType::kNormal, static_cast<int>(units.size()));
}

// Leaves an empty handle when a string cannot be made or the object is null or released; every
// caller has to handle that.
void valueToScript(v8::Isolate* isolate, const Value& v, v8::Local<v8::Value>* jsval) {
    switch (v.getType()) {
        case Value::Type::Undefined:
            *jsval = v8::Undefined(isolate);
            break;
        case Value::Type::Null:
            *jsval = v8::Null(isolate);
            break;
        case Value::Type::Number:
            *jsval = v8::Number::New(isolate, v.toNumber());
            break;
        case Value::Type::Boolean:
            *jsval = v8::Boolean::New(isolate, v.toBoolean());
            break;
        case Value::Type::String: {
            const std::string& text = v.toString();
            v8::Local<v8::String> str;
            if (makeScriptString(isolate, text.data(), text.size()).ToLocal(&str)) {
                *jsval = str;
            } else {
                *jsval = v8::Local<v8::Value>();
            }
            break;
        }
        case Value::Type::Object: {
            Object* object = v.toObject();
            if (object != nullptr && !object->isReleased()) {
                *jsval = object->getHandle();
            } else {
                *jsval = v8::Local<v8::Value>();
            }
            break;
        }
    }
}

void valueListToScript(v8::Isolate* isolate, const ValueList& args, std::vector<v8::Local<v8::Value>>* out) {
    out->resize(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        valueToScript(isolate, args[i], &(*out)[i]);
    }
}

// Two paths: an object with internal fields stores the pointer directly and `*outHolder` is null.
// Any other object gets a holder object whose malloc'd record points both to the data and to the
// holder. If the class, holder or record is missing, the function returns with `*outHolder` null
// and no pointer stored.
void setPrivate(v8::Isolate* isolate, HandleWrapper& wrapper, void* data, PrivateData** outHolder) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> object = wrapper.handle(isolate);
    if (object->InternalFieldCount() > 0) {
        wrapper.wrap(data);
        *outHolder = nullptr;
        return;
    }
    *outHolder = nullptr;
    ScriptClass* holderClass = ScriptEngine::getPrivateDataClass();
    if (holderClass == nullptr) {
        return;
    }
    Object* holder = Object::createObjectWithClass(holderClass);
    if (holder == nullptr) {
        return;
    }
    PrivateData* record = static_cast<PrivateData*>(malloc(sizeof(PrivateData)));
    if (record == nullptr) {
        holder->decRef();
        return;
    }
    record->data = data;
    record->seObj = holder;
    HandleWrapper& holderWrapper = holder->getHandleWrapper();
    holderWrapper.setFinalize(holderClass->getFinalizeFunction());
    holderWrapper.wrap(record);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    // The flag is set before SetPrivate, so lookups in getHolderPrivate and hasPrivate start
    // checking for holders from here on.
    s_holderGiven = true;
    v8::Maybe<bool> ok = object->SetPrivate(context, privateDataKey(isolate), holder->getHandle());
    (void)ok;
    // The record's reference stands for the object that carries the holder:
    // the holder lives as long as that object does, not longer.
    holder->endNativeHold();
    *outHolder = record;
}

// A non-object or empty value carries no pointer.
void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    if (value.IsEmpty() || !value->IsObject()) {
        return nullptr;
    }
    return getPrivate(isolate, value.As<v8::Object>());
}

// An object without internal fields keeps its pointer in a hidden holder.
void* getHolderPrivate(v8::Isolate* isolate, v8::Local<v8::Object> object) {
    // Until a holder has been given in this run, no object can have one, so the private lookup is
    // skipped.
    if (!s_holderGiven) {
        return nullptr;
    }
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Private> key = privateDataKey(isolate);
    v8::Local<v8::Value> holderValue;
    if (!object->GetPrivate(context, key).ToLocal(&holderValue) || !holderValue->IsObject()) {
        return nullptr;
    }
    v8::Local<v8::Object> holder = holderValue.As<v8::Object>();
    if (holder->InternalFieldCount() == 0) {
        return nullptr;
    }
    PrivateData* record = static_cast<PrivateData*>(holder->GetAlignedPointerFromInternalField(0));
    return record != nullptr ? record->data : nullptr;
}

bool hasPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    if (value.IsEmpty() || !value->IsObject()) {
        return false;
    }
    v8::Local<v8::Object> object = value.As<v8::Object>();
    // An object with internal fields counts as carrying a pointer even if its field holds null.
    if (object->InternalFieldCount() > 0) {
        return true;
    }
    if (!s_holderGiven) {
        return false;
    }
    return object->HasPrivate(isolate->GetCurrentContext(), privateDataKey(isolate)).FromMaybe(false);
}

// Steps, in order: the holder's field is cleared, the holder wrapper's pointer is cleared, the
// record's reference is dropped, the record is freed, and the private property is removed from the
// object.
void clearPrivate(v8::Isolate* isolate, HandleWrapper& wrapper) {
    if (wrapper.isEmpty()) {
        return;
    }
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> object = wrapper.handle(isolate);
    if (object->InternalFieldCount() > 0) {
        wrapper.wrap(nullptr);
        return;
    }
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Private> key = privateDataKey(isolate);
    v8::Local<v8::Value> holderValue;
    if (!object->GetPrivate(context, key).ToLocal(&holderValue) || !holderValue->IsObject()) {
        return;
    }
    v8::Local<v8::Object> holder = holderValue.As<v8::Object>();
    if (holder->InternalFieldCount() > 0) {
        PrivateData* record = static_cast<PrivateData*>(holder->GetAlignedPointerFromInternalField(0));
        // The holder forgets the record before it is freed; its finalizer
        // then sees null and does nothing.
        holder->SetAlignedPointerInInternalField(0, nullptr);
        if (record != nullptr) {
            if (record->seObj != nullptr) {
                record->seObj->getHandleWrapper().setWrappedPointer(nullptr);
                record->seObj->decRef();
            }
            free(record);
        }
    }
    v8::Maybe<bool> ok = object->DeletePrivate(context, key);
    (void)ok;
}

namespace {
template <typename Info>
void setReturn(const Value& data, const Info& argv) {
    // Primitives are set directly on the return value without making a handle; strings and objects
    // go through valueToScript.
    switch (data.getType()) {
        case Value::Type::Undefined:
            argv.GetReturnValue().SetUndefined();
            return;
        case Value::Type::Null:
            argv.GetReturnValue().SetNull();
            return;
        case Value::Type::Number:
            setNumberReturnValue(data.toNumber(), argv);
            return;
        case Value::Type::Boolean:
            argv.GetReturnValue().Set(data.toBoolean());
            return;
        default:
            break;
    }
    v8::Local<v8::Value> value;
    valueToScript(argv.GetIsolate(), data, &value);
    // A string that could not be made, or a released object, comes back to script as undefined.
    if (value.IsEmpty()) {
        argv.GetReturnValue().SetUndefined();
    } else {
        argv.GetReturnValue().Set(value);
    }
}
}  // namespace

void setReturnValue(const Value& data, const v8::FunctionCallbackInfo<v8::Value>& argv) { setReturn(data, argv); }

void setReturnValue(const Value& data, const v8::PropertyCallbackInfo<v8::Value>& argv) { setReturn(data, argv); }

}  // namespace se
