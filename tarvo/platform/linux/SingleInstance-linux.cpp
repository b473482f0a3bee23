// Linux form of the single instance: flock on a file holding the owner's
// PID, the holder checked through /proc/PID/exe before SIGTERM.
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace tarvo2d {

namespace {

// Interval slept in each round of the wait loops in acquire, between lock retries and PID reads.
constexpr auto kPollStep = std::chrono::milliseconds(10);

// Reads the decimal PID the holder wrote; 0 when there is none yet.
pid_t readHolderPid(int fd) {
    char buffer[32] = {};
    const ssize_t length = pread(fd, buffer, sizeof(buffer) - 1, 0);
    if (length <= 0) {
        return 0;
    }
    char* end = nullptr;
    const long value = std::strtol(buffer, &end, 10);
    // Text with no leading digits, zero, negative values and anything above the largest positive
    // 32-bit value all read as "no holder yet". The zeroed buffer and the read of one byte less
    // keep strtol inside a terminated string.
    if (end == buffer || value <= 0 || value > 0x7fffffffL) {
        return 0;
    }
    return static_cast<pid_t>(value);
}

void writeOwnPid(int fd) {
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof(buffer), "%ld\n", static_cast<long>(getpid()));
    // Truncating first removes the tail of an earlier, longer PID. For example, "987\n" written
    // over "12345\n" would otherwise leave "987\n5\n".
    if (ftruncate(fd, 0) == 0 && length > 0) {
        const ssize_t written = pwrite(fd, buffer, static_cast<size_t>(length), 0);
        (void)written;
    }
}

bool tryLock(int fd) {
    for (;;) {
        // Non-blocking, so a held lock fails at once. Only an interruption by a signal is retried.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

std::string SingleInstance::lockPathFor(const std::string& name) {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir != nullptr && runtimeDir[0] == '/') {
        return std::string(runtimeDir) + "/" + name + ".lock";
    }
    const char* tmp = std::getenv("TMPDIR");
    // Without a per-user runtime folder, the UID goes into the file name, so different users
    // sharing the temp folder do not contend for one lock.
    std::string folder = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    return folder + "/" + name + "-" + std::to_string(static_cast<unsigned long>(getuid())) + ".lock";
}

bool SingleInstance::isSameExecutable(int64_t pid) {
    // The process's own PID is never treated as a peer to terminate, and a non-positive PID is
    // refused before it can reach kill.
    if (pid <= 0 || pid == static_cast<int64_t>(getpid())) {
        return false;
    }
    struct stat own {};
    struct stat other {};
    const std::string otherExe = "/proc/" + std::to_string(pid) + "/exe";
    if (stat("/proc/self/exe", &own) != 0 || stat(otherExe.c_str(), &other) != 0) {
        return false;
    }
    // Device and inode of both executables are compared, so a different program that now has the
    // recorded PID is not sent SIGTERM.
    return own.st_dev == other.st_dev && own.st_ino == other.st_ino;
}

void SingleInstance::release(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

SingleInstance::Outcome SingleInstance::acquire(const std::string& lockPath, int waitMilliseconds, int* fdOut) {
    *fdOut = -1;
    // No symbolic links: the temp folder is shared with other users.
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Outcome::Failed;
    }
    if (tryLock(fd)) {
        writeOwnPid(fd);
        *fdOut = fd;
        return Outcome::Acquired;
    }

    // Held. The holder writes its PID right after locking: give it a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    pid_t holder = readHolderPid(fd);
    // Polls until the holder's PID appears, the lock frees up, or the deadline passes. The same
    // deadline also bounds the wait after SIGTERM below.
    while (holder == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollStep);
        if (tryLock(fd)) {
            writeOwnPid(fd);
            *fdOut = fd;
            return Outcome::Acquired;
        }
        holder = readHolderPid(fd);
    }
    if (holder == 0 || !isSameExecutable(holder)) {
        ::close(fd);
        return Outcome::OtherNotEnded;
    }
    if (kill(holder, SIGTERM) != 0) {
        ::close(fd);
        return Outcome::OtherNotEnded;
    }
    while (std::chrono::steady_clock::now() < deadline) {
        if (tryLock(fd)) {
            writeOwnPid(fd);
            *fdOut = fd;
            return Outcome::EndedOther;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    // One last try after the deadline, so a holder that ended during the final poll step still
    // counts as ended.
    if (tryLock(fd)) {
        writeOwnPid(fd);
        *fdOut = fd;
        return Outcome::EndedOther;
    }
    ::close(fd);
    return Outcome::OtherNotEnded;
}

SingleInstance::Outcome SingleInstance::ensure(const std::string& name) {
    static std::mutex mutex;
    static bool attempted = false;
    static int lockFd = -1;  // held until the process ends
    std::lock_guard<std::mutex> lock(mutex);
    // Only the first call in the process tries to lock. Later calls report AlreadyHeld, whatever
    // the first attempt returned, and the descriptor stays open so the lock lasts until the
    // process ends.
    if (attempted) {
        return Outcome::AlreadyHeld;
    }
    attempted = true;
    return acquire(lockPathFor(name), kEndWaitMilliseconds, &lockFd);
}

}  // namespace tarvo2d
