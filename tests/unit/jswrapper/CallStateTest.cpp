/*
 * Tests the wrappers that carry a script call into native bindings through se::CallState: argument
 * counts and values, exact numeric results, property setters and getters, bindings that fail but
 * still return a value, and the finalize wrapper's garbage-collection flag. Each native test
 * binding records what it saw in a file-level static (s_lastArgCount, s_lastArg, s_described,
 * s_sawGcFlag). Each test evaluates script and then reads that static back. The last tests feed
 * se::log and se::logError through a replaced log sink and expect writes of at most 16384 bytes,
 * cut so that no multi-byte UTF-8 character is split.
 */
#include "EngineFixture.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace jswrapper_test {
namespace {

// Starts at 99, a count no test call produces, so reading 0 after countArgs() shows that the
// binding really ran.
size_t s_lastArgCount = 99;
std::string s_lastArg;

// Stores the argument count and the first argument's display text, then returns the count. With no
// arguments s_lastArg becomes empty instead of reading args()[0].
bool js_test_countArgs(se::CallState& s) {
    s_lastArgCount = s.args().size();
    s_lastArg = s.args().empty() ? "" : s.args()[0].toDisplayString();
    s.rval().setNumber(static_cast<double>(s.args().size()));
    return true;
}
SE_BIND_FUNC(js_test_countArgs)

bool js_test_failWithValue(se::CallState& s) {
    // Sets a result and then reports failure, so the test can check that the wrapper still hands
    // rval back to script.
    s.rval().setString("still returned");
    return false;
}
SE_BIND_FUNC(js_test_failWithValue)

bool js_test_echoNumber(se::CallState& s) {
    // The value passes through as a double, so -0, NaN, infinities and values outside the int32
    // range must come back unchanged.
    s.rval().setNumber(s.args()[0].toNumber());
    return true;
}
SE_BIND_FUNC(js_test_echoNumber)

bool js_test_setter(se::CallState& s) {
    // A property setter receives the assigned value as its only argument, so the setter test
    // expects a count of 1.
    s_lastArgCount = s.args().size();
    s_lastArg = s.args()[0].toDisplayString();
    return true;
}
SE_BIND_PROP_SET(js_test_setter)

bool js_test_getter(se::CallState& s) {
    // Answers -1 when no native object is bound to `this`. A plain object from createPlainObject
    // has none, which is why the setter test reads -1.
    s.rval().setInt32(s.nativeThisObject() == nullptr ? -1 : 1);
    return true;
}
SE_BIND_PROP_GET(js_test_getter)

// describe(...): each argument as "<kind>:<text>", joined with '|'; objects
// say whether they are arrays or functions and what they carry.
std::string s_described;

// Builds "<kind>:<text>" from the value's type. Objects become function, array, typed or object,
// plus ":<tag>" when reading "tag" gives a defined value, plus ":native" when private data is
// attached. The cases below expect inherited and proxied tags to show.
std::string describeValue(const se::Value& v) {
    switch (v.getType()) {
        case se::Value::Type::Undefined:
            return "undefined";
        case se::Value::Type::Null:
            return "null";
        case se::Value::Type::Number: {
            char text[64];
            // %.17g prints enough significant digits to tell any two doubles apart and drops
            // trailing zeros, so 7 prints "7", 2147483648 prints "2147483648", and NaN and
            // -Infinity print "nan" and "-inf".
            snprintf(text, sizeof(text), "number:%.17g", v.toNumber());  // "-0" keeps its sign
            return text;
        }
        case se::Value::Type::Boolean:
            return v.toBoolean() ? "boolean:true" : "boolean:false";
        case se::Value::Type::String:
            return "string:" + v.toString();
        case se::Value::Type::Object: {
            se::Object* obj = v.toObject();
            // The first test that matches wins, so a function is never reported as an object, and
            // an array is checked before a typed array.
            std::string kind = obj->isFunction()     ? "function"
                               : obj->isArray()      ? "array"
                               : obj->isTypedArray() ? "typed"
                                                     : "object";
            se::Value tag;
            if (obj->getProperty("tag", &tag) && !tag.isUndefined()) {
                kind += ":" + tag.toDisplayString();
            }
            return kind + (obj->getPrivateData() != nullptr ? ":native" : "");
        }
    }
    // Reached only if getType() gives a type the switch does not list; it keeps a return on every
    // path.
    return "?";
}

// Clears s_described on each call so no earlier text remains. '|' goes only between items, so
// describe(1, x, 'end') gives "number:1|<x>|string:end" and describe() gives "".
bool js_test_describe(se::CallState& s) {
    s_described.clear();
    for (const se::Value& v : s.args()) {
        s_described += (s_described.empty() ? "" : "|") + describeValue(v);
    }
    s.rval().setString(s_described);
    return true;
}
SE_BIND_FUNC(js_test_describe)

bool js_test_describeSetter(se::CallState& s) {
    // Any argument count other than one stores "count", which makes the setter comparison fail
    // instead of passing on stale text.
    s_described = s.args().size() == 1 ? describeValue(s.args()[0]) : "count";
    return true;
}
SE_BIND_PROP_SET(js_test_describeSetter)

bool s_sawGcFlag = false;
bool js_test_finalizer(se::CallState&) {
    // Records whether the engine reports a collection in progress while the finalizer body runs.
    s_sawGcFlag = se::ScriptEngine::getInstance()->isInGarbageCollection();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_finalizer)

TEST(CallState, StatesWithoutListsGiveAnEmptyList) {
    // A state built with no argument list must still give an empty one, so bindings can call
    // args().empty() or size() on it.
    se::CallState none;
    EXPECT_TRUE(none.args().empty());
    EXPECT_EQ(nullptr, none.nativeThisObject());
    int dummy = 0;
    se::CallState withThis(&dummy);
    EXPECT_TRUE(withThis.args().empty());
    EXPECT_TRUE(withThis.rval().isUndefined());
}

using BindingWrappers = EngineTest;

TEST_F(BindingWrappers, ThisObjectOfAnUnmappedPointerIsNull) {
    int dummy = 0;
    // The address of a local int was never wrapped, so thisObject() finds no script object for it.
    se::CallState state(&dummy);
    EXPECT_EQ(nullptr, state.thisObject());
}

TEST_F(BindingWrappers, FunctionWrapperPassesArgumentsAndResult) {
    global()->defineFunction("countArgs", _SE(js_test_countArgs));
    // With no arguments the count is 0 and s_lastArg is left empty.
    EXPECT_EQ(0, eval("countArgs()").toInt32());
    EXPECT_EQ(0u, s_lastArgCount);
    // With three arguments the first one, the number 1, is displayed as "1".
    EXPECT_EQ(3, eval("countArgs(1, 'b', {})").toInt32());
    EXPECT_EQ("1", s_lastArg);
}

TEST_F(BindingWrappers, NumberResultsKeepTheirExactValue) {
    global()->defineFunction("echoNumber", _SE(js_test_echoNumber));
    // Each case is checked in script with Object.is, which tells -0 from 0
    // and NaN from everything.
    const char* cases[] = {"0", "-0", "1", "-1", "2147483647", "-2147483648", "2147483648", "-2147483649",
                           "0.5", "-1.5", "1e300", "-1e-300", "NaN", "Infinity", "-Infinity",
                           "9007199254740993", "4294967295"};
    for (const char* c : cases) {
        // For "-0" this builds "Object.is(echoNumber(-0), -0)", which is true only if the sign
        // survives the trip. Both sides parse the same literal, so an inexact literal such as
        // 9007199254740993 still compares equal.
        const std::string code = std::string("Object.is(echoNumber(") + c + "), " + c + ")";
        EXPECT_TRUE(eval(code).toBoolean()) << code;
    }
}

// Every kind of script value reaches native code as the same se::Value,
// whether it is read on the short paths (small integers, other numbers,
// plain objects, objects made from a template) or on the general one, alone
// or among other arguments, and as a property setter's new value.
using BoundBindingWrappers = BoundEngineTest;

// Each case runs three ways: as the only argument, between two other arguments, and assigned
// through the setter p of withSetter.
TEST_F(BoundBindingWrappers, EveryKindOfArgumentArrivesAsItsValue) {
    global()->defineFunction("describe", _SE(js_test_describe));
    se::Object* obj = se::Object::createPlainObject();
    obj->defineProperty("p", nullptr, _SE(js_test_describeSetter));
    global()->setProperty("withSetter", se::Value(obj));
    obj->decRef();
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"7", "number:7"},
        {"-2147483648", "number:-2147483648"},
        {"2147483648", "number:2147483648"},
        {"0.5", "number:0.5"},
        {"-0", "number:-0"},
        {"NaN", "number:nan"},
        {"-Infinity", "number:-inf"},
        {"true", "boolean:true"},
        {"false", "boolean:false"},
        {"null", "null"},
        {"undefined", "undefined"},
        {"'text'", "string:text"},
        {"''", "string:"},
        {"'\u00e9' + 'x'.repeat(3)", "string:\xc3\xa9xxx"},
        {"{tag: 1}", "object:1"},
        {"Object.create(null)", "object"},
        {"Object.assign(Object.create({tag: 'proto'}), {})", "object:proto"},
        {"[1, 2]", "array"},
        {"function() {}", "function"},
        {"Math.max", "function"},
        {"new Uint8Array(2)", "typed"},
        {"new Number(3)", "object"},
        {"new String('s')", "object"},
        {"new Date(0)", "object"},
        {"new Proxy({tag: 'p'}, {})", "object:p"},
        {"new jsb.Animal('a')", "object:native"},
        {"new jsb.Plain()", "object:native"},
        {"Object.assign(new jsb.Dog('d'), {tag: 'dog'})", "object:dog:native"},
        {"globalThis", "object"},
        {"Symbol('s')", "undefined"},
        {"10n", "undefined"},
    };
    for (const auto& c : cases) {
        // The expected text uses C escapes for bytes; turn "\xc3" into the byte.
        std::string expected;
        for (const char* p = c.expected; *p != '\0'; ++p) {
            if (p[0] == '\\' && p[1] == 'x') {
                // A backslash, 'x' and two hex digits become one byte. p += 3 and the loop's ++p
                // together step past all four characters.
                expected += static_cast<char>(std::stoi(std::string(p + 2, 2), nullptr, 16));
                p += 3;
            } else {
                expected += *p;
            }
        }
        // The parentheses make "{tag: 1}" an object literal and "function() {}" an expression, not
        // a block or a declaration.
        const std::string arg = std::string("(") + c.script + ")";
        EXPECT_EQ(expected, eval("describe(" + arg + ")").toString()) << c.script;
        EXPECT_EQ("number:1|" + expected + "|string:end", eval("describe(1, " + arg + ", 'end')").toString())
            << c.script;
        // On the setter path the value arrives as the single setter argument, so describeSetter
        // puts its description in s_described.
        eval("withSetter.p = " + arg);
        EXPECT_EQ(expected, s_described) << c.script;
    }
}

