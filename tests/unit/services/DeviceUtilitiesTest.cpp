// The device and log utilities: identifiers, labels, the version text, the
// log appender and the restart script runner.
#include "OtherTestBrask.h"

#include "platform/Log.h"
#include "platform/SystemInfo.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;

// Accepts only digits plus the letters a–f (when `lower`) or A–F (otherwise), so a group in mixed
// case fails; an empty text passes because the loop never runs.
bool isHex(const std::string& text, bool lower) {
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = lower ? (c >= 'a' && c <= 'f') : (c >= 'A' && c <= 'F');
        if (!digit && !letter) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Two calls must give different ids, so each call makes a new id. The capture lets the log be
// searched for the full id.
TEST(DeviceUtilities, DeviceIdsAreFreshGuidTexts) {
    tarvo2d::ScopedLogCapture capture;
    const std::string a = OtherTestBrask::getInstance()->getDevice();
    const std::string b = OtherTestBrask::getInstance()->getDevice();
    EXPECT_NE(a, b);
    for (const std::string& id : {a, b}) {
        // 36 characters are 32 hex digits and four dashes in groups of 8-4-4-4-12, so the groups
        // start at offsets 0, 9, 14, 19 and 24. The dashes themselves are not checked.
        ASSERT_EQ(id.size(), 36u) << id;
        EXPECT_TRUE(isHex(id.substr(0, 8), false)) << id;
        EXPECT_TRUE(isHex(id.substr(9, 4), false)) << id;
        // Only this group is held to lower case and the others to upper case. Digits pass either
        // way.
        EXPECT_TRUE(isHex(id.substr(14, 4), true)) << "third group in lower case: " << id;
        EXPECT_EQ(id[14], '4') << "a random (version 4) identifier";
        // The fourth and fifth groups are joined and checked as one run of 16 digits.
        EXPECT_TRUE(isHex(id.substr(19, 4) + id.substr(24), false)) << id;
        EXPECT_EQ(capture.all().find(id), std::string::npos) << "never logged in full";
    }
    // The log shows the id only in masked form: its first four characters followed by three stars.
    EXPECT_NE(capture.all().find("guid: " + a.substr(0, 4) + "***"), std::string::npos) << capture.all();
}

TEST(DeviceUtilities, DeviceIdLayoutFollowsTheGuidFields) {
    const unsigned char bytes[16] = {0xE9, 0xF9, 0x33, 0xD0, 0x8E, 0x86, 0x46, 0xFE,
                                     0xA7, 0x42, 0x64, 0x22, 0xDC, 0x2C, 0x1A, 0x1E};
    // A fixed 16-byte value must format to exactly the fallback id text, so that constant is what
    // the formatter makes of these bytes.
    EXPECT_EQ(formatDeviceId(bytes), OtherTestBrask::kFallbackDeviceId);
}

TEST(DeviceUtilities, SystemLabelsFollowTheGamesTable) {
    struct Case {
        const char* system;
        unsigned major, minor;
        bool is64;
        const char* label;
    };
    // Each row pins the exact label for one version and bitness, letter case included. For linux
    // the version numbers do not change the label.
    const Case cases[] = {
        {"windows", 5, 0, false, "Windows2000_32"}, {"windows", 5, 1, true, "WindowsXP_64"},
        {"windows", 5, 2, false, "windowsVista_32"}, {"windows", 6, 0, true, "Windows2003_64"},
        {"windows", 6, 1, false, "windows7_32"},    {"windows", 6, 1, true, "windows7_64"},
        {"windows", 6, 2, true, "windows10_64"},    {"windows", 10, 0, true, "windows10_32"},
        {"windows", 10, 0, false, "windows10_32"},  {"linux", 6, 1, true, "linux_64"},
        {"linux", 5, 10, false, "linux_32"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(systemLabel(c.system, c.major, c.minor, c.is64), c.label) << c.major << "." << c.minor;
    }
    // On this build the instance reports a linux label, with the suffix chosen by system_info's
    // native-architecture check.
    EXPECT_EQ(OtherTestBrask::getInstance()->getSystem(),
              tarvo2d::system_info::nativeArchitectureIs64Bit() ? "linux_64" : "linux_32");
}

TEST(DeviceUtilities, ModelIsThreeNumbersEachFollowedByASemicolon) {
    tarvo2d::ScopedLogCapture capture;
    const std::string model = OtherTestBrask::getInstance()->getModel();
    // Walks the text once. Digits gather in `digits`, and each ';' closes one number, which must
    // have at least one digit; for example "10;0;19045;" counts three.
    int numbers = 0;
    std::string digits;
    for (char c : model) {
        if (c == ';') {
            EXPECT_FALSE(digits.empty()) << model;
            digits.clear();
            ++numbers;
        } else {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << model;
            digits.push_back(c);
        }
    }
    EXPECT_EQ(numbers, 3) << model;
    // The text must end in ';', so nothing trails the third number.
    EXPECT_EQ(model.back(), ';');
    // Getting the model writes this text to standard output, where the capture collects it.
    EXPECT_NE(capture.out().find("操作系统版本"), std::string::npos);
}

TEST(DeviceUtilities, AddressIsDottedDecimal) {
    const std::string address = OtherTestBrask::getInstance()->getMacaddr();
    // Counts the dots and rejects any other character that is not a digit. Only the count of four
    // fields is fixed; the field values and empty fields are not checked.
    int dots = 0;
    for (char c : address) {
        dots += c == '.';
        EXPECT_TRUE(c == '.' || std::isdigit(static_cast<unsigned char>(c))) << address;
    }
    EXPECT_EQ(dots, 3) << address;
}

TEST(DeviceUtilities, QuavenLogAppendsTheTextUnchanged) {
    // The process id in the name keeps parallel runs from sharing one log file.
    const fs::path path = fs::temp_directory_path() / ("quaven-" + std::to_string(getpid()) + ".log");
    OtherTestBrask log;
    // The `%` sequences must land as written, so the text is not used as a format string. The
    // second write is appended right after the first, with no separator added.
    log.writeQuavenLog("100% %s %n\n", path.string());
    log.writeQuavenLog("second", path.string());
    EXPECT_EQ(readFile(path), "100% %s %n\nsecond");
    log.writeQuavenLog("x", "/no/such/folder/file.log");  // nothing, no crash
    // A name holding a NUL names no file (cut there, it would name the log).
    log.writeQuavenLog("cut", path.string() + std::string("\0.old", 5));
    // A single trailing NUL is the sharpest case: cut there, the name is exactly the log's path.
    log.writeQuavenLog("cut", path.string() + std::string(1, '\0'));
    // The log still holds only the first two writes, so both names containing a NUL were refused.
    EXPECT_EQ(readFile(path), "100% %s %n\nsecond");
    fs::remove(path);
}

TEST(DeviceUtilities, ScriptsRunWithTheirPathAsTheOneArgument) {
    // The folder name holds a space and `; touch injected`. A path handed unquoted to a shell
    // would split at the space and run `touch injected` as a second command in the working
    // directory.
    const fs::path dir = fs::temp_directory_path() / ("restart dir; touch injected " + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "restart.sh";
    // The script writes its own path ($0) and its argument count ($#) into a file beside itself,
    // then exits with 7.
    std::ofstream(script) << "echo \"$0|$#\" > \"$(dirname \"$0\")/ran.txt\"\nexit 7\n";
    EXPECT_EQ(tarvo2d::system_info::runScriptAndWait(script.string()), 7) << "waits and answers the status";
    // A $# of 0 means the path arrives as the script's name and no further arguments are passed.
    EXPECT_EQ(readFile(dir / "ran.txt"), script.string() + "|0\n");
    EXPECT_FALSE(fs::exists("injected")) << "the path is never read as a command";
    // A missing script still yields a status, but it must not be zero.
    EXPECT_NE(tarvo2d::system_info::runScriptAndWait((dir / "missing.sh").string()), 0);
    EXPECT_EQ(std::string(tarvo2d::system_info::restartScriptName()), "restart.sh");
    fs::remove_all(dir);
}

TEST(DeviceUtilities, UploadSettingsDefaultToTheGamesValues) {
    // All three variables are cleared first, so the defaults are seen whatever the environment
    // held.
    unsetenv("TARVO_LOG_FTP_URL");
    unsetenv("TARVO_LOG_FTP_USER");
    unsetenv("TARVO_LOG_FTP_PASSWORD");
    LogUploadSettings s = logUploadSettings();
    EXPECT_EQ(s.user, "user_upload");
    EXPECT_EQ(s.password, "Qm2hFr5nAs2tSl2p");
    EXPECT_EQ(s.url, OtherTestBrask::kDefaultFtpUrl);
    setenv("TARVO_LOG_FTP_URL", "ftp://logs.example:2121/game", 1);
    setenv("TARVO_LOG_FTP_USER", "someone", 1);
    s = logUploadSettings();
    // A trailing slash is added to a URL taken from the environment.
    EXPECT_EQ(s.url, "ftp://logs.example:2121/game/");
    EXPECT_EQ(s.user, "someone");
    // Restores the unset state so later tests see the defaults again.
    unsetenv("TARVO_LOG_FTP_URL");
    unsetenv("TARVO_LOG_FTP_USER");
}
