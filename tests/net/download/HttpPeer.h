// The local HTTP peer of the download tests (http_server.py beside this file),
// started on 127.0.0.1 by a test and stopped with it, and a main-thread pump
// that drives a scheduler in bounded steps.
#pragma once

#include "base/Scheduler.h"

#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tarvo_test {

class HttpPeer {
public:
    // Plain HTTP; with `tlsFolder`, HTTPS with a self-signed certificate
    // written there as cert.pem.
    // `root` is the folder served under /fixtures/.
    explicit HttpPeer(const std::string& tlsFolder = "", const std::string& root = TARVO_TEST_FIXTURES)
        : _tls(!tlsFolder.empty()) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string args[] = {"/usr/bin/python3", std::string(TARVO_SOURCE_DIR) + "/tests/net/download/http_server.py",
                              root, tlsFolder};
        char* argv[] = {&args[0][0], &args[1][0], &args[2][0], _tls ? &args[3][0] : nullptr, nullptr};
        const int spawned = posix_spawn(&_pid, argv[0], &actions, nullptr, argv, environ);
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
    ~HttpPeer() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
    }
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    int port() const { return _port; }
    std::string url(const std::string& path) const {
        return (_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(_port) + path;
    }

    // The peer's /stats JSON, fetched with a plain libcurl request.
    std::string stats() const {
        std::string body;
        CURL* curl = curl_easy_init();
        const std::string address = url("/stats");
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* user) {
            static_cast<std::string*>(user)->append(p, s * n);
            return s * n;
        });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        return body;
    }

private:
    bool _tls = false;
    pid_t _pid = 0;
    int _port = 0;
};

// The bytes the peer serves for /file?size=N&seed=S.
inline std::string peerContent(size_t size, int seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251);
    }
    return data;
}

// Runs scheduler frames of 0.1 s until `done` or `seconds` pass.
inline bool pumpUntil(tarvo2d::Scheduler& scheduler, const std::function<bool()>& done, double seconds = 15) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        scheduler.update(0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace tarvo_test
