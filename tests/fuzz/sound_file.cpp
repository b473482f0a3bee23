// Sound files handed to the game's FMOD-style sound kit: the format is told
// by the bytes (Ogg Vorbis, MP3, WAVE) and the whole file decoded to PCM.
#include "FuzzTarget.h"

#include "KavSoundDecoder.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    const SoundFileKind kind = soundFileKind(data, size);
    FMOD_DECODED_SOUND sound;
    if (decodeSoundFile(data, size, &sound)) {
        FUZZ_CHECK(kind != SoundFileKind::Unknown);
        FUZZ_CHECK(sound.channels == 1 || sound.channels == 2);
        FUZZ_CHECK(sound.samples.size() % static_cast<size_t>(sound.channels) == 0);
        FUZZ_CHECK(sound.samples.size() <= kLargestDecodedSamples);
    } else {
        FUZZ_CHECK(sound.samples.empty());
    }
    return 0;
}
