/*
 * Pins the behaviour of the dynamic Value type: how each stored type converts through every
 * accessor, its numeric type tags, the equality rules, copy, move and self-assignment, reset and
 * clear, and the describe text. ConversionTable runs one row per stored value through all seven
 * accessors, so a new stored type needs a new row. The other tests cover edge cases: null string
 * pointers, truncation and saturation, NaN, epsilon comparison, and container accessors used on
 * values that hold no container.
 */
#include <gtest/gtest.h>

#include "base/Value.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using tarvo2d::Value;
using tarvo2d::ValueMap;
using tarvo2d::ValueMapIntKey;
using tarvo2d::ValueVector;
using Type = tarvo2d::Value::Type;

namespace {

// One table row: a value and what each as-accessor must return for it.
struct ConversionCase {
    const char* name;
    Value value;
    unsigned char asByte;
    int asInt;
    unsigned int asUnsignedInt;
    float asFloat;
    double asDouble;
    bool asBool;
    std::string asString;
};

}  // namespace

TEST(Value, ConversionTable) {
    // asByte keeps the low 8 bits, so 300 - 256 = 44, -1 gives 255 and -2.9 truncates to -2,
    // giving 254. Unsigned 4000000000 read as int is 4000000000 - 4294967296 = -294967296. Floats
    // print with 7 decimals and doubles with 16, while strings come back as stored, and byte 65
    // becomes the one character "A". Containers give zero, false and an empty string.
    const std::vector<ConversionCase> cases = {
        {"none", Value(), 0, 0, 0, 0.0f, 0.0, false, ""},
        {"vector", Value(ValueVector{Value(1)}), 0, 0, 0, 0.0f, 0.0, false, ""},
        {"map", Value(ValueMap{{"a", Value(1)}}), 0, 0, 0, 0.0f, 0.0, false, ""},
        {"int-key map", Value(ValueMapIntKey{{1, Value(1)}}), 0, 0, 0, 0.0f, 0.0, false, ""},
        {"byte", Value((unsigned char)65), 65, 65, 65, 65.0f, 65.0, true, "A"},
        {"byte 0", Value((unsigned char)0), 0, 0, 0, 0.0f, 0.0, false, std::string(1, '\0')},
        {"int 300", Value(300), 44, 300, 300, 300.0f, 300.0, true, "300"},
        {"int -1", Value(-1), 255, -1, 4294967295u, -1.0f, -1.0, true, "-1"},
        {"int 0", Value(0), 0, 0, 0, 0.0f, 0.0, false, "0"},
        {"unsigned", Value(4000000000u), 0, -294967296, 4000000000u, 4e9f, 4e9, true, "4000000000"},
        {"float", Value(1.5f), 1, 1, 1, 1.5f, 1.5, true, "1.5000000"},
        {"float negative", Value(-2.9f), 254, -2, 4294967294u, -2.9f, double(-2.9f), true, "-2.9000001"},
        {"float 0", Value(0.0f), 0, 0, 0, 0.0f, 0.0, false, "0.0000000"},
        {"double", Value(0.1), 0, 0, 0, 0.1f, 0.1, true, "0.1000000000000000"},
        {"double 2.5", Value(2.5), 2, 2, 2, 2.5f, 2.5, true, "2.5000000000000000"},
        {"double 0", Value(0.0), 0, 0, 0, 0.0f, 0.0, false, "0.0000000000000000"},
        {"true", Value(true), 1, 1, 1, 1.0f, 1.0, true, "true"},
        {"false", Value(false), 0, 0, 0, 0.0f, 0.0, false, "false"},
        {"string int", Value("42"), 42, 42, 42, 42.0f, 42.0, true, "42"},
        {"string 300", Value("300"), 44, 300, 300, 300.0f, 300.0, true, "300"},
        {"string decimal", Value("2.75"), 2, 2, 2, 2.75f, 2.75, true, "2.75"},
        {"string -1", Value("-1"), 255, -1, 4294967295u, -1.0f, -1.0, true, "-1"},
        {"string text", Value("abc"), 0, 0, 0, 0.0f, 0.0, true, "abc"},
        {"string 0", Value("0"), 0, 0, 0, 0.0f, 0.0, false, "0"},
        {"string long decimals", Value("1.123456789"), 1, 1, 1, 1.1234567f, 1.1234567, true, "1.123456789"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the row name, because every row otherwise fails at the same
        // place.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.asByte, c.value.asByte());
        EXPECT_EQ(c.asInt, c.value.asInt());
        EXPECT_EQ(c.asUnsignedInt, c.value.asUnsignedInt());
        // These macros allow a few units in the last place rather than exact equality.
        EXPECT_FLOAT_EQ(c.asFloat, c.value.asFloat());
        EXPECT_DOUBLE_EQ(c.asDouble, c.value.asDouble());
        EXPECT_EQ(c.asBool, c.value.asBool());
        EXPECT_EQ(c.asString, c.value.asString());
    }
}

TEST(Value, TypeTags) {
    const std::vector<std::pair<Value, int>> cases = {
        {Value(), 0}, {Value((unsigned char)1), 1}, {Value(1), 2}, {Value(1u), 3},
        {Value(1.0f), 4}, {Value(1.0), 5}, {Value(true), 6}, {Value("s"), 7},
        {Value(ValueVector()), 8}, {Value(ValueMap()), 9}, {Value(ValueMapIntKey()), 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, static_cast<int>(c.first.getType()));
    }
}

// A null char pointer still gives a STRING value, both when constructed and when assigned over an
// int.
TEST(Value, NullStringPointerGivesEmptyString) {
    const char* none = nullptr;
    Value v(none);
    EXPECT_EQ(Type::STRING, v.getType());
    EXPECT_EQ("", v.asString());
    Value w(5);
    w = none;
    EXPECT_EQ(Type::STRING, w.getType());
    EXPECT_EQ("", w.asString());
}

TEST(Value, AsBoolOfStrings) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"0", false}, {"false", false}, {"False", true}, {"no", true}, {"", true}, {"1", true}, {"00", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, Value(c.first).asBool()) << '"' << c.first << '"';
    }
}

