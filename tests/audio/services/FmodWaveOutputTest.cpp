// The FMOD-style player heard through OpenAL Soft's wave writer (stereo,
// 16-bit, 44.1 kHz): a tone reaches the output and a muted master group
// leaves it silent; Ogg, MP3 and WAVE files are heard with their tones at
// their level; group mute and volume silence them; 3D positions pan to the
// side they lie on; synthesized speech is heard.
#include "KavAudio.h"
#include "ZemSpeecher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <vector>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path dir = [] {
        char pattern[] = "/tmp/tarvo-wave-XXXXXX";
        const fs::path made = mkdtemp(pattern);
        std::ofstream(made / "alsoft.conf") << "drivers = wave\nchannels = stereo\nsample-type = int16\n"
                                               "frequency = 44100\nhrtf = false\n"
                                               "[wave]\nfile = "
                                            << (made / "out.wav").string() << "\n";
        // Read when the first device opens: before any test runs.
        setenv("ALSOFT_CONF", (made / "alsoft.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        return made;
    }();
    return dir;
}
const bool kConfigured = !folder().empty();

// The test "files" are a 440 Hz tone of 0.4 s, whatever their bytes.
bool toneDecoder(const uint8_t*, size_t, FMOD_DECODED_SOUND* out) {
    out->channels = 1;
    out->sampleRate = 22050;
    out->samples.resize(22050 * 2 / 5);
    for (size_t i = 0; i < out->samples.size(); ++i) {
        out->samples[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / 22050.0));
    }
    return true;
}

