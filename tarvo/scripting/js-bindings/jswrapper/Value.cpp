/*
 * Implements se::Value's out-of-line members: the script's ToInt32 and ToUint32 on doubles,
 * construction through the setters, kind changes that release a held string or object, copy and
 * move assignment, and reading a value back as native integers or display text. Every constructor
 * starts from the default state (Undefined, zero bits), so the setter it calls has nothing to
 * free. Every change of kind goes through reset and resetSlow, which drop the old payload before
 * the new kind is stored. Assigning an object takes the new reference before the old one is
 * released, so assigning the object a value already holds cannot free it.
 */
#include "scripting/js-bindings/jswrapper/Value.h"

#include "scripting/js-bindings/jswrapper/HandleObject.h"
#include "scripting/js-bindings/jswrapper/Object.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace se {

const Value Value::Null(Value::Type::Null);
const Value Value::Undefined(Value::Type::Undefined);

namespace {
// toString hands out a reference to this text for every kind but String, so it must live for the
// whole program.
const std::string kEmptyString;
}

// Outside the range, the ToUint32 result is cast back, which wraps it into the signed range:
// 4294967295.0 gives 4294967295 and then -1, and 2147483648.0 gives -2147483648.
int32_t toInt32Js(double d) {
    // In range, C's truncation is the script's conversion (NaN fails the test).
    if (d > -2147483649.0 && d < 2147483648.0) {
        return static_cast<int32_t>(d);
    }
    return static_cast<int32_t>(toUint32Js(d));
}

uint32_t toUint32Js(double d) {
    // Truncation toward zero is exact here: -0.5 gives 0 and 4294967295.9 gives 4294967295.
    if (d > -1.0 && d < 4294967296.0) {
        return static_cast<uint32_t>(d);
    }
    if (d > -4294967296.0 && d < 4294967296.0) {
        // Common case: the modulo only lifts a negative value (NaN fails the test).
        double t = std::trunc(d);
        // Example: -1.5 truncates to -1, and adding 2^32 gives 4294967295.
        if (t < 0) {
            t += 4294967296.0;
        }
        return static_cast<uint32_t>(t);
    }
    // NaN and both infinities give 0.
    if (!std::isfinite(d)) {
        return 0;
    }
    double t = std::trunc(d);
    // fmod keeps the sign of the dividend: -4294967297 gives -1, which becomes 4294967295 below.
    t = std::fmod(t, 4294967296.0);
    if (t < 0) {
        t += 4294967296.0;
    }
    return static_cast<uint32_t>(t);
}

// Delegating to the default constructor first means reset sees Undefined with no string or object
// to release.
Value::Value(Type type) : Value() { reset(type); }

Value::Value(const Value& v) : Value() { *this = v; }

Value::Value(Value&& v) noexcept : Value() { *this = std::move(v); }

Value::Value(bool v) : Value() { setBoolean(v); }
Value::Value(int8_t v) : Value() { setInt8(v); }
Value::Value(uint8_t v) : Value() { setUint8(v); }
Value::Value(int16_t v) : Value() { setInt16(v); }
Value::Value(uint16_t v) : Value() { setUint16(v); }
Value::Value(int32_t v) : Value() { setInt32(v); }
Value::Value(uint32_t v) : Value() { setUint32(v); }
Value::Value(long v) : Value() { setLong(v); }
Value::Value(unsigned long v) : Value() { setUlong(v); }
Value::Value(float v) : Value() { setFloat(v); }
Value::Value(const char* v) : Value() { setString(v); }
Value::Value(const std::string& v) : Value() { setString(v); }
Value::Value(std::string&& v) : Value() { setString(std::move(v)); }
Value::Value(Object* o, bool autoRoot) : Value() { setObject(o, autoRoot); }
Value::Value(const RootedObject& o, bool autoRoot) : Value() { setObject(o, autoRoot); }

// Asking for the current kind keeps the payload: a String keeps its heap string, and setString
// assigns into it instead of allocating a new one.
void Value::resetSlow(Type type) {
    if (_type == type) {
        return;
    }
    switch (_type) {
        case Type::String:
            delete _u.string;
            break;
        case Type::Object:
            if (_u.object != nullptr) {
                // A borrowed argument value holds a reference but no root, so it is given back
                // through releaseBorrowed rather than through unroot and decRef.
                if (_borrowed) {
                    Object::releaseBorrowed(_u.object);
                } else {
                    if (_autoRoot) {
                        _u.object->unroot();
                    }
                    _u.object->decRef();
                }
            }
            _autoRoot = false;
            _borrowed = false;
            break;
        default:
            break;
    }
    // Cleared before the new kind is stored, so a value that becomes Object starts with a null
    // pointer and setObject skips releasing an old object.
    _u.bits = 0;
    if (type == Type::String) {
        // A String value always owns a heap string, even an empty one; it is never null.
        _u.string = new std::string();
    }
    _type = type;
}

Value& Value::operator=(const Value& v) {
    if (this == &v) {
        return *this;
    }
    if (v._type == Type::Object) {
        // setObject handles the kind change and keeps `v`'s object alive
        // across the release of ours.
        setObject(v._u.object, v._autoRoot);
        return *this;
    }
    // String to String keeps our own heap string, and the assignment below reuses its buffer.
    reset(v._type);
    switch (_type) {
        case Type::Number:
        case Type::Boolean:
            _u.bits = v._u.bits;
            break;
        case Type::String:
            *_u.string = *v._u.string;
            break;
        default:
            break;
    }
    return *this;
}

