/*
 * `readDataTask` decodes an audio file in one of two ways. It either loads the whole file into a
 * single OpenAL buffer, or, when the data is larger than kWholeFileLimit, it pre-fills a few queue
 * buffers of 0.1 s each. Along the way it moves the state from LOADING to READY or FAILED. Play
 * callbacks run on the thread that ran `readDataTask`, while load callbacks are posted to the main
 * thread through the scheduler. A shared `Flags` object lets both the decode loop and the posted
 * task notice when the cache has been destroyed.
 */
#include "audio/AudioCache.h"

#include "audio/AudioDecoder.h"
#include "audio/AudioEngine.h"
#include "audio/AudioLog.h"
#include "base/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tarvo2d {

namespace {

// Atomic, so caches created on any thread get distinct ids, starting at 1.
std::atomic<uint32_t> s_nextCacheId{1};

}  // namespace

std::shared_ptr<Scheduler> AudioCache::currentScheduler() {
    return AudioEngine::currentScheduler();
}

AudioCache::AudioCache() : _flags(std::make_shared<Flags>()), _id(s_nextCacheId++) {}

AudioCache::~AudioCache() {
    _flags->destroyed = true;
    // Setting `destroyed` first makes a running decode stop at its next check. The loop then polls
    // every 5 ms until loading has finished or the read task was skipped.
    while (!_flags->loadingFinished && !_flags->readTaskSkipped) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    { std::lock_guard<std::mutex> lock(_readDataTaskMutex); }
    if (_pcmData != nullptr) {
        // Only a READY buffer is deleted here; the FAILED path has already deleted its buffer
        // inside `readDataTask`.
        if (_state == AudioCacheState::READY) {
            if (_alBufferId != 0xFFFFFFFFu && alIsBuffer(_alBufferId)) {
                alDeleteBuffers(1, &_alBufferId);
                _alBufferId = 0xFFFFFFFFu;
            }
        } else {
            audioLog("W/AudioCache (109): AudioCache (%p), id=%u, buffer isn't ready, state=%d",
                     static_cast<void*>(this), _id, static_cast<int>(_state.load()));
        }
        std::free(_pcmData);
        _pcmData = nullptr;
    }
    // The queue buffers exist only on the streaming path, which is the only path that sets
    // `_queBufferFrames` above zero.
    if (_queBufferFrames > 0) {
        for (char*& buffer : _queBuffers) {
            std::free(buffer);
            buffer = nullptr;
        }
    }
}