TEST(Value, NumbersTruncateTowardZero) {
    EXPECT_EQ(2, Value(2.9).asInt());
    EXPECT_EQ(-2, Value(-2.9).asInt());
    EXPECT_EQ(2, Value(2.9f).asInt());
    // 16 decimals of 0.1 end before the binary rounding error shows.
    EXPECT_EQ("0.1000000000000000", Value(0.1).asString());
}

TEST(Value, NaNIsTrue) {
    // NaN counts as true, unlike the zeros in the table.
    EXPECT_TRUE(Value(std::numeric_limits<float>::quiet_NaN()).asBool());
    EXPECT_TRUE(Value(std::numeric_limits<double>::quiet_NaN()).asBool());
}

TEST(Value, OutOfRangeConversionsAreDefined) {
    // 32-bit saturation like the platform's atoi / strtoul.
    EXPECT_EQ(INT_MAX, Value("99999999999").asInt());
    EXPECT_EQ(INT_MIN, Value("-99999999999").asInt());
    EXPECT_EQ(4294967295u, Value("4294967296").asUnsignedInt());
    EXPECT_EQ(4294967295u, Value("99999999999999999999999").asUnsignedInt());
    // Text with no leading digits parses to 0.
    EXPECT_EQ(0u, Value("x1").asUnsignedInt());
    // Numbers outside int range give the processor's "integer indefinite".
    EXPECT_EQ(INT_MIN, Value(1e20).asInt());
    EXPECT_EQ(INT_MIN, Value(std::nan("")).asInt());
    // 3e9 fits in unsigned, so it converts exactly even though it is outside int range.
    EXPECT_EQ(3000000000u, Value(3e9).asUnsignedInt());
}

TEST(Value, FloatEqualityUsesEpsilon) {
    // 0.1f + 1e-8f falls within the float tolerance and 0.1001f does not; 1.0 + 1e-17 is exactly
    // 1.0 as a double, while 1e-15 is not absorbed.
    EXPECT_EQ(Value(0.1f), Value(0.1f + 1e-8f));
    EXPECT_NE(Value(0.1f), Value(0.1001f));
    EXPECT_EQ(Value(1.0), Value(1.0 + 1e-17));
    EXPECT_NE(Value(1.0), Value(1.0 + 1e-15));
}

