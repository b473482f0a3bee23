/*
 * Implements the tagged Value defined in base/Value.h: each constructor or assignment sets a type
 * tag and fills one member of a union, heap-allocating strings and containers that the value then
 * owns. The tag decides how copy, move, compare, convert, describe and free treat the union, so
 * every path sets the tag and payload together and never leaves a pointer without a matching tag.
 * clear() frees whatever the tag says is owned, and reset() switches the tag and allocates an
 * empty string or container. Scalar conversions go through small file-local helpers that truncate,
 * saturate or wrap instead of invoking undefined behaviour.
 */
#include "base/Value.h"

#include "base/StringUtils.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

namespace tarvo2d {

// Empty containers that the const container accessors return by reference when the tag does not
// match.
const ValueVector kEmptyValueVector;
const ValueMap kEmptyValueMap;
const ValueMapIntKey kEmptyValueMapIntKey;
// Default-constructed, so its tag is NONE.
const Value Value::Null;

namespace {

// Bucket-count hint used only when reset() creates an empty map; copies and moves of existing maps
// keep their own layout.
constexpr size_t kInitialBuckets = 8;

// Truncation toward zero into 64 bits; NaN and values outside the range give
// INT64_MIN (the processor's "integer indefinite"), never undefined behaviour.
int64_t truncateToInt64(double v) {
    // Written as a negated range test so that NaN, which fails both comparisons, also takes the
    // INT64_MIN path. The upper bound 2^63 is exclusive because it does not fit in int64_t.
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(v);
}

int truncateToInt(double v) {
    // The lower bound is one below INT_MIN and exclusive, so -2147483648.9 still truncates to
    // INT_MIN, while 3.9 gives 3 and 2.5e9 gives INT_MIN.
    if (!(v > -2147483649.0 && v < 2147483648.0)) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

uint32_t truncateToUnsigned(double v) {
    // Keeps the low 32 bits of the 64-bit truncation. -1.5 gives -1, which becomes 4294967295. 5e9
    // gives 5000000000, which becomes 705032704. NaN gives INT64_MIN, whose low bits are 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(truncateToInt64(v)));
}

// `atoi` with a 32-bit result: out-of-range text saturates.
int parseInt(const std::string& text) {
    errno = 0;
    // Text beyond the long long range comes back clamped from strtoll, and the checks below then
    // reduce that to the int range. "3000000000" gives INT_MAX, and text with no leading number
    // gives 0.
    const long long v = strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

// Base-10 `strtoul` with a 32-bit `unsigned long`: a leading "-" negates
// modulo 2^32, out-of-range text saturates at UINT32_MAX.
uint32_t parseUnsigned(const std::string& text) {
    const char* p = text.c_str();
    // Skips the same leading whitespace as strtoul: space and '\t' through '\r'.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // A sign without a following digit, or no digit at all, gives 0.
    if (*p < '0' || *p > '9') {
        return 0;
    }
    errno = 0;
    const unsigned long long magnitude = strtoull(p, nullptr, 10);
    // Saturation is checked before the sign is applied, so "-5000000000" also gives UINT32_MAX.
    if (errno == ERANGE || magnitude > UINT32_MAX) {
        return UINT32_MAX;
    }
    const uint32_t v = static_cast<uint32_t>(magnitude);
    // Negation wraps modulo 2^32. "-1" gives 4294967295 and "-0" gives 0.
    return negative ? 0u - v : v;
}

std::string fixedText(double v, int precision) {
    std::ostringstream stream;
    // The classic locale keeps the decimal separator '.' whatever the global locale is.
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(precision);
    stream << v;
    return stream.str();
}

template <typename Map>
bool mapsEqual(const Map& a, const Map& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& entry : a) {
        const auto found = b.find(entry.first);
        if (found == b.end() || found->second != entry.second) {
            return false;
        }
    }
    return true;
}

}  // namespace

Value::Value() : _type(Type::NONE) {
    // The whole union is zeroed so that bytes not covered by the member set later are defined. The
    // copy paths copy the full union.
    memset(&_field, 0, sizeof(_field));
}

// Every typed constructor delegates here, so the union starts zeroed and the tag starts as NONE.
Value::Value(unsigned char v) : Value() {
    _type = Type::BYTE;
    _field.byteVal = v;
}

Value::Value(int v) : Value() {
    _type = Type::INTEGER;
    _field.intVal = v;
}

Value::Value(unsigned int v) : Value() {
    _type = Type::UNSIGNED;
    _field.unsignedVal = v;
}

Value::Value(float v) : Value() {
    _type = Type::FLOAT;
    _field.floatVal = v;
}

Value::Value(double v) : Value() {
    _type = Type::DOUBLE;
    _field.doubleVal = v;
}

Value::Value(bool v) : Value() {
    _type = Type::BOOLEAN;
    _field.boolVal = v;
}

Value::Value(const char* v) : Value() {
    // The tag is set only after the allocation succeeds. If `new` throws, the tag is still NONE,
    // and the destructor that C++ runs after a completed delegating constructor frees nothing.
    _field.strVal = new std::string(v != nullptr ? v : "");
    _type = Type::STRING;
}

Value::Value(const std::string& v) : Value() {
    _field.strVal = new std::string(v);
    _type = Type::STRING;
}

Value::Value(std::string&& v) : Value() {
    _field.strVal = new std::string(std::move(v));
    _type = Type::STRING;
}

Value::Value(const ValueVector& v) : Value() {
    _field.vectorVal = new ValueVector(v);
    _type = Type::VECTOR;
}

Value::Value(ValueVector&& v) : Value() {
    _field.vectorVal = new ValueVector(std::move(v));
    _type = Type::VECTOR;
}

Value::Value(const ValueMap& v) : Value() {
    _field.mapVal = new ValueMap(v);
    _type = Type::MAP;
}

Value::Value(ValueMap&& v) : Value() {
    _field.mapVal = new ValueMap(std::move(v));
    _type = Type::MAP;
}

Value::Value(const ValueMapIntKey& v) : Value() {
    _field.intKeyMapVal = new ValueMapIntKey(v);
    _type = Type::INT_KEY_MAP;
}

Value::Value(ValueMapIntKey&& v) : Value() {
    _field.intKeyMapVal = new ValueMapIntKey(std::move(v));
    _type = Type::INT_KEY_MAP;
}

Value::Value(const Value& other) : Value() {
    *this = other;
}

// The union is copied bitwise, so the pointer to the string or container changes owner. Zeroing
// the source and tagging it NONE stops its destructor from freeing that payload.
Value::Value(Value&& other) noexcept : _field(other._field), _type(other._type) {
    memset(&other._field, 0, sizeof(other._field));
    other._type = Type::NONE;
}

Value::~Value() {
    clear();
}

Value& Value::operator=(const Value& other) {
    if (this == &other) {
        return *this;
    }
    // Strings and containers are copied before anything of ours is freed:
    // `other` may live inside this value (an element of our own vector).
    Field copied;
    memset(&copied, 0, sizeof(copied));
    switch (other._type) {
        case Type::STRING:
            copied.strVal = new std::string(*other._field.strVal);
            break;
        case Type::VECTOR:
            copied.vectorVal = new ValueVector(*other._field.vectorVal);
            break;
        case Type::MAP:
            copied.mapVal = new ValueMap(*other._field.mapVal);
            break;
        case Type::INT_KEY_MAP:
            copied.intKeyMapVal = new ValueMapIntKey(*other._field.intKeyMapVal);
            break;
        default:
            // Scalars are copied as raw union bytes, whichever member is active.
            copied = other._field;
            break;
    }
    const Type type = other._type;
    // Nothing of ours has changed yet, so if one of the allocations above throws, this value keeps
    // its old contents.
    clear();
    _field = copied;
    _type = type;
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    // Take the payload first: `other` may live inside this value.
    const Field taken = other._field;
    const Type type = other._type;
    memset(&other._field, 0, sizeof(other._field));
    other._type = Type::NONE;
    // If `other` sits inside our container, clear() now destroys it. By this point it is NONE and
    // its payload is held in `taken`.
    clear();
    _field = taken;
    _type = type;
    return *this;
}

Value& Value::operator=(unsigned char v) {
    // reset() keeps the payload when the tag already matches. For scalars that is harmless,
    // because the field is overwritten next.
    reset(Type::BYTE);
    _field.byteVal = v;
    return *this;
}

Value& Value::operator=(int v) {
    reset(Type::INTEGER);
    _field.intVal = v;
    return *this;
}

Value& Value::operator=(unsigned int v) {
    reset(Type::UNSIGNED);
    _field.unsignedVal = v;
    return *this;
}

Value& Value::operator=(float v) {
    reset(Type::FLOAT);
    _field.floatVal = v;
    return *this;
}

Value& Value::operator=(double v) {
    reset(Type::DOUBLE);
    _field.doubleVal = v;
    return *this;
}

Value& Value::operator=(bool v) {
    reset(Type::BOOLEAN);
    _field.boolVal = v;
    return *this;
}

Value& Value::operator=(const char* v) {
    // Copy first: `v` may point into our own string.
    std::string text(v != nullptr ? v : "");
    // When the value already holds a string, reset() keeps the existing std::string object, and
    // the move below replaces its contents.
    reset(Type::STRING);
    *_field.strVal = std::move(text);
    return *this;
}

Value& Value::operator=(const std::string& v) {
    std::string text(v);
    reset(Type::STRING);
    *_field.strVal = std::move(text);
    return *this;
}

Value& Value::operator=(std::string&& v) {
    std::string text(std::move(v));
    reset(Type::STRING);
    *_field.strVal = std::move(text);
    return *this;
}

// Container assignments copy or move into a temporary first, so assigning a
// value its own container (or a part of it) is safe.
Value& Value::operator=(const ValueVector& v) {
    ValueVector copy(v);
    reset(Type::VECTOR);
    *_field.vectorVal = std::move(copy);
    return *this;
}

Value& Value::operator=(ValueVector&& v) {
    ValueVector taken(std::move(v));
    reset(Type::VECTOR);
    *_field.vectorVal = std::move(taken);
    return *this;
}

Value& Value::operator=(const ValueMap& v) {
    ValueMap copy(v);
    reset(Type::MAP);
    *_field.mapVal = std::move(copy);
    return *this;
}

Value& Value::operator=(ValueMap&& v) {
    ValueMap taken(std::move(v));
    reset(Type::MAP);
    *_field.mapVal = std::move(taken);
    return *this;
}

Value& Value::operator=(const ValueMapIntKey& v) {
    ValueMapIntKey copy(v);
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = std::move(copy);
    return *this;
}

Value& Value::operator=(ValueMapIntKey&& v) {
    ValueMapIntKey taken(std::move(v));
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = std::move(taken);
    return *this;
}

bool Value::operator==(const Value& other) const {
    // This shortcut makes a value equal to itself even when it holds NaN. Two distinct NaN values
    // compare unequal, because fabs(NaN) <= epsilon is false.
    if (this == &other) {
        return true;
    }
    if (_type != other._type) {
        return false;
    }
    switch (_type) {
        case Type::NONE:
            return true;
        case Type::BYTE:
            return _field.byteVal == other._field.byteVal;
        case Type::BOOLEAN:
            return _field.boolVal == other._field.boolVal;
        case Type::INTEGER:
            return _field.intVal == other._field.intVal;
        case Type::UNSIGNED:
            return _field.unsignedVal == other._field.unsignedVal;
        case Type::FLOAT:
            // The tolerance is absolute, not relative. 1e7f and 1e7f + 1 differ by 1, which
            // exceeds FLT_EPSILON, so they are unequal; values near zero that differ by less than
            // about 1.2e-7 are equal.
            return std::fabs(_field.floatVal - other._field.floatVal) <= FLT_EPSILON;
        case Type::DOUBLE:
            return std::fabs(_field.doubleVal - other._field.doubleVal) <= DBL_EPSILON;
        case Type::STRING:
            return *_field.strVal == *other._field.strVal;
        case Type::VECTOR:
            // std::vector's comparison checks sizes and then each element in order, using
            // Value::operator==.
            return *_field.vectorVal == *other._field.vectorVal;
        case Type::MAP:
            return mapsEqual(*_field.mapVal, *other._field.mapVal);
        case Type::INT_KEY_MAP:
            return mapsEqual(*_field.intKeyMapVal, *other._field.intKeyMapVal);
    }
    // Reached only for a tag outside the enumerators listed above.
    return false;
}

unsigned char Value::asByte() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            // The conversion keeps the low 8 bits, so 300 gives 44 and -1 gives 255.
            return static_cast<unsigned char>(_field.intVal);
        case Type::UNSIGNED:
            return static_cast<unsigned char>(_field.unsignedVal);
        case Type::FLOAT:
            // Goes through 64 bits and then keeps the low 8 bits: 256.7 gives 256 and then 0.
            return static_cast<unsigned char>(truncateToInt64(_field.floatVal));
        case Type::DOUBLE:
            return static_cast<unsigned char>(truncateToInt64(_field.doubleVal));
        case Type::BOOLEAN:
            return _field.boolVal ? 1 : 0;
        case Type::STRING:
            // The parsed int is also reduced to its low 8 bits, so "-1" gives 255 and "300" gives
            // 44.
            return static_cast<unsigned char>(parseInt(*_field.strVal));
        default:
            return 0;
    }
}

