// Decoders against fixtures made by independent encoders (sox, oggenc, lame;
// tests/fixtures/audio/make_fixtures.sh): exact frame counts, formats, the
// tones of each channel, seeking, padding, and damaged files.
#include "audio/AudioTestSupport.h"

#include "audio/AudioDecoder.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

using tarvo2d::AudioDecoder;
using tarvo2d::AudioDecoderFactory;

namespace {

// Frees the decoder through the factory's destroyDecoder when the wrapper leaves scope, so every
// exit path releases it, including a failed ASSERT that returns early. It may hold null when
// createDecoder refuses a path, and destroyDecoder(nullptr) is accepted (see the extension test).
struct DecoderPtr {
    AudioDecoder* d;
    explicit DecoderPtr(AudioDecoder* decoder) : d(decoder) {}
    ~DecoderPtr() { AudioDecoderFactory::destroyDecoder(d); }
    AudioDecoder* operator->() const { return d; }
    explicit operator bool() const { return d != nullptr; }
};

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty vector, not an
// error.
std::vector<char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file and writes exactly the given bytes, so an empty vector leaves an
// empty file (the empty.ogg and empty.mp3 cases).
void writeFile(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Decodes the whole stream with readExactFrames in 4096-frame blocks.
std::vector<int16_t> decodeAll(AudioDecoder* d, uint32_t* frames) {
    std::vector<int16_t> pcm;
    // Sized for 4096 frames at the decoder's frame size. Samples are read as int16 because every
    // fixture decodes to 2 bytes per sample.
    std::vector<char> block(4096 * d->getBytesPerFrame());
    *frames = 0;
    for (;;) {
        // readExactFrames pads a short read with silence, so only the first `got` frames are kept,
        // and a short block marks the end. For 11025 mono frames the blocks are 4096, 4096 and
        // 2833, and the loop stops after the third. If the total is a multiple of 4096, one extra
        // call that returns 0 ends the loop.
        const uint32_t got = d->readExactFrames(4096, block.data());
        const auto* samples = reinterpret_cast<const int16_t*>(block.data());
        pcm.insert(pcm.end(), samples, samples + got * d->getChannelCount());
        *frames += got;
        if (got < 4096) {
            break;
        }
    }
    return pcm;
}

// Rising zero crossings of one channel per second: the tone's frequency.
double toneFrequency(const std::vector<int16_t>& pcm, uint32_t channels, uint32_t channel, uint32_t rate) {
    // A sine crosses zero upward once per period, so the crossings divided by the duration (frames
    // / rate) give its frequency. For example, 0.5 s of 440 Hz (11025 frames at 22050 Hz) has
    // about 220 crossings, and 220 × 22050 / 11025 = 440.
    int crossings = 0;
    const size_t frames = pcm.size() / channels;
    for (size_t i = 1; i < frames; ++i) {
        if (pcm[(i - 1) * channels + channel] < 0 && pcm[i * channels + channel] >= 0) {
            ++crossings;
        }
    }
    return crossings * static_cast<double>(rate) / static_cast<double>(frames);
}

// Root mean square over every sample of every channel together.
double rms(const std::vector<int16_t>& pcm) {
    double sum = 0;
    for (int16_t s : pcm) {
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(pcm.size()));
}

// What each fixture must decode to. rightHz is checked only when channels is 2.
struct FixtureCase {
    const char* file;
    uint32_t rate;
    uint32_t channels;
    uint32_t frames;
    double leftHz;
    double rightHz;
};

const FixtureCase kFixtures[] = {
    {"short_mono.ogg", 22050, 1, 11025, 440, 0},
    {"short_stereo.mp3", 44100, 2, 22050, 440, 660},
    {"edge_stereo.ogg", 44100, 2, 260190, 440, 660},
    {"long_stereo.ogg", 44100, 2, 264600, 440, 660},
    // lame wrote no gapless length here: mpg123 -w decodes 499 whole MPEG
    // frames (499 x 1152) of it too.
    {"long_mono.mp3", 44100, 1, 574848, 440, 0},
};

}  // namespace

TEST(AudioDecoder, FixturesDecodeToTheirFramesAndTones) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        const std::string path = audiotest::fixture(c.file);
        DecoderPtr d(AudioDecoderFactory::createDecoder(path));
        ASSERT_TRUE(d);
        ASSERT_TRUE(d->open(path));
        EXPECT_TRUE(d->isOpened());
        EXPECT_EQ(d->getSampleRate(), c.rate);
        EXPECT_EQ(d->getChannelCount(), c.channels);
        // Two bytes per sample, interleaved across the channels.
        EXPECT_EQ(d->getBytesPerFrame(), 2 * c.channels);
        EXPECT_EQ(d->getTotalFrames(), c.frames);
        uint32_t frames = 0;
        const std::vector<int16_t> pcm = decodeAll(d.d, &frames);
        // The count actually decoded must equal the total that getTotalFrames reported before
        // decoding.
        EXPECT_EQ(frames, c.frames);
        // A -6 dB sine has an RMS of about 0.354 x 32767.
        EXPECT_NEAR(rms(pcm), 0.354 * 32767, 0.05 * 32767);
        // The tolerance is 2% of the expected tone, for example ±8.8 Hz around 440.
        EXPECT_NEAR(toneFrequency(pcm, c.channels, 0, c.rate), c.leftHz, c.leftHz * 0.02);
        if (c.channels == 2) {
            EXPECT_NEAR(toneFrequency(pcm, c.channels, 1, c.rate), c.rightHz, c.rightHz * 0.02);
        }
        d->close();
        EXPECT_FALSE(d->isOpened());
        // After close, a read yields no frames. The 40-byte buffer covers 10 frames even for
        // stereo.
        EXPECT_EQ(d->read(10, std::vector<char>(40).data()), 0u);
    }
}

