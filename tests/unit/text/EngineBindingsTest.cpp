// The engine bindings across engine restarts and at clean-up: the local
// store keeps its items through a restart and is closed before every
// clean-up; jsb.onError lets go of a replaced handler, reports uncaught
// errors with location, message and stack, and is gone after clean-up; the
// label renderer's ctor on an object that already holds one releases it;
// the property-list text is JSON with every string escaped.
#include "support/EngineSupport.h"

#include "2d/LabelRenderer.h"
#include "base/LocalStorage.h"
#include "platform/FileUtils.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"
#include "scripting/js-bindings/manual/jsb_platform.h"
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets its own writable directory under the temp path, named by the process id, so the
// local store writes its file there. TearDown puts back the writable path saved in SetUp and
// removes the directory.
class EngineBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("engine_bindings-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // Kept so TearDown can restore it; without that, later tests in the same process would
        // write into a directory that no longer exists.
        savedWritable = tarvo2d::FileUtils::getInstance()->getWritablePath();
        tarvo2d::FileUtils::getInstance()->setWritablePath(dir.string() + "/");
    }
    void TearDown() override {
        // Some tests call cleanup themselves and then start a new engine, so only an engine that
        // is still valid is cleaned up here.
        if (se::ScriptEngine::getInstance()->isValid()) {
            se::ScriptEngine::getInstance()->cleanup();
        }
        tarvo2d::FileUtils::getInstance()->setWritablePath(savedWritable);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    static bool start() {
        // Starts the engine with three registration callbacks; the error-handler test later starts
        // one with a callback that registers nothing.
        return enginetest::start({registerEngineClasses, registerEngineManualBindings, registerLoadFont});
    }
    static std::string text(const std::string& code) {
        bool ok = false;
        se::Value v = enginetest::eval(code, &ok);
        EXPECT_TRUE(ok) << code;
        // Null and undefined are spelled out as words so they can be compared as text; any other
        // value goes through toDisplayString, so the number 7 comes back as "7". A failed
        // evaluation is marked with its code, but a value is still returned.
        return v.isNullOrUndefined() ? std::string(v.isNull() ? "null" : "undefined") : v.toDisplayString();
    }

    fs::path dir;
    std::string savedWritable;
};

TEST_F(EngineBindingsTest, LocalStoreKeepsItsItemsThroughARestart) {
    ASSERT_TRUE(start());
    EXPECT_TRUE(localStorageIsOpen());
    // The store is cleared first so that only the two items set here count towards the length
    // checked after the restart.
    text("sys.localStorage.clear(); sys.localStorage.setItem('level', 7); sys.localStorage.setItem('name', 'Ann')");
    // Cleanup must close the store, which the next line checks; the file must stay on disk so the
    // second start can read the items back.
    se::ScriptEngine::getInstance()->cleanup();
    EXPECT_FALSE(localStorageIsOpen()) << "closed before clean-up";
    EXPECT_TRUE(fs::exists(dir / "jsb.sqlite"));

    ASSERT_TRUE(start());
    // The level was stored as the number 7 and is read back as "7".
    EXPECT_EQ(text("sys.localStorage.getItem('level')"), "7");
    EXPECT_EQ(text("sys.localStorage.getItem('name')"), "Ann");
    EXPECT_EQ(text("sys.localStorage.length"), "2");
    // With these two keys, index 1 is 'name'.
    EXPECT_EQ(text("sys.localStorage.key(1)"), "name");
}

TEST_F(EngineBindingsTest, OnErrorReportsUncaughtErrorsAndLetsGoOfAReplacedHandler) {
    ASSERT_TRUE(start());
    // After `first = null`, the first handler is reachable only through its WeakRef, so deref can
    // stay non-undefined only if jsb.onError still holds it after it was replaced.
    text(R"(
        var seen = [];
        var first = function() { seen.push('first'); };
        var weakFirst = new WeakRef(first);
        jsb.onError(first);
        first = null;
        jsb.onError(function(location, message, stack) {
            seen.push([typeof location, message, typeof stack].join('|'));
            throw new Error('the handler fails too');  // not handed back to it
        });
    )");
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // A WeakRef target that has been deref'd stays alive until V8 clears its kept objects, so they
    // are cleared before collecting; otherwise the check below could not see the handler go.
    engine->getIsolate()->ClearKeptObjects();
    enginetest::collectGarbage();
    EXPECT_EQ(text("weakFirst.deref() === undefined"), "true") << "the replaced handler was let go";
    bool ok = true;
    // The third argument names the script, which gives the handler a location to report; the
    // uncaught throw makes ok false.
    enginetest::eval("throw new Error('boom')", &ok, "boom.js");
    EXPECT_FALSE(ok);
    const std::string seen = text("seen.join(';')");
    // The replaced handler never ran, and the current one got a string location, the message
    // 'boom' and a string stack.
    EXPECT_EQ(seen.find("first"), std::string::npos) << seen;
    EXPECT_NE(seen.find("string|"), std::string::npos) << seen;
    EXPECT_NE(seen.find("boom"), std::string::npos) << seen;
    EXPECT_NE(seen.find("|string"), std::string::npos) << seen;

    engine->cleanup();
    // A new engine without the bindings: nothing of the old handler is left
    // to call (the sanitizer run would see a use after free).
    ASSERT_TRUE(enginetest::start({[](se::Object*) { return true; }}));
    // A throw after the restart must not reach the handler that belonged to the old engine.
    enginetest::eval("throw new Error('after restart')", &ok, "restart.js");
    EXPECT_FALSE(ok);
}

