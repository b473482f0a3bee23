// se::ScriptCallback: typed arguments, the two lookups, `this`, exceptions,
// and the drop at clean-up.
#include "EngineFixture.h"

#include "scripting/js-bindings/jswrapper/ScriptCallback.h"

namespace jswrapper_test {
namespace {

using Lookup = se::CallbackLookup;
using This = se::CallbackThis;

class ScriptCallbackTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eval("var got = []; var app = { events: { seen: function () {"
             "  got.push(Array.prototype.slice.call(arguments).map(function (a) { return typeof a + ':' + a; }).join(','));"
             "  return 7; } } };");
    }
    std::string takeGot() {
        const std::string text = eval("got.join('|')").toString();
        eval("got = [];");
        return text;
    }
};

TEST_F(ScriptCallbackTest, ConvertsTypedArgumentsAndGivesTheResult) {
    se::ScriptCallback<int32_t, double, bool, std::string, const char*> seen("app.events", "seen");
    se::Value result;
    EXPECT_TRUE(seen.callWithResult(&result, -3, 1.5, true, std::string("text"), "c"));
    EXPECT_EQ("number:-3,number:1.5,boolean:true,string:text,string:c", takeGot());
    EXPECT_EQ(7, result.toInt32());
}

TEST_F(ScriptCallbackTest, MissingPiecesAreSilentAndLookedUpAgain) {
    se::ScriptCallback<int32_t> later("app.later", "fire");
    tarvo2d::ScopedLogCapture capture;
    EXPECT_FALSE(later.call(1));
    EXPECT_FALSE(later.exists());
    eval("app.later = { fire: function (n) { got.push('fired' + n); } };");
    EXPECT_TRUE(later.call(2));
    EXPECT_EQ("fired2", takeGot());
    EXPECT_EQ("", capture.all());
}

TEST_F(ScriptCallbackTest, FoundOnceIsKeptRootedUntilTheCleanUp) {
    se::ScriptCallback<int32_t> once("app.events", "seen");
    ASSERT_TRUE(once.call(1));
    eval("app.events.seen = function () { got.push('replaced'); }; app.events = null;");
    collect();
    EXPECT_TRUE(once.call(2)) << "the first function is kept and stays alive";
    EXPECT_EQ("number:1|number:2", takeGot());

    // A restarted engine: the callback finds the new script's function.
    EngineTest::TearDown();
    EngineTest::SetUp();
    eval("var got = []; var app = { events: { seen: function (n) { got.push('new' + n); } } };");
    EXPECT_TRUE(once.call(3));
    EXPECT_EQ("new3", takeGot());
}

TEST_F(ScriptCallbackTest, EveryCallLookupSeesReplacementAndDeletion) {
    se::ScriptCallback<int32_t> every("app.events", "seen", This::kNone, Lookup::kEveryCall);
    ASSERT_TRUE(every.call(1));
    eval("app.events.seen = function (n) { got.push('replaced' + n); };");
    EXPECT_TRUE(every.call(2));
    eval("delete app.events.seen;");
    EXPECT_FALSE(every.call(3));
    EXPECT_EQ("number:1|replaced2", takeGot());
}

TEST_F(ScriptCallbackTest, ThisIsNoneGlobalOrOwner) {
    eval("app.events.who = function () { got.push(this === undefined ? 'none' :"
         " this === globalThis ? 'global' : this === app.events ? 'owner' : 'other'); };");
    se::ScriptCallback<> none("app.events", "who", This::kNone);
    se::ScriptCallback<> global("app.events", "who", This::kGlobal);
    se::ScriptCallback<> owner("app.events", "who", This::kOwner);
    se::ScriptCallback<> everyOwner("app.events", "who", This::kOwner, Lookup::kEveryCall);
    none.call();
    global.call();
    owner.call();
    everyOwner.call();
    // Sloppy-mode functions see the global object for an undefined `this`.
    EXPECT_EQ("global|global|owner|owner", takeGot());
    eval("app.events.strictWho = function () { 'use strict'; got.push(this === undefined ? 'none' : 'other'); };");
    se::ScriptCallback<> strictNone("app.events", "strictWho");
    strictNone.call();
    EXPECT_EQ("none", takeGot());
}

TEST_F(ScriptCallbackTest, GlobalFunctionsHaveAnEmptyPath) {
    eval("function tick(ms) { got.push('tick' + ms); }");
    se::ScriptCallback<double> tick("", "tick");
    EXPECT_TRUE(tick.call(16));
    EXPECT_EQ("tick16", takeGot());
}

TEST_F(ScriptCallbackTest, AThrownExceptionIsReportedAndTheCallFails) {
    std::string reported;
    _engine->setExceptionCallback([&](const char*, const char* message, const char*) { reported = message; });
    eval("app.events.bad = function () { throw new Error('callback failed'); };");
    se::ScriptCallback<> bad("app.events", "bad");
    tarvo2d::ScopedLogCapture quiet;
    EXPECT_FALSE(bad.call());
    EXPECT_EQ("Uncaught Error: callback failed", reported);
    EXPECT_EQ(3, eval("1 + 2").toInt32()) << "the engine goes on";
}

TEST_F(ScriptCallbackTest, NothingHappensWithoutAValidEngine) {
    se::ScriptCallback<int32_t> seen("app.events", "seen");
    ASSERT_TRUE(seen.call(1));
    _engine->cleanup();
    EXPECT_FALSE(seen.call(2));
    EXPECT_FALSE(seen.exists());
}

}  // namespace
}  // namespace jswrapper_test