Value& Value::operator=(Value&& v) noexcept {
    if (this == &v) {
        return *this;
    }
    if (v._type == Type::Object) {
        if (v._borrowed) {
            // The moved value may outlive the call: it becomes an ordinary
            // rooted value (the source keeps its borrowed reference).
            setObject(v._u.object, true);
            v.reset(Type::Undefined);
            return *this;
        }
        // The source's reference is taken over without an incRef. The old object is released only
        // after the new one is stored.
        if (_type == Type::Object) {
            Object* old = _u.object;
            const bool oldRoot = _autoRoot;
            const bool oldBorrowed = _borrowed;
            _u.object = v._u.object;
            _autoRoot = v._autoRoot;
            // The source is not borrowed, because that case returned above.
            _borrowed = false;
            if (old != nullptr) {
                if (oldBorrowed) {
                    Object::releaseBorrowed(old);
                } else {
                    if (oldRoot) {
                        old->unroot();
                    }
                    old->decRef();
                }
            }
        } else {
            reset(Type::Undefined);
            _type = Type::Object;
            _u.object = v._u.object;
            _autoRoot = v._autoRoot;
        }
        // The source is left Undefined with no reference, so its destructor releases nothing.
        v._u.bits = 0;
        v._autoRoot = false;
        v._type = Type::Undefined;
        return *this;
    }
    reset(v._type);
    switch (_type) {
        case Type::Number:
        case Type::Boolean:
            _u.bits = v._u.bits;
            break;
        case Type::String:
            *_u.string = std::move(*v._u.string);
            break;
        default:
            break;
    }
    // Deletes the source's heap string, which the move above has already emptied.
    v.reset(Type::Undefined);
    return *this;
}

void Value::setUndefined() { reset(Type::Undefined); }
void Value::setNull() { reset(Type::Null); }


void Value::setString(const char* v) {
    if (v == nullptr) {
        setNull();
        return;
    }
    reset(Type::String);
    *_u.string = v;
}

void Value::setString(const char* v, size_t length) {
    if (v == nullptr) {
        setNull();
        return;
    }
    reset(Type::String);
    // Copies exactly `length` bytes, so embedded NUL bytes are kept.
    _u.string->assign(v, length);
}

void Value::setString(const std::string& v) {
    reset(Type::String);
    *_u.string = v;
}

void Value::setString(std::string&& v) {
    reset(Type::String);
    *_u.string = std::move(v);
}

void Value::setObject(Object* o, bool autoRoot) {
    if (o == nullptr) {
        setNull();
        return;
    }
    if (_type != Type::Object) {
        reset(Type::Object);
    }
    // Reference and root come first, so when `o` is the object already held, the release below
    // cannot bring its count to zero.
    o->incRef();
    if (autoRoot) {
        o->root();
    }
    Object* old = _u.object;
    const bool oldBorrowed = _borrowed;
    if (old != nullptr) {
        if (oldBorrowed) {
            Object::releaseBorrowed(old);
        } else {
            if (_autoRoot) {
                old->unroot();
            }
            old->decRef();
        }
    }
    _u.object = o;
    _autoRoot = autoRoot;
    _borrowed = false;
}

void Value::setObject(const RootedObject& o, bool autoRoot) { setObject(o.get(), autoRoot); }

// Only a Boolean can give true: a non-zero number or a non-empty string gives false.
bool Value::toBoolean() const { return _type == Type::Boolean ? _u.boolean : false; }

int32_t Value::toInt32() const { return toInt32Js(toNumber()); }
uint32_t Value::toUint32() const { return toUint32Js(toNumber()); }

long Value::toLong() const {
    const double d = toNumber();
    if (std::isnan(d)) {
        return 0;
    }
    // The literal rounds to 2^63 as a double, so every value too large for the cast saturates
    // instead.
    if (d >= 9223372036854775807.0) {
        return std::numeric_limits<long>::max();
    }
    if (d <= -9223372036854775808.0) {
        return std::numeric_limits<long>::min();
    }
    return static_cast<long>(d);
}

unsigned long Value::toUlong() const {
    const double d = toNumber();
    // Negative values and zero give 0, and so does -0.5.
    if (std::isnan(d) || d <= 0) {
        return 0;
    }
    // The literal rounds to 2^64 as a double, the first value the cast cannot take.
    if (d >= 18446744073709551615.0) {
        return std::numeric_limits<unsigned long>::max();
    }
    return static_cast<unsigned long>(d);
}

const std::string& Value::toString() const { return _type == Type::String ? *_u.string : kEmptyString; }

std::string Value::toDisplayString() const {
    switch (_type) {
        case Type::Undefined:
            return "undefined";
        case Type::Null:
            return "null";
        case Type::Number: {
            char buffer[50];
            // 17 significant digits are enough to read the same double back: 0.1 prints as
            // 0.10000000000000001.
            snprintf(buffer, sizeof(buffer), "%.17g", _u.number);
            return buffer;
        }
        case Type::Boolean:
            return _u.boolean ? "true" : "false";
        case Type::String:
            return *_u.string;
        case Type::Object:
            // A null object gives empty text.
            return _u.object != nullptr ? _u.object->toString() : std::string();
    }
    return std::string();
}

}  // namespace se
