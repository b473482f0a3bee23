// Runs the built `game` with hostile_arguments.js as its main script: every
// reachable native function, constructor and setter is called with hostile
// values (see the script). The game must end by itself with status 0 after
// drawing again, with no sanitizer report (in the sanitizer build the game
// is built with the sanitizers and inherits their options).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The exit status, or -1 (after killing it) when it ran longer than `ms`.
int waitExit(pid_t pid, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(HostileArguments, EveryNativeFunctionSurvivesHostileValuesAndTheGameGoesOn) {
    char pattern[] = "/tmp/tarvo-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    fs::copy_file(TARVO_BINARY_DIR "/game", folder + "/game");
    writeFile(folder + "/jsb-adapter/jsb-builtin.js",
              "function say(t) { jsb.nativeUtil.writeLogToFile(String(t) + '\\n'); }\n");
    writeFile(folder + "/main.js", readFile(TARVO_SOURCE_DIR "/tests/gl/hostile/hostile_arguments.js"));

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((folder + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out, 1);
        dup2(out, 2);
        setenv("XDG_DATA_HOME", (folder + "/xdg").c_str(), 1);
        mkdir((folder + "/run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
        const std::string program = folder + "/game";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(program.c_str(), argv);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // A sanitizer build on two cores takes about 150 s, twice that on a
    // loaded machine; the limit stays under ctest's own (600 s in CI).
    const int status = waitExit(pid, 540000);
    const std::string log = readFile(folder + "/game_log.txt");
    const std::string out = readFile(folder + "/out.txt");
    // The tail of the game's output says what went wrong, if anything did.
    const std::string tail = out.size() > 6000 ? out.substr(out.size() - 6000) : out;
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (status == -1 ? std::string("still running after 540 s") : "status " + std::to_string(status))
        << "\noutput tail:\n" << tail;
    EXPECT_NE(log.find("device draws: true"), std::string::npos);
    EXPECT_NE(log.find("done after"), std::string::npos);
    EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << tail;
    EXPECT_EQ(out.find("ERROR: LeakSanitizer"), std::string::npos) << tail;
    EXPECT_EQ(out.find("runtime error:"), std::string::npos) << tail;
    // The report lines (the hostile calls also write to the log).
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("targets ", 0) == 0 || line.rfind("calls ", 0) == 0 || line.rfind("device draws", 0) == 0 ||
            line.rfind("done after", 0) == 0) {
            printf("%s\n", line.c_str());
        }
    }
    if (!HasFailure()) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

}  // namespace
