// The game's decoder for the FMOD-style kit: formats told apart by their
// bytes, Ogg/MP3 through the engine's decoders, 8/16-bit PCM WAVE through the
// checked reader, damaged files refused (a table and a bounded mutation loop
// for the sanitizer build), and files played by the player whatever their
// names.
#include "KavAudio.h"
#include "KavSoundDecoder.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Sound goes nowhere; set before any device is opened.
const bool kNullOutput = setenv("ALSOFT_DRIVERS", "null", 0) == 0;

// Reads a fixture file whole. A missing file gives an empty vector, which callers catch with their
// checks for non-empty input.
Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(TARVO_TEST_FIXTURES) + "/audio/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian: the low byte comes first.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// The low 16 bits go first, which keeps the whole value little-endian.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}
// Copies the four tag characters without the terminating NUL.
void tag(Bytes& b, const char* t) {
    b.insert(b.end(), t, t + 4);
}

// The defaults describe a valid mono 16-bit PCM file at 8000 Hz. Each test changes one field to
// make a good or damaged variant.
struct WaveSpec {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    // Added to the computed block align, so a non-zero value makes the header disagree with the
    // channels and bits.
    int blockAlignDelta = 0;
    // Puts the data chunk before the fmt chunk.
    bool dataFirst = false;
    uint32_t dataLengthDelta = 0;  // added to the data chunk's stated length
};

// A WAVE file of `spec` around the sample bytes `data`.
Bytes wave(const WaveSpec& spec, const Bytes& data) {
    // The fmt chunk body is the plain 16-byte PCM form, with no extension.
    Bytes fmt;
    tag(fmt, "fmt ");
    put32(fmt, 16);
    put16(fmt, spec.format);
    put16(fmt, spec.channels);
    put32(fmt, spec.rate);
    // Block align is the bytes per frame: 2 channels of 8 bits give 2, and 1 channel of 16 bits
    // also gives 2. The byte rate below is the rate times that.
    const uint32_t align = spec.channels * spec.bits / 8 + spec.blockAlignDelta;
    put32(fmt, spec.rate * align);
    put16(fmt, align);
    put16(fmt, spec.bits);
    Bytes chunk;
    tag(chunk, "data");
    // Unsigned addition wraps, so a large delta states a length far past the bytes actually
    // present.
    put32(chunk, static_cast<uint32_t>(data.size()) + spec.dataLengthDelta);
    chunk.insert(chunk.end(), data.begin(), data.end());
    Bytes out;
    tag(out, "RIFF");
    // The RIFF size counts the WAVE tag plus both chunks, that is, everything after the size
    // field.
    put32(out, static_cast<uint32_t>(4 + fmt.size() + chunk.size()));
    tag(out, "WAVE");
    // The two chunks are written in the order the spec asks for.
    const Bytes& first = spec.dataFirst ? chunk : fmt;
    const Bytes& second = spec.dataFirst ? fmt : chunk;
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// Passes the vector's bytes and length straight to the decoder.
bool decode(const Bytes& bytes, FMOD_DECODED_SOUND* out) {
    return decodeSoundFile(bytes.data(), bytes.size(), out);
}

int16_t peak(const FMOD_DECODED_SOUND& s, int channel) {
    int peakValue = 0;
    // Samples are interleaved, so starting at `channel` and stepping by the channel count visits
    // one channel's samples.
    for (size_t i = static_cast<size_t>(channel); i < s.samples.size(); i += static_cast<size_t>(s.channels)) {
        peakValue = std::max(peakValue, std::abs(static_cast<int>(s.samples[i])));
    }
    // Capped at 32767, since the magnitude of -32768 does not fit in int16_t.
    return static_cast<int16_t>(std::min(peakValue, 32767));
}

}  // namespace

