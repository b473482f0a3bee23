/*
 * Checks the global script functions of the game's modules against a real Application with a
 * ScriptAppLifecycle and a started engine. The tests cover language lookup, frame rate, restart
 * and close, object checks, input box options and callbacks posted from other threads. They also
 * cover URL refusals, display stats read from the script's debug layer, the native map dump and
 * the performance clock.
 */
#include "AppTestSupport.h"

#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/TextInputBox.h"
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"

#include <memory>
#include <thread>

namespace {

// An application (its window may fail to open without a display: nothing
// here needs it) and a started engine with the game's modules.
class AppGlobalsTest : public ::testing::Test {
protected:
    // LC_ALL is set to a Dutch locale so the language functions have a known starting point.
    void SetUp() override {
        setenv("LC_ALL", "nl_NL.UTF-8", 1);
        _app = std::make_unique<tarvo2d::Application>("test", 64, 64);
        _app->setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
        _engine = se::ScriptEngine::getInstance();
        ASSERT_TRUE(app_test::startWithGameModules());
    }
    // The input box is hidden because its state is reached through static calls and would
    // otherwise carry over into the next test.
    void TearDown() override {
        TextInputBox::hide();
        _engine->cleanup();
        _app.reset();
        unsetenv("LC_ALL");
    }
    se::Value eval(const std::string& code) { return enginetest::eval(code); }

    std::unique_ptr<tarvo2d::Application> _app;
    se::ScriptEngine* _engine = nullptr;
};

}  // namespace

// Dutch gives the language "du" but the code "nl". After LC_ALL changes to Swedish, the language
// answers "en", so the locale is read at each call.
TEST_F(AppGlobalsTest, LanguageFromLocaleDutchIsDu) {
    EXPECT_EQ(eval("__getCurrentLanguage()").toString(), "du");
    EXPECT_EQ(eval("__getCurrentLanguageCode()").toString(), "nl");
    setenv("LC_ALL", "sv_SE.UTF-8", 1);
    EXPECT_EQ(eval("__getCurrentLanguage()").toString(), "en");
}

// true counts as 1 and 30.9 is cut to 30. A string or a missing argument only logs an error and
// leaves the rate at 30.
TEST_F(AppGlobalsTest, FrameRateRestartAndClose) {
    eval("jsb.setPreferredFramesPerSecond(true)");
    EXPECT_EQ(_app->getPreferredFramesPerSecond(), 1);
    eval("jsb.setPreferredFramesPerSecond(30.9)");
    EXPECT_EQ(_app->getPreferredFramesPerSecond(), 30);
    {
        tarvo2d::ScopedLogCapture capture;
        eval("jsb.setPreferredFramesPerSecond('fast')");
        EXPECT_NE(capture.err().find("fps is invalid!"), std::string::npos);
        EXPECT_NE(capture.err().find("Function: JSB_setPreferredFramesPerSecond"), std::string::npos);
        eval("jsb.setPreferredFramesPerSecond()");
        EXPECT_NE(capture.err().find("wrong number of arguments: 0, was expecting 1"), std::string::npos);
    }
    EXPECT_EQ(_app->getPreferredFramesPerSecond(), 30);
    eval("__restartVM()");
    EXPECT_FALSE(_app->isStarted());
    eval("close()");
    // close() works through the view, so a null view stops the test instead of being dereferenced.
    ASSERT_NE(_app->getView(), nullptr);
    EXPECT_TRUE(_app->getView()->windowShouldClose());
}

TEST_F(AppGlobalsTest, IsObjectValid) {
    EXPECT_FALSE(eval("__isObjectValid(null)").toBoolean());
    EXPECT_FALSE(eval("__isObjectValid({})").toBoolean());
    EXPECT_FALSE(eval("__isObjectValid(3)").toBoolean());
    tarvo2d::ScopedLogCapture capture;
    eval("__isObjectValid()");
    EXPECT_NE(capture.err().find("Invalid number of arguments: 0. Expecting: 1"), std::string::npos);
}

// Each case starts with the box hidden and its own log capture. Of the options, defaultValue,
// maxLength (a number) and multiple are required, and the others are checked only when given. The
// last case shows the box with defaultValue as its text.
TEST_F(AppGlobalsTest, ShowInputBoxChecksItsOptions) {
    struct Case {
        const char* options;
        const char* message;  // null: shown
    };
    const Case cases[] = {
        {"{defaultValue: '', maxLength: 10}", "multiple is invalid!"},
        {"{maxLength: 10, multiple: false}", "defaultValue is invalid!"},
        {"{defaultValue: '', maxLength: '10', multiple: false}", "maxLength is invalid!"},
        {"{defaultValue: '', maxLength: 10, multiple: false, confirmHold: 1}", "confirmHold is invalid!"},
        {"{defaultValue: '', maxLength: 10, multiple: false, originX: 'a'}", "originX is invalid!"},
        {"{defaultValue: '', maxLength: 10, multiple: false, inputType: 5}", "inputType is invalid!"},
        {"{defaultValue: 'abc', maxLength: 10, multiple: false}", nullptr},
    };
    for (const Case& c : cases) {
        TextInputBox::hide();
        tarvo2d::ScopedLogCapture capture;
        eval(std::string("jsb.showInputBox(") + c.options + ")");
        if (c.message == nullptr) {
            EXPECT_TRUE(TextInputBox::isShown()) << c.options;
            EXPECT_EQ(TextInputBox::getText(), "abc");
        } else {
            EXPECT_FALSE(TextInputBox::isShown()) << c.options;
            EXPECT_NE(capture.err().find(c.message), std::string::npos) << c.options;
        }
    }
    tarvo2d::ScopedLogCapture capture;
    eval("jsb.updateInputBoxRect(1, 2, 'w', 4)");
    EXPECT_NE(capture.err().find("width is invalid!"), std::string::npos);
}

