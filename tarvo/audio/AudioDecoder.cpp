/*
 * Decodes Ogg Vorbis and MP3 data into interleaved signed 16-bit PCM, either from a file found
 * through FileUtils or from a byte buffer the caller holds. Each decoder keeps its library state
 * in a heap-allocated Impl. The MemorySource inside that Impl is the fixed object whose address
 * the libraries' reader callbacks receive for buffer input. An open reads the stream's rate,
 * channels and length and ends in finishOpen, which sets the frame size and the opened flag; read,
 * seek and tell return 0 or false until then. The base readExactFrames loops over each format's
 * single-call read, and mpg123 is initialised once per process by the first MP3 decoder or by the
 * factory's init.
 */
#include "audio/AudioDecoder.h"

#include "audio/AudioLog.h"
#include "platform/FileUtils.h"
#include "platform/FileUtilsPlatform.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace tarvo2d {

namespace {

// A byte buffer read through the libraries' reader callbacks.
struct MemorySource {
    // The libraries only ever see a pointer to this object, so data, size and pos are the whole
    // state of a buffer read; data is borrowed from the caller of openMemory.
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    size_t read(void* out, size_t count) {
        // Clamps to what is left: with size 10 and pos 8, a request for 5 bytes copies 2 and
        // leaves pos at 10. At the end it returns 0, which both libraries read as end of stream.
        const size_t n = std::min(count, size - pos);
        if (n > 0) {
            std::memcpy(out, data + pos, n);
            pos += n;
        }
        return n;
    }
    // Returns the new position, or -1 when it would leave [0, size].
    int64_t seek(int64_t offset, int whence) {
        // SEEK_SET keeps base 0; any whence other than the three standard ones fails without
        // moving.
        int64_t base = 0;
        if (whence == SEEK_CUR) {
            base = static_cast<int64_t>(pos);
        } else if (whence == SEEK_END) {
            base = static_cast<int64_t>(size);
        } else if (whence != SEEK_SET) {
            return -1;
        }
        // Guards the addition below against signed overflow for large positive offsets.
        if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) {
            return -1;
        }
        const int64_t target = base + offset;
        // A failed seek leaves pos unchanged. With size 100 and pos 40, SEEK_CUR by -50 gives -10
        // and fails, while SEEK_END by 0 lands exactly on 100 and succeeds.
        if (target < 0 || static_cast<uint64_t>(target) > size) {
            return -1;
        }
        pos = static_cast<size_t>(target);
        return target;
    }
};

// Frames in `bytes`, clamped to what a 32-bit frame count holds.
uint32_t clampFrames(int64_t frames) {
    // Negative values, which the libraries return on error, become 0 just like zero, so an
    // erroneous length makes finishOpen fail.
    if (frames <= 0) {
        return 0;
    }
    return frames > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
}

}  // namespace

// ---- base ---------------------------------------------------------------------

uint32_t AudioDecoder::readExactFrames(uint32_t frames, char* buffer) {
    uint32_t delivered = 0;
    // read may deliver fewer frames than asked, so this loops, each time writing after the frames
    // already in buffer; a 0 means end of stream or error and stops the loop.
    while (delivered < frames) {
        const uint32_t got = read(frames - delivered, buffer + static_cast<size_t>(delivered) * _bytesPerFrame);
        if (got == 0) {
            break;
        }
        // The min keeps delivered from passing frames even if a read reports more than it was
        // asked for.
        delivered += std::min(got, frames - delivered);
    }
    // Example: 1000 frames are asked and the reads give 600, 300 and then 0. 900 is returned, and
    // the last 100 frames (100 x bytes per frame bytes) are zeroed, so the caller gets silence
    // instead of old buffer contents.
    if (delivered < frames) {
        std::memset(buffer + static_cast<size_t>(delivered) * _bytesPerFrame, 0,
                    static_cast<size_t>(frames - delivered) * _bytesPerFrame);
    }
    return delivered;
}

bool AudioDecoder::finishOpen() {
    if (_sampleRate == 0 || _channelCount == 0 || _totalFrames == 0) {
        return false;
    }
    // Samples are 16-bit, so a stereo stream has 4 bytes per frame; this must be set before any
    // read, since read divides by it.
    _bytesPerFrame = 2 * _channelCount;
    _isOpened = true;
    return true;
}

// ---- Ogg Vorbis -------------------------------------------------------------------