TEST(SoundDecoder, FixturesDecodeWithTheirFormatsAndTones) {
    struct Case {
        const char* file;
        SoundFileKind kind;
        int channels;
        int rate;
        size_t frames;
    };
    // The tones are at -6 dB: a peak near 16384 in every channel.
    const Case cases[] = {
        {"short_mono.ogg", SoundFileKind::OggVorbis, 1, 22050, 11025},
        {"short_stereo.mp3", SoundFileKind::Mp3, 2, 44100, 22050},
        {"tone_mono16.wav", SoundFileKind::Wave, 1, 22050, 11025},
        {"tone_stereo8.wav", SoundFileKind::Wave, 2, 11025, 5512},
    };
    // Each fixture must be recognised by its bytes and decode with its stated layout. It must also
    // hold a tone whose peak in every channel lies between 14500 and 18500.
    for (const Case& c : cases) {
        const Bytes bytes = fixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_EQ(soundFileKind(bytes.data(), bytes.size()), c.kind) << c.file;
        FMOD_DECODED_SOUND sound;
        ASSERT_TRUE(decode(bytes, &sound)) << c.file;
        EXPECT_EQ(sound.channels, c.channels) << c.file;
        EXPECT_EQ(sound.sampleRate, c.rate) << c.file;
        // The samples are interleaved frames, so the count is frames times channels; 22050 stereo
        // frames give 44100.
        EXPECT_EQ(sound.samples.size(), c.frames * static_cast<size_t>(c.channels)) << c.file;
        for (int ch = 0; ch < c.channels; ++ch) {
            EXPECT_GT(peak(sound, ch), 14500) << c.file << " channel " << ch;
            EXPECT_LT(peak(sound, ch), 18500) << c.file << " channel " << ch;
        }
    }
}

TEST(SoundDecoder, PcmSamplesConvertExactly) {
    FMOD_DECODED_SOUND sound;
    WaveSpec eight;
    eight.bits = 8;
    eight.channels = 2;
    // 8-bit PCM is unsigned around 128 and is widened as (byte - 128) * 256: 0x00 gives -32768,
    // 0x80 gives 0, 0xFF gives 32512 and 0x81 gives 256. The four bytes make two stereo frames.
    ASSERT_TRUE(decode(wave(eight, {0x00, 0x80, 0xFF, 0x81}), &sound));
    EXPECT_EQ(sound.samples, (std::vector<int16_t>{-32768, 0, 32512, 256}));
    WaveSpec sixteen;
    // 16-bit samples are signed and little-endian: 00 80 is -32768, FF 7F is 32767 and 01 00 is 1.
    // The seventh byte cannot make a sample on its own.
    ASSERT_TRUE(decode(wave(sixteen, {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFF}), &sound));
    EXPECT_EQ(sound.samples, (std::vector<int16_t>{-32768, 32767, 1})) << "a partial last sample is dropped";
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.sampleRate, 8000);
}

