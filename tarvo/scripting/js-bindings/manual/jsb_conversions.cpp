/*
 * Converts values in both directions between the script engine's se::Value and native types:
 * scalars, the generic tarvo2d::Value tree with its vectors and maps, math and colour records,
 * matrices, byte data, string and number vectors, spine string vectors, and downloader and
 * manifest records. The tree conversions run through mutually recursive helpers in the anonymous
 * namespace, which carry a depth counter and stop at kMaxNesting. Every array read element by
 * element passes through arrayLengthUsable first. Readers of script objects mostly leave a
 * fallback or cleared output and return false on a bad field, and log through preconditionFailed
 * when the input is not an object at all. Most writers build a fresh plain or array object, fill
 * it, and only then store it in ret, setting ret to undefined on failure.
 */
#include "scripting/js-bindings/manual/jsb_conversions.h"

#include "assets-manager/Manifest.h"
#include "network/Downloader.h"

#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Containers nest at most this deep: a cyclic object fails instead of
// recursing until the stack runs out.
constexpr int kMaxNesting = 64;

// Arrays converted element by element are refused beyond this length: a
// sparse array can claim 2^32-1 elements, and each read is an engine call.
constexpr uint32_t kMaxConvertedArrayLength = 1u << 20;

// Refuses any length above kMaxConvertedArrayLength (1,048,576) with a log: 1,048,576 passes and
// 1,048,577 is refused. Each caller checks this before its per-element loop, so a refused array
// costs no element reads.
bool arrayLengthUsable(uint32_t length) {
    if (length <= kMaxConvertedArrayLength) {
        return true;
    }
    SE_LOGE("Array of %u elements refused: more than %u\n", length, kMaxConvertedArrayLength);
    return false;
}

// Logs two error lines. The first names the function and this file, because __FILE__ expands here
// and not at the caller. The second carries the message. The given number appears in both lines
// where a line number would go.
void preconditionFailed(int line, const char* function, const char* message) {
    se::logError("E/jswrapper (%d): jsb: ERROR: File %s: Line: %d, Function: %s\n", line, __FILE__, line, function);
    se::logError("E/jswrapper (%d): %s", line, message);
}

// Reads property `name` as a number; false when missing or not a Number.
bool readNumber(se::Object* obj, const char* name, double* out) {
    se::Value v;
    if (!obj->getProperty(name, &v) || !v.isNumber()) {
        return false;
    }
    *out = v.toNumber();
    return true;
}

// Reads each of the N names from v's object into the matching slot of out, in order, and stops at
// the first missing or non-number field, leaving the later slots unwritten. v must already be
// known to be an object, since toObject is called without a check; recordFromNumbers makes that
// check first.
template <size_t N>
bool readNumbers(const se::Value& v, const char* const (&names)[N], double (&out)[N]) {
    se::Object* obj = v.toObject();
    for (size_t i = 0; i < N; ++i) {
        if (!readNumber(obj, names[i], &out[i])) {
            return false;
        }
    }
    return true;
}

// Converts through se::Value::toUint16 and then keeps only the low eight bits of that result. A
// channel of 300 that toUint16 keeps as 300 therefore ends up as 44 (300 - 256) and is not clamped
// to 255.
uint8_t colorByte(double d) {
    se::Value v(d);
    return static_cast<uint8_t>(v.toUint16());
}

// Declared ahead because these converters call one another recursively. toQzValue descends into
// toQzValueVector and toQzValueMap, which call toQzValue back for each element, and fromQzValue
// does the same with its three writers.
bool toQzValue(const se::Value& v, tarvo2d::Value* ret, int depth);
bool toQzValueMap(const se::Value& v, tarvo2d::ValueMap* ret, int depth);
bool toQzValueVector(const se::Value& v, tarvo2d::ValueVector* ret, int depth);
bool fromQzValue(const tarvo2d::Value& v, se::Value* ret, int depth);
bool fromQzValueVector(const tarvo2d::ValueVector& v, se::Value* ret, int depth);
bool fromQzValueMap(const tarvo2d::ValueMap& v, se::Value* ret, int depth);
bool fromQzValueMapIntKey(const tarvo2d::ValueMapIntKey& v, se::Value* ret, int depth);

// Scalars convert without using depth; only an object spends a level. The depth passed in is the
// nesting of v itself, so from a public entry point the top object is checked at 0 and its
// children at 1. The first object refused is the one at depth 64, the 65th level.
bool toQzValue(const se::Value& v, tarvo2d::Value* ret, int depth) {
    switch (v.getType()) {
        case se::Value::Type::Number:
            *ret = tarvo2d::Value(v.toNumber());
            return true;
        case se::Value::Type::Boolean:
            *ret = tarvo2d::Value(v.toBoolean());
            return true;
        case se::Value::Type::String:
            *ret = tarvo2d::Value(v.toString());
            return true;
        // Both absent values collapse to the same Null, so converting back to script gives null
        // where undefined was.
        case se::Value::Type::Undefined:
        case se::Value::Type::Null:
            *ret = tarvo2d::Value::Null;
            return true;
        // Any failure in this branch leaves ret as Null and returns false, and the partly built
        // vector or map is discarded.
        case se::Value::Type::Object: {
            if (depth >= kMaxNesting) {
                *ret = tarvo2d::Value::Null;
                return false;
            }
            // Arrays become a ValueVector; every other object is read as a map of its keys.
            if (v.toObject()->isArray()) {
                tarvo2d::ValueVector vec;
                if (!toQzValueVector(v, &vec, depth + 1)) {
                    *ret = tarvo2d::Value::Null;
                    return false;
                }
                *ret = tarvo2d::Value(std::move(vec));
                return true;
            }
            tarvo2d::ValueMap map;
            if (!toQzValueMap(v, &map, depth + 1)) {
                *ret = tarvo2d::Value::Null;
                return false;
            }
            *ret = tarvo2d::Value(std::move(map));
            return true;
        }
    }
    // Reached for any type the switch does not handle; ret is left as it was.
    preconditionFailed(563, "seval_to_qzvalue", "type not supported!");
    return false;
}

