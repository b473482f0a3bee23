// The peer processes of the network tests and benchmarks, on 127.0.0.1
// only. `PeerProcess` runs a script of the source tree (python3 or node)
// with its standard input and output on pipes and reads the first line the
// peer prints once it listens: "READY <port> <secure port> <certificate>"
// or "PORT <port>". When the object goes, the peer's input closes (each peer
// then ends by itself), then it gets SIGTERM after a bounded wait.
//
// The peers: `HttpPeer` tests/net/peers/http_server.py (HTTP and HTTPS, also
// serving a fixtures folder), `WsPeer` tests/net/peers/ws_server.js (ws and
// wss, npm "ws"), `SocketIOPeer` tests/net/peers/sio_server.js (Socket.IO
// 1.x), `SocketIO09Peer` tests/net/peers/sio09_server.js (Socket.IO 0.9);
// each makes a self-signed certificate at start. `CutProxyPeer`
// tests/net/peers/cut_proxy.js passes connections on to other local peers,
// slowed down or cut in the middle of an answer ("PORT <port>").
//
// Needs: POSIX spawn, TARVO_SOURCE_DIR. Threads: the test's main thread.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nettest {

// The system's Python, whose modules the set-up script installs (a Python
// of the user's own earlier on PATH lacks them).
inline constexpr const char* kPython = "/usr/bin/python3";

class PeerProcess {
public:
    // Runs `program` (looked up on PATH) with `script` (relative to the
    // source tree) and `args`.
    PeerProcess(const char* program, const std::string& script, const std::vector<std::string>& args = {}) {
        int in[2];
        int out[2];
        // Close-on-exec: a peer started later must not hold this one's input
        // open (the peer would never see it close).
        if (pipe2(in, O_CLOEXEC) != 0) {
            return;
        }
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        std::vector<std::string> words{program, std::string(TARVO_SOURCE_DIR) + "/" + script};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (posix_spawnp(&_pid, program, &actions, nullptr, argv.data(), environ) != 0) {
            _pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        _stdin = in[1];
        FILE* reader = fdopen(out[0], "r");
        char line[4096] = {0};
        if (reader != nullptr && _pid > 0 && fgets(line, sizeof(line), reader) != nullptr) {
            char cert[4000] = {0};
            if (std::sscanf(line, "READY %d %d %3999s", &_port, &_securePort, cert) == 3) {
                _caFile = cert;
            } else if (std::sscanf(line, "PORT %d", &_port) != 1) {
                _port = 0;
            }
        }
        if (reader != nullptr) {
            fclose(reader);
        } else {
            close(out[0]);
        }
    }

    ~PeerProcess() {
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

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Both ports known (READY peers).
    bool ready() const { return _port > 0 && _securePort > 0; }
    // The first port known (peers with one port only).
    bool plainReady() const { return _port > 0; }
    // 0 until the peer said where it listens.
    int port() const { return _port; }
    std::string url(const char* scheme, const std::string& path) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(_port) + path;
    }
    std::string secureUrl(const char* scheme, const std::string& path) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(_securePort) + path;
    }
    // The peer's self-signed certificate (READY peers).
    const std::string& caFile() const { return _caFile; }

private:
    pid_t _pid = -1;
    int _stdin = -1;
    int _port = 0;
    int _securePort = 0;
    std::string _caFile;
};

class HttpPeer : public PeerProcess {
public:
    // `root` (may be empty) is the folder served under /fixtures/.
    explicit HttpPeer(const std::string& root = "")
        : PeerProcess(kPython, "tests/net/peers/http_server.py",
                      root.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--root", root}) {}
    std::string http(const std::string& path) const { return url("http", path); }
    std::string https(const std::string& path) const { return secureUrl("https", path); }
};

class WsPeer : public PeerProcess {
public:
    WsPeer() : PeerProcess("node", "tests/net/peers/ws_server.js") {}
    std::string ws(const std::string& path) const { return url("ws", path); }
    std::string wss(const std::string& path) const { return secureUrl("wss", path); }
};

class SocketIOPeer : public PeerProcess {
public:
    SocketIOPeer() : PeerProcess("node", "tests/net/peers/sio_server.js") {}
    std::string http(const std::string& path) const { return url("http", path); }
};

class SocketIO09Peer : public PeerProcess {
public:
    SocketIO09Peer() : PeerProcess("node", "tests/net/peers/sio09_server.js") {}
    std::string http(const std::string& path) const { return url("http", path); }
};

class CutProxyPeer : public PeerProcess {
public:
    // `ports`: the local ports it may pass connections on to.
    explicit CutProxyPeer(const std::vector<int>& ports)
        : PeerProcess("node", "tests/net/peers/cut_proxy.js", portWords(ports)) {}

private:
    static std::vector<std::string> portWords(const std::vector<int>& ports) {
        std::vector<std::string> words;
        for (int port : ports) {
            words.push_back(std::to_string(port));
        }
        return words;
    }
};

}  // namespace nettest
