// The built `game` run as a user would, for the game-process tests and the
// start-up benchmark: a copy of the executable in a temporary folder beside
// small scripts, started as a new process under the caller's display. The
// folder holds the process's output (out.txt), its data and runtime folders
// (XDG_DATA_HOME, XDG_RUNTIME_DIR) and, through
// jsb.nativeUtil.writeLogToFile, the scripts' log (game_log.txt). Header
// only, no test framework.
//
// Needs: POSIX fork/exec, TARVO_BINARY_DIR (the build folder, which holds
// `game`). Threads: the test's main thread.
#pragma once

#include "support/TestFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gametest {

using testfiles::readFile;
using testfiles::writeFile;

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts `program` with `args` as a new process whose output is appended to
// `folder`/out.txt, whose data and runtime folders lie in `folder`, with
// `environment` added, from the working folder "/". The process id (the
// caller waits for it), or -1.
inline pid_t startInFolder(const std::string& folder, const std::string& program,
                           const std::vector<std::string>& args, const Environment& environment = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((folder + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out, 1);
        dup2(out, 2);
        setenv("XDG_DATA_HOME", (folder + "/xdg").c_str(), 1);
        mkdir((folder + "/run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
        for (const auto& variable : environment) {
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        // Run from elsewhere: the game makes its own folder the working one.
        if (chdir("/") != 0) {
            _exit(126);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status, or -1 (after killing it) when it ran longer than `ms`.
inline int waitExit(pid_t pid, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

inline bool exitedWithZero(int status) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The adapter every test game starts with: a log helper.
constexpr const char* kLogAdapter = "function say(t) { jsb.nativeUtil.writeLogToFile(String(t) + '\\n'); }\n";

// A temporary folder (/tmp/<prefix>-XXXXXX) holding a copy of the built game
// and the log adapter as jsb-adapter/jsb-builtin.js; removed when this goes,
// unless kept.
class GameFolder {
public:
    explicit GameFolder(const std::string& prefix = "tarvo-game") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        const char* made = mkdtemp(&pattern[0]);
        _path = made != nullptr ? made : "";
        std::filesystem::copy_file(TARVO_BINARY_DIR "/game", _path + "/game");
        setBuiltin("");
    }
    ~GameFolder() {
        if (!_kept) {
            std::error_code ignored;
            std::filesystem::remove_all(_path, ignored);
        }
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::string& path() const { return _path; }
    std::string log() const { return readFile(_path + "/game_log.txt"); }
    std::string output() const { return readFile(_path + "/out.txt"); }
    void setMain(const std::string& text) const { writeFile(_path + "/main.js", text); }
    // The adapter: the log helper, then `text`.
    void setBuiltin(const std::string& text) const {
        writeFile(_path + "/jsb-adapter/jsb-builtin.js", std::string(kLogAdapter) + text);
    }
    // Leaves the folder behind (to look at after a failure).
    void keep() { _kept = true; }

    // Starts the game (or the copy `name` in the folder) with `args`.
    pid_t start(const std::vector<std::string>& args = {}, const std::string& name = "game") const {
        return startInFolder(_path, _path + "/" + name, args, _environment);
    }

    // Runs the game to its end (at most `ms`) and returns its exit status.
    int run(const std::vector<std::string>& args, int ms, const std::string& name = "game") const {
        return waitExit(start(args, name), ms);
    }

    // Starts the game and waits until its scripts wrote to the log; returns
    // the running process, or -1 (after ending it) when it never got that far.
    pid_t startLogged(const std::vector<std::string>& args = {}, const std::string& name = "game") const {
        const pid_t pid = start(args, name);
        for (int i = 0; i < 1000; ++i) {
            if (!log().empty()) {
                return pid;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        waitExit(pid, 0);
        return -1;
    }

    // Sets a variable of the games started from now on.
    void setEnvironment(const std::string& name, const std::string& value) { _environment.emplace_back(name, value); }

private:
    std::string _path;
    bool _kept = false;
    Environment _environment;
};

}  // namespace gametest