// Null or undefined gives an empty map and true, and any other non-object gives false. A failed
// read or conversion of any single value empties the whole map, so the result is all or nothing.
// depth is passed on unchanged because the caller already added the level for this map.
bool toQzValueMap(const se::Value& v, tarvo2d::ValueMap* ret, int depth) {
    ret->clear();
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    std::vector<std::string> keys;
    obj->getAllKeys(&keys);
    for (const std::string& key : keys) {
        se::Value element;
        tarvo2d::Value converted;
        if (!obj->getProperty(key, &element) || !toQzValue(element, &converted, depth)) {
            ret->clear();
            return false;
        }
        (*ret)[key] = std::move(converted);
    }
    return true;
}

// Only a real array is accepted. An element whose getArrayElement read fails is skipped rather
// than stored as Null, so [1, <unreadable>, 3] yields a two-element vector and the later indices
// shift down. A conversion failure empties the vector and returns false.
bool toQzValueVector(const se::Value& v, tarvo2d::ValueVector* ret, int depth) {
    ret->clear();
    if (!v.isObject() || !v.toObject()->isArray()) {
        return false;
    }
    se::Object* obj = v.toObject();
    uint32_t length = 0;
    // length starts at 0, so a read that leaves it untouched gives an empty vector and true.
    obj->getArrayLength(&length);
    if (!arrayLengthUsable(length)) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        if (!obj->getArrayElement(i, &element)) {
            continue;
        }
        tarvo2d::Value converted;
        if (!toQzValue(element, &converted, depth)) {
            ret->clear();
            return false;
        }
        ret->push_back(std::move(converted));
    }
    return true;
}

bool fromQzValue(const tarvo2d::Value& v, se::Value* ret, int depth) {
    using Type = tarvo2d::Value::Type;
    switch (v.getType()) {
        case Type::NONE:
            ret->setNull();
            return true;
        case Type::INTEGER:
            ret->setInt32(v.asInt());
            return true;
        case Type::UNSIGNED:
            ret->setUint32(v.asUnsignedInt());
            return true;
        case Type::FLOAT:
        case Type::DOUBLE:
            ret->setNumber(v.asDouble());
            return true;
        case Type::BOOLEAN:
            ret->setBoolean(v.asBool());
            return true;
        case Type::STRING:
            ret->setString(v.asString());
            return true;
        case Type::VECTOR:
            return depth < kMaxNesting && fromQzValueVector(v.asValueVector(), ret, depth + 1);
        case Type::MAP:
            return depth < kMaxNesting && fromQzValueMap(v.asValueMap(), ret, depth + 1);
        case Type::INT_KEY_MAP:
            return depth < kMaxNesting && fromQzValueMapIntKey(v.asIntKeyMap(), ret, depth + 1);
        // This path logs the numeric type and returns false with ret unchanged.
        default:
            break;
    }
    se::logError("E/jswrapper (2471): Could not the way to convert tarvo2d::Value::Type (%d) type!",
                 static_cast<int>(v.getType()));
    return false;
}

