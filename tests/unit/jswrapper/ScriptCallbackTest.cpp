// se::ScriptCallback: typed arguments, the two lookups, `this`, exceptions,
// and the drop at clean-up.
#include "EngineFixture.h"

#include "scripting/js-bindings/jswrapper/ScriptCallback.h"

namespace jswrapper_test {
namespace {

using Lookup = se::CallbackLookup;
using This = se::CallbackThis;

// Each test starts with app.events.seen, which records every argument as typeof:value into got and
// returns 7. takeGot reads got and empties it, so each check sees only its own calls.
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
    // The template arguments fix the parameter types. Each value is turned into a script value,
    // and std::string and const char* both arrive as strings.
    se::ScriptCallback<int32_t, double, bool, std::string, const char*> seen("app.events", "seen");
    se::Value result;
    EXPECT_TRUE(seen.callWithResult(&result, -3, 1.5, true, std::string("text"), "c"));
    EXPECT_EQ("number:-3,number:1.5,boolean:true,string:text,string:c", takeGot());
    EXPECT_EQ(7, result.toInt32());
}

TEST_F(ScriptCallbackTest, MissingPiecesAreSilentAndLookedUpAgain) {
    // While the path does not exist, call returns false and logs nothing. The lookup is tried
    // again on the next call, so defining app.later later makes it work.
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
    // The default lookup resolves the function once and keeps it rooted, so replacing it, nulling
    // app.events and collecting leave the first function in use.
    se::ScriptCallback<int32_t> once("app.events", "seen");
    ASSERT_TRUE(once.call(1));
    eval("app.events.seen = function () { got.push('replaced'); }; app.events = null;");
    collect();
    EXPECT_TRUE(once.call(2)) << "the first function is kept and stays alive";
    EXPECT_EQ("number:1|number:2", takeGot());

    // A restarted engine: the callback finds the new script's function.
    EngineTest::TearDown();
    // The kept function is dropped at the engine's clean-up, so after the restart the next call
    // looks it up again and finds the new script's function.
    EngineTest::SetUp();
    eval("var got = []; var app = { events: { seen: function (n) { got.push('new' + n); } } };");
    EXPECT_TRUE(once.call(3));
    EXPECT_EQ("new3", takeGot());
}

TEST_F(ScriptCallbackTest, EveryCallLookupSeesReplacementAndDeletion) {
    // kEveryCall resolves path and name on each call, so a replacement is used at once and a
    // deletion makes the call return false.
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
    // kOwner passes the object at the path as this, whichever lookup is used.
    se::ScriptCallback<> everyOwner("app.events", "who", This::kOwner, Lookup::kEveryCall);
    none.call();
    global.call();
    owner.call();
    everyOwner.call();
    // Sloppy-mode functions see the global object for an undefined `this`.
    EXPECT_EQ("global|global|owner|owner", takeGot());
    eval("app.events.strictWho = function () { 'use strict'; got.push(this === undefined ? 'none' : 'other'); };");
    // The defaults give no this, which a strict function sees as undefined.
    se::ScriptCallback<> strictNone("app.events", "strictWho");
    strictNone.call();
    EXPECT_EQ("none", takeGot());
}

TEST_F(ScriptCallbackTest, GlobalFunctionsHaveAnEmptyPath) {
    eval("function tick(ms) { got.push('tick' + ms); }");
    // An empty path looks the name up on the global object.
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
    // A throwing callback makes call return false after the uncaught error reaches the exception
    // callback, and the engine still runs.
    EXPECT_FALSE(bad.call());
    EXPECT_EQ("Uncaught Error: callback failed", reported);
    EXPECT_EQ(3, eval("1 + 2").toInt32()) << "the engine goes on";
}

TEST_F(ScriptCallbackTest, WhatTheNameHoldsDecidesTheCall) {
    struct Case {
        const char* setup;
        bool called;
        const char* got;
        const char* reported;
    };
    // Only something callable counts. A number, null, undefined, or an object with its own call
    // method is skipped silently. A function reached through the prototype, a getter or a Proxy is
    // called. A getter that throws reports its error and fails the call.
    const Case cases[] = {
        {"app.t = 5;", false, "", ""},
        {"app.t = { call: function () {} };", false, "", ""},
        {"app.t = null;", false, "", ""},
        {"app.t = undefined;", false, "", ""},
        {"app = Object.create({ t: function () { got.push('inherited'); } });", true, "inherited", ""},
        {"Object.defineProperty(app, 't', { get: function () { return function () { got.push('getter'); }; } });",
         true, "getter", ""},
        {"app.t = new Proxy(function () { got.push('proxy'); }, {});", true, "proxy", ""},
        {"Object.defineProperty(app, 't', { get: function () { throw new Error('getter failed'); } });", false, "",
         "Uncaught Error: getter failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        eval("app = {};");
        eval(c.setup);
        std::string reported;
        _engine->setExceptionCallback([&](const char*, const char* message, const char*) { reported = message; });
        se::ScriptCallback<> every("app", "t", This::kNone, Lookup::kEveryCall);
        se::ScriptCallback<> once("app", "t");
        tarvo2d::ScopedLogCapture quiet;
        EXPECT_EQ(c.called, every.call());
        EXPECT_EQ(c.called, once.call());
        // Both lookups must agree in each case, so a called case leaves its mark twice, such as
        // "proxy|proxy".
        EXPECT_EQ(c.called ? std::string(c.got) + "|" + c.got : std::string(), takeGot());
        EXPECT_EQ(c.reported, reported);
        _engine->setExceptionCallback(nullptr);
    }
}

TEST_F(ScriptCallbackTest, ANameLookedForWhileMissingIsFoundByALaterEngine) {
    // Looked for at every frame while the script has not defined it.
    se::ScriptCallback<double> tick("", "gameTickLater");
    se::ScriptCallback<double> every("", "gameTickLater", This::kNone, Lookup::kEveryCall);
    // The name is given as UTF-8 bytes and must match the script's escaped property name for the
    // later call to succeed.
    se::ScriptCallback<> named("app", "\xc3\xa9mis");
    // Missing names fail silently on every frame and are looked for again on each call.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(tick.call(frame));
        EXPECT_FALSE(every.call(frame));
        EXPECT_FALSE(named.call());
    }
    EngineTest::TearDown();
    EngineTest::SetUp();
    eval("var got = []; function gameTickLater(ms) { got.push('tick' + ms); }"
         " var app = { '\u00e9mis': function () { got.push('named'); } };");
    EXPECT_TRUE(tick.call(4));
    EXPECT_TRUE(every.call(5));
    EXPECT_TRUE(named.call());
    EXPECT_EQ("tick4|tick5|named", takeGot());
    // Replacing the function with a number makes the every-call lookup fail, while tick still uses
    // the function it found first.
    eval("gameTickLater = 1;");
    EXPECT_FALSE(every.call(6));
    EXPECT_TRUE(tick.call(7)) << "a function found once is kept";
    EXPECT_EQ("tick7", takeGot());
}

TEST_F(ScriptCallbackTest, NothingHappensWithoutAValidEngine) {
    se::ScriptCallback<int32_t> seen("app.events", "seen");
    ASSERT_TRUE(seen.call(1));
    // After the engine's clean-up, both call and exists report false.
    _engine->cleanup();
    EXPECT_FALSE(seen.call(2));
    EXPECT_FALSE(seen.exists());
}

}  // namespace
}  // namespace jswrapper_test
