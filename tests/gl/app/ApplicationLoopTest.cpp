// The frame loop in this process, with a real window on the test's display.
#include <gtest/gtest.h>

#include "base/CleanupTask.h"
#include "base/Scheduler.h"
#include "jsb_module_register.h"
#include "platform/Application.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"
#include "support/EngineSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Restarts once after three frames of its first run, closes after three
// frames of its second; what each launch sees is recorded.
class LoopApp : public tarvo2d::Application {
public:
    LoopApp() : tarvo2d::Application("loop test", 320, 240) {
        setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
    }

    bool onLaunch() override {
        ++launches;
        auto scheduler = getScheduler();
        if (launches == 2) {
            staleTimerKept = scheduler->hasTimer("stale", &staleTarget);
            firstTimerKept = scheduler->hasTimer("frames", this);
        }
        registerAllNativeModules();
        if (!enginetest::start(
                {[this](se::Object*) {
                    se::Value width;
                    se::ScriptEngine::getInstance()->getGlobalObject()->getProperty("innerWidth", &width);
                    sizesSeenAtStart.push_back(width.toInt32());
                    return true;
                }},
                enginetest::Registry::kWithout)) {
            return false;
        }
        frames = 0;
        const bool first = launches == 1;
        scheduler->schedule(
            [this, first](float dt) {
                dts.push_back(dt);
                if (++frames != 3) {
                    return;
                }
                if (!first) {
                    close();
                    return;
                }
                restartVM();
                // Runs when the pool is emptied after this frame: queued work
                // and a timer that the restart must drop before the launch.
                tarvo2d::CleanupTask::deferUntilPoolDrain([this] {
                    auto s = getScheduler();
                    s->postToMainThread([this] { staleFunctionRan = true; });
                    s->schedule([this](float) { staleTimerRan = true; }, &staleTarget, 0.0f, false, "stale");
                });
            },
            this, 0.0f, false, first ? "frames" : "frames2");
        return true;
    }

    int launches = 0;
    int frames = 0;
    int staleTarget = 0;
    bool staleTimerKept = true;
    bool firstTimerKept = true;
    bool staleFunctionRan = false;
    bool staleTimerRan = false;
    std::vector<int> sizesSeenAtStart;
    std::vector<float> dts;
};

class RefusingApp : public tarvo2d::Application {
public:
    RefusingApp() : tarvo2d::Application("refusing", 64, 64) {
        setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
    }
    bool onLaunch() override {
        ++launches;
        return false;
    }
    int launches = 0;
};

}  // namespace

TEST(ApplicationLoop, RestartDropsTimersAndQueuedFunctionsBeforeTheNextLaunch) {
    LoopApp app;
    ASSERT_NE(app.getView()->getGLFWWindow(), nullptr) << "needs a display";
    app.run();
    EXPECT_EQ(app.launches, 2);
    EXPECT_FALSE(app.staleTimerKept);
    EXPECT_FALSE(app.firstTimerKept);
    EXPECT_FALSE(app.staleFunctionRan);
    EXPECT_FALSE(app.staleTimerRan);
    EXPECT_EQ(app.frames, 3);
    // The window size reached the scripts before any module's callback.
    ASSERT_EQ(app.sizesSeenAtStart.size(), 2u);
    EXPECT_EQ(app.sizesSeenAtStart[0], static_cast<int>(app.getViewSize().width));
    EXPECT_EQ(app.sizesSeenAtStart[1], static_cast<int>(app.getViewSize().width));
    se::ScriptEngine::getInstance()->cleanup();
}

TEST(ApplicationLoop, FailedLaunchEndsTheLoop) {
    RefusingApp app;
    app.run();
    EXPECT_EQ(app.launches, 1);
    EXPECT_FALSE(app.isStarted());
}

class NonPositiveRate : public ::testing::TestWithParam<int> {};

// A rate of 0 or below paces nothing (no division by zero): the loop still
// runs frames, restarts and ends.
TEST_P(NonPositiveRate, LoopRunsFramesUnpaced) {
    LoopApp app;
    app.setPreferredFramesPerSecond(GetParam());
    app.run();
    EXPECT_EQ(app.launches, 2);
    EXPECT_EQ(app.frames, 3);
    EXPECT_EQ(app.dts.size(), 6u);
    se::ScriptEngine::getInstance()->cleanup();
}

INSTANTIATE_TEST_SUITE_P(Rates, NonPositiveRate, ::testing::Values(0, -5));