TEST_F(BindingWrappers, FailingBindingStillHandsBackItsValue) {
    global()->defineFunction("failWithValue", _SE(js_test_failWithValue));
    tarvo2d::ScopedLogCapture capture;
    EXPECT_EQ("still returned", eval("failWithValue()").toString());
    const std::string err = capture.err();
    // The error line must start at offset 0, name the failing binding after "Failed to invoke",
    // and give this source file as its location.
    EXPECT_EQ(0u, err.find("E/jswrapper ("));
    EXPECT_NE(std::string::npos, err.find("): [ERROR] Failed to invoke js_test_failWithValue, location: "));
    EXPECT_NE(std::string::npos, err.find("CallStateTest.cpp:"));
}

TEST_F(BindingWrappers, SetterGetsExactlyTheAssignedValue) {
    se::Object* obj = se::Object::createPlainObject();
    obj->defineProperty("p", _SE(js_test_getter), _SE(js_test_setter));
    global()->setProperty("withProp", se::Value(obj));
    obj->decRef();
    eval("withProp.p = 'assigned'");
    EXPECT_EQ(1u, s_lastArgCount);
    EXPECT_EQ("assigned", s_lastArg);
    // Reading p calls the getter. The plain object has no native `this`, so it answers -1.
    EXPECT_EQ(-1, eval("withProp.p").toInt32());
}