// Callbacks are posted from a second thread and then from the main thread. None runs until the
// scheduler's next update, which delivers them in posting order. Each handler is called with
// globalThis as this and one argument. Entries whose target is missing, is not an object or has no
// such method are dropped without a log line.
TEST_F(AppGlobalsTest, PostedCallbacksArriveInOrderOnTheNextUpdate) {
    eval("var calls = [];"
         "var Handler = { m: function (t) { calls.push([t, this === globalThis, arguments.length].join()); } };"
         "var NotAnObject = 5; var NoMethod = {};");
    std::thread poster([] {
        postScriptCallback("Handler", "m", "a");
        postScriptCallback("Handler", "m", "b");
        postScriptCallback("NoMethod", "m", "lost");
        postScriptCallback("NotAnObject", "m", "lost");
        postScriptCallback("Missing", "m", "lost");
        postScriptCallback("Handler", "m", "c");
    });
    poster.join();
    postScriptCallback("Handler", "m", "main");
    EXPECT_EQ(eval("calls.length").toInt32(), 0) << "never delivered synchronously";
    tarvo2d::ScopedLogCapture capture;
    tarvo2d::Application::getScheduler()->update(0.016f);
    EXPECT_EQ(eval("calls.join(';')").toString(), "a,true,1;b,true,1;c,true,1;main,true,1");
    EXPECT_EQ(capture.all(), "") << "missing handlers are silent";
}

// A callback is queued and the engine is cleaned up. The update that follows, with no engine, must
// neither deliver it nor crash. After the restart the old global "calls" no longer exists.
TEST_F(AppGlobalsTest, RestartDropsQueuedCallbacks) {
    eval("var calls = 0; var Handler = { m: function () { ++calls; } };");
    postScriptCallback("Handler", "m", "x");
    _engine->cleanup();
    // Nothing is delivered while no engine exists.
    tarvo2d::Application::getScheduler()->update(0.016f);
    ASSERT_TRUE(app_test::startWithGameModules());
    EXPECT_EQ(eval("typeof calls").toString(), "undefined");
}

// Refused here are a file URL, a script URL, a string that begins like a command-line option, a
// bare number, the game's own scheme and the empty string. Each returns false and prints "openURL:
// refused" to standard output. The script binding refuses a number the same way.
TEST_F(AppGlobalsTest, OpenUrlRefusesEverythingButHttpAndHttps) {
    // Only refusals are exercised here: an accepted URL would start a browser.
    const char* const refused[] = {"file:///etc/passwd", "javascript:alert(1)", "-n http://x", "42",
                                   "zavikwebview://x", ""};
    for (const char* url : refused) {
        tarvo2d::ScopedLogCapture capture;
        EXPECT_FALSE(_app->openURL(url)) << url;
        EXPECT_NE(capture.out().find("openURL: refused"), std::string::npos) << url;
    }
    tarvo2d::ScopedLogCapture capture;
    eval("jsb.openURL(42)");
    EXPECT_NE(capture.out().find("openURL: refused"), std::string::npos);
    eval("jsb.openURL()");
    EXPECT_NE(capture.err().find("wrong number of arguments: 0, was expecting 1"), std::string::npos);
}

// With no qz global the answer is false and nothing is thrown. A numeric on still counts as false.
// setDisplayStats must store a real boolean, checked with ===.
TEST_F(AppGlobalsTest, DisplayStatsAskTheScriptDebugLayer) {
    EXPECT_FALSE(tarvo2d::ScriptAppLifecycle::isDisplayStats()) << "no qz: false, nothing thrown into the caller";
    eval("var qz = { debug: { on: 0, isDisplayStats: function () { return this.on; },"
         " setDisplayStats: function (b) { this.on = b; } } };");
    EXPECT_FALSE(tarvo2d::ScriptAppLifecycle::isDisplayStats()) << "a number is not a boolean";
    tarvo2d::ScriptAppLifecycle::setDisplayStats(true);
    EXPECT_TRUE(eval("qz.debug.on === true").toBoolean());
    EXPECT_TRUE(tarvo2d::ScriptAppLifecycle::isDisplayStats());
    tarvo2d::ScriptAppLifecycle::setDisplayStats(false);
    EXPECT_FALSE(tarvo2d::ScriptAppLifecycle::isDisplayStats());
}

// With no native objects bound, both the begin and end lines of the dump report a total of 0.
TEST_F(AppGlobalsTest, DumpNativeMapWritesBeginAndEndLines) {
    tarvo2d::ScopedLogCapture capture;
    eval("jsb.dumpNativePtrToSeObjectMap()");
    const std::string out = capture.out();
    EXPECT_NE(out.find(">>> total: 0, Dump (native -> jsobj) map begin"), std::string::npos) << out;
    EXPECT_NE(out.find(">>> total: 0, nonRefMap: 0, Dump (native -> jsobj) map end"), std::string::npos) << out;
}

// The difference of the two values is cut to whole thousands and shown in thousandths. For
// example, 1234567 becomes 1.234, 999 becomes 0 and 1000 becomes 0.001.
TEST(PerformanceNow, WholeMicrosecondsAsMilliseconds) {
    EXPECT_DOUBLE_EQ(performanceNowMilliseconds(1234567, 0), 1.234);
    EXPECT_DOUBLE_EQ(performanceNowMilliseconds(5000999, 5000000), 0.0);
    EXPECT_DOUBLE_EQ(performanceNowMilliseconds(5001000, 5000000), 0.001);
}
