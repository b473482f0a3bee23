// Log upload through libcurl to a local FTP server (pyftpdlib) on
// 127.0.0.1: plain, with TLS offered and a self-signed certificate refused
// without its CA, and accepted with it.
#include "OtherTestBrask.h"
#include "net/LocalPeer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;

// One pyftpdlib server process for one test.
class FtpServer : public nettest::PeerProcess {
public:
    // Hands the server script its served directory, the fixed user "user_upload", the password,
    // the mode ("plain" or "tls") and the certificate directory, in that order; each test checks
    // port() is above zero before using it.
    FtpServer(const fs::path& root, const fs::path& certs, const std::string& mode, const std::string& password)
        : PeerProcess(nettest::kPython, "tests/net/services/ftp_server.py",
                      {root.string(), "user_upload", password, mode, certs.string()}) {}
};

class LogUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array
        // and not a string literal; each test gets a fresh directory.
        char pattern[] = "/tmp/tarvo-ftp-XXXXXX";
        _dir = mkdtemp(pattern);
        fs::create_directories(_dir / "root");
        fs::create_directories(_dir / "certs");
        // The CRLF line, the percent sign and the 70000-byte tail mean a byte-for-byte comparison
        // would catch line-ending conversion, format handling of the text or a cut-short file.
        std::ofstream(_dir / "game.log", std::ios::binary) << "line one\r\n100% done\n" << std::string(70000, 'x');
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(_dir, ignored);
    }
    LogUploadSettings settingsFor(const FtpServer& server) {
        LogUploadSettings s = logUploadSettings();
        s.url = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/";
        s.timeoutSeconds = 20;
        return s;
    }
    fs::path _dir;
};

}  // namespace

TEST_F(LogUploadTest, PlainServerStoresTheBytesUnchanged) {
    FtpServer server(_dir / "root", _dir / "certs", "plain", OtherTestBrask::kDefaultFtpPassword);
    ASSERT_GT(server.port(), 0);
    const LogUploadSettings s = settingsFor(server);
    // The remote name holds a space and must arrive as a single file name.
    ASSERT_TRUE(uploadLogFile(s, (_dir / "game.log").string(), "client 1.log"));
    EXPECT_EQ(readFile(_dir / "root" / "client 1.log"), readFile(_dir / "game.log"));
    // The script form reads the settings: the URL from the environment.
    setenv("TARVO_LOG_FTP_URL", s.url.c_str(), 1);
    // uploadlog reports success as 1 and failure as 0; the leading slash still lands the file in
    // the served root.
    EXPECT_EQ(OtherTestBrask::getInstance()->uploadlog((_dir / "game.log").string(), "/second.log"), 1);
    EXPECT_TRUE(fs::exists(_dir / "root" / "second.log"));
    EXPECT_EQ(OtherTestBrask::getInstance()->uploadlog((_dir / "missing.log").string(), "third.log"), 0);
    // A local name holding a NUL names no file (cut there, it names game.log).
    EXPECT_EQ(OtherTestBrask::getInstance()->uploadlog((_dir / "game.log").string() + std::string("\0x", 2), "nul.log"),
              0);
    EXPECT_FALSE(fs::exists(_dir / "root" / "nul.log"));
    // A remote name that climbs out of the root with ".." is refused.
    EXPECT_EQ(OtherTestBrask::getInstance()->uploadlog((_dir / "game.log").string(), "../escape.log"), 0);
    // The CRLF would start a second FTP command; second.log still existing afterwards shows the
    // DELE never ran.
    EXPECT_EQ(OtherTestBrask::getInstance()->uploadlog((_dir / "game.log").string(), "a\r\nDELE second.log"), 0);
    EXPECT_TRUE(fs::exists(_dir / "root" / "second.log"));
    // Cleared so the stale port cannot reach later tests.
    unsetenv("TARVO_LOG_FTP_URL");
}

TEST_F(LogUploadTest, ThePasswordIsASetting) {
    FtpServer server(_dir / "root", _dir / "certs", "plain", "another-secret");
    ASSERT_GT(server.port(), 0);
    LogUploadSettings s = settingsFor(server);
    EXPECT_FALSE(uploadLogFile(s, (_dir / "game.log").string(), "refused.log")) << "the default password is wrong here";
    // Settings are read when built, so settingsFor runs again after the variable is set, and the
    // variable is unset at once so it cannot leak.
    setenv("TARVO_LOG_FTP_PASSWORD", "another-secret", 1);
    s = settingsFor(server);
    unsetenv("TARVO_LOG_FTP_PASSWORD");
    EXPECT_EQ(s.password, "another-secret");
    EXPECT_TRUE(uploadLogFile(s, (_dir / "game.log").string(), "accepted.log"));
    EXPECT_FALSE(fs::exists(_dir / "root" / "refused.log"));
}

TEST_F(LogUploadTest, TlsIsUsedWhenOfferedAndTheCertificateIsChecked) {
    FtpServer server(_dir / "root", _dir / "certs", "tls", OtherTestBrask::kDefaultFtpPassword);
    ASSERT_GT(server.port(), 0);
    LogUploadSettings s = settingsFor(server);
    // With no caFile the self-signed certificate fails verification; the missing file below shows
    // nothing was stored by any route.
    EXPECT_FALSE(uploadLogFile(s, (_dir / "game.log").string(), "untrusted.log"))
        << "a self-signed certificate is refused without its CA";
    EXPECT_FALSE(fs::exists(_dir / "root" / "untrusted.log"));
    s.caFile = (_dir / "certs" / "cert.pem").string();
    ASSERT_TRUE(uploadLogFile(s, (_dir / "game.log").string(), "trusted.log"));
    EXPECT_EQ(readFile(_dir / "root" / "trusted.log"), readFile(_dir / "game.log"));
}