// The array is sized to v.size() up front. The first element that fails to convert or store sets
// ret to undefined and abandons the array, so a caller never sees a half-filled one.
bool fromQzValueVector(const tarvo2d::ValueVector& v, se::Value* ret, int depth) {
    se::RootedObject obj(se::Object::createArrayObject(v.size()));
    if (!obj) {
        ret->setUndefined();
        return false;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        se::Value element;
        if (!fromQzValue(v[i], &element, depth) || !obj->setArrayElement(static_cast<uint32_t>(i), element)) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(obj.get());
    return true;
}

bool fromQzValueMap(const tarvo2d::ValueMap& v, se::Value* ret, int depth) {
    se::RootedObject obj(se::Object::createPlainObject());
    if (!obj) {
        ret->setUndefined();
        return false;
    }
    // Every entry, the empty key "" included: a map a game wrote (a
    // property list read back) reaches the script whole.
    for (const auto& entry : v) {
        se::Value element;
        if (!fromQzValue(entry.second, &element, depth) || !obj->setProperty(entry.first, element)) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(obj.get());
    return true;
}

// Keys are written as decimal strings from std::to_string, so key 7 becomes property "7" and key
// -5 becomes "-5". seval_to_qzvaluemapintkey accepts digits only, so it skips the "-5" form on the
// way back.
bool fromQzValueMapIntKey(const tarvo2d::ValueMapIntKey& v, se::Value* ret, int depth) {
    se::RootedObject obj(se::Object::createPlainObject());
    if (!obj) {
        ret->setUndefined();
        return false;
    }
    for (const auto& entry : v) {
        se::Value element;
        const std::string key = std::to_string(entry.first);
        if (!fromQzValue(entry.second, &element, depth) || !obj->setProperty(key, element)) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(obj.get());
    return true;
}

// Element i of a typed array's bytes as the element type, unaligned-safe.
template <typename T>
T readElement(const uint8_t* data, size_t index) {
    // Uses memcpy rather than a pointer cast, so data need not be aligned for T. index counts
    // elements, so index 3 of an int16_t array starts at byte 6.
    T value;
    memcpy(&value, data + index * sizeof(T), sizeof(T));
    return value;
}

}  // namespace

// ---- scalars from script ---------------------------------------------------

bool seval_to_boolean(const se::Value& v, bool* ret) {
    // Always returns true. A number is true when toInt32 gives nonzero, so a fraction is judged
    // after that conversion, not by its raw value. A string is true when non-empty, and every
    // object is true. Null, undefined and any other type give false.
    switch (v.getType()) {
        case se::Value::Type::Number:
            *ret = v.toInt32() != 0;
            break;
        case se::Value::Type::Boolean:
            *ret = v.toBoolean();
            break;
        case se::Value::Type::String:
            *ret = !v.toString().empty();
            break;
        case se::Value::Type::Object:
            *ret = true;
            break;
        default:
            *ret = false;
            break;
    }
    return true;
}

// Never fails, because toDisplayString renders any type as text; a number or an object is accepted
// here rather than refused.
bool seval_to_std_string(const se::Value& v, std::string* ret) {
    *ret = v.toDisplayString();
    return true;
}

// ---- scalars to script -----------------------------------------------------

// (numbers and booleans: inline in the header)
bool std_string_to_seval(const std::string& v, se::Value* ret) { ret->setString(v); return true; }

// ---- engine values ---------------------------------------------------------

bool seval_to_qzvalue(const se::Value& v, tarvo2d::Value* ret) { return toQzValue(v, ret, 0); }
// The public entry points start each descent at depth 0, so the nesting limit counts from the
// value passed in.
bool seval_to_qzvaluemap(const se::Value& v, tarvo2d::ValueMap* ret) { return toQzValueMap(v, ret, 0); }
bool seval_to_qzvaluevector(const se::Value& v, tarvo2d::ValueVector* ret) { return toQzValueVector(v, ret, 0); }

// Reads its own keys instead of going through toQzValueMap. Only keys made entirely of ASCII
// digits are kept; any other key, the empty key included, is logged and skipped, so {"3": 1, "x":
// 2} gives one entry. Values are converted at depth 1, one level below this map.
bool seval_to_qzvaluemapintkey(const se::Value& v, tarvo2d::ValueMapIntKey* ret) {
    ret->clear();
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    std::vector<std::string> keys;
    obj->getAllKeys(&keys);
    for (const std::string& key : keys) {
        bool numeric = !key.empty();
        for (char c : key) {
            numeric = numeric && c >= '0' && c <= '9';
        }
        if (!numeric) {
            se::log("D/jswrapper (641): seval_to_qzvaluemapintkey, found not numeric key: %s", key.c_str());
            continue;
        }
        se::Value element;
        tarvo2d::Value converted;
        // A failed read or conversion for any kept key empties the whole map and returns false.
        if (!obj->getProperty(key, &element) || !toQzValue(element, &converted, 1)) {
            ret->clear();
            return false;
        }
        // Keys are digits only, so strtol never sees a sign. A value above INT_MAX is clamped, so
        // "99999999999" and "2147483648" both land on key 2147483647. "007" and "7" both become 7.
        // In each case the key read later overwrites the earlier one.
        long number = strtol(key.c_str(), nullptr, 10);
        if (number > std::numeric_limits<int>::max()) {
            number = std::numeric_limits<int>::max();
        }
        (*ret)[static_cast<int>(number)] = std::move(converted);
    }
    return true;
}

// Converts each script argument as its own top-level value at depth 0. One failure empties ret, so
// the caller gets either every argument or none.
bool sevals_to_qzvaluevector(const se::ValueList& args, tarvo2d::ValueVector* ret) {
    ret->clear();
    for (const se::Value& arg : args) {
        tarvo2d::Value converted;
        if (!toQzValue(arg, &converted, 0)) {
            ret->clear();
            return false;
        }
        ret->push_back(std::move(converted));
    }
    return true;
}

bool qzvalue_to_seval(const tarvo2d::Value& v, se::Value* ret) { return fromQzValue(v, ret, 0); }
bool qzvaluevector_to_seval(const tarvo2d::ValueVector& v, se::Value* ret) { return fromQzValueVector(v, ret, 0); }
bool qzvaluemap_to_seval(const tarvo2d::ValueMap& v, se::Value* ret) { return fromQzValueMap(v, ret, 0); }
bool qzvaluemapintkey_to_seval(const tarvo2d::ValueMapIntKey& v, se::Value* ret) {
    return fromQzValueMapIntKey(v, ret, 0);
}

// ---- math and colour types from script --------------------------------------

namespace {

// A script object whose number fields `names` make one native record: false
// with the precondition line when `v` is no object; false and `fallback` when a
// field is missing or no number.
template <typename T, size_t N, typename Make>
bool recordFromNumbers(const se::Value& v, int line, const char* function, const char* message,
                       const char* const (&names)[N], const T& fallback, T* out, Make make) {
    if (!v.isObject()) {
        preconditionFailed(line, function, message);
        return false;
    }
    // f holds the fields as doubles in the order of names. make narrows them to the record's own
    // types only after all N were read, so a bad field never yields a half-built record.
    double f[N];
    if (!readNumbers(v, names, f)) {
        *out = fallback;
        return false;
    }
    *out = make(f);
    return true;
}

float toFloat(double d) { return static_cast<float>(d); }

// Field names in the order each make lambda reads f, with f[0] the first name. kRect uses w and h,
// the names RectWH_to_seval writes, while Rect_to_seval writes width and height.
const char* const kXY[] = {"x", "y"};
const char* const kXYZ[] = {"x", "y", "z"};
const char* const kXYZW[] = {"x", "y", "z", "w"};
const char* const kSize[] = {"width", "height"};
const char* const kRect[] = {"x", "y", "w", "h"};
const char* const kRGB[] = {"r", "g", "b"};
const char* const kRGBA[] = {"r", "g", "b", "a"};

// Fallback for seval_to_Color4F: a default-constructed Color4F with alpha forced to 1.
tarvo2d::Color4F opaqueBlack() {
    tarvo2d::Color4F c;
    c.a = 1.0f;
    return c;
}

}  // namespace

// Needs numeric x and y. A missing or non-number field stores (0, 0) and returns false. A
// non-object input logs and leaves pt as it was. The doubles are narrowed to float, so 0.1 is
// stored as the nearest float.
bool seval_to_Vec2(const se::Value& v, tarvo2d::Vec2* pt) {
    return recordFromNumbers(v, 261, "seval_to_Vec2", "Convert parameter to Vec2 failed!", kXY, tarvo2d::Vec2(0, 0), pt,
                             [](const double(&f)[2]) { return tarvo2d::Vec2(toFloat(f[0]), toFloat(f[1])); });
}

bool seval_to_Vec3(const se::Value& v, tarvo2d::Vec3* pt) {
    return recordFromNumbers(v, 277, "seval_to_Vec3", "Convert parameter to Vec3 failed!", kXYZ,
                             tarvo2d::Vec3(0, 0, 0), pt, [](const double(&f)[3]) {
                                 return tarvo2d::Vec3(toFloat(f[0]), toFloat(f[1]), toFloat(f[2]));
                             });
}

bool seval_to_Vec4(const se::Value& v, tarvo2d::Vec4* pt) {
    return recordFromNumbers(v, 297, "seval_to_Vec4", "Convert parameter to Vec4 failed!", kXYZW,
                             tarvo2d::Vec4(0, 0, 0, 0), pt, [](const double(&f)[4]) {
                                 return tarvo2d::Vec4(toFloat(f[0]), toFloat(f[1]), toFloat(f[2]), toFloat(f[3]));
                             });
}

// Reads width and height, the same names Size_to_seval writes, so a Size survives a round trip
// through script.
bool seval_to_Size(const se::Value& v, tarvo2d::Size* size) {
    return recordFromNumbers(v, 393, "seval_to_Size", "Convert parameter to Size failed!", kSize,
                             tarvo2d::Size(0, 0), size,
                             [](const double(&f)[2]) { return tarvo2d::Size(toFloat(f[0]), toFloat(f[1])); });
}

// Reads x, y, w and h in that order, matching what RectWH_to_seval produces. An object shaped by
// Rect_to_seval has width and height but no w field, so it falls back to the zero rect with false.
bool seval_to_Rect(const se::Value& v, tarvo2d::Rect* rect) {
    return recordFromNumbers(v, 1213, "seval_to_Rect", "Convert parameter to Rect failed!", kRect,
                             tarvo2d::Rect(0, 0, 0, 0), rect, [](const double(&f)[4]) {
                                 return tarvo2d::Rect(toFloat(f[0]), toFloat(f[1]), toFloat(f[2]), toFloat(f[3]));
                             });
}

// Each channel goes through colorByte. A missing or non-number channel stores black and returns
// false.
bool seval_to_Color3B(const se::Value& v, tarvo2d::Color3B* color) {
    return recordFromNumbers(v, 436, "seval_to_Color3B", "Convert parameter to Color3B failed!", kRGB,
                             tarvo2d::Color3B(0, 0, 0), color, [](const double(&f)[3]) {
                                 return tarvo2d::Color3B(colorByte(f[0]), colorByte(f[1]), colorByte(f[2]));
                             });
}

// Also needs a numeric a: an object without one fails and stores opaque black (0, 0, 0, 255).
// Color3B_to_seval writes a = 255, so its output is accepted here.
bool seval_to_Color4B(const se::Value& v, tarvo2d::Color4B* color) {
    return recordFromNumbers(v, 456, "seval_to_Color4B", "Convert parameter to Color4B failed!", kRGBA,
                             tarvo2d::Color4B(0, 0, 0, 255), color, [](const double(&f)[4]) {
                                 return tarvo2d::Color4B(colorByte(f[0]), colorByte(f[1]), colorByte(f[2]),
                                                         colorByte(f[3]));
                             });
}

// Channels are stored as floats with no range check, so values above 1 or below 0 pass through
// unchanged.
bool seval_to_Color3F(const se::Value& v, tarvo2d::Color3F* color) {
    return recordFromNumbers(v, 504, "seval_to_Color3F", "Convert parameter to Color3F failed!", kRGB,
                             tarvo2d::Color3F(), color, [](const double(&f)[3]) {
                                 tarvo2d::Color3F out;
                                 out.r = toFloat(f[0]);
                                 out.g = toFloat(f[1]);
                                 out.b = toFloat(f[2]);
                                 return out;
                             });
}

bool seval_to_Color4F(const se::Value& v, tarvo2d::Color4F* color) {
    return recordFromNumbers(v, 480, "seval_to_Color4F", "Convert parameter to Color4F failed!", kRGBA,
                             opaqueBlack(), color, [](const double(&f)[4]) {
                                 tarvo2d::Color4F out;
                                 out.r = toFloat(f[0]);
                                 out.g = toFloat(f[1]);
                                 out.b = toFloat(f[2]);
                                 out.a = toFloat(f[3]);
                                 return out;
                             });
}

// src and dst only need to exist. Their type is not checked, and toUint32 turns whatever they hold
// into the factor. When either is missing, src 1 and dst 0 are stored and false is returned.
bool seval_to_blendfunc(const se::Value& v, tarvo2d::BlendFunc* ret) {
    if (!v.isObject()) {
        preconditionFailed(700, "seval_to_blendfunc", "Convert parameter to BlendFunc failed!");
        return false;
    }
    se::Value src;
    se::Value dst;
    if (!v.toObject()->getProperty("src", &src) || !v.toObject()->getProperty("dst", &dst)) {
        ret->src = 1;
        ret->dst = 0;
        return false;
    }
    ret->src = src.toUint32();
    ret->dst = dst.toUint32();
    return true;
}

// Accepts two input shapes: a typed array, whose raw bytes are copied straight into m, or an
// object with numeric fields m00 to m15. i = 5 formats as "m05" and i = 15 as "m15".
bool seval_to_Mat4(const se::Value& v, tarvo2d::Mat4* mat) {
    if (!v.isObject()) {
        preconditionFailed(340, "seval_to_Mat4", "Convert parameter to Matrix4 failed!");
        return false;
    }
    se::Object* obj = v.toObject();
    if (obj->isTypedArray()) {
        uint8_t* data = nullptr;
        size_t length = 0;
        obj->getTypedArrayData(&data, &length);
        // At most sizeof(m) bytes are copied, so a longer buffer is cut short and a shorter one
        // fills only the leading entries. With float entries, a Float32Array of 8 elements sets
        // m[0] to m[7] and leaves the rest as they were. This path returns true even when no data
        // pointer came back.
        if (data != nullptr) {
            memcpy(mat->m, data, std::min(length, sizeof(mat->m)));
        }
        return true;
    }
    char name[8];
    for (unsigned i = 0; i < 16; ++i) {
        snprintf(name, sizeof(name), "m%02u", i);
        se::Value element;
        // The first missing or non-number field resets the whole matrix to a default Mat4,
        // discarding entries already written, and returns false.
        if (!obj->getProperty(name, &element)) {
            *mat = tarvo2d::Mat4();
            return false;
        }
        if (!element.isNumber()) {
            se::logError("E/jswrapper (378): [ERROR] (" __FILE__ ", 378): %u, not supported type in matrix\n", i);
            *mat = tarvo2d::Mat4();
            return false;
        }
        mat->m[i] = element.toFloat();
    }
    return true;
}

// Reads m00, m01 and so on up to index length - 1 into out, which must hold length floats. The
// result of each getProperty is not checked; the value left in element goes to toFloat as it is.
bool seval_to_mat(const se::Value& v, int length, float* out) {
    if (!v.isObject()) {
        preconditionFailed(322, "seval_to_mat", "Convert parameter to Matrix failed!");
        return false;
    }
    char name[16];
    for (int i = 0; i < length; ++i) {
        snprintf(name, sizeof(name), "m%02d", i);
        se::Value element;
        v.toObject()->getProperty(name, &element);
        out[i] = element.toFloat();
    }
    return true;
}

// Accepts a typed array or an ArrayBuffer and copies its bytes into ret; any other value logs and
// fails.
bool seval_to_Data(const se::Value& v, tarvo2d::Data* ret) {
    if (!v.isObject() || (!v.toObject()->isTypedArray() && !v.toObject()->isArrayBuffer())) {
        preconditionFailed(1067, "seval_to_Data", "Convert parameter to Data failed!");
        return false;
    }
    uint8_t* data = nullptr;
    size_t length = 0;
    const bool ok = v.toObject()->isTypedArray() ? v.toObject()->getTypedArrayData(&data, &length)
                                                 : v.toObject()->getArrayBufferData(&data, &length);
    // Refuses a failed read, a null pointer with a nonzero length, and anything longer than
    // INT32_MAX bytes, because Data::copy takes an int32_t size. An empty buffer with a null
    // pointer still passes and copies zero bytes.
    if (!ok || (data == nullptr && length > 0) || length > static_cast<size_t>(INT32_MAX)) {
        ret->clear();
        return false;
    }
    ret->copy(data, static_cast<int32_t>(length));
    return true;
}

// ---- math and colour types to script ----------------------------------------

namespace {
// Builds a plain object with one number property per name, names[i] taking values[i]; names and
// values must both hold count entries. A failed setProperty is not reported.
bool numbersToObject(const char* const* names, const double* values, size_t count, se::Value* ret) {
    se::RootedObject obj(se::Object::createPlainObject());
    if (!obj) {
        ret->setUndefined();
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        obj->setProperty(names[i], se::Value(values[i]));
    }
    ret->setObject(obj.get());
    return true;
}
}  // namespace

bool Vec2_to_seval(const tarvo2d::Vec2& v, se::Value* ret) {
    static const char* const names[] = {"x", "y"};
    const double values[] = {v.x, v.y};
    return numbersToObject(names, values, 2, ret);
}

bool Vec3_to_seval(const tarvo2d::Vec3& v, se::Value* ret) {
    static const char* const names[] = {"x", "y", "z"};
    const double values[] = {v.x, v.y, v.z};
    return numbersToObject(names, values, 3, ret);
}

bool Vec4_to_seval(const tarvo2d::Vec4& v, se::Value* ret) {
    static const char* const names[] = {"x", "y", "z", "w"};
    const double values[] = {v.x, v.y, v.z, v.w};
    return numbersToObject(names, values, 4, ret);
}

bool Size_to_seval(const tarvo2d::Size& v, se::Value* ret) {
    static const char* const names[] = {"width", "height"};
    const double values[] = {v.width, v.height};
    return numbersToObject(names, values, 2, ret);
}

bool Rect_to_seval(const tarvo2d::Rect& v, se::Value* ret) {
    static const char* const names[] = {"x", "y", "width", "height"};
    const double values[] = {v.origin.x, v.origin.y, v.size.width, v.size.height};
    return numbersToObject(names, values, 4, ret);
}

bool RectWH_to_seval(float x, float y, float w, float h, se::Value* ret) {
    static const char* const names[] = {"x", "y", "w", "h"};
    const double values[] = {x, y, w, h};
    return numbersToObject(names, values, 4, ret);
}

// Writes an a of 255 besides r, g and b, so the result has the Color4B shape and seval_to_Color4B
// accepts it.
bool Color3B_to_seval(const tarvo2d::Color3B& v, se::Value* ret) {
    static const char* const names[] = {"r", "g", "b", "a"};
    const double values[] = {static_cast<double>(v.r), static_cast<double>(v.g), static_cast<double>(v.b), 255.0};
    return numbersToObject(names, values, 4, ret);
}

bool Color4B_to_seval(const tarvo2d::Color4B& v, se::Value* ret) {
    static const char* const names[] = {"r", "g", "b", "a"};
    const double values[] = {static_cast<double>(v.r), static_cast<double>(v.g), static_cast<double>(v.b),
                             static_cast<double>(v.a)};
    return numbersToObject(names, values, 4, ret);
}

bool Color3F_to_seval(const tarvo2d::Color3F& v, se::Value* ret) {
    static const char* const names[] = {"r", "g", "b"};
    const double values[] = {v.r, v.g, v.b};
    return numbersToObject(names, values, 3, ret);
}

bool Color4F_to_seval(const tarvo2d::Color4F& v, se::Value* ret) {
    static const char* const names[] = {"r", "g", "b", "a"};
    const double values[] = {v.r, v.g, v.b, v.a};
    return numbersToObject(names, values, 4, ret);
}

// The factors pass through int32_t before becoming numbers. If they are 32-bit unsigned, one with
// the top bit set appears negative in script: 0xFFFFFFFF arrives as -1.
bool blendfunc_to_seval(const tarvo2d::BlendFunc& v, se::Value* ret) {
    static const char* const names[] = {"src", "dst"};
    const double values[] = {static_cast<double>(static_cast<int32_t>(v.src)),
                             static_cast<double>(static_cast<int32_t>(v.dst))};
    return numbersToObject(names, values, 2, ret);
}

// Produces a plain array of 16 numbers, not the m00 to m15 object that matrix_to_seval builds.
// seval_to_Mat4 reads only those fields or typed-array bytes.
bool Mat4_to_seval(const tarvo2d::Mat4& v, se::Value* ret) {
    std::vector<float> values(v.m, v.m + 16);
    return std_vector_float_to_seval(values, ret);
}

// Writes v[0] to v[length - 1] as properties m00, m01 and onward, the names seval_to_mat reads, so
// the two round-trip for the same length.
bool matrix_to_seval(const float* v, int length, se::Value* ret) {
    se::RootedObject obj(se::Object::createPlainObject());
    if (!obj) {
        ret->setUndefined();
        return false;
    }
    char name[16];
    for (int i = 0; i < length; ++i) {
        snprintf(name, sizeof(name), "m%02d", i);
        obj->setProperty(name, se::Value(v[i]));
    }
    ret->setObject(obj.get());
    return true;
}

// A null or empty Data becomes script null with true, not an empty array. Only a failed
// typed-array creation returns false.
bool Data_to_seval(const tarvo2d::Data& v, se::Value* ret) {
    if (v.isNull() || v.getSize() <= 0) {
        ret->setNull();
        return true;
    }
    se::Object* obj = se::Object::createUint8TypedArray(v.getBytes(), static_cast<size_t>(v.getSize()));
    if (obj == nullptr) {
        ret->setNull();
        return false;
    }
    ret->setObject(obj, true);
    obj->decRef();
    return true;
}

// ---- vectors and maps --------------------------------------------------------

namespace {

// Appends every element of the script array `array` to `ret` through
// `convert` (element, ret) -> bool; at the first element it refuses, `ret` is
// emptied and the answer is false. An unreadable length counts as empty.
template <typename Vec, typename Convert>
bool appendArrayElements(se::Object* array, Vec* ret, Convert convert) {
    uint32_t length = 0;
    if (!array->getArrayLength(&length)) {
        return true;
    }
    if (!arrayLengthUsable(length)) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        // A failed element read fails the whole call here, unlike toQzValueVector, which skips
        // such an element.
        if (!array->getArrayElement(i, &element) || !convert(element, ret)) {
            ret->clear();
            return false;
        }
    }
    return true;
}

}  // namespace

// The two precondition checks log with different numbers, so the log shows whether the value was
// not an object or was an object that is not an array. Each element must be a string; a number is
// refused, not turned into text.
bool seval_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret) {
    ret->clear();
    if (!v.isObject()) {
        preconditionFailed(718, "seval_to_std_vector_string", "Convert parameter to vector of String failed!");
        return false;
    }
    if (!v.toObject()->isArray()) {
        preconditionFailed(720, "seval_to_std_vector_string", "Convert parameter to vector of String failed!");
        return false;
    }
    return appendArrayElements(v.toObject(), ret, [](const se::Value& element, std::vector<std::string>* out) {
        if (!element.isString()) {
            return false;
        }
        out->push_back(element.toString());
        return true;
    });
}

