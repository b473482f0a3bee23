/*
 * Backs the script class qz.OtherTestBrask with host queries and actions: an OS version string, a
 * system label, the host IPv4 address, a fresh random device id, appending to a log file,
 * uploading a log over FTP or FTPS, and running a restart script. One shared instance is created
 * on demand by getInstance and freed by destroyInstance, which is also reached from the script's
 * static destroy. Log upload reads its settings through serviceSetting on each call, builds a
 * checked remote path and sends the file with libcurl. registerOtherTestBraskModule installs the
 * member table under the "qz" namespace.
 */
#include "OtherTestBrask.h"

#include "ServiceSupport.h"

#include "platform/ApplicationPlatform.h"
#include "platform/FileUtilsPlatform.h"
#include "platform/Log.h"
#include "platform/SystemInfo.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <curl/curl.h>
#include <iterator>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

namespace sys = tarvo2d::system_info;

OtherTestBrask* s_instance = nullptr;

// The call_once makes curl_global_init run once per process, however many threads call it.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The remote path percent-encoded for the URL, or "" when it is refused.
std::string encodeRemotePath(const std::string& remote) {
    // Leading slashes are skipped, so "/logs/a.txt" and "logs/a.txt" encode alike.
    size_t start = 0;
    while (start < remote.size() && remote[start] == '/') {
        ++start;
    }
    std::string out;
    std::string segment;
    auto endSegment = [&]() {
        // A ".." segment refuses the whole path; empty segments from "//" are kept.
        if (segment == "..") {
            return false;
        }
        segment.clear();
        return true;
    };
    for (size_t i = start; i < remote.size(); ++i) {
        const auto c = static_cast<unsigned char>(remote[i]);
        // Control bytes, DEL and backslash make the path refused outright rather than escaped.
        if (c < 0x20 || c == 0x7F || c == '\\') {
            return std::string();
        }
        if (c == '/') {
            if (!endSegment()) {
                return std::string();
            }
            out.push_back('/');
            continue;
        }
        segment.push_back(static_cast<char>(c));
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            // Three characters plus the terminator fill the 4-byte buffer. For example, a space
            // becomes "%20", so "logs/a b.txt" encodes as "logs/a%20b.txt".
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    // A path that is empty, ends with '/' or ends in ".." names no file and is refused.
    if (!endSegment() || out.empty() || out.back() == '/') {
        return std::string();
    }
    return out;
}

}  // namespace

LogUploadSettings logUploadSettings() {
    LogUploadSettings s;
    s.url = serviceSetting("TARVO_LOG_FTP_URL", OtherTestBrask::kDefaultFtpUrl);
    // A trailing '/' is ensured so the encoded remote path can be appended directly; an empty
    // setting becomes "/".
    if (s.url.empty() || s.url.back() != '/') {
        s.url.push_back('/');
    }
    s.user = serviceSetting("TARVO_LOG_FTP_USER", OtherTestBrask::kDefaultFtpUser);
    s.password = serviceSetting("TARVO_LOG_FTP_PASSWORD", OtherTestBrask::kDefaultFtpPassword);
    s.caFile = serviceSetting("TARVO_LOG_FTP_CA_FILE", "");
    return s;
}

bool uploadLogFile(const LogUploadSettings& settings, const std::string& localPath, const std::string& remotePath) {
    const std::string encoded = encodeRemotePath(remotePath);
    if (encoded.empty()) {
        tarvo2d::log("[OtherTestBrask] uploadlog refused: the remote path is not a plain file path");
        return false;
    }
    // The file is opened in binary mode and closed by the unique_ptr on every return path. Seeking
    // to the end gives its size through ftell.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(tarvo2d::platform::openFile(localPath, "rb"), std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
        tarvo2d::log("[OtherTestBrask] uploadlog failed: cannot read %s", localPath.c_str());
        return false;
    }
    const long size = std::ftell(file.get());
    // The file is rewound so the upload starts from the first byte.
    std::rewind(file.get());
    if (size < 0) {
        return false;
    }
    initCurlOnce();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return false;
    }
    CURL* c = curl.get();
    const std::string url = settings.url + encoded;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Only ftp and ftps are allowed, whatever scheme the configured URL has.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // With no read callback set, libcurl reads the upload from this FILE* with fread, and the size
    // set next tells the server how many bytes to expect.
    curl_easy_setopt(c, CURLOPT_READDATA, file.get());
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
    // TLS when the server offers it; then the peer and its name are checked.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
    }
    // Stops libcurl from using signals for its timeouts, which matters when this runs off the main
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, settings.timeoutSeconds);
    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        tarvo2d::log("[OtherTestBrask] uploadlog failed: %s", curl_easy_strerror(result));
        return false;
    }
    return true;
}

