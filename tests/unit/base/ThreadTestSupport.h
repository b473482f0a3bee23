// Small helpers for the thread tests: a gate that workers wait on, and a
// bounded wait for a condition. The bounds only keep a broken build from
// hanging; no test asserts on how long anything takes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace threadtest {

constexpr auto kBound = std::chrono::seconds(10);

// Closed until `open`; `wait` blocks until then (or the bound passes).
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _condition.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(_mutex);
        return _condition.wait_for(lock, kBound, [this] { return _open; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _open = false;
};

// Polls `condition` until it holds; false when the bound passed first.
template <typename Condition>
bool waitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace threadtest
