// Sound decoding for the FMOD-style kit: the game installs it when its sound
// player starts (KavAudio's construction), so the kit plays Ogg Vorbis, MP3
// and WAVE files, whether opened by path or handed over in memory.
//
// The format is recognised by the bytes, never the file name: "OggS" is Ogg
// Vorbis, an ID3v2 tag or an MPEG audio frame header at the start is MP3,
// "RIFF....WAVE" is WAVE. Ogg and MP3 go through the engine's decoders
// (AudioDecoderOgg / AudioDecoderMp3 over the bytes, openMemory); WAVE files
// through the project's checked WAVE reader (kits/gcloudvoice/WaveFile.h,
// every chunk length checked against the buffer) and a small converter for
// integer PCM of 8 or 16 bits. Sounds must be mono or stereo; at most
// kLargestDecodedSamples samples are decoded (longer sounds are refused).
// Anything else, malformed or truncated headers included, fails (false),
// and the kit's createSound answers FMOD_ERR_FORMAT.
//
// Needs: tarvo/audio decoders (vorbisfile, mpg123), the voice kit's WAVE
// reader. Threads: any; calls are independent.
#pragma once

#include "fmod/FmodSound.h"

#include <cstddef>
#include <cstdint>

enum class SoundFileKind { Unknown, OggVorbis, Mp3, Wave };

// 2^27 samples (256 MB of PCM; 25 minutes of 44.1 kHz stereo).
constexpr size_t kLargestDecodedSamples = size_t{1} << 27;

// The format `bytes` hold, by their first bytes.
SoundFileKind soundFileKind(const uint8_t* bytes, size_t size);
// Decodes a whole sound file held in `bytes` (borrowed for the call) into
// `out`. False, with `out` emptied, when it cannot.
bool decodeSoundFile(const uint8_t* bytes, size_t size, FMOD_DECODED_SOUND* out);
// Installs decodeSoundFile as the kit's decoder.
void installSoundDecoder();
