// Frame-start jitter at 60 frames per second: the frame loop's pacing (sleep
// the remaining whole milliseconds minus one, poll again when 2 or fewer
// remain) against a naive loop that sleeps one nominal interval after every
// frame. Counters: mean and worst distance of a frame's start from one
// nominal interval after the previous frame's start, in microseconds; read
// the two benchmarks' "jitter_us" as a ratio.
#include <benchmark/benchmark.h>

#include "platform/Application.h"
#include "platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kFps = 60;
constexpr int kFrames = 60;

struct Jitter {
    double meanUs = 0.0;
    double worstUs = 0.0;
};

// Pacing as the frame loop does it (no window: the turn is only the check).
Jitter runPaced() {
    const int64_t frequency = tarvo2d::platform::performanceFrequency();
    const int64_t interval = tarvo2d::Application::frameInterval(kFps, frequency);
    int64_t last = tarvo2d::platform::performanceCounter();
    double total = 0.0;
    double worst = 0.0;
    for (int frame = 1; frame <= kFrames;) {
        const int64_t now = tarvo2d::platform::performanceCounter();
        const int64_t elapsed = now - last;
        if (elapsed >= interval) {
            const int64_t due = last + interval;
            last = now;
            const double late = std::abs(static_cast<double>(now - due)) * 1e6 / static_cast<double>(frequency);
            total += late;
            worst = late > worst ? late : worst;
            ++frame;
        } else {
            const int64_t ms = tarvo2d::Application::sleepMilliseconds(interval, elapsed, frequency);
            if (ms > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
        }
    }
    return {total / kFrames, worst};
}

// The baseline: sleep one interval after each frame.
Jitter runNaive() {
    const int64_t frequency = tarvo2d::platform::performanceFrequency();
    const int64_t interval = tarvo2d::Application::frameInterval(kFps, frequency);
    int64_t last = tarvo2d::platform::performanceCounter();
    double total = 0.0;
    double worst = 0.0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(interval * 1000000000 / frequency));
        const int64_t now = tarvo2d::platform::performanceCounter();
        const int64_t due = last + interval;
        last = now;
        const double late = std::abs(static_cast<double>(now - due)) * 1e6 / static_cast<double>(frequency);
        total += late;
        worst = late > worst ? late : worst;
    }
    return {total / kFrames, worst};
}

void BM_FramePacing_Loop(benchmark::State& state) {
    Jitter j;
    for (auto _ : state) {
        j = runPaced();
    }
    state.counters["jitter_us"] = j.meanUs;
    state.counters["worst_us"] = j.worstUs;
}

void BM_FramePacing_NaiveSleepBaseline(benchmark::State& state) {
    Jitter j;
    for (auto _ : state) {
        j = runNaive();
    }
    state.counters["jitter_us"] = j.meanUs;
    state.counters["worst_us"] = j.worstUs;
}

}  // namespace

BENCHMARK(BM_FramePacing_Loop)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePacing_NaiveSleepBaseline)->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
