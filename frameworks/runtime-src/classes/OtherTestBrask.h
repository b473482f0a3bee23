// The game's device and log utilities: a fresh device identifier, the
// host's address, the manufacturer text, the system version and label, the
// restart script, appending to a log file and uploading a log file to the
// game's FTP log server.
//
// The upload goes through libcurl and asks for TLS when the server offers it
// (peer and host verified then); the server's URL, user, password and an
// optional CA file are settings (see logUploadSettings). `restart` runs
// "restart.sh" beside the executable with /bin/sh (the path as its one
// argument) and waits for it. Device ids and credentials are never logged
// in full.
//
// Script class `qz.OtherTestBrask` (register callback
// `registerOtherTestBraskModule`). Threads: the main thread; `uploadlog`,
// `restart` and `getMacaddr` block it while they run.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <cstdint>
#include <string>

// Where and as whom logs are uploaded; copied from the settings at each
// upload.
struct LogUploadSettings {
    std::string url;       // TARVO_LOG_FTP_URL: folder URL ending in "/"
    std::string user;      // TARVO_LOG_FTP_USER
    std::string password;  // TARVO_LOG_FTP_PASSWORD
    std::string caFile;    // TARVO_LOG_FTP_CA_FILE: replaces the system bundle when set
    long timeoutSeconds = 120;
};
LogUploadSettings logUploadSettings();

// Uploads the file at `localPath` as `remotePath` below settings.url. True
// when the server stored it. A remote path with control characters, a "\"
// or a ".." segment is refused; other characters are sent percent-encoded.
bool uploadLogFile(const LogUploadSettings& settings, const std::string& localPath, const std::string& remotePath);

// The game's system label: the Windows table for "windows", else
// "<system>_32" / "<system>_64".
std::string systemLabel(const std::string& system, unsigned major, unsigned minor, bool is64Bit);

// A device identifier text made of 16 bytes (GUID layout, third group in
// lower case).
std::string formatDeviceId(const unsigned char bytes[16]);

class OtherTestBrask {
public:
    static constexpr const char* kFallbackDeviceId = "E9F933D0-8E86-46fe-A742-6422DC2C1A1E";
    static constexpr const char* kFallbackAddress = "192.168.0.1";
    static constexpr const char* kManufacturer = "微软";
    static constexpr const char* kDefaultFtpUrl = "ftp://127.0.0.1/";
    static constexpr const char* kDefaultFtpUser = "user_upload";
    static constexpr const char* kDefaultFtpPassword = "Qm3tRz8pWn2hKc5v";

    static OtherTestBrask* getInstance();
    static void destroyInstance();

    std::string getManufacturer();
    std::string getModel();
    void writeQuavenLog(const std::string& text, const std::string& path);
    std::string getMacaddr();
    void otherQuavenInterface(int32_t unused, const std::string& unusedText);
    std::string getSystem();
    int32_t uploadlog(const std::string& localPath, const std::string& remotePath);
    std::string getDevice();
    void restart(int32_t unused);
};

// Register callback: `qz.OtherTestBrask`.
bool registerOtherTestBraskModule(se::Object* global);
