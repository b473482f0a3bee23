// The local HTTP and HTTPS peer of the network tests: starts
// tests/net/peers/http_server.py (127.0.0.1 only, a self-signed certificate
// made at start), reads its ports and certificate file, and stops it when
// destroyed (its standard input closes, then SIGTERM after a bounded wait).
#pragma once

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nettest {

// Runs the peer script as a child process connected by two pipes: one feeds the child's standard
// input and the other carries its standard output. The ports stay 0 if the pipes, fork, exec or
// the READY line fail, and then ready() is false.
class HttpPeer {
public:
    HttpPeer() {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        _pid = fork();
        // This is the child. Its standard input and output go to the pipes, and it exits with 127
        // if exec fails. That closes the last write end, so the parent's fgets ends at end of
        // file.
        if (_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            const std::string script = std::string(TARVO_SOURCE_DIR) + "/tests/net/peers/http_server.py";
            execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        _stdin = in[1];
        FILE* reader = fdopen(out[0], "r");
        char line[4096] = {0};
        // Only the first line is read: "READY <http port> <https port> <certificate path>". %3999s
        // fits cert[4000] with its terminator, and the path cannot hold spaces.
        if (reader != nullptr && fgets(line, sizeof(line), reader) != nullptr) {
            char cert[4000] = {0};
            if (std::sscanf(line, "READY %d %d %3999s", &_httpPort, &_httpsPort, cert) == 3) {
                _caFile = cert;
            }
        }
        if (reader != nullptr) {
            fclose(reader);
        }
    }

    // Closing the child's standard input asks it to stop. The destructor polls up to 100 times, 20
    // ms apart (about 2 s), then sends SIGTERM and waits for the child without a limit.
    ~HttpPeer() {
        if (_stdin >= 0) {
            close(_stdin);
        }
        if (_pid > 0) {
            for (int i = 0; i < 100; ++i) {
                if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
                    return;
                }
                usleep(20000);
            }
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }

    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    // True only when both ports were read as positive numbers.
    bool ready() const { return _httpPort > 0 && _httpsPort > 0; }
    std::string http(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_httpPort) + path;
    }
    std::string https(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(_httpsPort) + path;
    }
    const std::string& caFile() const { return _caFile; }

private:
    pid_t _pid = -1;
    int _stdin = -1;
    int _httpPort = 0;
    int _httpsPort = 0;
    std::string _caFile;
};

}  // namespace nettest