// Elements must be numbers and are narrowed to float; a numeric string such as "1" fails the whole
// conversion.
bool seval_to_std_vector_float(const se::Value& v, std::vector<float>* ret) {
    ret->clear();
    if (!v.isObject()) {
        preconditionFailed(869, "seval_to_std_vector_float", "Convert parameter to vector of float failed!");
        return false;
    }
    if (!v.toObject()->isArray()) {
        preconditionFailed(871, "seval_to_std_vector_float", "Convert parameter to vector of float failed!");
        return false;
    }
    return appendArrayElements(v.toObject(), ret, [](const se::Value& element, std::vector<float>* out) {
        if (!element.isNumber()) {
            return false;
        }
        out->push_back(element.toFloat());
        return true;
    });
}

// Each element goes through seval_to_Vec2. A non-object element logs a precondition error, and an
// element missing x or y fails without one; either way ret is emptied.
bool seval_to_std_vector_Vec2(const se::Value& v, std::vector<tarvo2d::Vec2>* ret) {
    ret->clear();
    if (!v.isObject()) {
        preconditionFailed(891, "seval_to_std_vector_Vec2", "Convert parameter to vector of Vec2 failed!");
        return false;
    }
    if (!v.toObject()->isArray()) {
        preconditionFailed(893, "seval_to_std_vector_Vec2", "Convert parameter to vector of Vec2 failed!");
        return false;
    }
    return appendArrayElements(v.toObject(), ret, [](const se::Value& element, std::vector<tarvo2d::Vec2>* out) {
        tarvo2d::Vec2 pt;
        if (!seval_to_Vec2(element, &pt)) {
            return false;
        }
        out->push_back(pt);
        return true;
    });
}

