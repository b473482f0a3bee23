// The local peers of the network tests: `HttpPeer` starts
// tests/net/peers/http_server.py (HTTP and HTTPS), `WsPeer` starts
// tests/net/peers/ws_server.js (ws and wss, npm "ws"), `SocketIOPeer`
// tests/net/peers/sio_server.js (Socket.IO 1.x), `SocketIO09Peer`
// tests/net/peers/sio09_server.js (Socket.IO 0.9); all listen on
// 127.0.0.1 only with a self-signed certificate made at start. The helper
// reads the "READY <port> <secure port> <certificate>" line and stops the
// peer when destroyed (its standard input closes, then SIGTERM after a
// bounded wait).
#pragma once

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nettest {

class LocalPeer {
public:
    // `program` runs `script` (relative to the source tree).
    LocalPeer(const char* program, const char* script) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            const std::string path = std::string(TARVO_SOURCE_DIR) + "/" + script;
            execlp(program, program, path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        _stdin = in[1];
        FILE* reader = fdopen(out[0], "r");
        char line[4096] = {0};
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

    ~LocalPeer() {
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

    LocalPeer(const LocalPeer&) = delete;
    LocalPeer& operator=(const LocalPeer&) = delete;

    bool ready() const { return _httpPort > 0 && _httpsPort > 0; }
    // For peers with one port only.
    bool plainReady() const { return _httpPort > 0; }
    std::string url(const char* scheme, const std::string& path) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(_httpPort) + path;
    }
    std::string secureUrl(const char* scheme, const std::string& path) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(_httpsPort) + path;
    }
    const std::string& caFile() const { return _caFile; }

private:
    pid_t _pid = -1;
    int _stdin = -1;
    int _httpPort = 0;
    int _httpsPort = 0;
    std::string _caFile;
};

class HttpPeer : public LocalPeer {
public:
    HttpPeer() : LocalPeer("python3", "tests/net/peers/http_server.py") {}
    std::string http(const std::string& path) const { return url("http", path); }
    std::string https(const std::string& path) const { return secureUrl("https", path); }
};

class WsPeer : public LocalPeer {
public:
    WsPeer() : LocalPeer("node", "tests/net/peers/ws_server.js") {}
    std::string ws(const std::string& path) const { return url("ws", path); }
    std::string wss(const std::string& path) const { return secureUrl("wss", path); }
};

class SocketIOPeer : public LocalPeer {
public:
    SocketIOPeer() : LocalPeer("node", "tests/net/peers/sio_server.js") {}
    std::string http(const std::string& path) const { return url("http", path); }
};

class SocketIO09Peer : public LocalPeer {
public:
    SocketIO09Peer() : LocalPeer("node", "tests/net/peers/sio09_server.js") {}
    std::string http(const std::string& path) const { return url("http", path); }
};

}  // namespace nettest
