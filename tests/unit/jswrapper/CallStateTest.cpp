#include "EngineFixture.h"

#include <cstring>

namespace jswrapper_test {
namespace {

size_t s_lastArgCount = 99;
std::string s_lastArg;

bool js_test_countArgs(se::CallState& s) {
    s_lastArgCount = s.args().size();
    s_lastArg = s.args().empty() ? "" : s.args()[0].toDisplayString();
    s.rval().setNumber(static_cast<double>(s.args().size()));
    return true;
}
SE_BIND_FUNC(js_test_countArgs)

bool js_test_failWithValue(se::CallState& s) {
    s.rval().setString("still returned");
    return false;
}
SE_BIND_FUNC(js_test_failWithValue)

bool js_test_echoNumber(se::CallState& s) {
    s.rval().setNumber(s.args()[0].toNumber());
    return true;
}
SE_BIND_FUNC(js_test_echoNumber)

bool js_test_setter(se::CallState& s) {
    s_lastArgCount = s.args().size();
    s_lastArg = s.args()[0].toDisplayString();
    return true;
}
SE_BIND_PROP_SET(js_test_setter)

bool js_test_getter(se::CallState& s) {
    s.rval().setInt32(s.nativeThisObject() == nullptr ? -1 : 1);
    return true;
}
SE_BIND_PROP_GET(js_test_getter)

bool s_sawGcFlag = false;
bool js_test_finalizer(se::CallState&) {
    s_sawGcFlag = se::ScriptEngine::getInstance()->isInGarbageCollection();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_finalizer)

TEST(CallState, StatesWithoutListsGiveAnEmptyList) {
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
    se::CallState state(&dummy);
    EXPECT_EQ(nullptr, state.thisObject());
}

TEST_F(BindingWrappers, FunctionWrapperPassesArgumentsAndResult) {
    global()->defineFunction("countArgs", _SE(js_test_countArgs));
    EXPECT_EQ(0, eval("countArgs()").toInt32());
    EXPECT_EQ(0u, s_lastArgCount);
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
        const std::string code = std::string("Object.is(echoNumber(") + c + "), " + c + ")";
        EXPECT_TRUE(eval(code).toBoolean()) << code;
    }
}

TEST_F(BindingWrappers, FailingBindingStillHandsBackItsValue) {
    global()->defineFunction("failWithValue", _SE(js_test_failWithValue));
    tarvo2d::ScopedLogCapture capture;
    EXPECT_EQ("still returned", eval("failWithValue()").toString());
    const std::string err = capture.err();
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
    EXPECT_EQ(-1, eval("withProp.p").toInt32());
}

TEST_F(BindingWrappers, FinalizeWrapperMarksGarbageCollection) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->setInGarbageCollection(false);
    int native = 0;
    s_sawGcFlag = false;
    _SE(js_test_finalizer)(&native);
    EXPECT_TRUE(s_sawGcFlag);
    EXPECT_FALSE(engine->isInGarbageCollection());
    // Null does nothing and leaves the flag alone.
    engine->setInGarbageCollection(true);
    s_sawGcFlag = false;
    _SE(js_test_finalizer)(nullptr);
    EXPECT_TRUE(engine->isInGarbageCollection());
    engine->setInGarbageCollection(false);
}

// ---- log lines -------------------------------------------------------------

struct ChunkRecorder {
    std::vector<std::string> chunks;
    tarvo2d::LogSink previous;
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
    EXPECT_EQ(16383u, recorder.chunks[0].size());
    EXPECT_EQ("\xE2\x82\xAC" "tail", recorder.chunks[1]);
}

TEST(ScriptLog, EmptyTextIsOneEmptyChunk) {
    ChunkRecorder recorder;
    se::log("%s", "");
    ASSERT_EQ(1u, recorder.chunks.size());
    EXPECT_EQ("", recorder.chunks[0]);
}

TEST(ScriptLog, StreamsAndGrowingBuffer) {
    tarvo2d::ScopedLogCapture capture;
    std::string big(40000, 'c');
    se::log("D/jswrapper (1): %s\n", "out");
    se::logError("E/jswrapper (2): %s%s\n", "err", big.c_str());
    EXPECT_EQ("D/jswrapper (1): out\n", capture.out());
    EXPECT_EQ(std::string("E/jswrapper (2): err") + big + "\n", capture.err());
}

}  // namespace
}  // namespace jswrapper_test