// Accepts a plain array of numbers, each converted through toInt32, or a typed array of 8-, 16- or
// 32-bit integers. Any other object gives an empty vector and true.
bool seval_to_std_vector_int(const se::Value& v, std::vector<int>* ret) {
    ret->clear();
    if (!v.isObject()) {
        preconditionFailed(740, "seval_to_std_vector_int", "Convert parameter to vector of int failed!");
        return false;
    }
    se::Object* obj = v.toObject();
    if (obj->isArray()) {
        return appendArrayElements(obj, ret, [](const se::Value& element, std::vector<int>* out) {
            if (!element.isNumber()) {
                return false;
            }
            out->push_back(element.toInt32());
            return true;
        });
    }
    if (obj->isTypedArray()) {
        uint8_t* data = nullptr;
        size_t length = 0;
        obj->getTypedArrayData(&data, &length);
        const se::Object::TypedArrayType type = obj->getTypedArrayType();
        using T = se::Object::TypedArrayType;
        size_t elementSize = 0;
        // The element size is settled before data is looked at, so a typed array of any type not
        // listed fails even when it is empty.
        switch (type) {
            case T::INT8:
            case T::UINT8:
            case T::UINT8_CLAMPED:
                elementSize = 1;
                break;
            case T::INT16:
            case T::UINT16:
                elementSize = 2;
                break;
            case T::INT32:
            case T::UINT32:
                elementSize = 4;
                break;
            default:
                se::logError("E/jswrapper (790): Unsupported typed array: %d\n", static_cast<int>(type));
                return false;
        }
        if (data == nullptr) {
            return true;
        }
        // length is treated as a byte count: 10 bytes of an INT32 array give 2 elements, and the 2
        // leftover bytes are ignored.
        const size_t count = length / elementSize;
        ret->reserve(count);
        for (size_t i = 0; i < count; ++i) {
            switch (type) {
                case T::INT8:
                    ret->push_back(readElement<int8_t>(data, i));
                    break;
                case T::UINT8:
                case T::UINT8_CLAMPED:
                    // UINT8_CLAMPED is read exactly like UINT8.
                    ret->push_back(readElement<uint8_t>(data, i));
                    break;
                case T::INT16:
                    ret->push_back(readElement<int16_t>(data, i));
                    break;
                case T::UINT16:
                    ret->push_back(readElement<uint16_t>(data, i));
                    break;
                default:
                    // INT32 and UINT32 share this path. The bytes are read as uint32_t and
                    // converted to int, so a UINT32 value of 4294967295 arrives as -1.
                    ret->push_back(static_cast<int>(readElement<uint32_t>(data, i)));
                    break;
            }
        }
        return true;
    }
    return true;
}

