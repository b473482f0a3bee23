// What the download and hot-update tests share besides the local HTTP peer
// (net/LocalPeer.h): its /stats, the bytes its /file route serves, and a
// main-thread pump that drives a scheduler in bounded steps.
#pragma once

#include "base/Scheduler.h"
#include "net/LocalPeer.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace tarvo_test {

// The HTTP peer's /stats JSON, fetched with a plain libcurl request.
inline std::string peerStats(const nettest::HttpPeer& peer) {
    std::string body;
    CURL* curl = curl_easy_init();
    const std::string address = peer.http("/stats");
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