TEST(SoundDecoder, DamagedOrUnsupportedFilesFailCleanly) {
    const Bytes ogg = fixture("short_mono.ogg");
    const Bytes mp3 = fixture("short_stereo.mp3");
    const Bytes tone = fixture("tone_mono16.wav");
    const Bytes pcm = {1, 2, 3, 4};
    // Builds a default spec and applies one change to it, so each damaged case differs from a
    // valid file in a single field.
    auto spec = [](auto change) {
        WaveSpec s;
        change(s);
        return s;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Every entry must be refused. The WAVE entries break one rule each: for example, a block
    // align of 2 + 2 = 4 where 1 channel of 16 bits needs 2, or 3 bytes where one stereo 16-bit
    // frame needs 4.
    const Case cases[] = {
        {"nothing", {}},
        {"text", Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'}},
        {"Ogg magic alone", Bytes{'O', 'g', 'g', 'S'}},
        {"Ogg cut in its first page", Bytes(ogg.begin(), ogg.begin() + 40)},
        {"Ogg magic then garbage", [&] { Bytes b = ogg; std::fill(b.begin() + 4, b.end(), 0x5A); return b; }()},
        {"ID3 tag and nothing else", Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}},
        {"MP3 cut after its first bytes", Bytes(mp3.begin(), mp3.begin() + 16)},
        {"a lone MPEG frame header", Bytes{0xFF, 0xFB, 0x90, 0x64}},
        {"RIFF but not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}},
        {"WAVE header alone", Bytes(tone.begin(), tone.begin() + 12)},
        {"WAVE cut inside fmt", Bytes(tone.begin(), tone.begin() + 30)},
        {"WAVE cut inside its data", Bytes(tone.begin(), tone.end() - 1000)},
        {"data longer than the file", wave(spec([](WaveSpec& s) { s.dataLengthDelta = 0x7FFFFFF0u; }), pcm)},
        {"data before fmt", wave(spec([](WaveSpec& s) { s.dataFirst = true; }), pcm)},
        {"float samples", wave(spec([](WaveSpec& s) { s.format = 3; s.bits = 32; }), pcm)},
        {"24-bit samples", wave(spec([](WaveSpec& s) { s.bits = 24; }), Bytes{1, 2, 3, 4, 5, 6})},
        {"three channels", wave(spec([](WaveSpec& s) { s.channels = 3; }), Bytes{1, 2, 3, 4, 5, 6})},
        {"no channels", wave(spec([](WaveSpec& s) { s.channels = 0; }), pcm)},
        {"sample rate 0", wave(spec([](WaveSpec& s) { s.rate = 0; }), pcm)},
        {"block align wrong", wave(spec([](WaveSpec& s) { s.blockAlignDelta = 2; }), pcm)},
        {"no samples", wave(WaveSpec(), {})},
        {"less than one frame", wave(spec([](WaveSpec& s) { s.channels = 2; }), Bytes{1, 2, 3})},
    };
    // Silences the decoder's complaints for the loop.
    tarvo2d::ScopedLogCapture quiet;
    for (const Case& c : cases) {
        FMOD_DECODED_SOUND sound;
        // The output starts non-empty, so the check below proves that a refusal clears it instead
        // of leaving it untouched.
        sound.channels = 7;
        sound.samples.assign(3, 1);
        EXPECT_FALSE(decode(c.bytes, &sound)) << c.what;
        EXPECT_TRUE(sound.samples.empty() && sound.channels == 0) << c.what << ": the output is emptied";
    }
    // Null data with a non-zero length is refused, with or without an output.
    EXPECT_FALSE(decodeSoundFile(nullptr, 10, nullptr));
    FMOD_DECODED_SOUND sound;
    EXPECT_FALSE(decodeSoundFile(nullptr, 10, &sound));
}

// Random damage to valid files of each format: a refusal or a well-formed
// sound, never a crash or a stray access (run under the sanitizer build).
TEST(SoundDecoder, MutatedFilesNeverCrash) {
    // Each fixture is damaged for its own number of rounds; the WAVE files get ten times as many
    // as the compressed ones.
    struct Seed {
        const char* name;
        int rounds;
    };
    const Seed seeds[] = {{"short_mono.ogg", 150}, {"short_stereo.mp3", 150}, {"tone_mono16.wav", 1500},
                          {"tone_stereo8.wav", 1500}};
    // A fixed seed makes every run apply the same damage, so a failing round number can be
    // replayed.
    uint64_t state = 0x2545F4914F6CDD1Dull;
    // A 64-bit linear congruential step. Shifting by 33 returns the top 31 bits of the state.
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    };
    tarvo2d::ScopedLogCapture quiet;
    for (const Seed& seed : seeds) {
        const Bytes original = fixture(seed.name);
        ASSERT_FALSE(original.empty()) << seed.name;
        int decoded = 0;
        for (int round = 0; round < seed.rounds; ++round) {
            Bytes bytes = original;
            // One to six edits per copy.
            const int edits = 1 + static_cast<int>(next() % 6);
            for (int e = 0; e < edits && !bytes.empty(); ++e) {
                // Damage lands mostly in the first 64 bytes, where the headers are.
                const size_t span = next() % 4 == 0 ? bytes.size() : std::min<size_t>(64, bytes.size());
                const size_t at = next() % span;
                // There are four kinds of damage: flip one bit, overwrite a byte (with 0xFF one
                // time in three), cut the file at `at`, or erase 1 to 8 bytes starting at `at`.
                switch (next() % 4) {
                    case 0:
                        bytes[at] ^= static_cast<uint8_t>(1u << (next() % 8));
                        break;
                    case 1:
                        bytes[at] = static_cast<uint8_t>(next() % 3 == 0 ? 0xFF : next());
                        break;
                    case 2:
                        // Cutting at 0 empties the vector, and the loop's check for a non-empty
                        // vector then ends the edits.
                        bytes.resize(at);
                        break;
                    default:
                        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 1 + next() % 8)));
                        break;
                }
            }
            FMOD_DECODED_SOUND sound;
            if (decode(bytes, &sound)) {
                ++decoded;
                // Whatever survives must be a well-formed sound: 1 or 2 channels, a positive rate
                // and whole frames only.
                ASSERT_TRUE(sound.channels == 1 || sound.channels == 2) << seed.name << " round " << round;
                ASSERT_GT(sound.sampleRate, 0);
                ASSERT_FALSE(sound.samples.empty());
                ASSERT_EQ(sound.samples.size() % static_cast<size_t>(sound.channels), 0u);
            } else {
                // A refusal must leave no samples behind.
                ASSERT_TRUE(sound.samples.empty());
            }
        }
        // At least one damaged copy per fixture must decode, so the loop exercises more than the
        // refusal paths.
        EXPECT_GT(decoded, 0) << seed.name << ": some damage (in the samples) still decodes";
    }
}