int Value::asInt() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return _field.intVal;
        case Type::UNSIGNED:
            // Values above INT_MAX come out negative on two's-complement targets, for example
            // 4294967295 gives -1.
            return static_cast<int>(_field.unsignedVal);
        case Type::FLOAT:
            return truncateToInt(_field.floatVal);
        case Type::DOUBLE:
            return truncateToInt(_field.doubleVal);
        case Type::BOOLEAN:
            return _field.boolVal ? 1 : 0;
        case Type::STRING:
            return parseInt(*_field.strVal);
        default:
            return 0;
    }
}

unsigned int Value::asUnsignedInt() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            // Negative ints wrap modulo 2^32, so -1 gives 4294967295.
            return static_cast<unsigned int>(_field.intVal);
        case Type::UNSIGNED:
            return _field.unsignedVal;
        case Type::FLOAT:
            return truncateToUnsigned(_field.floatVal);
        case Type::DOUBLE:
            return truncateToUnsigned(_field.doubleVal);
        case Type::BOOLEAN:
            return _field.boolVal ? 1u : 0u;
        case Type::STRING:
            return parseUnsigned(*_field.strVal);
        default:
            return 0;
    }
}

float Value::asFloat() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return static_cast<float>(_field.intVal);
        case Type::UNSIGNED:
            // Large values round to the nearest float, so 16777217 gives 16777216.
            return static_cast<float>(_field.unsignedVal);
        case Type::FLOAT:
            return _field.floatVal;
        case Type::DOUBLE:
            return static_cast<float>(_field.doubleVal);
        case Type::BOOLEAN:
            return _field.boolVal ? 1.0f : 0.0f;
        case Type::STRING:
            // Parsed as a double and then narrowed to float.
            return static_cast<float>(parseDouble(_field.strVal->c_str()));
        default:
            return 0.0f;
    }
}

