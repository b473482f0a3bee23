// A peer process of a network test: a Python script from the source tree run
// with the given arguments, its standard output on a pipe. The peer's first
// line is "PORT <n>" once it listens on 127.0.0.1; the process gets SIGTERM
// and is waited for when this object goes.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nettest {

class PeerProcess {
public:
    // `script` relative to the source tree.
    PeerProcess(const std::string& script, std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        args.insert(args.begin(), {"/usr/bin/python3", std::string(TARVO_SOURCE_DIR) + "/" + script});
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(&arg[0]);
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            _pid = 0;
            close(fds[0]);
            return;
        }
        std::FILE* out = fdopen(fds[0], "r");
        char line[64] = {};
        if (out != nullptr && std::fgets(line, sizeof line, out) != nullptr) {
            std::sscanf(line, "PORT %d", &_port);
        }
        if (out != nullptr) {
            std::fclose(out);
        }
    }
    ~PeerProcess() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // 0 until the peer said where it listens.
    int port() const { return _port; }

private:
    pid_t _pid = 0;
    int _port = 0;
};

}  // namespace nettest