TEST(SoundDecoder, ThePlayerKnowsFilesByTheirBytesNotTheirNames) {
    // Stops at once if the null driver could not be chosen.
    ASSERT_TRUE(kNullOutput);
    char pattern[] = "/tmp/tarvo-sound-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    // Copies a fixture under a new name in the temporary folder and returns its path.
    auto copy = [&](const std::string& from, const std::string& to) {
        const Bytes b = fixture(from);
        std::ofstream(dir / to, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                        static_cast<std::streamsize>(b.size()));
        return (dir / to).string();
    };
    KavAudio* player = KavAudio::getInstance();
    // The names are chosen to mislead: Ogg saved as .mp3, MP3 with no extension and WAVE saved as
    // .ogg. Each must still play.
    EXPECT_GT(player->playSound(copy("short_mono.ogg", "ogg_named.mp3"), "2d", "", false, true, 1, 100), 0);
    EXPECT_GT(player->playSound(copy("short_stereo.mp3", "noname"), "3d", "", false, true, 1, 100), 0);
    EXPECT_GT(player->playMusic(copy("tone_stereo8.wav", "wave.ogg"), "tts", false), 0);
    EXPECT_EQ(player->playSound((dir / "missing.wav").string(), "2d", "", false, true, 1, 100), 0);
    // The file starts with the Ogg magic but holds no stream, so recognition succeeds and decoding
    // must fail.
    std::ofstream(dir / "bad.ogg") << "OggS but no stream";
    tarvo2d::ScopedLogCapture quiet;
    EXPECT_EQ(player->playSound((dir / "bad.ogg").string(), "2d", "", false, true, 1, 100), 0);
    const Bytes mp3 = fixture("short_stereo.mp3");
    EXPECT_GT(player->playFromMemory(mp3.data(), static_cast<int>(mp3.size()), "fx", false, true, 1, 100), 0);
    // Twenty bytes of the MP3 are too few to decode, so the memory play fails.
    EXPECT_EQ(player->playFromMemory(mp3.data(), 20, "fx", false, true, 1, 100), 0) << "a cut stream";
    // This test is not in a fixture, so it destroys the player and removes its own folder.
    KavAudio::destroyInstance();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}