double Value::asDouble() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return _field.intVal;
        case Type::UNSIGNED:
            return _field.unsignedVal;
        case Type::FLOAT:
            return _field.floatVal;
        case Type::DOUBLE:
            return _field.doubleVal;
        case Type::BOOLEAN:
            return _field.boolVal ? 1.0 : 0.0;
        case Type::STRING:
            return parseDouble(_field.strVal->c_str());
        default:
            return 0.0;
    }
}

bool Value::asBool() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal != 0;
        case Type::INTEGER:
            return _field.intVal != 0;
        case Type::UNSIGNED:
            return _field.unsignedVal != 0;
        case Type::FLOAT:
            return _field.floatVal != 0.0f;
        case Type::DOUBLE:
            return _field.doubleVal != 0.0;
        case Type::BOOLEAN:
            return _field.boolVal;
        case Type::STRING:
            // The comparison is exact, so "FALSE", " 0" and the empty string are all true.
            return !(*_field.strVal == "0" || *_field.strVal == "false");
        default:
            return false;
    }
}

std::string Value::asString() const {
    switch (_type) {
        case Type::BYTE:
            // A byte becomes a single character, not its digits: 65 gives "A".
            return std::string(1, static_cast<char>(_field.byteVal));
        case Type::INTEGER:
            return std::to_string(_field.intVal);
        case Type::UNSIGNED:
            return std::to_string(_field.unsignedVal);
        case Type::FLOAT:
            // 0.1f gives "0.1000000", and 2.5f gives "2.5000000".
            return fixedText(_field.floatVal, 7);
        case Type::DOUBLE:
            // 0.1 gives "0.1000000000000000".
            return fixedText(_field.doubleVal, 16);
        case Type::BOOLEAN:
            return _field.boolVal ? "true" : "false";
        case Type::STRING:
            return *_field.strVal;
        default:
            return std::string();
    }
}