void AudioCache::readDataTask() {
    std::lock_guard<std::mutex> lock(_readDataTaskMutex);
    _state = AudioCacheState::LOADING;
    AudioDecoder* decoder = AudioDecoderFactory::createDecoder(_fileFullPath);
    // Written as a lambda so that every early return still reaches the shared close, destroy and
    // failure handling below.
    [&] {
        if (decoder == nullptr || !decoder->open(_fileFullPath)) {
            return;
        }
        const uint32_t totalFrames = decoder->getTotalFrames();
        const uint32_t bytesPerFrame = decoder->getBytesPerFrame();
        const uint32_t sampleRate = decoder->getSampleRate();
        const uint32_t channels = decoder->getChannelCount();
        if (channels > 2 || sampleRate > 0x7FFFFFFFu) {
            // OpenAL's 16-bit formats hold one or two channels; more would be
            // played as garbled stereo.
            audioLog("E/AudioCache (140): unsupported channel count %u in %s", channels, _fileFullPath.c_str());
            return;
        }
        _totalFrames = totalFrames;
        _format = channels > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        _sampleRate = static_cast<int32_t>(sampleRate);
        // Example: 441000 frames at 44100 Hz gives a duration of 10 s.
        _duration = static_cast<float>(static_cast<double>(totalFrames) / sampleRate);
        const uint64_t dataSize = static_cast<uint64_t>(totalFrames) * bytesPerFrame;

        if (dataSize > kWholeFileLimit) {
            // 0.1 s per queue buffer. At 44100 Hz that is 4410 frames; with 4-byte stereo frames
            // each buffer is 17640 bytes, filled in order with the opening frames.
            _queBufferFrames = static_cast<uint32_t>(sampleRate * 0.1);
            if (_queBufferFrames == 0) {
                audioLog("E/AudioCache (252): (_queBufferFrames == 0) failed, message: _queBufferFrames == 0");
                return;
            }
            _queBufferBytesPerFrame = bytesPerFrame;
            for (int i = 0; i < kQueueBufferCount; ++i) {
                const size_t size = static_cast<size_t>(_queBufferFrames) * bytesPerFrame;
                _queBuffers[i] = static_cast<char*>(std::malloc(size));
                if (_queBuffers[i] == nullptr) {
                    return;
                }
                _queBufferSize[i] = static_cast<int32_t>(size);
                decoder->readExactFrames(_queBufferFrames, _queBuffers[i]);
            }
            // READY without any PCM data or AL buffer; the queue buffers hold the opening audio.
            _state = AudioCacheState::READY;
            return;
        }

        // Each read chunk is 0.3 s, e.g. 13230 frames at 44100 Hz, but never more than the file's
        // total frame count.
        const uint32_t chunk = std::min(static_cast<uint32_t>(sampleRate * 0.1 * 3.0), totalFrames);
        // Tail probe: frames beyond what the decoder reported at open.
        std::vector<char> tail;
        uint32_t extraFrames = 0;
        // Reads past the frame count given at open and collects any further frames into `tail`. It
        // stops when a read returns 0, when the cache is destroyed, or when the running total
        // passes four times kWholeFileLimit.
        if (decoder->seek(totalFrames)) {
            std::vector<char> block(static_cast<size_t>(chunk) * bytesPerFrame);
            for (;;) {
                const uint32_t got = decoder->read(chunk, block.data());
                if (got == 0 || _flags->destroyed) {
                    break;
                }
                tail.insert(tail.end(), block.data(), block.data() + static_cast<size_t>(got) * bytesPerFrame);
                extraFrames += got;
                if (static_cast<uint64_t>(totalFrames) + extraFrames > kWholeFileLimit * 4ull) {
                    break;  // a stream that never ends: keep what the header promised
                }
            }
        }
        uint64_t allFrames = static_cast<uint64_t>(totalFrames) + extraFrames;
        // If the total went past the cap, the probed tail is thrown away and only the count given
        // at open is kept.
        if (extraFrames > 0 && allFrames > kWholeFileLimit * 4ull) {
            extraFrames = 0;
            tail.clear();
            allFrames = totalFrames;
        }
        if (extraFrames > 0) {
            _totalFrames = static_cast<uint32_t>(allFrames);
        }
        const size_t size = static_cast<size_t>(allFrames) * bytesPerFrame;
        if (!decoder->seek(0)) {
            audioLog("E/AudioCache (192): (!decoder->seek(0)) failed, message: AudioDecoder::seek(0) failed!");
            return;
        }
        // calloc zero-fills the buffer, which is why frames the decoder fails to deliver play as
        // silence.
        _pcmData = static_cast<char*>(std::calloc(size, 1));
        if (_pcmData == nullptr) {
            return;
        }
        _pcmDataSize = size;
        if (extraFrames > 0) {
            // The tail is placed after the frames from open, so the main read below only has to
            // fill the first totalFrames.
            std::memcpy(_pcmData + static_cast<size_t>(totalFrames) * bytesPerFrame, tail.data(), tail.size());
        }
        // Clears any earlier AL error so the check below reflects only alGenBuffers.
        alGetError();
        alGenBuffers(1, &_alBufferId);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog("E/AudioCache (205): %s: attaching audio to buffer fail: %x", "tarvo2d::AudioCache::readDataTask",
                     static_cast<unsigned>(error));
            _alBufferId = 0xFFFFFFFFu;
            return;
        }
        if (_flags->destroyed) {
            return;
        }
        uint32_t remaining = totalFrames;
        // The first chunk is read with `readExactFrames` and the rest with `read`, until
        // totalFrames are in or a read returns 0.
        uint32_t framesRead = decoder->readExactFrames(std::min(chunk, remaining), _pcmData);
        remaining -= std::min(framesRead, remaining);
        if (_flags->destroyed) {
            return;
        }
        while (framesRead < totalFrames) {
            const uint32_t want = std::min(chunk, totalFrames - framesRead);
            const uint32_t got = decoder->read(want, _pcmData + static_cast<size_t>(framesRead) * bytesPerFrame);
            if (got == 0) {
                break;
            }
            // The min keeps the count from going past what was asked for, even if the decoder
            // reports more.
            framesRead += std::min(got, want);
            if (_flags->destroyed) {
                return;
            }
        }
        // The buffer was zeroed: frames the stream did not deliver stay silent.
        _framesRead = framesRead + extraFrames;
        // Uploads the full size, including the probed tail and any silent gap.
        alBufferData(_alBufferId, _format, _pcmData, static_cast<ALsizei>(size), _sampleRate);
        _state = AudioCacheState::READY;
    }();

    if (decoder != nullptr) {
        decoder->close();
    }
    AudioDecoderFactory::destroyDecoder(decoder);
    // Any early return leaves the state short of READY, so it becomes FAILED here and any
    // generated AL buffer is deleted.
    if (_state != AudioCacheState::READY) {
        _state = AudioCacheState::FAILED;
        if (_alBufferId != 0xFFFFFFFFu && alIsBuffer(_alBufferId)) {
            alDeleteBuffers(1, &_alBufferId);
        }
        _alBufferId = 0xFFFFFFFFu;
    }
    // Order matters here: play callbacks run now on this thread, load callbacks are then posted,
    // and only after that does `loadingFinished` release the destructor's wait.
    runPlayCallbacks();
    postLoadCallbacks();
    _flags->loadingFinished = true;
}