// Labels a system as name plus "_32" or "_64", e.g. "linux_64". Windows versions are looked up by
// exact major and minor in kRows: 6.1 on 64-bit gives "windows7_64", while a pair not in the
// table, such as 10.0, gives "windows10_32" whatever the bitness.
std::string systemLabel(const std::string& system, unsigned major, unsigned minor, bool is64Bit) {
    if (system != "windows") {
        return system + (is64Bit ? "_64" : "_32");
    }
    struct Row {
        unsigned major, minor;
        const char* name32;
        const char* name64;
    };
    static const Row kRows[] = {
        {5, 0, "Windows2000_32", "Windows2000_64"}, {5, 1, "WindowsXP_32", "WindowsXP_64"},
        {5, 2, "windowsVista_32", "windowsVista_64"}, {6, 0, "Windows2003_32", "Windows2003_64"},
        {6, 1, "windows7_32", "windows7_64"},         {6, 2, "windows10_32", "windows10_64"},
    };
    for (const Row& row : kRows) {
        if (row.major == major && row.minor == minor) {
            return is64Bit ? row.name64 : row.name32;
        }
    }
    return "windows10_32";
}

std::string formatDeviceId(const unsigned char b[16]) {
    char text[64];
    // The first 8 bytes are read big-endian into groups of 4, 2 and 2 bytes, and the last 8 are
    // printed one by one. The text is 36 characters, well inside the buffer.
    const unsigned data1 = (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | b[3];
    const unsigned data2 = (unsigned(b[4]) << 8) | b[5];
    const unsigned data3 = (unsigned(b[6]) << 8) | b[7];
    std::snprintf(text, sizeof text, "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3, b[8],
                  b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

OtherTestBrask* OtherTestBrask::getInstance() {
    // Created lazily on first use, with no lock.
    if (s_instance == nullptr) {
        s_instance = new OtherTestBrask();
    }
    return s_instance;
}

void OtherTestBrask::destroyInstance() {
    delete s_instance;
    // Cleared so a later getInstance builds a new instance rather than returning freed memory.
    s_instance = nullptr;
}

std::string OtherTestBrask::getManufacturer() {
    return kManufacturer;
}

std::string OtherTestBrask::getModel() {
    const sys::SystemVersion v = sys::systemVersion();
    tarvo2d::log("------------C++ >> >>  操作系统版本 :      %u.%u.%u", v.major, v.minor, v.build);
    // Returns "major;minor;build;", e.g. 10, 0 and 19045 give "10;0;19045;".
    return std::to_string(v.major) + ";" + std::to_string(v.minor) + ";" + std::to_string(v.build) + ";";
}

void OtherTestBrask::writeQuavenLog(const std::string& text, const std::string& path) {
    // Opened in append-binary mode, so the text is added as raw bytes with no newline. A file that
    // cannot be opened is skipped silently.
    std::FILE* file = tarvo2d::platform::openFile(path, "ab");
    if (file == nullptr) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

std::string OtherTestBrask::getMacaddr() {
    int error = 0;
    // Answers the host's IPv4 address text. An error code is only logged; a non-empty address is
    // still returned, and an empty one is replaced by kFallbackAddress.
    const std::string address = sys::hostIPv4Address(&error);
    if (error != 0) {
        tarvo2d::log("Error: %u", static_cast<unsigned>(error));
    }
    return address.empty() ? kFallbackAddress : address;
}

// Does nothing; both arguments are ignored.
void OtherTestBrask::otherQuavenInterface(int32_t /*unused*/, const std::string& /*unusedText*/) {
    // No console window here: standard output stays where it is.
}

std::string OtherTestBrask::getSystem() {
    const sys::SystemVersion v = sys::systemVersion();
    return systemLabel(sys::systemName(), v.major, v.minor, sys::nativeArchitectureIs64Bit());
}

int32_t OtherTestBrask::uploadlog(const std::string& localPath, const std::string& remotePath) {
    // Scripts receive 1 for a finished upload and 0 for any refusal or failure. The settings are
    // read afresh on every call.
    return uploadLogFile(logUploadSettings(), localPath, remotePath) ? 1 : 0;
}

std::string OtherTestBrask::getDevice() {
    unsigned char bytes[16];
    // New random bytes on each call, so each call answers a different id; if no random bytes can
    // be had, the fixed kFallbackDeviceId is returned instead.
    if (!sys::randomBytes(bytes, sizeof bytes)) {
        std::fputs("create guid error\n", stderr);
        return kFallbackDeviceId;
    }
    // Setting these bits makes the id a version-4 UUID with the standard variant.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const std::string id = formatDeviceId(bytes);
    // Only the masked form of the id goes to the log.
    tarvo2d::log("guid: %s", maskedId(id).c_str());
    return id;
}

void OtherTestBrask::restart(int32_t /*unused*/) {
    std::string folder = tarvo2d::application_platform::executablePath();
    const size_t slash = folder.rfind('/');
    // The folder is the executable path up to its last '/', or "." when the path has none.
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    const std::string script = folder + "/" + sys::restartScriptName();
    // Blocks until the script ends; its exit status is only logged.
    const int status = sys::runScriptAndWait(script);
    tarvo2d::log("[OtherTestBrask] restart: %s ended with %d", script.c_str(), status);
}

// ---------------------------------------------------------------------------
// Script class qz.OtherTestBrask.

namespace {

se::ScriptClass* jsb_OtherTestBrask_class = nullptr;

using B = OtherTestBrask;

// Only the shared instance's script object is cut loose.
bool js_OtherTestBrask_OtherTestBrask_destroy(se::CallState& s) {
    // destroy takes no arguments; any argument is reported and the call fails.
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(SE_BIND_SITE(js_OtherTestBrask_OtherTestBrask_destroy), s.args().size(), 0);
        return false;
    }
    // Unbinds the script object from the instance before destroyInstance deletes it. With no
    // instance, the call does nothing and still succeeds.
    if (s_instance != nullptr) {
        se::bind::detachNativeObject(s_instance);
        OtherTestBrask::destroyInstance();
    }
    return true;
}

}  // namespace

// One row per script member: a default constructor, the instance methods, the static destroy, the
// getInstance singleton getter and a finalizer.
const se::bind::Member kOtherTestBraskMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_OtherTestBrask_constructor, jsb_OtherTestBrask_class, OtherTestBrask),
    SE_ROW_METHOD("getManufacturer", js_OtherTestBrask_OtherTestBrask_getManufacturer, &B::getManufacturer),
    SE_ROW_METHOD("getModel", js_OtherTestBrask_OtherTestBrask_getModel, &B::getModel),
    SE_ROW_METHOD("writeQuavenLog", js_OtherTestBrask_OtherTestBrask_writeQuavenLog, &B::writeQuavenLog),
    SE_ROW_METHOD("getMacaddr", js_OtherTestBrask_OtherTestBrask_getMacaddr, &B::getMacaddr),
    SE_ROW_METHOD("otherQuavenInterface", js_OtherTestBrask_OtherTestBrask_otherQuavenInterface,
                  &B::otherQuavenInterface),
    SE_ROW_METHOD("getSystem", js_OtherTestBrask_OtherTestBrask_getSystem, &B::getSystem),
    SE_ROW_METHOD("uploadlog", js_OtherTestBrask_OtherTestBrask_uploadlog, &B::uploadlog),
    SE_ROW_METHOD("getDevice", js_OtherTestBrask_OtherTestBrask_getDevice, &B::getDevice),
    SE_ROW_METHOD("restart", js_OtherTestBrask_OtherTestBrask_restart, &B::restart),
    SE_ROW_STATIC_FUNC("destroy", js_OtherTestBrask_OtherTestBrask_destroy),
    SE_ROW_SINGLETON_GETTER("getInstance", js_OtherTestBrask_OtherTestBrask_getInstance, &B::getInstance),
    SE_ROW_FINALIZER(js_OtherTestBrask_finalize, OtherTestBrask),
};

bool registerOtherTestBraskModule(se::Object* global) {
    // The class "OtherTestBrask" is created in the "qz" namespace object, installed, registered
    // for the C++ type and kept in jsb_OtherTestBrask_class, and only then is the namespace
    // reference released.
    se::Object* ns = se::bind::namespaceObject(global, "qz");
    se::ScriptClass* cls =
        se::bind::createClass("OtherTestBrask", ns, nullptr, kOtherTestBraskMembers, std::size(kOtherTestBraskMembers));
    cls->install();
    ClassTypeRegistry::registerClass<OtherTestBrask>(cls);
    jsb_OtherTestBrask_class = cls;
    ns->decRef();
    return true;
}