TEST_F(BindingWrappers, FinalizeWrapperMarksGarbageCollection) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->setInGarbageCollection(false);
    int native = 0;
    s_sawGcFlag = false;
    // Calls the wrapper directly with a native pointer. The binding sees the flag set while it
    // runs, and afterwards the flag is false again.
    _SE(js_test_finalizer)(&native);
    EXPECT_TRUE(s_sawGcFlag);
    EXPECT_FALSE(engine->isInGarbageCollection());
    // Null does nothing and leaves the flag alone.
    engine->setInGarbageCollection(true);
    s_sawGcFlag = false;
    _SE(js_test_finalizer)(nullptr);
    EXPECT_TRUE(engine->isInGarbageCollection());
    // Clears the flag so later tests start outside garbage collection.
    engine->setInGarbageCollection(false);
}

// ---- log lines -------------------------------------------------------------

struct ChunkRecorder {
    std::vector<std::string> chunks;
    tarvo2d::LogSink previous;
    // Installs a sink that stores each write as its own chunk, so the tests can count how many
    // writes one log call makes. The destructor puts the previous sink back.
    ChunkRecorder() {
        previous = tarvo2d::setLogSink(
            [this](tarvo2d::LogStream, const std::string& text) { chunks.push_back(text); });
    }
    ~ChunkRecorder() { tarvo2d::setLogSink(previous); }
};