// The peak sample of the wave writer's output (8/16-bit or float PCM, plain
// or extensible header).
double outputPeak() {
    std::ifstream in(folder() / "out.wav", std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    const size_t data = bytes.find("data");
    if (data == std::string::npos || bytes.size() < 36) {
        return -1;
    }
    uint16_t format = 0, bits = 0;
    std::memcpy(&format, bytes.data() + 20, 2);
    std::memcpy(&bits, bytes.data() + 34, 2);
    if (format == 0xFFFE && bytes.size() >= 46) {
        std::memcpy(&format, bytes.data() + 44, 2);  // the extensible form's sub-format
    }
    double peak = 0;
    for (size_t i = data + 8; i + bits / 8 <= bytes.size(); i += bits / 8) {
        double v = 0;
        if (bits == 16) {
            int16_t s;
            std::memcpy(&s, bytes.data() + i, 2);
            v = s / 32768.0;
        } else if (bits == 32 && format == 3) {
            float f;
            std::memcpy(&f, bytes.data() + i, 4);
            v = f;
        } else if (bits == 8) {
            v = (static_cast<unsigned char>(bytes[i]) - 128) / 128.0;
        }
        peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

double playAndListen(bool muteMaster) {
    std::ofstream(folder() / "tone.bin") << "tone";
    KavAudio* player = KavAudio::getInstance();
    setSoundDecoder(toneDecoder);  // in place of the one the player installed
    EXPECT_TRUE(player->system()->hasOutput());
    player->setGroupMute(muteMaster, "");
    EXPECT_GT(player->playSound((folder() / "tone.bin").string(), "2d", "fx", false, true, 1, 100), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    KavAudio::destroyInstance();  // closes the device: the file is complete
    setSoundDecoder(nullptr);
    return outputPeak();
}

}  // namespace

TEST(FmodWaveOutput, ATonePlaysAndAMutedMasterIsSilent) {
    ASSERT_TRUE(kConfigured);
    const double heard = playAndListen(false);
    EXPECT_GT(heard, 0.05) << "the tone reaches the output";
    const double muted = playAndListen(true);
    EXPECT_GE(muted, 0.0) << "the output was written";
    EXPECT_LT(muted, 0.001) << "nothing under a muted master";
}

namespace {

// One channel of the recording.
struct Track {
    std::vector<float> samples;
    double rate = 44100;

    double peak() const {
        double p = 0;
        for (float v : samples) p = std::max(p, static_cast<double>(std::fabs(v)));
        return p;
    }
    double rms() const {
        double sum = 0;
        for (float v : samples) sum += static_cast<double>(v) * v;
        return samples.empty() ? 0 : std::sqrt(sum / samples.size());
    }
    // The tone's frequency: upward zero crossings between the first and the
    // last sample above a tenth of the peak.
    double frequency() const {
        const double threshold = peak() / 10;
        size_t first = samples.size(), last = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (std::fabs(samples[i]) > threshold) {
                first = std::min(first, i);
                last = i;
            }
        }
        if (first >= last) return 0;
        int crossings = 0;
        for (size_t i = first + 1; i <= last; ++i) {
            crossings += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
        }
        return crossings / ((last - first) / rate);
    }
};

struct Recording {
    Track left, right;
};

// The wave writer's output as written: "fmt " says stereo 16-bit.
Recording readRecording() {
    std::ifstream in(folder() / "out.wav", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Recording r;
    const std::string text(bytes.begin(), bytes.end());
    const size_t fmt = text.find("fmt ");
    const size_t data = text.find("data");
    if (fmt == std::string::npos || data == std::string::npos || bytes.size() < fmt + 24) {
        ADD_FAILURE() << "no recording";
        return r;
    }
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    std::memcpy(&channels, bytes.data() + fmt + 10, 2);
    std::memcpy(&rate, bytes.data() + fmt + 12, 4);
    std::memcpy(&bits, bytes.data() + fmt + 22, 2);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    r.left.rate = r.right.rate = rate;
    for (size_t i = data + 8; i + 4 <= bytes.size(); i += 4) {
        int16_t frame[2];
        std::memcpy(frame, bytes.data() + i, 4);
        r.left.samples.push_back(frame[0] / 32768.0f);
        r.right.samples.push_back(frame[1] / 32768.0f);
    }
    return r;
}

std::string fixture(const std::string& name) {
    return std::string(TARVO_TEST_FIXTURES) + "/audio/" + name;
}

// Starts the player (a new output device, so a new recording), lets `play`
// start sounds, waits for them to end and closes the device.
Recording record(const std::function<void(KavAudio*)>& play) {
    KavAudio* player = KavAudio::getInstance();
    EXPECT_TRUE(player->system()->hasOutput());
    play(player);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    KavAudio::destroyInstance();
    return readRecording();
}

}  // namespace

TEST(FmodWaveOutput, EachFormatIsHeardWithItsTonesAtItsLevel) {
    ASSERT_TRUE(kConfigured);
    struct Case {
        const char* file;
        double leftHz, rightHz;
        double level;  // the peak on each side
    };
    // Every file holds tones at -6 dB (peak 0.5). A stereo sound keeps its
    // sides apart at full level; a mono sound in 2D at the centre reaches
    // both sides at OpenAL Soft's centre gain (0.6 of full on stereo output).
    const Case cases[] = {
        {"short_mono.ogg", 440, 440, 0.3},
        {"short_stereo.mp3", 440, 660, 0.5},
        {"tone_mono16.wav", 440, 440, 0.3},
        {"tone_stereo8.wav", 440, 660, 0.5},
    };
    for (const Case& c : cases) {
        const Recording r = record([&](KavAudio* player) {
            EXPECT_GT(player->playSound(fixture(c.file), "2d", "fx", false, true, 1, 100), 0) << c.file;
        });
        for (const Track* t : {&r.left, &r.right}) {
            const double hz = t == &r.left ? c.leftHz : c.rightHz;
            EXPECT_NEAR(t->frequency(), hz, hz * 0.03) << c.file << (t == &r.left ? " left" : " right");
            EXPECT_NEAR(t->peak(), c.level, c.level * 0.15) << c.file;
        }
        std::printf("%s: left %.0f Hz peak %.3f, right %.0f Hz peak %.3f\n", c.file, r.left.frequency(),
                    r.left.peak(), r.right.frequency(), r.right.peak());
    }
}

TEST(FmodWaveOutput, GroupMuteAndGroupVolumeSilenceASound) {
    ASSERT_TRUE(kConfigured);
    struct Case {
        const char* what;
        std::function<void(KavAudio*)> change;
        double ratio;  // of the unchanged sound's peak
    };
    const Case cases[] = {
        {"unchanged", [](KavAudio*) {}, 1.0},
        {"group muted", [](KavAudio* p) { p->setGroupMute(true, "fx"); }, 0.0},
        {"group volume 0", [](KavAudio* p) { p->groupOf("fx")->setVolume(0); }, 0.0},
        {"group volume 0.5", [](KavAudio* p) { p->groupOf("fx")->setVolume(0.5f); }, 0.5},
        {"master muted", [](KavAudio* p) { p->setGroupMute(true, ""); }, 0.0},
        {"muted then unmuted", [](KavAudio* p) { p->setGroupMute(true, "fx"); p->setGroupMute(false, "fx"); }, 1.0},
    };
    double full = 0;
    for (const Case& c : cases) {
        const Recording r = record([&](KavAudio* player) {
            EXPECT_GT(player->playSound(fixture("tone_mono16.wav"), "2d", "fx", false, true, 1, 100), 0);
            c.change(player);
        });
        const double peak = std::max(r.left.peak(), r.right.peak());
        if (full == 0) {
            full = peak;
            ASSERT_GT(full, 0.2);
        }
        EXPECT_NEAR(peak / full, c.ratio, 0.05) << c.what;
    }
}

TEST(FmodWaveOutput, PositionsPanToTheSideTheyLieOn) {
    ASSERT_TRUE(kConfigured);
    // The kit's space is left-handed: facing +Z, +X is on the right; turned
    // to 90 degrees (facing +X), -Z is on the right.
    struct Case {
        float angle;
        FMOD_VECTOR position;
        bool right;
    };
    const Case cases[] = {
        {0, {3, 0, 0}, true},
        {0, {-3, 0, 0}, false},
        {0, {2, 0, 2}, true},
        {90, {0, 0, -3}, true},
        {90, {0, 0, 3}, false},
        {270, {0, 0, 3}, true},
    };
    for (const Case& c : cases) {
        const Recording r = record([&](KavAudio* player) {
            player->setListenerAngle(c.angle);
            const int id = player->playSound(fixture("short_mono.ogg"), "3d", "", false, true, 1, 100);
            EXPECT_GT(id, 0);
            player->set3DPosition(id, c.position.x, c.position.y, c.position.z);
        });
        const double left = r.left.rms(), right = r.right.rms();
        const double near = c.right ? right : left, far = c.right ? left : right;
        EXPECT_GT(near, 0.02) << "angle " << c.angle << " at " << c.position.x << "," << c.position.z;
        EXPECT_GT(near, 2 * far) << "angle " << c.angle << " at " << c.position.x << "," << c.position.z;
    }
}

TEST(FmodWaveOutput, SynthesizedSpeechIsHeardThroughTheDefaultPlayer) {
    ASSERT_TRUE(kConfigured);
    const fs::path previous = fs::current_path();
    fs::create_directories(folder() / "msc");
    fs::current_path(folder());
    setSpeechPlayer(nullptr);  // the default
    ZemSpeecher speecher;
    const int id = speecher.speak("hello", false, 0, 0, 0);
    EXPECT_GT(id, 0);
    EXPECT_TRUE(speecher.isSpeaking(id));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ZemAudioEngine::destroyInstance();  // closes the device
    fs::current_path(previous);
    const Recording r = readRecording();
    EXPECT_GT(std::max(r.left.peak(), r.right.peak()), 0.2) << "the speech's tones reach the output";
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(folder(), ignored);
}
