/*
 * Reads the machine's identifier from the systemd file or, when that is empty or unreadable, from
 * the D-Bus copy, with surrounding whitespace trimmed. An application-specific ID is derived from
 * it as the first 16 bytes of an HMAC-SHA256 keyed with that identifier over the application name,
 * written as 32 lowercase hex digits. Each application gets a stable value that differs from the
 * raw identifier. Both functions return an empty string when no identifier can be read.
 */
#include "platform/MachineIdentity.h"

#include "platform/FileUtilsPlatform.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <memory>

namespace tarvo2d {
namespace platform {
namespace {

constexpr size_t kLongestGuid = 63;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string readIdentifier(const char* path) {
    std::unique_ptr<ReadableFile> file = openFileForReading(path);
    if (!file) {
        return std::string();
    }
    char buffer[kLongestGuid + 1];
    // At most 63 bytes are read. The spare byte in the buffer is never used, because the string is
    // built from a begin and a length rather than from a terminator.
    const size_t got = file->read(buffer, kLongestGuid);
    size_t begin = 0;
    size_t end = got;
    while (begin < end && isSpace(buffer[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(buffer[end - 1])) {
        --end;
    }
    return std::string(buffer + begin, end - begin);
}

}  // namespace

std::string machineGuid() {
    // systemd's identifier, or D-Bus's copy of it on systems without systemd.
    std::string guid = readIdentifier("/etc/machine-id");
    if (guid.empty()) {
        guid = readIdentifier("/var/lib/dbus/machine-id");
    }
    return guid;
}

std::string applicationMachineId(const std::string& application) {
    const std::string machine = machineGuid();
    if (machine.empty()) {
        return std::string();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), machine.data(), static_cast<int>(machine.size()),
             reinterpret_cast<const unsigned char*>(application.data()), application.size(), digest, &length) ==
            nullptr ||
        length < 16) {
        return std::string();
    }
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string localApplicationDataFolder() {
    return userDataHome();
}

}  // namespace platform
}  // namespace tarvo2d
