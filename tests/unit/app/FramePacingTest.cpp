#include <gtest/gtest.h>

#include "platform/Application.h"

using tarvo2d::Application;

TEST(FramePacing, IntervalFromRateAndFrequency) {
    struct Case {
        int fps;
        int64_t frequency;
        int64_t interval;
    };
    const Case cases[] = {
        {60, 10000000, 166666},
        {30, 10000000, 333333},
        {60, 1000000000, 16666666},
        {1, 1000000000, 1000000000},
        {0, 10000000, 0},   // every turn is a frame
        {-5, 10000000, 0},  // no division by zero, no negative interval
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Application::frameInterval(c.fps, c.frequency), c.interval) << c.fps;
    }
}

TEST(FramePacing, SleepIsRemainingMillisecondsMinusOne) {
    struct Case {
        int64_t elapsed;
        int64_t sleepMs;
    };
    const int64_t frequency = 10000000;
    const int64_t interval = Application::frameInterval(60, frequency);
    const Case cases[] = {
        {100000, 5},   // 10 ms after the last frame: wait 6, minus 1
        {0, 15},       // right after a frame
        {140000, 0},   // 2 ms left: poll again at once
        {150000, 0},   // 1 ms left
        {166666, 0},   // due
        {500000, 0},   // late
        {130000, 2},   // 3 ms left
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Application::sleepMilliseconds(interval, c.elapsed, frequency), c.sleepMs) << c.elapsed;
    }
}

TEST(FramePacing, RateZeroNeverSleeps) {
    EXPECT_EQ(Application::sleepMilliseconds(Application::frameInterval(0, 1000000000), 0, 1000000000), 0);
}

TEST(FramePacing, WaitEndsExactlyWhenTheFrameIsDue) {
    // The loop waits for events until the due time itself, to the tick: no
    // whole-millisecond rounding and no spinning through the last 2 ms.
    struct Case {
        int64_t elapsed;
        double seconds;
    };
    const int64_t frequency = 1000000000;
    const int64_t interval = Application::frameInterval(60, frequency);  // 16,666,666 ns
    const Case cases[] = {
        {0, 0.016666666},
        {10000000, 0.006666666},
        {15000000, 0.001666666},  // 1.67 ms left: still a wait, not a poll loop
        {16666665, 0.000000001},
        {16666666, 0.0},          // due
        {50000000, 0.0},          // late
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Application::secondsUntilDue(interval, c.elapsed, frequency), c.seconds, 1e-12) << c.elapsed;
    }
    EXPECT_EQ(Application::secondsUntilDue(Application::frameInterval(0, frequency), 0, frequency), 0.0);
    EXPECT_EQ(Application::secondsUntilDue(interval, 0, 0), 0.0);
}

TEST(Language, LocaleNamesMapToTheScriptTable) {
    struct Case {
        const char* locale;
        Application::LanguageType type;
        const char* code;
    };
    const Case cases[] = {
        {"nl_NL.UTF-8", Application::LanguageType::DUTCH, "nl"},
        {"sv_SE.UTF-8", Application::LanguageType::ENGLISH, "sv"},
        {"zh_CN.UTF-8", Application::LanguageType::CHINESE, "zh"},
        {"pt_BR", Application::LanguageType::PORTUGUESE, "pt"},
        {"nb_NO.UTF-8", Application::LanguageType::NORWEGIAN, "nb"},
        {"bg", Application::LanguageType::BULGARIAN, "bg"},
        {"de_DE@euro", Application::LanguageType::GERMAN, "de"},
        {"C", Application::LanguageType::ENGLISH, "en"},
        {"POSIX", Application::LanguageType::ENGLISH, "en"},
        {"", Application::LanguageType::ENGLISH, "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Application::languageOfLocale(c.locale), c.type) << c.locale;
        EXPECT_EQ(Application::languageCodeOfLocale(c.locale), c.code) << c.locale;
    }
}
