#include "platform/MachineIdentity.h"

#include "platform/FileUtilsPlatform.h"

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

std::string localApplicationDataFolder() {
    return userDataHome();
}

}  // namespace platform
}  // namespace tarvo2d