void AudioCache::addLoadCallback(const std::function<void(bool)>& callback) {
    // While the file is loading the callback is queued; once loading is over it is called at once
    // with the result.
    switch (_state.load()) {
        case AudioCacheState::INITIAL:
        case AudioCacheState::LOADING:
            _loadCallbacks.push_back(callback);
            break;
        case AudioCacheState::READY:
            callback(true);
            break;
        case AudioCacheState::FAILED:
            callback(false);
            break;
        default:
            audioLog("E/AudioCache (348): Invalid state: %d", static_cast<int>(_state.load()));
            break;
    }
}

void AudioCache::addPlayCallback(const std::function<void()>& callback) {
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    // This uses the same mutex as `runPlayCallbacks`, and the state leaves LOADING before that run
    // starts. So a callback is either queued before the run empties the list, or it is called here
    // directly.
    switch (_state.load()) {
        case AudioCacheState::INITIAL:
        case AudioCacheState::LOADING:
            _playCallbacks.push_back(callback);
            break;
        case AudioCacheState::READY:
        case AudioCacheState::FAILED:
            callback();
            break;
        default:
            audioLog("E/AudioCache (314): Invalid state: %d", static_cast<int>(_state.load()));
            break;
    }
}

void AudioCache::runPlayCallbacks() {
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    for (auto& callback : _playCallbacks) {
        callback();
    }
    _playCallbacks.clear();
}

void AudioCache::invokeLoadCallbacks() {
    // Taken out first: a callback may add another (a preload from the
    // callback) or end up destroying the cache.
    std::vector<std::function<void(bool)>> callbacks;
    // The list is swapped out first, so callbacks added during delivery land in the now-empty
    // member list rather than in this loop.
    callbacks.swap(_loadCallbacks);
    const bool ready = _state == AudioCacheState::READY;
    std::shared_ptr<Flags> flags = _flags;
    for (auto& callback : callbacks) {
        callback(ready);
        callback = nullptr;  // released once delivered
    }
}

void AudioCache::postLoadCallbacks() {
    if (_flags->destroyed) {
        return;
    }
    std::shared_ptr<Scheduler> scheduler = currentScheduler();
    // Without a scheduler the load callbacks are never delivered and stay in `_loadCallbacks`.
    if (!scheduler) {
        return;
    }
    std::shared_ptr<Flags> flags = _flags;
    // `flags` is captured by value so the posted task can check `destroyed` before touching
    // `this`.
    scheduler->performFunctionInMainThread([this, flags] {
        if (flags->destroyed) {
            return;
        }
        invokeLoadCallbacks();
    });
}

}  // namespace tarvo2d