TEST(Value, DifferentTagsAreUnequal) {
    // Tags are compared first, so the same number stored under two types is unequal.
    EXPECT_NE(Value(1), Value(1u));
    EXPECT_NE(Value(1.0f), Value(1.0));
    EXPECT_NE(Value(true), Value((unsigned char)1));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_EQ(Value(), Value());
    // A C string and a std::string both give STRING, so they compare equal.
    EXPECT_EQ(Value("a"), Value(std::string("a")));
}

TEST(Value, ContainerEquality) {
    const Value v1(ValueVector{Value(1), Value("x")});
    EXPECT_EQ(v1, Value(ValueVector{Value(1), Value("x")}));
    // Vector equality is element by element, so order matters.
    EXPECT_NE(v1, Value(ValueVector{Value("x"), Value(1)}));
    EXPECT_NE(v1, Value(ValueVector{Value(1)}));

    const Value small(ValueMap{{"a", Value(1)}});
    const Value large(ValueMap{{"a", Value(1)}, {"b", Value(2)}});
    EXPECT_EQ(small, Value(ValueMap{{"a", Value(1)}}));
    // Sizes count: equality is symmetric.
    EXPECT_NE(small, large);
    EXPECT_NE(large, small);
    EXPECT_NE(small, Value(ValueMap{{"a", Value(2)}}));
    EXPECT_NE(small, Value(ValueMap{{"b", Value(1)}}));

    const Value ik(ValueMapIntKey{{1, Value(true)}});
    EXPECT_EQ(ik, Value(ValueMapIntKey{{1, Value(true)}}));
    EXPECT_NE(ik, Value(ValueMapIntKey{{1, Value(true)}, {2, Value(true)}}));
    // Both directions are checked so that keys present only in either operand make the maps
    // unequal.
    EXPECT_NE(Value(ValueMapIntKey{{1, Value(true)}, {2, Value(true)}}), ik);
}

TEST(Value, SelfAssignmentKeepsTheValue) {
    Value v(ValueMap{{"k", Value("v")}});
    Value& alias = v;
    // Copy-assigning a value to itself must keep its map.
    v = alias;
    EXPECT_EQ(Value(ValueMap{{"k", Value("v")}}), v);
    // Moving a value into itself must also keep the map rather than leave NONE.
    v = std::move(alias);
    EXPECT_EQ(Type::MAP, v.getType());
    EXPECT_EQ("v", v.asValueMap().at("k").asString());
}

TEST(Value, MoveLeavesTheSourceNone) {
    Value source(ValueMap{{"k", Value(1)}});
    Value target(std::move(source));
    // The moved-from value holds NONE, not an empty map.
    EXPECT_EQ(Type::NONE, source.getType());
    EXPECT_EQ(Type::MAP, target.getType());

    Value other("text");
    other = std::move(target);
    EXPECT_EQ(Type::NONE, target.getType());
    EXPECT_EQ(1, other.asValueMap().at("k").asInt());
}

TEST(Value, CopiesAreDeep) {
    Value a(ValueVector{Value(ValueMap{{"n", Value(1)}})});
    Value b(a);
    Value c;
    c = a;
    // Edits through b and c do not show in a, so nested containers are copied too.
    b.asValueVector()[0].asValueMap()["n"] = 2;
    c.asValueVector().push_back(Value(3));
    EXPECT_EQ(1, a.asValueVector()[0].asValueMap().at("n").asInt());
    EXPECT_EQ(1u, a.asValueVector().size());
    EXPECT_EQ(2, b.asValueVector()[0].asValueMap().at("n").asInt());
    EXPECT_EQ(2u, c.asValueVector().size());
}

TEST(Value, AssigningAPartOfItselfIsSafe) {
    // The source lives inside the target: copy first, then replace.
    Value v(ValueVector{Value(ValueVector{Value(7)}), Value(1)});
    v = v.asValueVector()[0];
    ASSERT_EQ(Type::VECTOR, v.getType());
    ASSERT_EQ(1u, v.asValueVector().size());
    EXPECT_EQ(7, v.asValueVector()[0].asInt());

    Value m(ValueMap{{"inner", Value(ValueMap{{"x", Value("y")}})}});
    // The inner map is moved out of an entry of m's own map, and it must survive m's old map being
    // replaced.
    m = std::move(m.asValueMap()["inner"]);
    EXPECT_EQ("y", m.asValueMap().at("x").asString());

    Value s(ValueVector{Value("keep")});
    // This assigns a ValueVector that is m's own vector, so the vector assignment path must also
    // survive aliasing.
    s = s.asValueVector();
    EXPECT_EQ("keep", s.asValueVector().at(0).asString());
}

