/*
 * Tests se::Value in two groups. Without an engine: display strings, null text, integer readers
 * that wrap modulo 2^32 the way script conversions do, 64-bit longs, embedded NULs, and copying
 * and moving scalars. With an engine: the reference and root counts of object values, the kinds
 * values have when they come from scripts, and strings and property names that go from script to
 * native bytes and back unchanged. The round trip covers lone surrogates, which become three-byte
 * sequences of their code units.
 */
#include "EngineFixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace jswrapper_test {
namespace {

// 0.1 prints with 17 significant digits, and a String-typed value with no text prints as empty.
TEST(ScriptValue, DisplayStringOfEveryKind) {
    struct Case {
        se::Value value;
        const char* expected;
    };
    const Case cases[] = {
        {se::Value(), "undefined"},
        {se::Value::Null, "null"},
        {se::Value(0.1), "0.10000000000000001"},
        {se::Value(1), "1"},
        {se::Value(-2.5f), "-2.5"},
        {se::Value(true), "true"},
        {se::Value(false), "false"},
        {se::Value("text"), "text"},
        {se::Value(se::Value::Type::String), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, c.value.toDisplayString());
    }
}

TEST(ScriptValue, NullTextGivesNullNotEmptyString) {
    // A null char pointer makes a null value, both in the constructor and in setString.
    se::Value v(static_cast<const char*>(nullptr));
    EXPECT_TRUE(v.isNull());
    se::Value w("x");
    w.setString(static_cast<const char*>(nullptr));
    EXPECT_TRUE(w.isNull());
}

// Numbers truncate toward zero, then wrap modulo 2^32. For example, 4294967296 + 5 gives 5;
// 2147483648 gives INT32_MIN as int32 and a low byte of 0; 300 gives 44 as uint8; -1.9 truncates
// to -1, which is 4294967295 as uint32 and 255 as uint8. NaN and the infinities give 0.
TEST(ScriptValue, IntegerReadersFollowScriptRules) {
    struct Case {
        double in;
        int32_t i32;
        uint32_t u32;
        uint8_t u8;
        int16_t i16;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {1.9, 1, 1, 1, 1},
        {-1.9, -1, 4294967295u, 255, -1},
        {4294967296.0 + 5, 5, 5, 5, 5},
        {2147483648.0, -2147483647 - 1, 2147483648u, 0, 0},
        {300, 300, 300, 44, 300},
        {std::nan(""), 0, 0, 0, 0},
        {inf, 0, 0, 0, 0},
        {-inf, 0, 0, 0, 0},
        {1e300, 0, 0, 0, 0},
        {-0.5, 0, 0, 0, 0},
        {4294967295.9, -1, 4294967295u, 255, -1},
        {-4294967295.5, 1, 1, 1, 1},
        {-4294967296.0, 0, 0, 0, 0},
        // The edges of the direct (in-range) conversions.
        {2147483647.9, 2147483647, 2147483647u, 255, -1},
        {-2147483648.9, -2147483647 - 1, 2147483648u, 0, 0},
        {-2147483649.0, 2147483647, 2147483647u, 255, -1},
        {-0.99, 0, 0, 0, 0},
        {4294967295.0, -1, 4294967295u, 255, -1},
    };
    for (const Case& c : cases) {
        se::Value v(c.in);
        EXPECT_EQ(c.i32, v.toInt32()) << c.in;
        EXPECT_EQ(c.u32, v.toUint32()) << c.in;
        EXPECT_EQ(c.u8, v.toUint8()) << c.in;
        EXPECT_EQ(c.i16, v.toInt16()) << c.in;
    }
    // true reads as 1 and undefined as 0.
    EXPECT_EQ(1, se::Value(true).toInt32());
    EXPECT_EQ(0, se::Value::Undefined.toInt32());
}

TEST(ScriptValue, LongKeepsSixtyFourBitSizesExactly) {
    // 2^53 - 1 is the largest integer a double holds exactly, so a value stored as a number still
    // reads back unchanged.
    const long big = (1L << 53) - 1;
    se::Value v(big);
    EXPECT_EQ(big, v.toLong());
    EXPECT_EQ(0, se::Value(std::nan("")).toLong());
}

TEST(ScriptValue, StringsKeepEmbeddedNul) {
    se::Value v;
    // The explicit length keeps the NUL and the byte after it.
    v.setString("a\0b", 3);
    EXPECT_EQ(std::string("a\0b", 3), v.toString());
}

TEST(ScriptValue, CopyAndMoveOfScalars) {
    se::Value s("hello");
    se::Value copy(s);
    EXPECT_EQ("hello", copy.toString());
    se::Value moved(std::move(s));
    EXPECT_EQ("hello", moved.toString());
    // The moved-from value is left undefined.
    EXPECT_TRUE(s.isUndefined());
    se::Value n(3.0);
    n = moved;
    EXPECT_EQ("hello", n.toString());
    n = se::Value(7);
    EXPECT_EQ(7, n.toInt32());
}

using ScriptValueObject = EngineTest;

// Setting the same object twice keeps one root. The reference count of 2 is the creator's
// reference plus the value's. Setting it unrooted drops the root but keeps the reference, and
// leaving the scope brings the count back to 1.
TEST_F(ScriptValueObject, SettingTheSameObjectTwiceKeepsOneRoot) {
    se::Object* obj = se::Object::createPlainObject();
    ASSERT_NE(nullptr, obj);
    {
        se::Value v;
        v.setObject(obj, true);
        v.setObject(obj, true);
        EXPECT_EQ(1u, obj->getRootCount());
        EXPECT_EQ(2u, obj->getRefCount());
        v.setObject(obj, false);
        EXPECT_FALSE(obj->isRooted());
        EXPECT_EQ(2u, obj->getRefCount());
    }
    EXPECT_EQ(1u, obj->getRefCount());
    obj->decRef();
}

// Moving passes both the reference and the root to the new value without adding either.
// setUndefined releases both.
TEST_F(ScriptValueObject, MovingAnObjectLeavesCountsUnchanged) {
    se::Object* obj = se::Object::createPlainObject();
    se::Value a(obj, true);
    EXPECT_EQ(2u, obj->getRefCount());
    EXPECT_EQ(1u, obj->getRootCount());
    se::Value b(std::move(a));
    EXPECT_TRUE(a.isUndefined());
    EXPECT_EQ(2u, obj->getRefCount());
    EXPECT_EQ(1u, obj->getRootCount());
    se::Value c;
    c = std::move(b);
    EXPECT_EQ(2u, obj->getRefCount());
    EXPECT_EQ(1u, obj->getRootCount());
    c.setUndefined();
    EXPECT_EQ(1u, obj->getRefCount());
    EXPECT_EQ(0u, obj->getRootCount());
    obj->decRef();
}

TEST_F(ScriptValueObject, DisplayStringOfObjectIsItsToString) {
    EXPECT_EQ("1,2", eval("[1, 2]").toDisplayString());
    // The object's own toString is not used: it still displays as "[object Object]", while an
    // array shows its joined elements.
    EXPECT_EQ("[object Object]", eval("({toString() { return 'x'; }})").toDisplayString());
    EXPECT_EQ("[object ArrayBuffer]", eval("new ArrayBuffer(4)").toDisplayString());
}

TEST_F(ScriptValueObject, ScriptValuesArriveAsTheirKinds) {
    EXPECT_TRUE(eval("undefined").isUndefined());
    EXPECT_TRUE(eval("null").isNull());
    EXPECT_EQ(2.5, eval("2.5").toNumber());
    EXPECT_TRUE(eval("true").toBoolean());
    EXPECT_EQ("caf\xC3\xA9", eval("'caf\\u00e9'").toString());
    EXPECT_EQ(std::string("a\0b", 3), eval("'a\\0b'").toString());
    se::Value obj = eval("({a: 1})");
    ASSERT_TRUE(obj.isObject());
    // Object values from eval are rooted automatically.
    EXPECT_TRUE(obj.isAutoRoot());
    EXPECT_TRUE(obj.toObject()->isRooted());
}


TEST_F(ScriptValueObject, TextsAndPropertyNamesGoToNativeCodeAndBackWhole) {
    // Each script text, the bytes native code gets, and back: the same
    // string, and as a property name the same property.
    struct Case {
        const char* script;  // a string literal
        std::string bytes;
    };
    // A lone surrogate becomes the three-byte form of its code unit. A valid pair becomes one
    // four-byte UTF-8 character. The last case shows ED and A0 as real characters, which encode
    // differently from a surrogate's bytes.
    const Case cases[] = {
        {"'a\\0b'", std::string("a\0b", 3)},
        {"'\\0'", std::string("\0", 1)},
        {"'Zo\\u00eb\\ud83d'", "Zo\xC3\xAB\xED\xA0\xBD"},         // lone high surrogate
        {"'a\\ude00b'", "a\xED\xB8\x80" "b"},                        // lone low surrogate
        {"'\\udfff\\ud800'", "\xED\xBF\xBF\xED\xA0\x80"},               // reversed pair
        {"'\\ud83d\\ude00'", "\xF0\x9F\x98\x80"},                       // a pair is one character
        {"'\\u00ed\\u00a0'", "\xC3\xAD\xC2\xA0"},                       // ED and A0 as characters
    };
    for (const Case& c : cases) {
        const se::Value text = eval(c.script);
        ASSERT_TRUE(text.isString()) << c.script;
        EXPECT_EQ(c.bytes, text.toString()) << c.script;

        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        ASSERT_TRUE(global->setProperty("__back", se::Value(c.bytes)));
        // The native bytes turn back into the same code units, so strict equality with the literal
        // holds.
        EXPECT_TRUE(eval("__back === " + std::string(c.script)).toBoolean()) << c.script;

        // As a property name: getAllKeys gives the bytes, which name it.
        se::Value holder = eval("(function() { var o = {}; o[" + std::string(c.script) + "] = 7; o.x = 1; return o; })()");
        ASSERT_TRUE(holder.isObject());
        std::vector<std::string> keys;
        ASSERT_TRUE(holder.toObject()->getAllKeys(&keys));
        // The tested key comes first because it was added first, and none of the names is an array
        // index.
        ASSERT_EQ(2u, keys.size()) << c.script;
        EXPECT_EQ(c.bytes, keys[0]) << c.script;
        se::Value seven;
        EXPECT_TRUE(holder.toObject()->getProperty(keys[0], &seven)) << c.script;
        EXPECT_EQ(7, seven.toInt32()) << c.script;
        ASSERT_TRUE(holder.toObject()->setProperty(keys[0], se::Value(8)));
        EXPECT_TRUE(global->setProperty("__holder", holder));
        EXPECT_EQ(8, eval("__holder[" + std::string(c.script) + "]").toInt32()) << c.script;
        EXPECT_EQ(2, eval("Object.keys(__holder).length").toInt32()) << c.script;
    }
    // A name that is a prefix of another up to a NUL names its own property.
    se::Value holder = eval("({k: 1, 'k\\0a': 2})");
    se::Value value;
    ASSERT_TRUE(holder.toObject()->getProperty(std::string("k\0a", 3), &value));
    EXPECT_EQ(2, value.toInt32());
}

}  // namespace
}  // namespace jswrapper_test