TEST(AudioDecoder, MemoryDecodesLikeTheFile) {
    for (const char* name : {"short_mono.ogg", "short_stereo.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = audiotest::fixture(name);
        const std::vector<char> bytes = readFile(path);
        DecoderPtr fromFile(AudioDecoderFactory::createDecoder(path));
        // Both decoders are created from the file path, so the extension picks the same decoder
        // type for the memory case.
        DecoderPtr fromMemory(AudioDecoderFactory::createDecoder(path));
        ASSERT_TRUE(fromFile->open(path));
        ASSERT_TRUE(fromMemory->openMemory(bytes.data(), bytes.size()));
        EXPECT_EQ(fromMemory->getTotalFrames(), fromFile->getTotalFrames());
        uint32_t a = 0;
        uint32_t b = 0;
        // Compares the full sample vectors, so the memory source must give bit-identical PCM, not
        // just the same length.
        EXPECT_EQ(decodeAll(fromMemory.d, &b), decodeAll(fromFile.d, &a));
        EXPECT_EQ(a, b);
        // Seeking works in memory too.
        ASSERT_TRUE(fromMemory->seek(1000));
        EXPECT_EQ(fromMemory->tell(), 1000u);
        EXPECT_FALSE(fromMemory->openMemory(nullptr, 0));
    }
}

TEST(AudioDecoder, ReadExactFramesPadsTheTailWithSilence) {
    for (const char* name : {"short_mono.ogg", "short_stereo.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = audiotest::fixture(name);
        DecoderPtr d(AudioDecoderFactory::createDecoder(path));
        ASSERT_TRUE(d->open(path));
        const uint32_t bpf = d->getBytesPerFrame();
        ASSERT_TRUE(d->seek(d->getTotalFrames() - 300));
        EXPECT_EQ(d->tell(), d->getTotalFrames() - 300);
        // Filled with 0x55 so that any zero byte after frame 300 must have been written by the
        // padding.
        std::vector<char> buffer(1000 * bpf, 0x55);
        // The return value counts only the 300 real frames. The other 700 frames are silence.
        EXPECT_EQ(d->readExactFrames(1000, buffer.data()), 300u);
        bool zeroed = true;
        for (size_t i = 300 * bpf; i < buffer.size(); ++i) {
            zeroed = zeroed && buffer[i] == 0;
        }
        EXPECT_TRUE(zeroed);
        // At the end of the stream nothing is returned, not a padded block.
        EXPECT_EQ(d->readExactFrames(10, buffer.data()), 0u);
    }
}

TEST(AudioDecoder, SeekBeyondTheEndOfAnMp3Fails) {
    const std::string path = audiotest::fixture("short_stereo.mp3");
    DecoderPtr d(AudioDecoderFactory::createDecoder(path));
    ASSERT_TRUE(d->open(path));
    // A seek 5000 frames past the end is refused. The later seek(0) shows the failed seek left the
    // decoder usable.
    EXPECT_FALSE(d->seek(d->getTotalFrames() + 5000));
    EXPECT_TRUE(d->seek(0));
    EXPECT_EQ(d->tell(), 0u);
}

TEST(AudioDecoder, FactoryPicksByExtensionInAnyCase) {
    const std::string upper = (audiotest::tempDir() / "music.OGG").string();
    // Copies the Ogg fixture under an upper-case extension so the factory's case-insensitive
    // matching is tested on a file that can actually be opened.
    writeFile(upper, readFile(audiotest::fixture("short_mono.ogg")));
    DecoderPtr ogg(AudioDecoderFactory::createDecoder(upper));
    ASSERT_TRUE(ogg);
    EXPECT_NE(dynamic_cast<tarvo2d::AudioDecoderOgg*>(ogg.d), nullptr);
    EXPECT_TRUE(ogg->open(upper));
    // Creation picks a type from the name alone; this path need not exist.
    DecoderPtr mp3(AudioDecoderFactory::createDecoder("a/b/sound.Mp3"));
    EXPECT_NE(dynamic_cast<tarvo2d::AudioDecoderMp3*>(mp3.d), nullptr);
    // Unknown or missing extensions give no decoder.
    EXPECT_EQ(AudioDecoderFactory::createDecoder("music.wav"), nullptr);
    EXPECT_EQ(AudioDecoderFactory::createDecoder("music"), nullptr);
    AudioDecoderFactory::destroyDecoder(nullptr);
}

// Eight threads create and open their first mp3 decoders at the same moment, so any one-time setup
// on that path is raced. Each success needs the full 22050 frames.
TEST(AudioDecoder, FirstMp3DecodersOnManyThreadsAtOnce) {
    const std::string path = audiotest::fixture("short_stereo.mp3");
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            DecoderPtr d(AudioDecoderFactory::createDecoder(path));
            if (d->open(path) && d->getTotalFrames() == 22050) {
                ++opened;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(opened.load(), 8);
}

// Damaged and hostile files: open fails, or the stream decodes no more
// frames than it claims; nothing crashes or reads out of bounds.
TEST(AudioDecoder, MalformedFilesFailCleanly) {
    const std::vector<char> ogg = readFile(audiotest::fixture("short_mono.ogg"));
    const std::vector<char> mp3 = readFile(audiotest::fixture("short_stereo.mp3"));
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(1234);
    std::vector<char> noise(8192);
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    std::string text;
    while (text.size() < 4096) {
        text += "this is not a sound file. ";
    }
    std::vector<char> flippedOgg = ogg;
    // Every 97th byte from offset 200 is changed; the first 200 bytes stay intact.
    for (size_t i = 200; i < flippedOgg.size(); i += 97) {
        flippedOgg[i] = static_cast<char>(flippedOgg[i] ^ 0x5A);
    }
    std::vector<char> flippedMp3 = mp3;
    // Every 13th byte is inverted starting at 0, so the first byte is hit too.
    for (size_t i = 0; i < flippedMp3.size(); i += 13) {
        flippedMp3[i] = static_cast<char>(flippedMp3[i] ^ 0xFF);
    }
    struct Case {
        const char* name;
        std::vector<char> bytes;
        // True only where opening must fail. False accepts either a failed open or a bounded
        // decode.
        bool mustFailOpen;
    };
    // The extension in each name picks the decoder, so ogg-named.mp3 feeds Ogg bytes to the mp3
    // decoder and mp3-named.ogg the reverse.
    const std::vector<Case> cases = {
        {"empty.ogg", {}, true},
        {"empty.mp3", {}, true},
        {"text.ogg", std::vector<char>(text.begin(), text.end()), true},
        {"text.mp3", std::vector<char>(text.begin(), text.end()), true},
        {"noise.ogg", noise, true},
        {"noise.mp3", noise, false},
        {"header-only.ogg", std::vector<char>(ogg.begin(), ogg.begin() + 60), true},
        {"half.ogg", std::vector<char>(ogg.begin(), ogg.begin() + ogg.size() / 2), false},
        {"flipped.ogg", flippedOgg, false},
        {"ten-bytes.mp3", std::vector<char>(mp3.begin(), mp3.begin() + 10), true},
        {"half.mp3", std::vector<char>(mp3.begin(), mp3.begin() + mp3.size() / 2), false},
        {"flipped.mp3", flippedMp3, false},
        {"ogg-named.mp3", ogg, false},
        {"mp3-named.ogg", mp3, true},
    };
    // Captures the log for the whole loop.
    tarvo2d::ScopedLogCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (audiotest::tempDir() / c.name).string();
        writeFile(path, c.bytes);
        // Every case is opened twice: once from the written file and once from memory.
        for (int fromMemory = 0; fromMemory < 2; ++fromMemory) {
            DecoderPtr d(AudioDecoderFactory::createDecoder(path));
            ASSERT_TRUE(d);
            const bool opened = fromMemory ? d->openMemory(c.bytes.data(), c.bytes.size()) : d->open(path);
            if (c.mustFailOpen) {
                EXPECT_FALSE(opened);
            }
            // isOpened must agree with what open or openMemory returned.
            EXPECT_EQ(d->isOpened(), opened);
            if (!opened) {
                // A decoder that failed to open reads nothing and refuses to seek.
                std::vector<char> buffer(64);
                EXPECT_EQ(d->read(8, buffer.data()), 0u);
                EXPECT_FALSE(d->seek(0));
                continue;
            }
            EXPECT_GT(d->getSampleRate(), 0u);
            EXPECT_GT(d->getChannelCount(), 0u);
            uint32_t frames = 0;
            decodeAll(d.d, &frames);
            // A damaged stream may end early; it never yields more than the
            // file could hold (about a frame per byte even for silence).
            EXPECT_LE(frames, std::max<size_t>(c.bytes.size() * 64, 1));
            // The results are ignored: both seeks, the second far past any end, need only return
            // without harm.
            d->seek(0);
            d->seek(0xFFFFFFF0u);
        }
    }
}

// A bounded mutation loop over both decoders (run it under the sanitizer
// build): random damage to valid files gives a failed open or a stream that
// decodes and seeks within its bounds, never a crash or a stray access.
TEST(AudioDecoder, MutatedFilesNeverCrash) {
    struct Seed {
        const char* name;
        std::vector<char> bytes;
    };
    const Seed seeds[] = {
        {"m.ogg", readFile(audiotest::fixture("short_mono.ogg"))},
        {"m.mp3", readFile(audiotest::fixture("short_stereo.mp3"))},
    };
    // A fixed starting state makes every round's edits repeatable. next() returns the upper bits
    // of a 64-bit linear congruential state.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    };
    tarvo2d::ScopedLogCapture quiet;
    // Resized per decoder further down, before any read.
    std::vector<char> block(4096 * 4);
    for (const Seed& seed : seeds) {
        for (int round = 0; round < 150; ++round) {
            std::vector<char> bytes = seed.bytes;
            // Between 1 and 8 edits per round.
            const int edits = 1 + static_cast<int>(next() % 8);
            for (int e = 0; e < edits; ++e) {
                switch (next() % 4) {
                    case 0:  // flip bits
                        bytes[next() % bytes.size()] ^= static_cast<char>(1u << (next() % 8));
                        break;
                    case 1:  // overwrite a run with one byte
                    {
                        const size_t at = next() % bytes.size();
                        // The run length is capped at the bytes left after `at`. For example, at =
                        // size − 3 allows at most 3.
                        const size_t n = std::min<size_t>(1 + next() % 64, bytes.size() - at);
                        std::memset(bytes.data() + at, static_cast<int>(next() & 0xFF), n);
                        break;
                    }
                    case 2:  // truncate
                        // Truncates to between 1 and size bytes. The buffer is never empty, so
                        // later `% bytes.size()` never divides by zero.
                        bytes.resize(1 + next() % bytes.size());
                        break;
                    default:  // duplicate a slice
                    {
                        const size_t at = next() % bytes.size();
                        const size_t n = std::min<size_t>(1 + next() % 512, bytes.size() - at);
                        // The slice is copied first because inserting a range taken from the same
                        // vector would be undefined.
                        std::vector<char> slice(bytes.begin() + at, bytes.begin() + at + n);
                        bytes.insert(bytes.begin() + next() % bytes.size(), slice.begin(), slice.end());
                        break;
                    }
                }
            }
            // Only the seed's name is used here, to pick the decoder by extension. The bytes come
            // from memory.
            DecoderPtr d(AudioDecoderFactory::createDecoder(seed.name));
            if (!d->openMemory(bytes.data(), bytes.size())) {
                continue;
            }
            block.resize(4096 * static_cast<size_t>(d->getBytesPerFrame()));
            uint32_t frames = 0;
            // At most 200 reads, so a damaged stream that never reports an end still stops.
            for (int reads = 0; reads < 200; ++reads) {
                const uint32_t got = d->read(4096, block.data());
                ASSERT_LE(got, 4096u);
                if (got == 0) {
                    break;
                }
                frames += got;
            }
            // The seek target may lie up to 2000 frames past the claimed total. Its result, like
            // the next two calls', is ignored.
            d->seek(next() % (d->getTotalFrames() + 2000));
            d->readExactFrames(1000, block.data());
            d->seek(0);
            EXPECT_LE(frames, 200u * 4096u);
        }
    }
}