// Works like seval_to_std_vector_int, except that a typed array must be INT16 or UINT16. Both are
// read as uint16_t, so an INT16 value of -1 arrives as 65535. Plain array elements go through
// toUint16.
bool seval_to_std_vector_uint16(const se::Value& v, std::vector<uint16_t>* ret) {
    ret->clear();
    if (!v.isObject()) {
        preconditionFailed(815, "seval_to_std_vector_uint16", "Convert parameter to vector of uint16 failed!");
        return false;
    }
    se::Object* obj = v.toObject();
    if (obj->isArray()) {
        return appendArrayElements(obj, ret, [](const se::Value& element, std::vector<uint16_t>* out) {
            if (!element.isNumber()) {
                return false;
            }
            out->push_back(element.toUint16());
            return true;
        });
    }
    if (obj->isTypedArray()) {
        const se::Object::TypedArrayType type = obj->getTypedArrayType();
        if (type != se::Object::TypedArrayType::INT16 && type != se::Object::TypedArrayType::UINT16) {
            se::logError("E/jswrapper (850): Unsupported typed array: %d\n", static_cast<int>(type));
            return false;
        }
        uint8_t* data = nullptr;
        size_t length = 0;
        obj->getTypedArrayData(&data, &length);
        if (data == nullptr) {
            return true;
        }
        // Two bytes per element; an odd trailing byte is dropped.
        const size_t count = length / 2;
        ret->reserve(count);
        for (size_t i = 0; i < count; ++i) {
            ret->push_back(readElement<uint16_t>(data, i));
        }
        return true;
    }
    return true;
}

