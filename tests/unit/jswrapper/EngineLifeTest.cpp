/*
 * Tests the script engine's life cycle and its global behaviour. Covered are the start and cleanup
 * hooks and callbacks, restarts, evaluation with file names and length limits, uncaught-error and
 * promise-rejection reporting, console formatting, running scripts through the file delegate,
 * thread and garbage-collection checks, and exact live-object counting. The fixture starts a fresh
 * engine before each test and cleans it up afterwards; tests that call cleanup themselves start it
 * again when the rest of the test needs a running engine. The last test runs in a child process to
 * check that the process ends cleanly with a background compile still pending.
 */
#include "EngineFixture.h"

#include <cstdlib>
#include <thread>

namespace jswrapper_test {
namespace {

using ScriptEngineLife = EngineTest;

TEST_F(ScriptEngineLife, GlobalNamesAfterInit) {
    EXPECT_TRUE(eval("window === this").toBoolean());
    EXPECT_EQ("V8", eval("scriptEngineType").toString());
    EXPECT_EQ("function", eval("typeof __jsb_gc__").toString());
    EXPECT_EQ("function", eval("typeof forceGC").toString());
    EXPECT_EQ("function", eval("typeof __PrivateData").toString());
    tarvo2d::ScopedLogCapture capture;
    // Only the string is logged; log(5) produces no output, so the capture holds exactly one line.
    eval("log('hello'); log(5)");
    EXPECT_EQ("D/jswrapper (73): JS: hello\n", capture.out());
}

// The engine is cleaned up first so the hooks are added to a stopped engine. start runs the
// before-init hooks in the order they were added, then the after-init hook, then the register
// callbacks in order until one returns false. That stops the start, so "never" is not run and
// start returns false. cleanup then runs the before- and after-cleanup hooks.
TEST_F(ScriptEngineLife, HooksRunInOrderOnceAndStartNeedsCallbacks) {
    std::vector<std::string> order;
    _engine->cleanup();
    _engine->addBeforeInitHook([&] { order.push_back("beforeInit1"); });
    _engine->addBeforeInitHook([&] { order.push_back("beforeInit2"); });
    _engine->addAfterInitHook([&] { order.push_back("afterInit"); });
    _engine->addBeforeCleanupHook([&] { order.push_back("beforeCleanup"); });
    _engine->addAfterCleanupHook([&] { order.push_back("afterCleanup"); });
    _engine->addRegisterCallback([&](se::Object* g) {
        order.push_back(g == _engine->getGlobalObject() ? "register" : "wrong global");
        return true;
    });
    _engine->addRegisterCallback([&](se::Object*) {
        order.push_back("failing");
        return false;
    });
    _engine->addRegisterCallback([&](se::Object*) {
        order.push_back("never");
        return true;
    });
    EXPECT_FALSE(_engine->start());
    _engine->cleanup();
    EXPECT_EQ((std::vector<std::string>{"beforeInit1", "beforeInit2", "afterInit", "register", "failing",
                                        "beforeCleanup", "afterCleanup"}),
              order);
    // One-shot lists: a second start runs nothing and has no callbacks.
    order.clear();
    // The hook and callback lists were used up by the first start, so this start runs nothing and
    // fails for lack of register callbacks, yet the test still expects the engine to report itself
    // valid.
    EXPECT_FALSE(_engine->start());
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(_engine->isValid());
}

// Each cleanup and start throws away script globals such as leftover and raises the VM id by one,
// so two rounds end at vm + 2.
TEST_F(ScriptEngineLife, RestartTwiceKeepsWorking) {
    const uint32_t vm = _engine->getVMId();
    for (int i = 0; i < 2; ++i) {
        eval("var leftover = {a: [1, 2, 3]}");
        _engine->cleanup();
        EXPECT_FALSE(_engine->isValid());
        _engine->addRegisterCallback([](se::Object*) { return true; });
        ASSERT_TRUE(_engine->start());
        EXPECT_EQ("undefined", eval("typeof leftover").toString());
    }
    EXPECT_EQ(vm + 2, _engine->getVMId());
}

TEST_F(ScriptEngineLife, EvalNamesAndFailures) {
    struct Case {
        const char* fileName;
        const char* engineName;
    };
    // A path containing /temp/quick-scripts/ is shortened in stack traces to what follows it
    // (dst/foo.js). A null name shows as "(no filename)", and any other name is kept unchanged.
    const Case cases[] = {
        {"/x/temp/quick-scripts/dst/foo.js", "dst/foo.js"},
        {nullptr, "(no filename)"},
        {"plain.js", "plain.js"},
    };
    for (const Case& c : cases) {
        se::Value name;
        const char* code = "(function() { try { throw new Error(); } catch (e) { return e.stack; } })()";
        ASSERT_TRUE(_engine->evalString(code, -1, &name, c.fileName));
        EXPECT_NE(std::string::npos, name.toString().find(c.engineName)) << name.toString();
    }
    tarvo2d::ScopedLogCapture capture;
    // A syntax error makes evalString return false, and the log names the full path as it was
    // passed in.
    EXPECT_FALSE(_engine->evalString("var = ;", -1, nullptr, "/x/temp/quick-scripts/bad.js"));
    EXPECT_NE(std::string::npos,
              capture.err().find("E/jswrapper (825): ScriptEngine::evalString script /x/temp/quick-scripts/bad.js, failed!"));
    EXPECT_NE(std::string::npos, capture.err().find("SyntaxError"));
}

TEST_F(ScriptEngineLife, LengthLimitsTheEvaluatedText) {
    se::Value v;
    // Only the first 5 characters, "1 + 2", are evaluated; the unfinished call after them is never
    // parsed.
    ASSERT_TRUE(_engine->evalString("1 + 2; garbage(", 5, &v, "len.js"));
    EXPECT_EQ(3, v.toInt32());
}

TEST_F(ScriptEngineLife, UncaughtErrorIsLoggedReportedAndHandled) {
    std::string location;
    std::string message;
    std::string stack;
    _engine->setExceptionCallback([&](const char* l, const char* m, const char* s) {
        location = l;
        message = m;
        stack = s;
    });
    int scriptReports = 0;
    _engine->setScriptExceptionCallback([&](const char*, const char*, const char*) { ++scriptReports; });
    eval("var handled = null; function __errorHandler(file, line, msg, stack) { handled = [file, line, msg]; }");
    tarvo2d::ScopedLogCapture capture;
    bool ok = true;
    _engine->evalString("function f() { throw new Error('bad'); }\nf();", -1, nullptr, "err.js");
    (void)ok;
    EXPECT_EQ("(see stack)", location);
    EXPECT_EQ("Uncaught Error: bad", message);
    EXPECT_EQ("[0]f@err.js:1\n[1]anonymous@err.js:2", stack);
    EXPECT_EQ(1, scriptReports);
    EXPECT_NE(std::string::npos, capture.err().find("E/jswrapper (818): ScriptEngine::evalString catch exception:"));
    EXPECT_NE(std::string::npos,
              capture.err().find("E/jswrapper (348): ERROR: Uncaught Error: bad, location: err.js:0:0\nSTACK:\n[0]f@err.js:1"));
    EXPECT_EQ("err.js,0,Uncaught Error: bad", eval("handled.join(',')").toString());
}

// The handler throws on its first call; the count of 1 shows it is not called again for its own
// error, which is only logged.
TEST_F(ScriptEngineLife, ErrorHandlerThatThrowsIsNotReentered) {
    eval("var calls = 0; function __errorHandler() { calls++; throw new Error('again'); }");
    tarvo2d::ScopedLogCapture capture;
    _engine->evalString("throw new Error('first')", -1, nullptr, "e.js");
    EXPECT_EQ(1, eval("calls").toInt32());
    EXPECT_NE(std::string::npos, capture.err().find("E/jswrapper (371): ERROR: __errorHandler has exception"));
}

// r(24) nests 25 calls of r under the top-level frame, more than twenty, yet frames stop at index
// 19, so at most twenty frames are kept.
TEST_F(ScriptEngineLife, StackIsCutAtTwentyFrames) {
    std::string stack;
    _engine->setExceptionCallback([&](const char*, const char*, const char* s) { stack = s; });
    _engine->evalString("function r(n) { if (n === 0) throw new Error('deep'); r(n - 1); }\nr(24);", -1, nullptr,
                        "deep.js");
    EXPECT_NE(std::string::npos, stack.find("[19]"));
    EXPECT_EQ(std::string::npos, stack.find("[20]"));
}

// The console replacements fill %d and %s from the arguments in order, leave an unmatched %s as it
// is, join extra arguments with spaces, prefix warn, error, info, debug and assert, and print
// nothing for an empty call or a passing assert. In the last case the first argument puts '%s'
// back in place, and the next argument fills it, leaving just z.
TEST_F(ScriptEngineLife, ConsoleReplacementsFormat) {
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"console.log('a %d b %s', 1)", "D/jswrapper (162): JS: a 1 b %s\n"},
        {"console.log('x', 'y')", "D/jswrapper (162): JS: x y\n"},
        {"console.log()", ""},
        {"console.log(5)", "D/jswrapper (143): JS: 5\n"},
        {"console.warn('w')", "D/jswrapper (143): JS: [WARN]: w\n"},
        {"console.error('%s!', 'e')", "D/jswrapper (162): JS: [ERROR]: e!\n"},
        {"console.info('i')", "D/jswrapper (143): JS: [INFO]: i\n"},
        {"console.debug('d')", "D/jswrapper (143): JS: [DEBUG]: d\n"},
        {"console.assert(true, 'no')", ""},
        {"console.assert(1 === 2, 'failed %d', 3)", "D/jswrapper (162): JS: [ASSERT]: failed 3\n"},
        {"console.log('%s', '%s', 'z')", "D/jswrapper (162): JS: z\n"},
    };
    for (const Case& c : cases) {
        tarvo2d::ScopedLogCapture capture;
        bool ok = false;
        eval(c.code, &ok);
        EXPECT_TRUE(ok) << c.code;
        EXPECT_EQ(c.expected, capture.out()) << c.code;
    }
}

