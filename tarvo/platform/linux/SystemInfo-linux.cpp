// Linux forms of the device facts: getrandom, gethostname + getaddrinfo,
// uname, and posix_spawn of /bin/sh.
#include "platform/SystemInfo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvo2d {
namespace system_info {

bool randomBytes(void* into, size_t size) {
    auto* bytes = static_cast<unsigned char*>(into);
    size_t got = 0;
    while (got < size) {
        // getrandom may fill fewer bytes than asked, so the loop resumes where it stopped. EINTR
        // is retried, and any other error fails the whole call.
        const ssize_t n = getrandom(bytes + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

std::string hostIPv4Address(int* r_hostNameError) {
    if (r_hostNameError != nullptr) {
        *r_hostNameError = 0;
    }
    char name[256] = {};
    // One byte is held back and the buffer starts zeroed, so the name stays terminated even if it
    // is truncated.
    if (gethostname(name, sizeof name - 1) != 0) {
        if (r_hostNameError != nullptr) {
            *r_hostNameError = errno;
        }
        return std::string();
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // A resolver failure is not reported through r_hostNameError, which carries only gethostname's
    // errno. The result is just empty.
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr) {
        return std::string();
    }
    std::string text;
    // Stops at the first IPv4 entry that converts to text, in the resolver's order.
    for (addrinfo* it = list; it != nullptr && text.empty(); it = it->ai_next) {
        if (it->ai_family == AF_INET && it->ai_addr != nullptr) {
            char buffer[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(it->ai_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, buffer, sizeof buffer) != nullptr) {
                text = buffer;
            }
        }
    }
    freeaddrinfo(list);
    return text;
}

SystemVersion systemVersion() {
    SystemVersion version;
    utsname info{};
    if (uname(&info) != 0) {
        return version;
    }
    // "6.1.0-18-amd64": the three leading numbers.
    unsigned parts[3] = {0, 0, 0};
    const char* p = info.release;
    for (int i = 0; i < 3 && *p != '\0'; ++i) {
        if (*p < '0' || *p > '9') {
            break;
        }
        unsigned value = 0;
        while (*p >= '0' && *p <= '9') {
            // Further digits are ignored once the value reaches 100000000, which keeps value * 10
            // within unsigned range. For example, "6.1.0-18-amd64" gives 6, 1 and 0, and "6.1"
            // leaves build at 0.
            value = value < 100000000u ? value * 10 + static_cast<unsigned>(*p - '0') : value;
            ++p;
        }
        parts[i] = value;
        if (*p != '.') {
            break;
        }
        ++p;
    }
    // known is set whenever uname succeeds, even when the release starts with no digit and every
    // part stays 0.
    version.known = true;
    version.major = parts[0];
    version.minor = parts[1];
    version.build = parts[2];
    return version;
}

const char* systemName() {
    return "linux";
}

bool nativeArchitectureIs64Bit() {
    utsname info{};
    if (uname(&info) != 0) {
        // Without uname, the process's own pointer width decides.
        return sizeof(void*) == 8;
    }
    const std::string machine = info.machine;
    // Matches names such as x86_64 or aarch64. s390x is tested separately because its name has no
    // "64".
    return machine.find("64") != std::string::npos || machine == "s390x";
}

int runScriptAndWait(const std::string& scriptPath) {
    char shell[] = "/bin/sh";
    // A path that starts with "-" would read as an option of the shell.
    std::string path = !scriptPath.empty() && scriptPath[0] == '-' ? "./" + scriptPath : scriptPath;
    char* argv[] = {shell, &path[0], nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, shell, nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child ended by a signal yields -1, the same as a failed spawn or wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* restartScriptName() {
    return "restart.sh";
}

}  // namespace system_info
}  // namespace tarvo2d
