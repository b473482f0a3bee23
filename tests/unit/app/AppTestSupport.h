// Helpers of the application tests: a temporary folder and a started script
// engine with the game's modules registered.
#pragma once

#include <gtest/gtest.h>

#include "jsb_module_register.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "support/EngineSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace app_test {

// A fresh folder under the temp folder, removed with its content at the end.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/tarvo-app-XXXXXX";
        const char* made = mkdtemp(pattern);
        _path = made != nullptr ? made : "";
    }
    ~TempFolder() {
        if (!_path.empty()) {
            const std::string command = "rm -rf '" + _path + "'";
            const int rc = std::system(command.c_str());
            (void)rc;
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

inline std::string readFile(const std::string& path, bool* exists = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (exists != nullptr) {
        *exists = static_cast<bool>(in);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Registers the game's module table (whose hooks make and drop the class
// registry) and starts the engine; call again after every clean-up.
inline bool startWithGameModules() {
    registerAllNativeModules();
    return enginetest::start({}, enginetest::Registry::kWithout);
}

// The engine started with every module of the game's table.
class ModulesEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        _engine = se::ScriptEngine::getInstance();
        ASSERT_TRUE(startWithGameModules());
    }
    void TearDown() override { _engine->cleanup(); }

    se::Value eval(const std::string& code, bool* ok = nullptr) { return enginetest::eval(code, ok); }
    se::Object* global() { return _engine->getGlobalObject(); }

    se::ScriptEngine* _engine = nullptr;
};

}  // namespace app_test
