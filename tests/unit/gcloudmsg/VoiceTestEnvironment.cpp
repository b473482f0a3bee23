/*
 * Gives the whole test program one fresh temporary folder, made on the first call of dataHome()
 * and exported as XDG_DATA_HOME, and registers a gtest environment that deletes it after every
 * test has run. The namespace-scope flag forces the folder to exist during static initialisation,
 * before any test starts.
 */
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace voice_test {
namespace {

std::string makeDataHome() {
    char pattern[] = "/tmp/tarvo-voice-XXXXXX";
    const char* made = mkdtemp(pattern);
    // When mkdtemp fails the path stays empty, so kDataHomeReady is false.
    const std::string path = made != nullptr ? made : "";
    setenv("XDG_DATA_HOME", path.c_str(), 1);
    return path;
}

class DataHomeRemoval : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dataHome(), ignored);
    }
};

const ::testing::Environment* const kRemoval = ::testing::AddGlobalTestEnvironment(new DataHomeRemoval);

}  // namespace

const std::string& dataHome() {
    static const std::string path = makeDataHome();
    return path;
}

// Set before any test can make the voice-message service.
const bool kDataHomeReady = !dataHome().empty();

}  // namespace voice_test