// Null or undefined gives an empty map and true. Every value becomes text through toDisplayString,
// so {"n": 5} gives "5" rather than being refused. Only a failed property read empties the map and
// fails.
bool seval_to_std_map_string_string(const se::Value& v, std::map<std::string, std::string>* ret) {
    ret->clear();
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        preconditionFailed(948, "seval_to_std_map_string_string",
                           "Convert parameter to map of String to String failed!");
        return false;
    }
    se::Object* obj = v.toObject();
    std::vector<std::string> keys;
    obj->getAllKeys(&keys);
    for (const std::string& key : keys) {
        se::Value element;
        if (!obj->getProperty(key, &element)) {
            ret->clear();
            return false;
        }
        (*ret)[key] = element.toDisplayString();
    }
    return true;
}

namespace {
// Converts each element with set, which cannot report failure, into an array sized to v.size().
// Only a failed store sets ret to undefined and returns false.
template <typename Vector, typename Setter>
bool vectorToArray(const Vector& v, se::Value* ret, Setter set) {
    se::RootedObject obj(se::Object::createArrayObject(v.size()));
    if (!obj) {
        ret->setUndefined();
        return false;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        se::Value element;
        set(v[i], &element);
        if (!obj->setArrayElement(static_cast<uint32_t>(i), element)) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(obj.get());
    return true;
}
}  // namespace

bool std_vector_string_to_seval(const std::vector<std::string>& v, se::Value* ret) {
    return vectorToArray(v, ret, [](const std::string& s, se::Value* out) { out->setString(s); });
}

bool std_vector_int_to_seval(const std::vector<int>& v, se::Value* ret) {
    return vectorToArray(v, ret, [](int n, se::Value* out) { out->setInt32(n); });
}

bool std_vector_uint16_to_seval(const std::vector<uint16_t>& v, se::Value* ret) {
    return vectorToArray(v, ret, [](uint16_t n, se::Value* out) { out->setUint16(n); });
}

bool std_vector_float_to_seval(const std::vector<float>& v, se::Value* ret) {
    return vectorToArray(v, ret, [](float n, se::Value* out) { out->setFloat(n); });
}

// Entries with an empty key are skipped, unlike fromQzValueMap, which writes the key "" too.
bool std_map_string_string_to_seval(const std::map<std::string, std::string>& v, se::Value* ret) {
    se::RootedObject obj(se::Object::createPlainObject());
    if (!obj) {
        ret->setUndefined();
        return false;
    }
    for (const auto& entry : v) {
        if (!entry.first.empty()) {
            obj->setProperty(entry.first, se::Value(entry.second));
        }
    }
    ret->setObject(obj.get());
    return true;
}

// On success the strings are appended after whatever ret already held, because ret is cleared only
// on the failure paths. A non-string element or a failed read empties ret and fails.
bool seval_to_spine_Vector_String(const se::Value& v, spine::Vector<spine::String>* ret) {
    if (!v.isObject() || !v.toObject()->isArray()) {
        ret->clear();
        return false;
    }
    se::Object* obj = v.toObject();
    uint32_t length = 0;
    if (!obj->getArrayLength(&length) || !arrayLengthUsable(length)) {
        ret->clear();
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        if (!obj->getArrayElement(i, &element) || !element.isString()) {
            ret->clear();
            return false;
        }
        ret->add(spine::String(element.toString().c_str()));
    }
    return true;
}

bool spine_Vector_String_to_seval(const spine::Vector<spine::String>& v, se::Value* ret) {
    // Filling the array may run script (setters on Array.prototype): read from a copy.
    const spine::Vector<spine::String> strings(v);
    se::RootedObject obj(se::Object::createArrayObject(strings.size()));
    if (!obj) {
        ret->setUndefined();
        return false;
    }
    for (size_t i = 0; i < strings.size(); ++i) {
        se::Value element;
        // A string with no buffer becomes null in the array, not an empty string.
        if (strings[i].buffer() != nullptr) {
            element.setString(strings[i].buffer());
        } else {
            element.setNull();
        }
        if (!obj->setArrayElement(static_cast<uint32_t>(i), element)) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(obj.get());
    return true;
}

// All three fields must be present with the right type. Any failure stores zero tasks, a zero
// timeout and an empty suffix, and returns false. Both numbers go through toUint32 before being
// narrowed to int32_t.
bool seval_to_DownloaderHints(const se::Value& v, tarvo2d::network::DownloaderHints* ret) {
    if (!v.isObject()) {
        SE_REPORT_ERROR("Convert parameter to DownloaderHints failed!");
        return false;
    }
    se::Object* obj = v.toObject();
    se::Value count;
    se::Value timeout;
    se::Value suffix;
    if (!obj->getProperty("countOfMaxProcessingTasks", &count) || !count.isNumber() ||
        !obj->getProperty("timeoutInSeconds", &timeout) || !timeout.isNumber() ||
        !obj->getProperty("tempFileNameSuffix", &suffix) || !suffix.isString()) {
        *ret = tarvo2d::network::DownloaderHints{0, 0, std::string()};
        return false;
    }
    ret->countOfMaxProcessingTasks = static_cast<int32_t>(count.toUint32());
    ret->timeoutInSeconds = static_cast<int32_t>(timeout.toUint32());
    ret->tempFileNameSuffix = suffix.toString();
    return true;
}

// Copies identifier, requestURL and storagePath into properties of the same names; no other
// DownloadTask field is carried.
bool DownloadTask_to_seval(const tarvo2d::network::DownloadTask& v, se::Value* ret) {
    se::RootedObject obj(se::Object::createPlainObject());
    if (!obj) {
        ret->setUndefined();
        return false;
    }
    obj->setProperty("identifier", se::Value(v.identifier));
    obj->setProperty("requestURL", se::Value(v.requestURL));
    obj->setProperty("storagePath", se::Value(v.storagePath));
    ret->setObject(obj.get());
    return true;
}

// size is passed as a double, so integer sizes up to 2^53 stay exact. downloadState becomes its
// int32_t number.
bool ManifestAsset_to_seval(const tarvo2d::extension::ManifestAsset& v, se::Value* ret) {
    se::RootedObject obj(se::Object::createPlainObject());
    if (!obj) {
        ret->setUndefined();
        return false;
    }
    obj->setProperty("md5", se::Value(v.md5));
    obj->setProperty("path", se::Value(v.path));
    obj->setProperty("compressed", se::Value(v.compressed));
    obj->setProperty("size", se::Value(static_cast<double>(v.size)));
    obj->setProperty("downloadState", se::Value(static_cast<int32_t>(v.downloadState)));
    ret->setObject(obj.get());
    return true;
}