TEST(ScriptLog, LongTextIsWrittenInChunks) {
    std::string text(20000, 'a');
    ChunkRecorder recorder;
    se::log("%s", text.c_str());
    // 20000 bytes split into 16384 and 3616.
    ASSERT_EQ(2u, recorder.chunks.size());
    EXPECT_EQ(16384u, recorder.chunks[0].size());
    EXPECT_EQ(20000u - 16384u, recorder.chunks[1].size());
}

TEST(ScriptLog, ChunksAreCutAtCodePointBoundaries) {
    // 16383 ASCII bytes, then a 3-byte character straddling the boundary.
    std::string text(16383, 'b');
    text += "\xE2\x82\xAC";
    text += "tail";
    ChunkRecorder recorder;
    se::logError("%s", text.c_str());
    ASSERT_EQ(2u, recorder.chunks.size());
    // The first chunk stops one byte short of 16384 rather than split the 3-byte character, so the
    // second chunk gets all three bytes plus "tail".
    EXPECT_EQ(16383u, recorder.chunks[0].size());
    EXPECT_EQ("\xE2\x82\xAC" "tail", recorder.chunks[1]);
}

TEST(ScriptLog, EmptyTextIsOneEmptyChunk) {
    ChunkRecorder recorder;
    se::log("%s", "");
    ASSERT_EQ(1u, recorder.chunks.size());
    // Empty text still makes exactly one write, with nothing in it.
    EXPECT_EQ("", recorder.chunks[0]);
}

TEST(ScriptLog, StreamsAndGrowingBuffer) {
    tarvo2d::ScopedLogCapture capture;
    std::string big(40000, 'c');
    se::log("D/jswrapper (1): %s\n", "out");
    // The 40000-byte argument is larger than one chunk. The captured error text must still equal
    // the whole formatted string, and plain log output goes to out while logError goes to err.
    se::logError("E/jswrapper (2): %s%s\n", "err", big.c_str());
    EXPECT_EQ("D/jswrapper (1): out\n", capture.out());
    EXPECT_EQ(std::string("E/jswrapper (2): err") + big + "\n", capture.err());
}

}  // namespace
}  // namespace jswrapper_test
