#include "AppTestSupport.h"

#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using tarvo2d::SingleInstance;

namespace {

// Waits until the lock file names `pid` (the holder has written it).
bool waitForHolder(const std::string& lockPath, pid_t pid) {
    const std::string expected = std::to_string(pid) + "\n";
    for (int i = 0; i < 500; ++i) {
        if (app_test::readFile(lockPath) == expected) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits at most `ms` for the child to end; its status, or -1 when it did not.
int waitChild(pid_t pid, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

}  // namespace

TEST(SingleInstance, FirstTakesTheLockAndWritesItsPid) {
    app_test::TempFolder temp;
    const std::string lockPath = temp.path() + "/game.lock";
    int fd = -1;
    EXPECT_EQ(SingleInstance::acquire(lockPath, 100, &fd), SingleInstance::Outcome::Acquired);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(app_test::readFile(lockPath), std::to_string(getpid()) + "\n");
    SingleInstance::release(fd);
}

TEST(SingleInstance, SecondEndsAnOlderInstanceOfTheSameExecutable) {
    app_test::TempFolder temp;
    const std::string lockPath = temp.path() + "/game.lock";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = -1;
        SingleInstance::acquire(lockPath, 100, &fd);
        for (;;) {
            pause();
        }
    }
    ASSERT_TRUE(waitForHolder(lockPath, child));
    EXPECT_TRUE(SingleInstance::isSameExecutable(child));

    int fd = -1;
    EXPECT_EQ(SingleInstance::acquire(lockPath, 3000, &fd), SingleInstance::Outcome::EndedOther);
    const int status = waitChild(child, 3000);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(app_test::readFile(lockPath), std::to_string(getpid()) + "\n");
    SingleInstance::release(fd);
}

TEST(SingleInstance, AnotherProgramHoldingTheLockIsNeverEnded) {
    app_test::TempFolder temp;
    const std::string lockPath = temp.path() + "/game.lock";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Lock, write the PID, then become another program (the lock stays).
        const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) {
            _exit(1);
        }
        const std::string pid = std::to_string(getpid()) + "\n";
        if (write(fd, pid.data(), pid.size()) < 0) {
            _exit(1);
        }
        execl("/bin/sleep", "sleep", "20", static_cast<char*>(nullptr));
        _exit(1);
    }
    ASSERT_TRUE(waitForHolder(lockPath, child));
    // Give exec time to replace the image.
    for (int i = 0; i < 200 && SingleInstance::isSameExecutable(child); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(SingleInstance::isSameExecutable(child));

    int fd = -1;
    EXPECT_EQ(SingleInstance::acquire(lockPath, 300, &fd), SingleInstance::Outcome::OtherNotEnded);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(waitChild(child, 100), -1) << "the other program must still run";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(SingleInstance, SameExecutableChecksIdentity) {
    EXPECT_FALSE(SingleInstance::isSameExecutable(getpid()));
    EXPECT_FALSE(SingleInstance::isSameExecutable(0));
    EXPECT_FALSE(SingleInstance::isSameExecutable(-1));
    EXPECT_FALSE(SingleInstance::isSameExecutable(0x7ffffff0));
}

TEST(SingleInstance, EnsureTakesTheLockOncePerProcess) {
    app_test::TempFolder temp;
    setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);
    EXPECT_EQ(SingleInstance::lockPathFor("Name"), temp.path() + "/Name.lock");
    EXPECT_EQ(SingleInstance::ensure("Name"), SingleInstance::Outcome::Acquired);
    EXPECT_EQ(SingleInstance::ensure("Name"), SingleInstance::Outcome::AlreadyHeld);
    EXPECT_EQ(app_test::readFile(temp.path() + "/Name.lock"), std::to_string(getpid()) + "\n");
}

TEST(SingleInstance, LockFileIsNotFollowedThroughALink) {
    app_test::TempFolder temp;
    const std::string target = temp.path() + "/target";
    const std::string lockPath = temp.path() + "/game.lock";
    ASSERT_EQ(symlink(target.c_str(), lockPath.c_str()), 0);
    int fd = -1;
    EXPECT_EQ(SingleInstance::acquire(lockPath, 100, &fd), SingleInstance::Outcome::Failed);
    bool exists = true;
    app_test::readFile(target, &exists);
    EXPECT_FALSE(exists);
}
