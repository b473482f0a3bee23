// The local HTTP peer of the download tests (http_server.py beside this file),
// started on 127.0.0.1 by a test and stopped with it, and a main-thread pump
// that drives a scheduler in bounded steps.
#pragma once

#include "base/Scheduler.h"
#include "../PeerProcess.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace tarvo_test {

class HttpPeer {
public:
    // Plain HTTP; with `tlsFolder`, HTTPS with a self-signed certificate
    // written there as cert.pem.
    // `root` is the folder served under /fixtures/.
    explicit HttpPeer(const std::string& tlsFolder = "", const std::string& root = TARVO_TEST_FIXTURES)
        : _tls(!tlsFolder.empty()),
          _process("tests/net/download/http_server.py",
                   _tls ? std::vector<std::string>{root, tlsFolder} : std::vector<std::string>{root}) {}
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    int port() const { return _process.port(); }
    std::string url(const std::string& path) const {
        return (_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port()) + path;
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
    nettest::PeerProcess _process;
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
