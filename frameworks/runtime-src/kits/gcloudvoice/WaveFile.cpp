/*
 * Writes and reads little-endian RIFF/WAVE data. makeSilentWave emits a fixed 44-byte header
 * ("RIFF", a 16-byte PCM "fmt " chunk, a "data" chunk header) followed by zeroed samples.
 * readWaveInfo walks the chunks of a byte buffer, checking each length against the bytes left,
 * until it has met a plausible PCM format and then a data chunk. Both sides use the byte helpers
 * and constants below.
 */
#include "gcloudvoice/WaveFile.h"

#include <cstring>

namespace gcloud_voice {
namespace {

// Low byte first, so 0x1234 is written as 0x34 0x12.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xffffu);
    put16(out, value >> 16);
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint16_t kFormatPcm = 1;
constexpr size_t kHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;

}  // namespace

std::vector<uint8_t> makeSilentWave(uint32_t sampleRate, uint32_t frames) {
    constexpr uint16_t kChannels = 1;
    constexpr uint16_t kBits = 16;
    const uint32_t blockAlign = kChannels * kBits / 8;
    // 16-bit mono is 2 bytes per frame: 16000 frames make 32000 data bytes, a RIFF size of 32036
    // and a 32044-byte file.
    const uint32_t dataBytes = frames * blockAlign;
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // Counts everything after the first 8 bytes: 4 for "WAVE", 24 for the fmt chunk, 8 for the
    // data chunk header, then the samples.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, kFormatPcm);
    put16(out, kChannels);
    put32(out, sampleRate);
    put32(out, sampleRate * blockAlign);
    put16(out, blockAlign);
    put16(out, kBits);
    putTag(out, "data");
    put32(out, dataBytes);
    out.resize(out.size() + dataBytes, 0);
    return out;
}

bool readWaveInfo(const uint8_t* bytes, size_t size, WaveInfo* info) {
    if (bytes == nullptr || size < kHeaderBytes || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return false;
    }
    WaveInfo found;
    bool haveFormat = false;
    size_t at = kHeaderBytes;
    // Needs a whole 8-byte chunk header in what remains; chunks other than "fmt " and "data" are
    // stepped over.
    while (size - at >= kChunkHeaderBytes) {
        const uint8_t* chunk = bytes + at;
        const uint32_t length = get32(chunk + 4);
        const size_t bodyAt = at + kChunkHeaderBytes;
        // Compared against the bytes left instead of adding to bodyAt, so a huge length cannot
        // wrap around.
        if (length > size - bodyAt) {
            return false;
        }
        const uint8_t* body = bytes + bodyAt;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Only the first 16 bytes of the format are read; any extension is ignored.
            if (length < 16 || get16(body) != kFormatPcm) {
                return false;
            }
            found.channels = get16(body + 2);
            found.sampleRate = get32(body + 4);
            const uint16_t blockAlign = get16(body + 12);
            found.bitsPerSample = get16(body + 14);
            // blockAlign must agree with the other fields, e.g. stereo 16-bit needs 4.
            const bool sane = found.channels >= 1 && found.channels <= 8 && found.sampleRate >= 1 &&
                              found.sampleRate <= 384000 &&
                              (found.bitsPerSample == 8 || found.bitsPerSample == 16 ||
                               found.bitsPerSample == 24 || found.bitsPerSample == 32) &&
                              blockAlign == found.channels * found.bitsPerSample / 8;
            if (!sane) {
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                return false;
            }
            found.dataBytes = length;
            found.dataOffset = bodyAt;
            // 16000 Hz mono 16-bit is 32000 bytes per second, so a 32000-byte data chunk lasts 1.0
            // s.
            const double bytesPerSecond =
                static_cast<double>(found.sampleRate) * found.channels * (found.bitsPerSample / 8);
            found.seconds = length / bytesPerSecond;
            *info = found;
            return true;
        }
        // Chunks are padded to an even length; the pad byte may be missing
        // at the very end.
        at = bodyAt + length + (length & 1u);
        // Keeps `at` within the buffer so `size - at` in the loop test cannot wrap.
        if (at > size) {
            return false;
        }
    }
    return false;
}

}  // namespace gcloud_voice