ValueVector& Value::asValueVector() {
    if (_type == Type::VECTOR) {
        return *_field.vectorVal;
    }
    // One scratch vector per thread, emptied on every call. A reference from an earlier call on
    // the same thread is emptied by the next call, and writes to it never reach this value.
    thread_local ValueVector scratch;
    scratch.clear();
    return scratch;
}

const ValueVector& Value::asValueVector() const {
    // The const form hands back the shared empty constant instead of scratch storage.
    return _type == Type::VECTOR ? *_field.vectorVal : kEmptyValueVector;
}

ValueMap& Value::asValueMap() {
    if (_type == Type::MAP) {
        return *_field.mapVal;
    }
    thread_local ValueMap scratch;
    scratch.clear();
    return scratch;
}

const ValueMap& Value::asValueMap() const {
    return _type == Type::MAP ? *_field.mapVal : kEmptyValueMap;
}

ValueMapIntKey& Value::asIntKeyMap() {
    if (_type == Type::INT_KEY_MAP) {
        return *_field.intKeyMapVal;
    }
    thread_local ValueMapIntKey scratch;
    scratch.clear();
    return scratch;
}

const ValueMapIntKey& Value::asIntKeyMap() const {
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : kEmptyValueMapIntKey;
}

void Value::clear() {
    // Deleting a container destroys its nested Values, so their payloads are freed recursively.
    switch (_type) {
        case Type::STRING:
            delete _field.strVal;
            break;
        case Type::VECTOR:
            delete _field.vectorVal;
            break;
        case Type::MAP:
            delete _field.mapVal;
            break;
        case Type::INT_KEY_MAP:
            delete _field.intKeyMapVal;
            break;
        default:
            break;
    }
    // Zeroing afterwards means a later bitwise copy of the union carries no freed pointer.
    memset(&_field, 0, sizeof(_field));
    _type = Type::NONE;
}