struct AudioDecoderOgg::Impl {
    // memory lives here, inside the heap Impl, so its address stays fixed for vorbisfile from
    // openMemory to close.
    OggVorbis_File file;
    MemorySource memory;
};

namespace {

size_t oggRead(void* ptr, size_t size, size_t count, void* source) {
    if (size == 0) {
        return 0;
    }
    // vorbisfile asks in fread style for count elements of size bytes and expects the number of
    // whole elements back.
    return static_cast<MemorySource*>(source)->read(ptr, size * count) / size;
}

int oggSeek(void* source, ogg_int64_t offset, int whence) {
    // vorbisfile only wants 0 for success or -1 for failure, not the new position.
    return static_cast<MemorySource*>(source)->seek(offset, whence) < 0 ? -1 : 0;
}

long oggTell(void* source) {
    return static_cast<long>(static_cast<MemorySource*>(source)->pos);
}

}  // namespace

AudioDecoderOgg::AudioDecoderOgg() : _impl(new Impl()) {}

AudioDecoderOgg::~AudioDecoderOgg() {
    close();
    delete _impl;
}

bool AudioDecoderOgg::readInfo() {
    // The -1 arguments ask for the current logical stream's info and the length of the whole
    // physical stream.
    vorbis_info* info = ov_info(&_impl->file, -1);
    const ogg_int64_t total = ov_pcm_total(&_impl->file, -1);
    // The stream is already open here, so each failure must clear it itself; close would skip it
    // because _isOpened is still false.
    if (info == nullptr || info->rate <= 0 || info->channels <= 0 || total <= 0) {
        ov_clear(&_impl->file);
        return false;
    }
    _sampleRate = static_cast<uint32_t>(info->rate);
    _channelCount = static_cast<uint32_t>(info->channels);
    // Lengths beyond 32 bits are clamped to 0xFFFFFFFF frames.
    _totalFrames = clampFrames(total);
    if (!finishOpen()) {
        ov_clear(&_impl->file);
        return false;
    }
    return true;
}

bool AudioDecoderOgg::open(const std::string& path) {
    close();
    FileUtils* files = FileUtils::getInstance();
    // An empty resolved path counts as not found and is never passed to the platform open.
    const std::string fullPath = files->getSuitableFOpen(files->fullPathForFilename(path));
    std::FILE* file = fullPath.empty() ? nullptr : platform::openFile(fullPath, "rb");
    if (file == nullptr) {
        return false;
    }
    // The stream is the decoder's from here: ov_clear closes it. A failed
    // ov_open leaves it open.
    if (ov_open(file, &_impl->file, nullptr, 0) != 0) {
        std::fclose(file);
        return false;
    }
    // From here readInfo owns cleanup: on failure it calls ov_clear, which also closes file.
    return readInfo();
}

bool AudioDecoderOgg::openMemory(const void* data, size_t size) {
    close();
    if (data == nullptr || size == 0) {
        return false;
    }
    _impl->memory = MemorySource{static_cast<const unsigned char*>(data), size, 0};
    // The close slot is null, so ov_clear never closes or frees the caller's buffer.
    const ov_callbacks callbacks = {oggRead, oggSeek, nullptr, oggTell};
    if (ov_open_callbacks(&_impl->memory, &_impl->file, nullptr, 0, callbacks) != 0) {
        return false;
    }
    return readInfo();
}

void AudioDecoderOgg::close() {
    if (_isOpened) {
        ov_clear(&_impl->file);
        _isOpened = false;
    }
}

