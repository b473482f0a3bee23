// The FMOD-style player heard through OpenAL Soft's wave writer: a tone
// reaches the output, and a muted master group leaves it silent.
#include "KavAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
        std::ofstream(made / "alsoft.conf") << "drivers = wave\n[wave]\nfile = " << (made / "out.wav").string()
                                            << "\n";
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
    setSoundDecoder(toneDecoder);
    std::ofstream(folder() / "tone.bin") << "tone";
    KavAudio* player = KavAudio::getInstance();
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
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(folder(), ignored);
}
