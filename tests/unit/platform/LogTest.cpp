/*
 * Checks tarvo2d::log through ScopedLogCapture, which collects what is logged while it lives and
 * hands it back through out() and err(). Each message gets a trailing newline and goes to out().
 * Messages longer than the first formatting buffer, and messages right at its edge, come out
 * whole, and UTF-8 bytes pass through unchanged. Nested captures each get their own text, and
 * lines logged from several threads at once stay whole.
 */
#include <gtest/gtest.h>

#include "platform/Log.h"

#include <string>
#include <thread>
#include <vector>

using tarvo2d::ScopedLogCapture;

TEST(Log, FormatsWithATrailingNewline) {
    ScopedLogCapture capture;
    tarvo2d::log("x=%d", 5);
    EXPECT_EQ("x=5\n", capture.out());
    EXPECT_EQ("", capture.err());
}

TEST(Log, LongMessageIsWrittenWhole) {
    ScopedLogCapture capture;
    const std::string big(20000, 'a');
    tarvo2d::log("%s|%s", big.c_str(), big.c_str());
    EXPECT_EQ(big + "|" + big + "\n", capture.out());
}

TEST(Log, MessageJustAroundTheFirstBufferFits) {
    // The first buffer holds 16384 bytes of which 16381 are for text.
    for (size_t n : {16379u, 16380u, 16381u, 16382u, 16384u}) {
        ScopedLogCapture capture;
        const std::string text(n, 'b');
        tarvo2d::log("%s", text.c_str());
        EXPECT_EQ(text + "\n", capture.out()) << n;
    }
}

TEST(Log, Utf8PassesThrough) {
    ScopedLogCapture capture;
    tarvo2d::log("%s", "caf\xC3\xA9 \xE4\xB8\xAD");
    EXPECT_EQ("caf\xC3\xA9 \xE4\xB8\xAD\n", capture.out());
}

TEST(Log, CaptureRestoresThePreviousSink) {
    ScopedLogCapture outer;
    {
        ScopedLogCapture inner;
        tarvo2d::log("inner");
        EXPECT_EQ("inner\n", inner.out());
    }
    tarvo2d::log("outer");
    EXPECT_EQ("outer\n", outer.out());
}

TEST(Log, LinesFromSeveralThreadsAreNotTorn) {
    ScopedLogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) tarvo2d::log("thread %d line %03d", t, i);
        });
    }
    for (auto& th : threads) th.join();
    const std::string out = capture.out();
    size_t lines = 0;
    for (size_t pos = 0; pos < out.size();) {
        size_t end = out.find('\n', pos);
        ASSERT_NE(std::string::npos, end);
        const std::string line = out.substr(pos, end - pos);
        // rfind from position 0 can only match at the start, so a result of 0 means the line
        // begins with "thread ".
        EXPECT_EQ(0u, line.rfind("thread ", 0)) << line;
        EXPECT_EQ(17u, line.size()) << line;
        ++lines;
        pos = end + 1;
    }
    EXPECT_EQ(800u, lines);
}