// An unhandled rejection reaches the exception callback after pumpTasks, with an empty location,
// the message unhandledRejectedPromise, and a stack that starts with the error text followed by
// "stacktrace: ".
TEST_F(ScriptEngineLife, PromiseRejectionsReachTheCallbacks) {
    std::vector<std::string> events;
    std::string lastStack;
    _engine->setExceptionCallback([&](const char* location, const char* message, const char* stack) {
        EXPECT_STREQ("", location);
        events.push_back(message);
        lastStack = stack;
    });
    eval("Promise.reject(new Error('nope'))");
    _engine->pumpTasks();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("unhandledRejectedPromise", events[0]);
    EXPECT_NE(std::string::npos, lastStack.find("Error: nope\nstacktrace: \n"));
    // A value whose conversion throws is left out, harmlessly.
    events.clear();
    // When the rejection value's toString throws, its text is left out, so the stack starts
    // straight away with "stacktrace: ", and the engine keeps running.
    eval("Promise.reject({toString() { throw new Error('no text'); }})");
    _engine->pumpTasks();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(0u, lastStack.find("stacktrace: \n"));
    EXPECT_EQ(2, eval("1 + 1").toInt32());
}

TEST_F(ScriptEngineLife, RunScriptReadsThroughTheDelegate) {
    se::ScriptEngine::FileOperationDelegate delegate;
    // The delegate returns an empty string for any path other than a.js; runScript treats an empty
    // buffer as failure and logs it.
    delegate.onGetStringFromFile = [](const std::string& path) {
        return path == "a.js" ? std::string("40 + 2") : std::string();
    };
    _engine->setFileOperationDelegate(delegate);
    se::Value v;
    EXPECT_TRUE(_engine->runScript("a.js", &v));
    EXPECT_EQ(42, v.toInt32());
    tarvo2d::ScopedLogCapture capture;
    EXPECT_FALSE(_engine->runScript("missing.js"));
    EXPECT_NE(std::string::npos,
              capture.err().find("E/jswrapper (862): ScriptEngine::runScript script missing.js, buffer is empty!"));
    // An empty delegate is set back so later tests do not read files through this lambda.
    _engine->setFileOperationDelegate(se::ScriptEngine::FileOperationDelegate());
}

