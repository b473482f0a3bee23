// Linux forms of the application's OS calls: the locale environment,
// xdg-open through posix_spawn, /proc/self/exe and chdir.
#include "platform/ApplicationPlatform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

// Declared here so that posix_spawnp can hand the opener this process's environment unchanged.
extern char** environ;

namespace tarvo2d {
namespace application_platform {

// Returns the first set, non-empty variable in this order, so LC_ALL=C with LANG=de_DE.UTF-8 gives
// "C". It returns an empty string when none of them is set.
std::string localeName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return std::string();
}

bool openWithDesktop(const std::string& url) {
    std::string program = "xdg-open";
    // The URL is one argv entry and no shell parses it. The const_cast only fits posix_spawnp's
    // signature, and both strings outlive the call.
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // False only when the spawn itself fails. An opener that starts and then cannot handle the URL
    // still counts as success.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    // Reap the opener when it ends so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        // Retries when a signal interrupts the wait.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// readlink neither ends its result with a zero byte nor reports truncation, so a result that fills
// the buffer may be cut short. The buffer then doubles (4096, 8192, …) and the read is repeated.
// The result is empty when the link cannot be read.
std::string executablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

namespace {
// The handler writes only this volatile sig_atomic_t flag, which is what a signal handler may
// touch.
volatile sig_atomic_t s_terminationRequested = 0;

void onTerminationSignal(int /*signal*/) {
    s_terminationRequested = 1;
}
}  // namespace

// SIGTERM and SIGINT only raise the flag, so the program stops only where it polls
// terminationRequested.
void installTerminationHandler() {
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool terminationRequested() {
    return s_terminationRequested != 0;
}

// Reads the whole file, then splits it at zero bytes. "a\0\0b\0" gives "a", "", "b", and a last
// argument without a closing zero is still taken. The result is empty when the file cannot be
// opened.
std::vector<std::string> commandLineArguments() {
    std::vector<std::string> arguments;
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return arguments;
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // Arguments are separated (and ended) by a zero byte.
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\0', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        arguments.emplace_back(content, start, end - start);
        start = end + 1;
    }
    return arguments;
}

// A relative directory resolves against the current working directory.
bool setWorkingDirectory(const std::string& directory) {
    return chdir(directory.c_str()) == 0;
}

}  // namespace application_platform
}  // namespace tarvo2d
