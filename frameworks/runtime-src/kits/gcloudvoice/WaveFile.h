// RIFF/WAVE files of the voice-message kit: the silent recordings it writes
// and the checked header reader its playback uses (the game's FMOD-style
// sound decoder reads WAVE files through it too). Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gcloud_voice {

// A PCM WAVE file of `frames` silent 16-bit mono samples at `sampleRate`.
std::vector<uint8_t> makeSilentWave(uint32_t sampleRate, uint32_t frames);

struct WaveInfo {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataBytes = 0;
    size_t dataOffset = 0;  // where the samples start in the file's bytes
    double seconds = 0;
};

// Reads the format and the length of a PCM WAVE file held in `bytes`; the
// "data" chunk lies wholly inside them (dataOffset + dataBytes <= size).
// False for anything else: a short or inconsistent header, a chunk running
// past the end, no "fmt " before "data", a format other than integer PCM.
bool readWaveInfo(const uint8_t* bytes, size_t size, WaveInfo* info);

}  // namespace gcloud_voice