// evalString refuses a call made from a thread other than the engine's own and returns false.
TEST_F(ScriptEngineLife, EvalFromAnotherThreadIsRefused) {
    bool result = true;
    std::thread other([&] { result = _engine->evalString("1", -1, nullptr, nullptr); });
    other.join();
    EXPECT_FALSE(result);
}

TEST_F(ScriptEngineLife, GarbageCollectLogsSizes) {
    tarvo2d::ScopedLogCapture capture;
    _engine->garbageCollect();
    EXPECT_NE(std::string::npos, capture.out().find("D/jswrapper (719): GC begin ..., (js->native map) size: 0, all objects: "));
    EXPECT_NE(std::string::npos, capture.out().find("D/jswrapper (737): GC end ..."));
}

// With no script running, and also after cleanup, the stack trace is empty. A register callback is
// added before restarting, because start with none fails, as shown above.
TEST_F(ScriptEngineLife, CurrentStackTrace) {
    EXPECT_EQ("", _engine->getCurrentStackTrace());  // no script running
    _engine->cleanup();
    EXPECT_EQ("", _engine->getCurrentStackTrace());
    _engine->addRegisterCallback([](se::Object*) { return true; });
    ASSERT_TRUE(_engine->start());
}

TEST_F(ScriptEngineLife, DebuggerSettingsAreOnlyStored) {
    EXPECT_FALSE(_engine->isDebuggerEnabled());
    // Port 0 leaves the debugger disabled, while a non-zero port enables it. The last call sets
    // the host and port back to empty and 0.
    _engine->enableDebugger("127.0.0.1", 0);
    EXPECT_FALSE(_engine->isDebuggerEnabled());
    _engine->enableDebugger("127.0.0.1", 5086);
    EXPECT_TRUE(_engine->isDebuggerEnabled());
    _engine->enableDebugger("", 0);
}

}  // namespace
}  // namespace jswrapper_test

