/*
 * Turns a whole sound file held in memory into interleaved 16-bit samples for the kit.
 * soundFileKind picks the format from the leading bytes. decodeSoundFile then sends Ogg and MP3
 * through decodeWith, which drains an engine decoder in fixed chunks, and WAVE through decodeWave,
 * which converts the PCM itself. Every failing path ends in fail, so `out` is either fully filled
 * or reset. installSoundDecoder readies the engine's decoder factory and then registers
 * decodeSoundFile with the kit.
 */
#include "KavSoundDecoder.h"

#include "audio/AudioDecoder.h"
#include "gcloudvoice/WaveFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Checks the 11 sync bits and rejects reserved or invalid fields. For example, FF FB 90 gives
// version 3, layer 1, bitrate index 9 and rate 0, so it is accepted.
bool isMpegFrameHeader(const uint8_t* h) {
    const unsigned version = (h[1] >> 3) & 3u;  // 1 is reserved
    const unsigned layer = (h[1] >> 1) & 3u;    // 0 is reserved
    const unsigned bitrate = h[2] >> 4;         // 15 is invalid
    const unsigned rate = (h[2] >> 2) & 3u;     // 3 is reserved
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

bool isId3Tag(const uint8_t* h) {
    // "ID3", a major version below 0xFF, then four 7-bit size bytes.
    return std::memcmp(h, "ID3", 3) == 0 && h[3] != 0xFF && h[4] != 0xFF && (h[6] & 0x80) == 0 &&
           (h[7] & 0x80) == 0 && (h[8] & 0x80) == 0 && (h[9] & 0x80) == 0;
}

// Resets every field, samples included, so a caller never sees a half-filled result after a false
// answer.
bool fail(FMOD_DECODED_SOUND* out) {
    *out = FMOD_DECODED_SOUND();
    return false;
}

// The whole stream of an engine decoder over the bytes.
template <class Decoder>
bool decodeWith(const uint8_t* bytes, size_t size, FMOD_DECODED_SOUND* out) {
    Decoder decoder;
    if (!decoder.openMemory(bytes, size)) {
        return fail(out);
    }
    const uint32_t channels = decoder.getChannelCount();
    const uint32_t rate = decoder.getSampleRate();
    // Only mono or stereo at a rate from 1 to 384000 Hz gets through; the decoder is closed on
    // this and every later exit.
    if ((channels != 1 && channels != 2) || rate == 0 || rate > 384000) {
        decoder.close();
        return fail(out);
    }
    constexpr uint32_t kChunkFrames = 4096;
    std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * channels);
    std::vector<int16_t> samples;
    // Capped at 2^22 samples so a large frame count in the header cannot force a huge allocation
    // up front; the vector still grows past this as real data arrives.
    samples.reserve(std::min<size_t>(static_cast<size_t>(decoder.getTotalFrames()) * channels, 1u << 22));
    for (;;) {
        // Clamped so a read reporting more frames than were asked for cannot copy past the chunk
        // buffer.
        const uint32_t frames = std::min(decoder.read(kChunkFrames, reinterpret_cast<char*>(chunk.data())), kChunkFrames);
        if (frames == 0) {
            break;
        }
        const size_t count = static_cast<size_t>(frames) * channels;
        // Written as a subtraction because samples.size() never exceeds the limit, so the right
        // side cannot wrap and the sum cannot overflow.
        if (count > kLargestDecodedSamples - samples.size()) {
            decoder.close();
            return fail(out);
        }
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
    }
    decoder.close();
    if (samples.empty()) {
        return fail(out);
    }
    out->channels = static_cast<int>(channels);
    out->sampleRate = static_cast<int>(rate);
    out->samples = std::move(samples);
    return true;
}

bool decodeWave(const uint8_t* bytes, size_t size, FMOD_DECODED_SOUND* out) {
    gcloud_voice::WaveInfo info;
    if (!gcloud_voice::readWaveInfo(bytes, size, &info) || (info.channels != 1 && info.channels != 2) ||
        (info.bitsPerSample != 8 && info.bitsPerSample != 16)) {
        return fail(out);
    }
    // The reader keeps the data chunk inside the buffer; checked again here
    // because the samples are read from it.
    if (info.dataOffset > size || info.dataBytes > size - info.dataOffset) {
        return fail(out);
    }
    const size_t bytesPerSample = info.bitsPerSample / 8u;
    const size_t frameBytes = bytesPerSample * info.channels;
    // For example, 1001 data bytes of 16-bit stereo give 4-byte frames, hence 250 frames and 500
    // samples.
    const size_t frames = info.dataBytes / frameBytes;  // a partial last frame is dropped
    const size_t count = frames * info.channels;
    if (count == 0 || count > kLargestDecodedSamples) {
        return fail(out);
    }
    const uint8_t* data = bytes + info.dataOffset;
    out->samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (bytesPerSample == 1) {
            // 8-bit WAVE samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            out->samples[i] = static_cast<int16_t>((static_cast<int>(data[i]) - 128) * 256);
        } else {
            // Little-endian bytes are assembled unsigned, then read as signed: 0x34, 0x12 gives
            // 0x1234, and 0x00, 0x80 gives -32768.
            out->samples[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        }
    }
    out->channels = info.channels;
    out->sampleRate = static_cast<int>(info.sampleRate);
    return true;
}

}  // namespace

SoundFileKind soundFileKind(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr) {
        return SoundFileKind::Unknown;
    }
    // Each test checks the length before reading that many header bytes. A short or null buffer
    // comes out Unknown.
    if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0) {
        return SoundFileKind::OggVorbis;
    }
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
        return SoundFileKind::Wave;
    }
    if ((size >= 10 && isId3Tag(bytes)) || (size >= 4 && isMpegFrameHeader(bytes))) {
        return SoundFileKind::Mp3;
    }
    return SoundFileKind::Unknown;
}

bool decodeSoundFile(const uint8_t* bytes, size_t size, FMOD_DECODED_SOUND* out) {
    // A null `out` returns false with nothing written; any other refusal goes through fail.
    if (out == nullptr) {
        return false;
    }
    switch (soundFileKind(bytes, size)) {
        case SoundFileKind::OggVorbis:
            return decodeWith<tarvo2d::AudioDecoderOgg>(bytes, size, out);
        case SoundFileKind::Mp3:
            return decodeWith<tarvo2d::AudioDecoderMp3>(bytes, size, out);
        case SoundFileKind::Wave:
            return decodeWave(bytes, size, out);
        case SoundFileKind::Unknown:
            break;
    }
    return fail(out);
}

void installSoundDecoder() {
    // The factory is initialised first, so the engine decoders are ready before the kit can call
    // decodeSoundFile.
    tarvo2d::AudioDecoderFactory::init();
    setSoundDecoder(decodeSoundFile);
}
