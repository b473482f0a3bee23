// Shared by the audio tests: OpenAL Soft's output chosen through an
// ALSOFT_CONF file of the test's own (null output, or the wave-file writer),
// a scheduler of the test's own standing in for the application's, and a
// main-thread pump.
#pragma once

#include "audio/AudioEngine.h"
#include "base/Scheduler.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace audiotest {

inline std::string fixture(const std::string& name) {
    return std::string(TARVO_TEST_FIXTURES) + "/audio/" + name;
}

// A folder of the test process's own, removed at exit.
inline const std::filesystem::path& tempDir() {
    static const std::filesystem::path dir = [] {
        auto path = std::filesystem::temp_directory_path() / ("tarvo-audio-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("tarvo-audio-" + std::to_string(getpid())),
                                        ignored);
        });
        return path;
    }();
    return dir;
}

// Points OpenAL Soft at a configuration of our own. Call before the first
// device opens (OpenAL Soft reads its configuration once).
inline void useOpenALOutput(const std::string& driver, const std::string& waveFile = std::string()) {
    const std::filesystem::path conf = tempDir() / "alsoft.conf";
    std::ofstream out(conf);
    out << "[general]\ndrivers = " << driver << "\n";
    if (!waveFile.empty()) {
        out << "channels = mono\nsample-type = int16\nfrequency = 44100\n";
        out << "[wave]\nfile = " << waveFile << "\n";
    }
    out.close();
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");  // would override the file's drivers
}

// Installs a scheduler of the test's own as the audio engine's main thread.
class MainThread {
public:
    MainThread() : _scheduler(std::make_shared<tarvo2d::Scheduler>()) {
        std::weak_ptr<tarvo2d::Scheduler> weak = _scheduler;
        tarvo2d::AudioEngine::setSchedulerSource([weak] { return weak.lock(); });
    }
    ~MainThread() {
        tarvo2d::AudioEngine::end();
        tarvo2d::AudioEngine::setSchedulerSource(nullptr);
    }

    // Runs scheduler updates (about every 5 ms) until `done()` or the time is
    // up; answers done().
    bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto last = std::chrono::steady_clock::now();
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            _scheduler->update(std::chrono::duration<float>(now - last).count());
            last = now;
            if (done()) {
                return true;
            }
            if (now >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Pumps for `seconds`.
    void pumpFor(double seconds) {
        pumpUntil([] { return false; }, seconds);
    }

    tarvo2d::Scheduler& scheduler() { return *_scheduler; }

private:
    std::shared_ptr<tarvo2d::Scheduler> _scheduler;
};

}  // namespace audiotest