namespace jswrapper_test {
namespace {

// Every wrapper is counted once in and once out, so the garbage collector's
// log line stays exact, also during and after the clean-up.
TEST_F(ScriptEngineLife, LiveObjectCountIsExactAcrossTheCleanUp) {
    // Creating a plain object raises the live count by one, and dropping its only reference lowers
    // it back.
    const int before = se::Object::liveObjectCount();
    se::Object* plain = se::Object::createPlainObject();
    EXPECT_EQ(before + 1, se::Object::liveObjectCount());
    plain->decRef();
    EXPECT_EQ(before, se::Object::liveObjectCount());

    // A value kept by native code across the clean-up still counts until
    // it goes.
    se::Value kept(se::Object::createPlainObject(), false);
    // Only the creation reference is dropped; the value kept still holds the object alive through
    // the cleanup.
    kept.toObject()->decRef();
    const int withKept = se::Object::liveObjectCount();
    tarvo2d::ScopedLogCapture capture;
    _engine->cleanup();
    // The GC log during cleanup must never show a negative object count.
    EXPECT_EQ(capture.all().find("all objects: -"), std::string::npos) << capture.all();
    EXPECT_NE(capture.all().find("GC end"), std::string::npos);
    const int afterCleanup = se::Object::liveObjectCount();
    EXPECT_GE(afterCleanup, 1);
    EXPECT_LE(afterCleanup, withKept);
    // Letting go of the kept value removes exactly that one object from the count.
    kept.setUndefined();
    EXPECT_EQ(afterCleanup - 1, se::Object::liveObjectCount());
}

// A program may end without the engine's clean-up while a function is being
// optimised in the background; it must still end cleanly, not crash in the
// compile job while the process tears V8 down. The compile job is held back
// so that it is surely in flight at the exit.
TEST(ScriptEngineExit, EndingWithABackgroundCompileInFlightExitsCleanly) {
    // The threadsafe style re-runs the test binary for the child, so V8 is started afresh there.
    // --allow-natives-syntax permits the % calls, and the recompilation delay holds the concurrent
    // compile back for 300 so that it is still pending when std::exit runs. Exit codes 3 and 4
    // tell which step failed, and std::_Exit skips exit handlers for them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const char flags[] = "--allow-natives-syntax --concurrent-recompilation-delay=300";
            v8::V8::SetFlagsFromString(flags, sizeof flags - 1);
            if (!enginetest::start({[](se::Object*) { return true; }})) {
                std::_Exit(3);
            }
            bool ok = false;
            enginetest::eval(
                "function hot(a, b) { return (a * 31 + b) | 0; }"
                "%PrepareFunctionForOptimization(hot); hot(1, 2); hot(3, 4);"
                "%OptimizeFunctionOnNextCall(hot, 'concurrent'); hot(5, 6);",
                &ok);
            if (!ok) {
                std::_Exit(4);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace jswrapper_test
