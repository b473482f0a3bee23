// The engine's tagged value: a scalar, a string or a container of values.
//
// Property lists are read into it, script conversions produce it and effect
// defines are stored as it. A Value owns its string or container; copies are
// deep. `ValueVector`, `ValueMap` (string keys) and `ValueMapIntKey` (int32
// keys) are the containers.
//
// Needs: base/StringUtils.h (the decimal parser for string conversions).
// Threads: a Value is a plain value, used by one thread at a time; the empty
// constants are immutable and may be read from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

// Process-wide empty containers, for accessors that must return a reference.
extern const ValueVector kEmptyValueVector;
extern const ValueMap kEmptyValueMap;
extern const ValueMapIntKey kEmptyValueMapIntKey;

class Value {
public:
    // The tag numbers are stable (they appear in logs).
    enum class Type : int32_t {
        NONE = 0,
        BYTE = 1,
        INTEGER = 2,
        UNSIGNED = 3,
        FLOAT = 4,
        DOUBLE = 5,
        BOOLEAN = 6,
        STRING = 7,
        VECTOR = 8,
        MAP = 9,
        INT_KEY_MAP = 10,
    };

    // A process-wide none value.
    static const Value Null;

    Value();
    Value(unsigned char v);
    Value(int v);
    Value(unsigned int v);
    Value(float v);
    Value(double v);
    Value(bool v);
    // A null pointer gives the empty string.
    Value(const char* v);
    Value(const std::string& v);
    Value(std::string&& v);
    Value(const ValueVector& v);
    Value(ValueVector&& v);
    Value(const ValueMap& v);
    Value(ValueMap&& v);
    Value(const ValueMapIntKey& v);
    Value(ValueMapIntKey&& v);
    Value(const Value& other);
    // The source is left as none.
    Value(Value&& other) noexcept;
    ~Value();

    // Deep copy; assigning a value to itself does nothing.
    Value& operator=(const Value& other);
    // Takes the source's payload; the source is left as none.
    Value& operator=(Value&& other) noexcept;
    Value& operator=(unsigned char v);
    Value& operator=(int v);
    Value& operator=(unsigned int v);
    Value& operator=(float v);
    Value& operator=(double v);
    Value& operator=(bool v);
    Value& operator=(const char* v);
    Value& operator=(const std::string& v);
    Value& operator=(std::string&& v);
    Value& operator=(const ValueVector& v);
    Value& operator=(ValueVector&& v);
    Value& operator=(const ValueMap& v);
    Value& operator=(ValueMap&& v);
    Value& operator=(const ValueMapIntKey& v);
    Value& operator=(ValueMapIntKey&& v);

    // Equality: same tag and equal payload. Floats and doubles are equal
    // within their type's epsilon; maps must have the same size and every key
    // of one present in the other with an equal value.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // Scalar conversions. Numbers convert between each other (truncating
    // toward zero), strings are parsed (`atoi`, base-10 `strtoul`, the engine's
    // decimal parser), containers and none give 0 / false / "".
    unsigned char asByte() const;
    int asInt() const;
    unsigned int asUnsignedInt() const;
    float asFloat() const;
    double asDouble() const;
    // Strings are false only for "0" and "false"; a NaN is true.
    bool asBool() const;
    // Floats in fixed notation with 7 decimals, doubles with 16.
    std::string asString() const;

    // The held container. The const forms return the empty constant for a
    // value of another type; the non-const forms return a scratch container
    // (its contents are not kept) and leave the value unchanged.
    ValueVector& asValueVector();
    const ValueVector& asValueVector() const;
    ValueMap& asValueMap();
    const ValueMap& asValueMap() const;
    ValueMapIntKey& asIntKeyMap();
    const ValueMapIntKey& asIntKeyMap() const;

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }

    // Frees the payload and makes the value none.
    void clear();
    // Switches to `type` when it differs (clearing first); strings and
    // containers start empty. The same type keeps the payload.
    void reset(Type type);

    // Readable multi-line text of the value (containers nested with tabs).
    std::string describe() const;

private:
    union Field {
        unsigned char byteVal;
        int intVal;
        unsigned int unsignedVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    };

    void describeInto(std::string& out, int depth) const;

    Field _field;
    Type _type;
};

}  // namespace tarvo2d
