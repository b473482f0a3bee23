// A started script engine for one test, torn down after it (the engine is
// cleaned up, never destroyed: V8 lives for the whole process).
#pragma once

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "TestClasses.h"
#include "support/EngineSupport.h"

#include <string>

namespace jswrapper_test {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        _engine = se::ScriptEngine::getInstance();
        addRegisterCallbacks();
        ASSERT_TRUE(enginetest::start({[](se::Object*) { return true; }}));
    }

    virtual void addRegisterCallbacks() {}

    void TearDown() override {
        _engine->cleanup();
        _engine->setExceptionCallback(nullptr);
        _engine->setScriptExceptionCallback(nullptr);
    }

    // Evaluates `code`; the completion value (undefined when none).
    se::Value eval(const std::string& code, bool* ok = nullptr) { return enginetest::eval(code, ok); }

    // Two full collections and a pump, so finalizers have run.
    void collect() { enginetest::collectGarbage(); }

    se::Object* global() { return _engine->getGlobalObject(); }

    se::ScriptEngine* _engine = nullptr;
};

// With jsb.Animal, jsb.Dog and jsb.Plain installed.
class BoundEngineTest : public EngineTest {
protected:
    void addRegisterCallbacks() override { _engine->addRegisterCallback(testbind::registerTestClasses); }
};

}  // namespace jswrapper_test