TEST(Value, ScalarAssignmentsSwitchType) {
    Value v(ValueVector{Value(1)});
    // Each assignment replaces whatever was held and sets the tag of the assigned C++ type, so 5u
    // gives UNSIGNED rather than INTEGER.
    v = 5;
    EXPECT_EQ(Type::INTEGER, v.getType());
    v = 5u;
    EXPECT_EQ(Type::UNSIGNED, v.getType());
    v = 2.5f;
    EXPECT_EQ(Type::FLOAT, v.getType());
    v = 2.5;
    EXPECT_EQ(Type::DOUBLE, v.getType());
    v = true;
    EXPECT_EQ(Type::BOOLEAN, v.getType());
    v = (unsigned char)3;
    EXPECT_EQ(Type::BYTE, v.getType());
    v = std::string("s");
    EXPECT_EQ(Type::STRING, v.getType());
    v = ValueMapIntKey{{1, Value(1)}};
    EXPECT_EQ(Type::INT_KEY_MAP, v.getType());
    EXPECT_EQ(1u, v.asIntKeyMap().size());
}

TEST(Value, ResetAndClear) {
    Value v("text");
    v.reset(Type::STRING);
    EXPECT_EQ("text", v.asString());  // same tag keeps the payload
    // A different tag drops the payload and starts from an empty container or zero.
    v.reset(Type::MAP);
    EXPECT_EQ(Type::MAP, v.getType());
    EXPECT_TRUE(v.asValueMap().empty());
    v.asValueMap()["a"] = 1;
    v.reset(Type::VECTOR);
    EXPECT_TRUE(v.asValueVector().empty());
    v.reset(Type::INT_KEY_MAP);
    EXPECT_TRUE(v.asIntKeyMap().empty());
    v.reset(Type::DOUBLE);
    EXPECT_EQ(0.0, v.asDouble());
    v = "again";
    v.clear();
    EXPECT_EQ(Type::NONE, v.getType());
    // clear leaves NONE, which isNull reports.
    EXPECT_TRUE(v.isNull());
}

TEST(Value, ContainerAccessOfAnotherTypeIsHarmless) {
    const Value constant(5);
    // On a const value that holds no container, the accessors return the shared empty constants,
    // as the address check shows.
    EXPECT_TRUE(constant.asValueVector().empty());
    EXPECT_TRUE(constant.asValueMap().empty());
    EXPECT_TRUE(constant.asIntKeyMap().empty());
    EXPECT_EQ(&tarvo2d::kEmptyValueMap, &constant.asValueMap());

    Value v("text");
    // Writes through the accessors on a string value leave its tag and text unchanged, and the map
    // written to reads back empty.
    v.asValueMap()["lost"] = 1;
    v.asValueVector().push_back(Value(1));
    v.asIntKeyMap()[1] = 1;
    EXPECT_EQ(Type::STRING, v.getType());
    EXPECT_EQ("text", v.asString());
    EXPECT_TRUE(v.asValueMap().empty());
}

TEST(Value, Describe) {
    // describe wraps its output in newlines and prints containers one entry per line, indented by
    // one tab per level, with indexes for vectors and keys for maps.
    EXPECT_EQ("\n5\n", Value(5).describe());
    EXPECT_EQ("\n\n", Value().describe());
    const Value nested(ValueVector{Value(1), Value(ValueMap{{"k", Value("v")}})});
    EXPECT_EQ("\n[\n\t0: 1\n\t1: \n\t{\n\t\tk: v\n\t}\n]\n", nested.describe());
    EXPECT_EQ("\n{\n\t3: true\n}\n", Value(ValueMapIntKey{{3, Value(true)}}).describe());
    EXPECT_EQ("\n[\n]\n", Value(ValueVector()).describe());
}

TEST(Value, EmptyConstants) {
    EXPECT_EQ(Type::NONE, Value::Null.getType());
    EXPECT_TRUE(tarvo2d::kEmptyValueVector.empty());
    EXPECT_TRUE(tarvo2d::kEmptyValueMap.empty());
    EXPECT_TRUE(tarvo2d::kEmptyValueMapIntKey.empty());
}
