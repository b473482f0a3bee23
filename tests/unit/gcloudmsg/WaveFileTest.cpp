/*
 * Checks the WAVE reader against the silent-wave writer: a written file reads back with its format
 * and length, unknown chunks before the data are skipped with their pad byte, and each spoiled
 * header field or truncated copy makes readWaveInfo return false. The helpers overwrite
 * little-endian fields at byte offsets of the canonical 44-byte header that makeSilentWave
 * produces, so every case spoils exactly one field of an otherwise valid file.
 */
#include "gcloudvoice/WaveFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using gcloud_voice::makeSilentWave;
using gcloud_voice::readWaveInfo;
using gcloud_voice::WaveInfo;

namespace {

// Little-endian, lowest byte first: 1000 becomes e8 03 00 00.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

TEST(WaveFile, SilentRecordingReadsBackWithItsLength) {
    const std::vector<uint8_t> wave = makeSilentWave(16000, 8000);
    // 8000 samples of 16-bit mono take 16000 bytes after the 44-byte header, and 8000 samples at
    // 16000 Hz last 0.5 s.
    ASSERT_EQ(wave.size(), 44u + 16000u);
    WaveInfo info;
    ASSERT_TRUE(readWaveInfo(wave.data(), wave.size(), &info));
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, 16000u);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.dataBytes, 16000u);
    EXPECT_EQ(info.dataOffset, 44u);
    EXPECT_DOUBLE_EQ(info.seconds, 0.5);
    // An empty recording is a valid file of no length.
    const std::vector<uint8_t> empty = makeSilentWave(16000, 0);
    ASSERT_TRUE(readWaveInfo(empty.data(), empty.size(), &info));
    EXPECT_EQ(info.seconds, 0.0);
}

TEST(WaveFile, UnknownChunksBeforeTheDataAreSkippedWithTheirPadding) {
    // 4 samples at 8000 Hz give 8 data bytes.
    std::vector<uint8_t> wave = makeSilentWave(8000, 4);
    // Insert an odd-length "LIST" chunk (3 bytes + 1 pad) after "fmt ".
    const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is where the "data" chunk header starts (12 bytes of RIFF header plus the 24-byte
    // fmt chunk), so the LIST chunk sits between fmt and data; its size 3 is odd, so the reader
    // must skip 8 + 3 + 1 pad = 12 bytes, putting the samples at 56.
    wave.insert(wave.begin() + 36, list, list + sizeof list);
    WaveInfo info;
    ASSERT_TRUE(readWaveInfo(wave.data(), wave.size(), &info));
    EXPECT_EQ(info.dataBytes, 8u);
    EXPECT_EQ(info.dataOffset, 44u + sizeof list) << "the samples start after the skipped chunk";
}

TEST(WaveFile, MalformedHeadersAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
    };
    // Offsets follow the canonical header: 16 fmt size, 20 format tag, 22 channels, 24 rate, 32
    // block size, 34 bit depth, 40 data size; a block size of 7 cannot match 1 channel of 16 bits,
    // and a fmt size near 2^32 tests that the chunk walk does not wrap around.
    const Case cases[] = {
        {"not RIFF", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"not WAVE", [](std::vector<uint8_t>& b) { b[8] = 'X'; }},
        {"compressed format", [](std::vector<uint8_t>& b) { put16(b, 20, 2); }},
        {"no channels", [](std::vector<uint8_t>& b) { put16(b, 22, 0); }},
        {"too many channels", [](std::vector<uint8_t>& b) { put16(b, 22, 9); }},
        {"zero rate", [](std::vector<uint8_t>& b) { put32(b, 24, 0); }},
        {"odd bit depth", [](std::vector<uint8_t>& b) { put16(b, 34, 12); }},
        {"block size disagrees", [](std::vector<uint8_t>& b) { put16(b, 32, 7); }},
        {"short fmt chunk", [](std::vector<uint8_t>& b) { put32(b, 16, 14); }},
        {"fmt runs past the end", [](std::vector<uint8_t>& b) { put32(b, 16, 0xfffffff0u); }},
        {"data runs past the end", [](std::vector<uint8_t>& b) { put32(b, 40, 1000); }},
        {"data before fmt", [](std::vector<uint8_t>& b) { std::memcpy(&b[12], "data", 4); }},
        {"no data chunk", [](std::vector<uint8_t>& b) { std::memcpy(&b[36], "junk", 4); }},
    };
    for (const Case& c : cases) {
        // A fresh 16-sample file (76 bytes) per case, so only one field is spoiled each time.
        std::vector<uint8_t> wave = makeSilentWave(16000, 16);
        c.spoil(wave);
        WaveInfo info;
        EXPECT_FALSE(readWaveInfo(wave.data(), wave.size(), &info)) << c.what;
    }
}

TEST(WaveFile, EveryTruncationIsRefusedOrReadWithinBounds) {
    const std::vector<uint8_t> wave = makeSilentWave(16000, 16);
    // Every prefix from 0 to 75 bytes loses part of the header or the 32 data bytes, so each must
    // be refused.
    for (size_t size = 0; size < wave.size(); ++size) {
        // An exact copy, so that the sanitizers see any read past `size`.
        std::vector<uint8_t> cut(wave.begin(), wave.begin() + static_cast<long>(size));
        WaveInfo info;
        EXPECT_FALSE(readWaveInfo(cut.data(), cut.size(), &info)) << size;
    }
    WaveInfo info;
    // A null buffer of size 0 is refused rather than read.
    EXPECT_FALSE(readWaveInfo(nullptr, 0, &info));
}
