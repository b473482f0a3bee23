// Sound really rendered: OpenAL Soft's wave-file writer records what the
// engine plays, and the recording holds the fixture's tone for its length.
#include "audio/AudioTestSupport.h"

#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using tarvo2d::AudioEngine;

namespace {

// The 16-bit samples of the "data" chunk of a WAV file (mono).
std::vector<int16_t> readWaveSamples(const std::string& path, uint32_t* rate) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) {
        return samples;
    }
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        const size_t body = pos + 8;
        if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && body + 8 <= bytes.size()) {
            std::memcpy(rate, bytes.data() + body + 4, 4);
        }
        if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
            const size_t available = std::min<size_t>(size, bytes.size() - body);
            samples.resize(available / 2);
            std::memcpy(samples.data(), bytes.data() + body, samples.size() * 2);
            return samples;
        }
        pos = body + size + (size & 1);
    }
    return samples;
}

}  // namespace

TEST(AudioRender, ThePlayedToneReachesTheOutput) {
    const std::string wave = (audiotest::tempDir() / "out.wav").string();
    audiotest::useOpenALOutput("wave", wave);
    {
        audiotest::MainThread main;
        const int id = AudioEngine::play2d(audiotest::fixture("short_mono.ogg"));
        ASSERT_GE(id, 0);
        bool finished = false;
        AudioEngine::setFinishCallback(id, [&finished](int, const std::string&) { finished = true; });
        ASSERT_TRUE(main.pumpUntil([&] { return finished; }, 5.0));
        main.pumpFor(0.1);
        AudioEngine::end();  // closes the device: the writer completes the file
    }
    uint32_t rate = 0;
    const std::vector<int16_t> samples = readWaveSamples(wave, &rate);
    ASSERT_EQ(rate, 44100u);
    ASSERT_GT(samples.size(), 44100u / 2);
    // The sounding stretch: from the first to the last sample above -40 dB.
    size_t first = samples.size();
    size_t last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 328) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, last);
    const double seconds = static_cast<double>(last - first) / rate;
    EXPECT_NEAR(seconds, 0.5, 0.03);
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            ++crossings;
        }
    }
    EXPECT_NEAR(crossings / seconds, 440.0, 440.0 * 0.02);
}

TEST(AudioRender, AStreamPlaysWithoutGaps) {
    const std::string wave = (audiotest::tempDir() / "out.wav").string();
    audiotest::useOpenALOutput("wave", wave);
    {
        audiotest::MainThread main;
        // 13 s of a 440 Hz tone: streams (three 0.1 s buffers refilled by
        // the player's thread).
        const int id = AudioEngine::play2d(audiotest::fixture("long_mono.mp3"));
        ASSERT_GE(id, 0);
        ASSERT_TRUE(main.pumpUntil([id] { return AudioEngine::getState(id) == AudioEngine::AudioState::PLAYING; }));
        main.pumpFor(1.6);
        EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PLAYING);
        AudioEngine::end();
    }
    uint32_t rate = 0;
    const std::vector<int16_t> samples = readWaveSamples(wave, &rate);
    ASSERT_EQ(rate, 44100u);
    size_t first = 0;
    while (first < samples.size() && std::abs(samples[first]) <= 328) {
        ++first;
    }
    const size_t span = rate * 14 / 10;  // 1.4 s, well past the three cached buffers
    ASSERT_GE(samples.size(), first + span);
    // Every 5 ms window holds the tone: no refill came late or empty.
    const size_t window = rate / 200;
    for (size_t at = first; at + window <= first + span; at += window) {
        int peak = 0;
        for (size_t i = at; i < at + window; ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        }
        ASSERT_GT(peak, 3000) << "a gap at " << (at - first) * 1000.0 / rate << " ms";
    }
    int crossings = 0;
    for (size_t i = first + 1; i < first + span; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            ++crossings;
        }
    }
    EXPECT_NEAR(crossings / 1.4, 440.0, 440.0 * 0.01);
    // No jump in the wave: the refills continue the stream frame for frame
    // (a skipped or repeated frame at a refill shows as a step larger than
    // a 440 Hz sine can make between two samples).
    int peak = 0;
    int step = 0;
    for (size_t i = first + 1; i < first + span; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        step = std::max(step, std::abs(static_cast<int>(samples[i]) - samples[i - 1]));
    }
    const double sineStep = peak * 2.0 * M_PI * 440.0 / rate;
    std::printf("largest step %d, a sine's %.0f\n", step, sineStep);
    EXPECT_LT(step, sineStep * 1.3);
}