uint32_t AudioDecoderOgg::read(uint32_t frames, char* buffer) {
    if (!_isOpened || frames == 0) {
        return 0;
    }
    // ov_read takes an int length: ask for at most what fits.
    const size_t maxFrames = static_cast<size_t>(std::numeric_limits<int>::max()) / _bytesPerFrame;
    const size_t bytes = std::min<size_t>(frames, maxFrames) * _bytesPerFrame;
    int bitstream = 0;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. ov_read may return less
    // than asked, and negative values (holes or errors) map to 0 frames here.
    const long got = ov_read(&_impl->file, buffer, static_cast<int>(bytes), 0, 2, 1, &bitstream);
    if (got <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(static_cast<size_t>(got) / _bytesPerFrame);
}

bool AudioDecoderOgg::seek(uint32_t frame) {
    // ov_pcm_seek counts in PCM frames and returns 0 on success.
    return _isOpened && ov_pcm_seek(&_impl->file, static_cast<ogg_int64_t>(frame)) == 0;
}

uint32_t AudioDecoderOgg::tell() const {
    return _isOpened ? clampFrames(ov_pcm_tell(&_impl->file)) : 0;
}

// ---- MP3 ------------------------------------------------------------------------------

namespace {

std::once_flag s_mpg123Once;
// Records whether the single initialisation succeeded; a failed mpg123_init is logged and, because
// of call_once, not retried.
bool s_mpg123Ready = false;

void initMpg123() {
    std::call_once(s_mpg123Once, [] {
        const int err = mpg123_init();
        if (err != MPG123_OK) {
            audioLog("E/AudioDecoderMp3 (50): Basic setup goes wrong: %s", mpg123_plain_strerror(err));
            return;
        }
        s_mpg123Ready = true;
    });
}

// Reader replacement for mpg123: the pointer given to mpg123_open_handle arrives as source, so
// these calls read from the Impl's MemorySource.
ssize_t mp3Read(void* source, void* out, size_t count) {
    return static_cast<ssize_t>(static_cast<MemorySource*>(source)->read(out, count));
}

off_t mp3Seek(void* source, off_t offset, int whence) {
    // A failed MemorySource seek returns -1, which mpg123 takes as an error.
    return static_cast<off_t>(static_cast<MemorySource*>(source)->seek(offset, whence));
}

}  // namespace

struct AudioDecoderMp3::Impl {
    mpg123_handle* handle = nullptr;
    MemorySource memory;
    // The file a decoder opened by path reads (mpg123 reads its descriptor
    // and leaves closing it to us); null for memory.
    std::FILE* file = nullptr;

    // Closes the stream and the handle, which goes.
    void closeHandle() {
        // The stream is closed before the handle is deleted; afterwards handle is null, so the
        // next open creates a new one through newHandle.
        mpg123_close(handle);
        mpg123_delete(handle);
        handle = nullptr;
        if (file != nullptr) {
            std::fclose(file);
            file = nullptr;
        }
    }
};

AudioDecoderMp3::AudioDecoderMp3() : _impl(new Impl()) {
    initMpg123();
}

AudioDecoderMp3::~AudioDecoderMp3() {
    close();
    // Deletes a handle that no closeHandle call released.
    if (_impl->handle != nullptr) {
        mpg123_delete(_impl->handle);
    }
    delete _impl;
}

bool AudioDecoderMp3::newHandle() {
    int err = MPG123_OK;
    // A null decoder name lets mpg123 pick its default decoder.
    _impl->handle = mpg123_new(nullptr, &err);
    if (_impl->handle == nullptr) {
        audioLog("E/AudioDecoderMp3 (90): Basic setup goes wrong: %s", mpg123_plain_strerror(err));
        return false;
    }
    // The library's own warnings about damaged streams would go straight to
    // standard error; the decoder reports what matters itself.
    mpg123_param(_impl->handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    return true;
}

bool AudioDecoderMp3::readFormat() {
    mpg123_handle* h = _impl->handle;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK) {
        audioLog("E/AudioDecoderMp3 (97): Trouble with mpg123: %s\n", mpg123_strerror(h));
        return false;
    }
    // Either native encoding is accepted, because the output format is forced to signed 16-bit
    // below.
    if (encoding != MPG123_ENC_SIGNED_16 && encoding != MPG123_ENC_FLOAT_32) {
        audioLog("E/AudioDecoderMp3 (114): Bad encoding: 0x%x!\n", static_cast<unsigned>(encoding));
        return false;
    }
    if (rate <= 0 || channels <= 0) {
        return false;
    }
    _sampleRate = static_cast<uint32_t>(rate);
    _channelCount = static_cast<uint32_t>(channels);
    // mpg123_format_none clears every allowed output format, so the only one left is signed 16-bit
    // at the stream's own rate and channel count, and mpg123 converts samples to it on read.
    mpg123_format_none(h);
    if (mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK) {
        return false;
    }
    // mpg123_scan reads through the stream so that mpg123_length reports an exact length in
    // samples per channel, that is frames; a negative length becomes 0 and fails finishOpen.
    mpg123_scan(h);
    const off_t length = mpg123_length(h);
    _totalFrames = clampFrames(static_cast<int64_t>(length));
    return finishOpen();
}

bool AudioDecoderMp3::open(const std::string& path) {
    close();
    if (_impl->handle == nullptr && !newHandle()) {
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->getSuitableFOpen(files->fullPathForFilename(path));
    _impl->file = fullPath.empty() ? nullptr : platform::openFile(fullPath, "rb");
    bool ok = _impl->file != nullptr;
    // mpg123 reads the FILE's descriptor directly; the FILE stays in Impl so closeHandle can close
    // it.
    if (ok && mpg123_open_fd(_impl->handle, fileno(_impl->file)) != MPG123_OK) {
        audioLog("E/AudioDecoderMp3 (97): Trouble with mpg123: %s\n", mpg123_strerror(_impl->handle));
        ok = false;
    }
    ok = ok && readFormat();
    // One cleanup path for every failure: closeHandle frees the handle and closes the file if one
    // was opened.
    if (!ok) {
        _impl->closeHandle();
    }
    return ok;
}

bool AudioDecoderMp3::openMemory(const void* data, size_t size) {
    close();
    if (data == nullptr || size == 0) {
        return false;
    }
    if (_impl->handle == nullptr && !newHandle()) {
        return false;
    }
    _impl->memory = MemorySource{static_cast<const unsigned char*>(data), size, 0};
    // The cleanup argument is null, so mpg123 does nothing with the caller's buffer when the
    // handle closes; the MemorySource passed in sits at a fixed address inside the heap Impl.
    bool ok = mpg123_replace_reader_handle(_impl->handle, mp3Read, mp3Seek, nullptr) == MPG123_OK &&
              mpg123_open_handle(_impl->handle, &_impl->memory) == MPG123_OK;
    if (!ok) {
        audioLog("E/AudioDecoderMp3 (97): Trouble with mpg123: %s\n", mpg123_strerror(_impl->handle));
    }
    ok = ok && readFormat();
    if (!ok) {
        _impl->closeHandle();
    }
    return ok;
}

void AudioDecoderMp3::close() {
    if (_isOpened) {
        if (_impl->handle != nullptr) {
            _impl->closeHandle();
        }
        _isOpened = false;
    }
}

uint32_t AudioDecoderMp3::read(uint32_t frames, char* buffer) {
    if (!_isOpened || frames == 0) {
        return 0;
    }
    size_t done = 0;
    // The byte count is frames x bytes per frame. At the end mpg123 returns MPG123_DONE, possibly
    // with some bytes in done, so only MPG123_ERR counts as failure and any other code still
    // returns what was decoded.
    const int err = mpg123_read(_impl->handle, reinterpret_cast<unsigned char*>(buffer),
                                static_cast<size_t>(frames) * _bytesPerFrame, &done);
    if (err == MPG123_ERR) {
        audioLog("E/AudioDecoderMp3 (160): Trouble with mpg123: %s\n", mpg123_strerror(_impl->handle));
        return 0;
    }
    // A partial frame at the end is dropped by the integer division.
    return static_cast<uint32_t>(done / _bytesPerFrame);
}

bool AudioDecoderMp3::seek(uint32_t frame) {
    // mpg123 answers a seek past the end with the offset asked for.
    if (!_isOpened || frame > _totalFrames) {
        return false;
    }
    const off_t got = mpg123_seek(_impl->handle, static_cast<off_t>(frame), SEEK_SET);
    // The seek counts as done only when mpg123 reports exactly the frame asked for; seeking to
    // _totalFrames itself passes the check above.
    return got >= 0 && got == static_cast<off_t>(frame);
}

uint32_t AudioDecoderMp3::tell() const {
    return _isOpened ? clampFrames(static_cast<int64_t>(mpg123_tell(_impl->handle))) : 0;
}

// ---- factory -------------------------------------------------------------------------

bool AudioDecoderFactory::init() {
    initMpg123();
    return true;
}

AudioDecoder* AudioDecoderFactory::createDecoder(const std::string& path) {
    const std::string ext = FileUtils::getInstance()->getFileExtension(path);
    // Only these exact extension strings choose a decoder; any other gives null, and no file is
    // opened here.
    if (ext == ".ogg") {
        return new AudioDecoderOgg();
    }
    if (ext == ".mp3") {
        return new AudioDecoderMp3();
    }
    return nullptr;
}

void AudioDecoderFactory::destroyDecoder(AudioDecoder* decoder) {
    delete decoder;
}

void AudioDecoderFactory::shutdown() {
    // mpg123_init ran once for the process (std::call_once) and cannot run
    // again, so the library stays initialised: mpg123_exit is not called.
    // (Since mpg123 1.27 both calls are empty anyway.)
    (void)s_mpg123Ready;
}

}  // namespace tarvo2d
