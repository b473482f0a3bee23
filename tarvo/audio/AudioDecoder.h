// Audio decoders: Ogg Vorbis and MP3 files to interleaved signed 16-bit PCM.
//
// `AudioDecoder` is the abstract decoder; `AudioDecoderOgg` reads through
// vorbisfile and `AudioDecoderMp3` through mpg123. `AudioDecoderFactory` picks
// one by the file's extension (".ogg", ".mp3", any case). Besides files, both
// decode a byte buffer held by the caller (`openMemory`), so the decoders are
// usable on their own (for example by a sound kit that plays from memory).
//
//   AudioDecoder* d = AudioDecoderFactory::createDecoder(path);
//   if (d && d->open(path)) { d->readExactFrames(n, buffer); ... d->close(); }
//   AudioDecoderFactory::destroyDecoder(d);
//
// Frames hold one sample of every channel; bytes per frame = 2 x channels.
// A file that cannot be decoded (unknown format, truncated header, garbage,
// no sample rate, no channels or no frames) fails `open`; a stream that
// breaks later reads fewer frames (0 at the end).
//
// Needs: vorbisfile, mpg123, platform/FileUtils (paths), audio/AudioLog.
//
// Threads: a decoder is used by one thread at a time; decoders on different
// threads are independent. The factory may be called from any thread; the
// library's one-time initialisation is guarded (std::call_once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo2d {

class AudioDecoder {
public:
    AudioDecoder() = default;
    virtual ~AudioDecoder() = default;
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens the file (resolved through the search paths). False on failure.
    virtual bool open(const std::string& path) = 0;
    // Opens `size` bytes at `data`; the caller keeps them alive and unchanged
    // until `close`. False on failure.
    virtual bool openMemory(const void* data, size_t size) = 0;
    virtual bool isOpened() const { return _isOpened; }
    virtual void close() = 0;
    // Reads at most `frames` frames into `buffer` (room for frames x bytes per
    // frame); one library call, so fewer may come. 0 at the end or on error.
    virtual uint32_t read(uint32_t frames, char* buffer) = 0;
    // Reads until `frames` frames came or the stream ended; the rest of the
    // `frames` frames of `buffer` is zeroed. Returns the frames really read.
    virtual uint32_t readExactFrames(uint32_t frames, char* buffer);
    // Moves to frame `frame` from the start. False when that is impossible.
    virtual bool seek(uint32_t frame) = 0;
    // The current frame.
    virtual uint32_t tell() const = 0;

    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getBytesPerFrame() const { return _bytesPerFrame; }
    uint32_t getSampleRate() const { return _sampleRate; }
    uint32_t getChannelCount() const { return _channelCount; }

protected:
    // Checks the values an open found; false (and not opened) when any is 0.
    bool finishOpen();

    bool _isOpened = false;
    uint32_t _totalFrames = 0;
    uint32_t _bytesPerFrame = 0;
    uint32_t _sampleRate = 0;
    uint32_t _channelCount = 0;
};

class AudioDecoderOgg final : public AudioDecoder {
public:
    AudioDecoderOgg();
    ~AudioDecoderOgg() override;

    bool open(const std::string& path) override;
    bool openMemory(const void* data, size_t size) override;
    void close() override;
    uint32_t read(uint32_t frames, char* buffer) override;
    bool seek(uint32_t frame) override;
    uint32_t tell() const override;

    struct Impl;

private:
    bool readInfo();
    Impl* _impl;
};

class AudioDecoderMp3 final : public AudioDecoder {
public:
    AudioDecoderMp3();
    ~AudioDecoderMp3() override;

    bool open(const std::string& path) override;
    bool openMemory(const void* data, size_t size) override;
    void close() override;
    uint32_t read(uint32_t frames, char* buffer) override;
    bool seek(uint32_t frame) override;
    uint32_t tell() const override;

    struct Impl;

private:
    bool newHandle();
    bool readFormat();
    Impl* _impl;
};

class AudioDecoderFactory {
public:
    // Always true.
    static bool init();
    // A new decoder for the path's extension (".ogg", ".mp3", any case), or
    // null. The caller owns it (destroyDecoder).
    static AudioDecoder* createDecoder(const std::string& path);
    // Deletes `decoder` (null is allowed); an open decoder is closed first.
    static void destroyDecoder(AudioDecoder* decoder);
    // Releases library state. The decoders' one-time initialisation is not
    // run again afterwards; decoders keep working.
    static void shutdown();
};

}  // namespace tarvo2d
