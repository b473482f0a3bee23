// What the application shell tells the layers above it, in this process with
// a real window on the test's display: a recording lifecycle sees the order
// of calls and the frame times; the script lifecycle times `gameTick` on the
// same counter reading the scheduler's dt was measured to.
#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/Scheduler.h"
#include "platform/AppLifecycle.h"
#include "platform/Application.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"
#include "support/EngineSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Frame {
    float dt;
    int64_t now;
};

// Records every call; consecutive polls are recorded once.
class RecordingLifecycle final : public tarvo2d::AppLifecycle {
public:
    RecordingLifecycle(std::vector<std::string>* calls, std::vector<Frame>* frames, const char* name = "")
        : _calls(calls), _frames(frames), _name(name) {}

    void attached(tarvo2d::Application& app) override {
        add(tarvo2d::Application::getInstance() == &app ? "attached" : "attached elsewhere");
    }
    void restart() override { add("restart"); }
    void start() override { add("start"); }
    void poll() override {
        if (_calls->empty() || _calls->back() != "poll") {
            add("poll");
        }
    }
    void frame(float dt, int64_t now) override {
        add("frame");
        _frames->push_back(Frame{dt, now});
    }
    void resize(int width, int height) override { add("resize " + std::to_string(width) + "x" + std::to_string(height)); }
    void pause() override { add("pause"); }
    void resume() override { add("resume"); }
    void shutdown() override { add("shutdown"); }

private:
    void add(const std::string& call) { _calls->push_back(_name + call); }

    std::vector<std::string>* _calls;
    std::vector<Frame>* _frames;
    std::string _name;
};

// Two runs of three frames each (a new timer's first update only starts its
// clock): a restart is asked for in the first run's third frame, the window
// closed in the second run's. The scheduler's dt is recorded with the index
// of the lifecycle frame that follows it.
class TwoRunApp : public tarvo2d::Application {
public:
    explicit TwoRunApp(std::vector<std::string>* calls) : tarvo2d::Application("lifecycle test", 160, 120) {
        setLifecycle(std::make_unique<RecordingLifecycle>(calls, &lifecycleFrames));
        _calls = calls;
    }

    bool onLaunch() override {
        _calls->push_back("launch");
        const bool first = ++launches == 1;
        int frames = 0;
        getScheduler()->schedule(
            [this, first, frames](float dt) mutable {
                schedulerDts.push_back(SchedulerDt{lifecycleFrames.size(), dt});
                if (++frames != 2) {
                    return;
                }
                if (first) {
                    restartVM();
                } else {
                    close();
                }
            },
            this, 0.0f, false, "frames");
        return true;
    }

    struct SchedulerDt {
        size_t frame;
        float dt;
    };
    int launches = 0;
    std::vector<Frame> lifecycleFrames;
    std::vector<SchedulerDt> schedulerDts;

private:
    std::vector<std::string>* _calls = nullptr;
};

std::string joined(const std::vector<std::string>& calls) {
    std::string all;
    for (const std::string& call : calls) {
        all += (all.empty() ? "" : ",") + call;
    }
    return all;
}

}  // namespace

TEST(AppLifecycle, OrderOfCallsThroughRestartAndShutdown) {
    std::vector<std::string> calls;
    std::vector<Frame> frames;
    std::vector<TwoRunApp::SchedulerDt> schedulerDts;
    {
        TwoRunApp app(&calls);
        ASSERT_NE(app.getView()->getGLFWWindow(), nullptr) << "needs a display";
        app.run();
        EXPECT_EQ(app.launches, 2);
        frames = app.lifecycleFrames;
        schedulerDts = app.schedulerDts;
    }
    EXPECT_EQ(joined(calls),
              "attached,restart,start,launch,poll,frame,poll,frame,poll,frame,"
              "restart,start,launch,poll,frame,poll,frame,poll,frame,shutdown");

    // The lifecycle gets the dt the scheduler got, measured up to `now`.
    ASSERT_EQ(frames.size(), 6u);
    ASSERT_EQ(schedulerDts.size(), 4u);
    for (const TwoRunApp::SchedulerDt& s : schedulerDts) {
        ASSERT_LT(s.frame, frames.size());
        EXPECT_EQ(frames[s.frame].dt, s.dt) << "frame " << s.frame;
    }
    const int64_t frequency = tarvo2d::platform::performanceFrequency();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(frames[i].now, frames[i - 1].now);
            EXPECT_EQ(frames[i].dt, static_cast<float>(frames[i].now - frames[i - 1].now) /
                                        static_cast<float>(frequency))
                << "frame " << i;
        }
    }
}

TEST(AppLifecycle, WindowEventsAndReplacement) {
    std::vector<std::string> calls;
    std::vector<Frame> frames;
    {
        tarvo2d::Application app("lifecycle events", 64, 64);
        app.onEnterBackground();  // none installed: nothing to tell
        app.setLifecycle(std::make_unique<RecordingLifecycle>(&calls, &frames, "a:"));
        app.onEnterBackground();
        app.onEnterForeground();
        app.updateViewSize(300, 200);
        EXPECT_EQ(app.getViewSize().width, 300.0f);
        app.setLifecycle(std::make_unique<RecordingLifecycle>(&calls, &frames, "b:"));
        app.onEnterForeground();
        EXPECT_EQ(joined(calls), "a:attached,a:pause,a:resume,a:resize 300x200,a:shutdown,b:attached,b:resume");
        calls.clear();
    }
    EXPECT_EQ(joined(calls), "b:shutdown");
    EXPECT_TRUE(frames.empty());
}

namespace {

// A scripted game whose scheduler work takes a different time every frame
// (0, 3, 6 ms): the tick's time may not depend on how long that took.
class TickingApp : public tarvo2d::Application {
public:
    TickingApp() : tarvo2d::Application("one clock", 160, 120) {
        setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
    }

    bool onLaunch() override {
        if (!enginetest::start({}, enginetest::Registry::kWithout)) {
            return false;
        }
        enginetest::eval("var ticks = []; function gameTick(ms) { ticks.push(ms); }");
        getScheduler()->schedule(
            [this](float dt) {
                dts.push_back(dt);
                std::this_thread::sleep_for(std::chrono::milliseconds(3 * (dts.size() % 3)));
                if (dts.size() == 8) {
                    close();
                }
            },
            this, 0.0f, false, "work");
        return true;
    }

    std::vector<float> dts;
};

}  // namespace

TEST(AppLifecycle, SchedulerAndGameTickRunOnOneClock) {
    TickingApp app;
    ASSERT_NE(app.getView()->getGLFWWindow(), nullptr) << "needs a display";
    app.run();
    // Every frame ticks; the timer's first update only started its clock, so
    // frame k (k >= 1) updated it with dts[k - 1].
    ASSERT_EQ(app.dts.size(), 8u);
    ASSERT_EQ(enginetest::eval("ticks.length").toInt32(), 9);
    for (uint32_t k = 1; k <= 8; ++k) {
        const double step = enginetest::eval("ticks[" + std::to_string(k) + "] - ticks[" + std::to_string(k - 1) + "]")
                                .toNumber();
        // Whole microseconds on both ends, and dt is a float.
        EXPECT_NEAR(step, app.dts[k - 1] * 1000.0, 0.0025) << "frame " << k;
    }
    se::ScriptEngine::getInstance()->cleanup();
}