TEST_F(EngineBindingsTest, LabelRendererCtorAgainReleasesTheOldRenderer) {
    ASSERT_TRUE(start());
    text("var r = new jsb.LabelRenderer(); r.init({})");
    se::Value r = enginetest::eval("r");
    ASSERT_TRUE(r.isObject());
    // The script object's private data is the native renderer created by the constructor.
    auto* first = static_cast<tarvo2d::LabelRenderer*>(r.toObject()->getPrivateData());
    ASSERT_NE(first, nullptr);
    // The extra reference lets the test read the count after the script object lets go: 2 now, 1
    // after ctor.
    first->retain();  // observe its count
    EXPECT_EQ(first->getReferenceCount(), 2u);
    text("r.ctor()");
    // Calling ctor again gives back the script object's reference to the old renderer and attaches
    // a new one with a count of 1.
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the script object's reference was given back";
    auto* second = static_cast<tarvo2d::LabelRenderer*>(r.toObject()->getPrivateData());
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_EQ(text("r.getJsComponent()"), "null");
    // The extra reference is dropped, and both the native and the script handles to r are cleared
    // before collecting, so nothing from this test outlives it.
    first->release();
    r.setUndefined();
    text("r = null");
    enginetest::collectGarbage();
}

TEST_F(EngineBindingsTest, PlistTextIsEscapedJson) {
    struct Case {
        const char* body;
        const char* json;
    };
    // Each body is wrapped in a plist root before conversion. An empty expected string means the
    // conversion is refused, as for the integer "12abc" and the real "+1".
    const Case cases[] = {
        {"<dict><key>a\"b</key><string>c\\d</string></dict>", R"({"a\"b":"c\\d"})"},
        {"<dict><key>t</key><string>x\ty</string></dict>", R"({"t":"x\ty"})"},
        // Line breaks stay line breaks (escaped), in keys and values alike.
        {"<dict><key>m</key><string>two\nlines\n\nand\tmore\n</string></dict>", R"({"m":"two\nlines\n\nand\tmore\n"})"},
        {"<dict><key>a\nb</key><string>\nx</string></dict>", R"({"a\nb":"\nx"})"},
        {"<array><string>\x01\x1f</string></array>", R"(["\u0001\u001f"])"},
        {"<dict><key>d</key><date>2021-05-06T07:08:09Z</date></dict>", R"({"d":"2021-05-06T07:08:09Z"})"},
        {"<array><integer>3</integer><real>-0.5</real><true/></array>", "[3,-0.5,true]"},
        {"<dict><key>n</key><integer>12abc</integer></dict>", ""},
        {"<dict><key>n</key><real>+1</real></dict>", ""},
    };
    for (const Case& c : cases) {
        const std::string xml = std::string("<plist version=\"1.0\">") + c.body + "</plist>";
        EXPECT_EQ(plistToJsonText(xml), c.json) << c.body;
    }
}

// Only a single-quoted url counts: double quotes give "". The first usable url wins, and one whose
// name holds a line break is skipped for the next. Inner spaces are kept, blanks around the name
// are trimmed, and empty or unclosed urls give "".
TEST(FontUrlTest, FirstSingleQuotedUrlWithBlanksTrimmed) {
    EXPECT_EQ(fontUrlFileName("url('fonts/Title.ttf')"), "fonts/Title.ttf");
    EXPECT_EQ(fontUrlFileName("url(  ' fonts/Title.ttf '  )"), "fonts/Title.ttf");
    EXPECT_EQ(fontUrlFileName("url(\"fonts/Title.ttf\")"), "");
    EXPECT_EQ(fontUrlFileName("url('a.ttf') url('b.ttf')"), "a.ttf");
    EXPECT_EQ(fontUrlFileName("url('bad\nname.ttf') url('b.ttf')"), "b.ttf");
    EXPECT_EQ(fontUrlFileName("url('x y.ttf')"), "x y.ttf");
    EXPECT_EQ(fontUrlFileName("url('')"), "");
    EXPECT_EQ(fontUrlFileName("url('unclosed"), "");
    EXPECT_EQ(fontUrlFileName(""), "");
}

}  // namespace
