// se::Value: a script value seen from native code. Undefined, Null, Number
// (double), Boolean, String (UTF-8, owned on the heap) or Object (a counted
// se::Object, optionally rooted by the value: autoRoot).
//
// Text between script and native code goes whole, whatever it holds: a
// script string arrives as all of its UTF-8 bytes, U+0000 included, and a
// lone surrogate (which UTF-8 cannot hold) as its three-byte form (ED A0..BF
// xx, the generalised form of UTF-8); a native text goes back to script the
// same way, those forms becoming the lone surrogates again (Utils.h
// makeScriptString). So a text or property name native code read from
// script names the same string when it is handed back. Native code that
// stores text as UTF-8 (files, the local store) checks it and refuses a
// text with such a form rather than store it changed.
//
// The argument values of a native call are "borrowed": they report autoRoot
// but do not root their object, which the call's own handle keeps alive until
// the call returns. A copy (or a move) of a borrowed value is an ordinary
// rooted value, so native code that keeps an argument keeps it alive.
//
// Threads: the engine thread only when the value holds an object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

class Object;
class RootedObject;

class Value final {
public:
    enum class Type : uint8_t { Undefined = 0, Null, Number, Boolean, String, Object };

    static const Value Null;
    static const Value Undefined;

    Value() : _type(Type::Undefined), _autoRoot(false), _borrowed(false) { _u.bits = 0; }
    explicit Value(Type type);
    Value(const Value& v);
    Value(Value&& v) noexcept;
    explicit Value(bool v);
    explicit Value(int8_t v);
    explicit Value(uint8_t v);
    explicit Value(int16_t v);
    explicit Value(uint16_t v);
    explicit Value(int32_t v);
    explicit Value(uint32_t v);
    // Stored exactly up to 2^53 (the native long is 64-bit here).
    explicit Value(long v);
    explicit Value(unsigned long v);
    explicit Value(float v);
    explicit Value(double v) : Value() { setNumber(v); }
    explicit Value(const char* v);  // null gives Null
    explicit Value(const std::string& v);
    explicit Value(std::string&& v);
    // Holds one reference of `o` (and a root when autoRoot); null gives Null.
    Value(Object* o, bool autoRoot = false);
    Value(const RootedObject& o, bool autoRoot = false);
    ~Value() {
        if (_type == Type::String || _type == Type::Object) {
            resetSlow(Type::Undefined);
        }
    }

    Value& operator=(const Value& v);
    Value& operator=(Value&& v) noexcept;

    void setUndefined();
    void setNull();
    void setBoolean(bool v) {
        reset(Type::Boolean);
        _u.bits = 0;
        _u.boolean = v;
    }
    void setInt8(int8_t v) { setNumber(v); }
    void setUint8(uint8_t v) { setNumber(v); }
    void setInt16(int16_t v) { setNumber(v); }
    void setUint16(uint16_t v) { setNumber(v); }
    void setInt32(int32_t v) { setNumber(v); }
    void setUint32(uint32_t v) { setNumber(v); }
    // Exact up to 2^53 (the native long is 64-bit here).
    void setLong(long v) { setNumber(static_cast<double>(v)); }
    void setUlong(unsigned long v) { setNumber(static_cast<double>(v)); }
    void setFloat(float v) { setNumber(static_cast<double>(v)); }
    void setNumber(double v) {
        reset(Type::Number);
        _u.number = v;
    }
    void setString(const char* v);  // null gives Null
    void setString(const std::string& v);
    void setString(std::string&& v);
    // Explicit-length text (may hold NUL bytes).
    void setString(const char* v, size_t length);
    void setObject(Object* o, bool autoRoot = false);
    void setObject(const RootedObject& o, bool autoRoot = false);

    Type getType() const { return _type; }
    bool isUndefined() const { return _type == Type::Undefined; }
    bool isNull() const { return _type == Type::Null; }
    bool isNullOrUndefined() const { return _type == Type::Null || _type == Type::Undefined; }
    bool isNumber() const { return _type == Type::Number; }
    bool isBoolean() const { return _type == Type::Boolean; }
    bool isString() const { return _type == Type::String; }
    bool isObject() const { return _type == Type::Object; }

    bool toBoolean() const;
    double toNumber() const {
        if (_type == Type::Number) {
            return _u.number;
        }
        return _type == Type::Boolean && _u.boolean ? 1.0 : 0.0;
    }
    float toFloat() const { return static_cast<float>(toNumber()); }
    // Integer readers follow the script's ToInt32 / ToUint32 rules (NaN and
    // infinities give 0, values wrap modulo 2^32), then narrow.
    int8_t toInt8() const { return static_cast<int8_t>(toInt32()); }
    uint8_t toUint8() const { return static_cast<uint8_t>(toInt32()); }
    int16_t toInt16() const { return static_cast<int16_t>(toInt32()); }
    uint16_t toUint16() const { return static_cast<uint16_t>(toInt32()); }
    int32_t toInt32() const;
    uint32_t toUint32() const;
    // Truncates toward zero; NaN gives 0, values beyond the range saturate.
    long toLong() const;
    unsigned long toUlong() const;
    // The held text; an empty text for every other kind.
    const std::string& toString() const;
    // Any kind as display text ("undefined", "null", "%.17g", "true", ...).
    std::string toDisplayString() const;
    // The held object without an added reference; null for other kinds.
    Object* toObject() const { return _type == Type::Object ? _u.object : nullptr; }

    bool isAutoRoot() const { return _autoRoot; }

private:
    // A call argument: holds one reference of `o` (not null) and no root.
    void setBorrowedObject(Object* o) {
        reset(Type::Undefined);
        _type = Type::Object;
        _u.object = o;
        _autoRoot = true;
        _borrowed = true;
    }
    friend class CallArguments;

    // Changes the kind; the payload of scalar kinds needs no release.
    void reset(Type type) {
        if (_type == type) {
            return;
        }
        if (_type == Type::String || _type == Type::Object || type == Type::String) {
            resetSlow(type);
            return;
        }
        _u.bits = 0;
        _type = type;
    }
    void resetSlow(Type type);

    union {
        double number;
        bool boolean;
        std::string* string;
        Object* object;
        uint64_t bits;
    } _u;
    Type _type;
    bool _autoRoot;
    bool _borrowed;  // see the banner: an argument value without its own root
};

using ValueList = std::vector<Value>;

// The script's ToInt32 / ToUint32 on a double.
int32_t toInt32Js(double d);
uint32_t toUint32Js(double d);

}  // namespace se
