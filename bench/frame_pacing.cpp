// Frame pacing of an empty game at 60 frames per second: the engine's own
// frame loop (Application::run with a started script engine and no script)
// against an anchor loop on the same window that polls events, swaps buffers
// and sleeps to an absolute deadline on the monotonic clock. Rounds of the
// two alternate, so both see the same machine load.
//
// Printed per loop: process CPU time per frame (milliseconds) and the 99th
// percentile of frame-start lateness (microseconds after the frame was due),
// then the CPU ratio engine / anchor. Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include "base/Scheduler.h"
#include "jsb_module_register.h"
#include "platform/AppWindow.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"
#include "support/EngineSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kFps = 60;
constexpr int kFramesPerRound = 60;
constexpr int kRounds = 3;

struct Round {
    double cpuMsPerFrame = 0.0;
    std::vector<double> latenessUs;
};

double secondsOf(int64_t ticks) {
    return static_cast<double>(ticks) / static_cast<double>(tarvo2d::platform::performanceFrequency());
}

// Nearest-rank percentile.
double percentile(std::vector<double> values, size_t p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t rank = (values.size() * p + 99) / 100;
    return values[std::min(values.size() - 1, rank > 0 ? rank - 1 : 0)];
}

double percentile99(std::vector<double> values) { return percentile(std::move(values), 99); }

// An empty game: all native modules registered, the script engine started,
// nothing scheduled but the bench's frame counter.
class EmptyGame : public tarvo2d::Application {
public:
    EmptyGame() : tarvo2d::Application("frame pacing", 320, 240) {
        setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
    }

    bool onLaunch() override {
        registerAllNativeModules();
        if (!enginetest::start({}, enginetest::Registry::kWithout)) {
            return false;
        }
        getScheduler()->schedule(
            [this](float) {
                const int64_t now = tarvo2d::platform::performanceCounter();
                if (lastStart != 0) {
                    const int64_t due = lastStart + interval;
                    starts.push_back(secondsOf(now - due) * 1e6);
                }
                lastStart = now;
                if (++frames >= target) {
                    close();
                }
            },
            this, 0.0f, false, "bench-frames");
        return true;
    }

    // One round of the engine's loop: `count` frames after the first.
    Round runRound(int count) {
        interval = tarvo2d::Application::frameInterval(kFps, tarvo2d::platform::performanceFrequency());
        starts.clear();
        frames = 0;
        lastStart = 0;
        target = count + 1;
        getView()->setShouldClose(false);
        const std::clock_t cpu0 = std::clock();
        run();
        const std::clock_t cpu1 = std::clock();
        Round round;
        round.cpuMsPerFrame = 1000.0 * static_cast<double>(cpu1 - cpu0) / CLOCKS_PER_SEC / target;
        round.latenessUs = starts;
        return round;
    }

    int64_t interval = 0;
    int64_t lastStart = 0;
    int frames = 0;
    int target = 0;
    std::vector<double> starts;
};

// The anchor: the same window, events polled and buffers swapped once per
// frame, each frame started by a sleep to its absolute due time.
Round runAnchor(tarvo2d::AppWindow* view, int count) {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::nanoseconds(1000000000 / kFps);
    Round round;
    const std::clock_t cpu0 = std::clock();
    auto due = Clock::now();
    for (int frame = 0; frame <= count; ++frame) {
        std::this_thread::sleep_until(due);
        const auto start = Clock::now();
        if (frame > 0) {
            round.latenessUs.push_back(std::chrono::duration<double, std::micro>(start - due).count());
        }
        view->pollEvents();
        view->swapBuffers();
        due += interval;
    }
    const std::clock_t cpu1 = std::clock();
    round.cpuMsPerFrame = 1000.0 * static_cast<double>(cpu1 - cpu0) / CLOCKS_PER_SEC / (count + 1);
    return round;
}

void BM_FramePacing_EmptyGameVsDeadlineSleep(benchmark::State& state) {
    EmptyGame game;
    if (game.getView() == nullptr || game.getView()->getGLFWWindow() == nullptr) {
        state.SkipWithError("needs a display");
        return;
    }
    // The first run starts the script engine: not part of a frame.
    game.runRound(10);
    runAnchor(game.getView(), 10);
    std::vector<double> engineCpu;
    std::vector<double> anchorCpu;
    std::vector<double> engineLate;
    std::vector<double> anchorLate;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            const Round engine = game.runRound(kFramesPerRound);
            const Round anchor = runAnchor(game.getView(), kFramesPerRound);
            engineCpu.push_back(engine.cpuMsPerFrame);
            anchorCpu.push_back(anchor.cpuMsPerFrame);
            engineLate.insert(engineLate.end(), engine.latenessUs.begin(), engine.latenessUs.end());
            anchorLate.insert(anchorLate.end(), anchor.latenessUs.begin(), anchor.latenessUs.end());
        }
    }
    double engineSum = 0.0;
    double anchorSum = 0.0;
    for (size_t i = 0; i < engineCpu.size(); ++i) {
        engineSum += engineCpu[i];
        anchorSum += anchorCpu[i];
    }
    const double ratio = anchorSum > 0.0 ? engineSum / anchorSum : 0.0;
    state.counters["engine_cpu_ms_per_frame"] = engineSum / static_cast<double>(engineCpu.size());
    state.counters["anchor_cpu_ms_per_frame"] = anchorSum / static_cast<double>(anchorCpu.size());
    state.counters["cpu_ratio"] = ratio;
    state.counters["engine_late_p99_us"] = percentile99(engineLate);
    state.counters["anchor_late_p99_us"] = percentile99(anchorLate);
    state.counters["engine_late_p50_us"] = percentile(engineLate, 50);
    state.counters["anchor_late_p50_us"] = percentile(anchorLate, 50);
    std::printf("frame pacing: CPU per frame engine/anchor %.3f (%.3f ms / %.3f ms); start lateness p99 "
                "engine %.0f us, anchor %.0f us (p50 %.0f us, %.0f us)\n",
                ratio, engineSum / static_cast<double>(engineCpu.size()),
                anchorSum / static_cast<double>(anchorCpu.size()), percentile99(engineLate),
                percentile99(anchorLate), percentile(engineLate, 50), percentile(anchorLate, 50));
    se::ScriptEngine::getInstance()->cleanup();
}

}  // namespace

BENCHMARK(BM_FramePacing_EmptyGameVsDeadlineSleep)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