void Value::reset(Type type) {
    // An early return keeps the existing string or container. The string and container assignments
    // rely on this to reuse the allocation.
    if (_type == type) {
        return;
    }
    // clear() has already set the tag to NONE. If an allocation below throws, the value is left as
    // NONE rather than holding a dangling tag.
    clear();
    switch (type) {
        case Type::STRING:
            _field.strVal = new std::string();
            break;
        case Type::VECTOR:
            _field.vectorVal = new ValueVector();
            break;
        case Type::MAP:
            _field.mapVal = new ValueMap(kInitialBuckets);
            break;
        case Type::INT_KEY_MAP:
            _field.intKeyMapVal = new ValueMapIntKey(kInitialBuckets);
            break;
        default:
            break;
    }
    _type = type;
}

void Value::describeInto(std::string& out, int depth) const {
    // Each nesting level adds one tab. The inner prefix is one tab deeper and is used for keys and
    // indices.
    const std::string tabs(static_cast<size_t>(depth), '\t');
    const std::string innerTabs(static_cast<size_t>(depth) + 1, '\t');
    switch (_type) {
        case Type::VECTOR: {
            // A nested container follows a "key: " prefix, so it starts on its own line. At depth
            // 0 it starts where the output already is.
            if (depth > 0) {
                out += '\n';
            }
            out += tabs + "[\n";
            int index = 0;
            for (const Value& element : *_field.vectorVal) {
                // For the vector [1, "a"] at depth 0, the output is "[\n\t0: 1\n\t1: a\n]\n".
                out += innerTabs + std::to_string(index++) + ": ";
                element.describeInto(out, depth + 1);
            }
            out += tabs + "]\n";
            break;
        }
        case Type::MAP:
            if (depth > 0) {
                out += '\n';
            }
            out += tabs + "{\n";
            // Entries come out in the unordered_map's iteration order, not sorted by key.
            for (const auto& entry : *_field.mapVal) {
                out += innerTabs + entry.first + ": ";
                // For {"k": [2]} at depth 0, the output is "{\n\tk: \n\t[\n\t\t0: 2\n\t]\n}\n".
                entry.second.describeInto(out, depth + 1);
            }
            out += tabs + "}\n";
            break;
        case Type::INT_KEY_MAP:
            if (depth > 0) {
                out += '\n';
            }
            out += tabs + "{\n";
            for (const auto& entry : *_field.intKeyMapVal) {
                out += innerTabs + std::to_string(entry.first) + ": ";
                entry.second.describeInto(out, depth + 1);
            }
            out += tabs + "}\n";
            break;
        default:
            // Scalars and strings print through asString(), so a byte shows as its character and a
            // double shows with 16 decimals.
            out += asString() + "\n";
            break;
    }
}

std::string Value::describe() const {
    // The result always starts with a newline, ahead of the first line of the description.
    std::string out = "\n";
    describeInto(out, 0);
    return out;
}

}  // namespace tarvo2d
