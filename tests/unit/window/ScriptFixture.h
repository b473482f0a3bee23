// A started script engine with a `jsb` object whose handlers record what
// reaches them in the global array `events` (strings). Shared by the window's
// unit and display tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/TextInputBox.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptEventDispatcher.h"
#include "support/EngineSupport.h"

#include <string>

namespace window_test {

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        TextInputBox::hide();
        _engine = se::ScriptEngine::getInstance();
        startEngine();
    }

    void TearDown() override {
        TextInputBox::hide();
        _engine->cleanup();
    }

    void startEngine() {
        ASSERT_TRUE(enginetest::start({[](se::Object*) { return true; }}));
        ScriptEventDispatcher::init();
        eval("var events = []; var jsb = {"
             " onTextInput: function(name, text) { events.push(name + ':' + text); } };");
    }

    // Cleans the engine up and starts a fresh one (a script restart).
    void restartEngine() {
        _engine->cleanup();
        startEngine();
    }

    se::Value eval(const std::string& code) {
        se::Value result;
        EXPECT_TRUE(_engine->evalString(code.c_str(), static_cast<ssize_t>(code.size()), &result, "test.js"));
        return result;
    }

    // The recorded events joined with "|", and the record emptied.
    std::string takeEvents() {
        std::string all = eval("var all = events.join('|'); events = []; all").toString();
        return all;
    }

    se::ScriptEngine* _engine = nullptr;
};

}  // namespace window_test
