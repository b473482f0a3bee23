/*
 * Plays one sound from an AudioCache on an OpenAL source. play2d, under its own mutex, either
 * attaches the cache's whole-file buffer or loads three buffers with the cache's queue data,
 * queues them and starts a thread that runs runStreamingThread from the frame after them. That
 * thread decodes the file itself and refills each buffer the source has played until the file
 * ends, the source runs dry or the player is destroyed. destroy waits for the cache's load, any
 * running play2d and that thread before it stops the source; atomics plus _sleepMutex and
 * _sleepCondition carry the handshake.
 */
#include "audio/AudioPlayer.h"

#include "audio/AudioCache.h"
#include "audio/AudioDecoder.h"
#include "audio/AudioLog.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tarvo2d {

namespace {

// Player ids start at 1 and are shared by every player in the process; they appear only in log
// lines.
std::atomic<uint32_t> s_nextPlayerId{1};
// Process-wide count, bumped by every streaming thread.
std::atomic<uint64_t> s_underruns{0};

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

uint64_t AudioPlayer::getUnderrunCount() {
    return s_underruns.load();
}

void AudioPlayer::resetUnderrunCount() {
    s_underruns = 0;
}

AudioPlayer::AudioPlayer() : _id(s_nextPlayerId++) {}

// The three queue buffers exist only when play2d started a stream, so only then are they deleted.
// destroy has already detached them from the source and joined the thread that used them.
AudioPlayer::~AudioPlayer() {
    destroy();
    if (_streamingSource) {
        alDeleteBuffers(3, _bufferIds);
    }
}

void AudioPlayer::destroy() {
    // Only the first call does the work; later calls, including the one from the destructor,
    // return at once.
    if (_isDestroyed.exchange(true)) {
        return;
    }
    [&] {
        if (_audioCache == nullptr) {
            return;
        }
        const std::shared_ptr<AudioCache::Flags> flags = _audioCache->flags();
        if (_audioCache->getState() == AudioCacheState::INITIAL) {
            return;
        }
        // Waits until the cache's load has either finished or been skipped.
        while (!flags->loadingFinished && !flags->readTaskSkipped) {
            sleepMs(5);
        }
        { std::lock_guard<std::mutex> lock(_play2dMutex); }
        if (_streamingSource && _rotateBufferThread != nullptr) {
            // The thread may be sleeping up to 75 ms in wait_for, so it is woken repeatedly until
            // it sets _isRotateThreadExited. Only then is it joined and deleted.
            while (!_isRotateThreadExited) {
                _sleepCondition.notify_one();
                sleepMs(5);
            }
            if (_rotateBufferThread->joinable()) {
                _rotateBufferThread->join();
            }
            delete _rotateBufferThread;
            _rotateBufferThread = nullptr;
        }
    }();
    // Runs even for players that never loaded, so the source always ends stopped with no buffer
    // attached.
    alSourceStop(_alSource);
    alSourcei(_alSource, AL_BUFFER, 0);
    _removeByAudioEngine = true;
    _ready = false;
}

bool AudioPlayer::setLoop(bool loop) {
    if (_isDestroyed) {
        return false;
    }
    _loop = loop;
    return true;
}

bool AudioPlayer::setTime(float time) {
    if (_isDestroyed || std::isnan(time) || time < 0.0f || _audioCache == nullptr ||
        time >= _audioCache->getDuration()) {
        return false;
    }
    _currentTime = time;
    _timeDirty = true;
    return true;
}

bool AudioPlayer::play2d() {
    std::lock_guard<std::mutex> lock(_play2dMutex);
    const bool ok = [&] {
        if (_audioCache == nullptr || _audioCache->getState() != AudioCacheState::READY) {
            audioLog("E/AudioPlayer (156): alBuffer isn't ready for play!");
            return false;
        }
        // Clears any pending OpenAL error, so the checks below report only errors raised by this
        // call.
        alGetError();
        alSourcei(_alSource, AL_BUFFER, 0);
        alSourcef(_alSource, AL_PITCH, 1.0f);
        alSourcef(_alSource, AL_GAIN, _volume.load());
        alSourcei(_alSource, AL_LOOPING, AL_FALSE);

        // A nonzero count of queue-buffer frames is what marks a streaming cache.
        const uint32_t queueFrames = _audioCache->getQueueBufferFrames();
        if (queueFrames != 0) {
            alGenBuffers(3, _bufferIds);
            const ALenum error = alGetError();
            if (error != AL_NO_ERROR) {
                audioLog("E/AudioPlayer (187): %s:alGenBuffers error code:%x", "tarvo2d::AudioPlayer::play2d",
                         static_cast<unsigned>(error));
                // Zeroed so that no buffer id from the failed call is kept.
                _bufferIds[0] = _bufferIds[1] = _bufferIds[2] = 0;
                return false;
            }
            // The three buffers take the cache's first three preloaded chunks, in order.
            for (int i = 0; i < 3; ++i) {
                alBufferData(_bufferIds[i], _audioCache->_format, _audioCache->_queBuffers[i],
                             _audioCache->_queBufferSize[i], _audioCache->_sampleRate);
            }
            _streamingSource = true;
        } else if (_loop) {
            alSourcei(_alSource, AL_LOOPING, AL_TRUE);
        }

        {
            // _isDestroyed is checked under the same mutex the streaming thread sleeps on. A
            // player destroyed meanwhile therefore starts neither its source nor a thread.
            std::lock_guard<std::mutex> sleepLock(_sleepMutex);
            if (_isDestroyed) {
                return false;
            }
            if (_streamingSource) {
                alSourceQueueBuffers(_alSource, 3, _bufferIds);
                // The thread begins decoding after the preloaded audio. For example, 4410 frames
                // per buffer gives a first refill from frame 13230.
                _rotateBufferThread =
                    new std::thread(&AudioPlayer::runStreamingThread, this, firstRefillFrame(queueFrames));
            } else {
                alSourcei(_alSource, AL_BUFFER, static_cast<ALint>(_audioCache->_alBufferId));
            }
            alSourcePlay(_alSource);
        }

        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog("E/AudioPlayer (216): %s:alSourcePlay error code:%x", "tarvo2d::AudioPlayer::play2d",
                     static_cast<unsigned>(error));
            return false;
        }
        ALint state = 0;
        alGetSourcei(_alSource, AL_SOURCE_STATE, &state);
        // The source may already have stopped. Reporting false here makes the engine reap the
        // player.
        if (state != AL_PLAYING) {
            audioLog("E/AudioPlayer (224): state isn't playing, %d, %s, cache id=%u, player id=%u", state,
                     _audioCache->getFullPath().c_str(), _audioCache->getId(), _id);
            return false;
        }
        _ready = true;
        return true;
    }();
    // Every failure path above ends here, so the engine removes the player.
    if (!ok) {
        _removeByAudioEngine = true;
    }
    return ok;
}

// Opens its own decoder on the cache's file and seeks to offsetFrame. While the source plays, it
// replaces each processed buffer with the next decoded chunk. It sleeps 75 ms between passes
// unless destroy wakes it.
void AudioPlayer::runStreamingThread(uint32_t offsetFrame) {
    AudioDecoder* decoder = AudioDecoderFactory::createDecoder(_audioCache->getFullPath());
    bool needToExitThread = false;
    [&] {
        if (decoder == nullptr || !decoder->open(_audioCache->getFullPath())) {
            return;
        }
        const uint32_t frames = _audioCache->getQueueBufferFrames();
        const uint32_t bytesPerFrame = decoder->getBytesPerFrame();
        const ALenum format = _audioCache->_format;
        const float duration = _audioCache->getDuration();
        const uint32_t sampleRate = decoder->getSampleRate();
        std::vector<char> scratch(static_cast<size_t>(frames) * bytesPerFrame, 0);
        if (offsetFrame != 0) {
            decoder->seek(offsetFrame);
        }
        bool reachedEnd = false;
        while (!_isDestroyed) {
            ALint state = 0;
            alGetSourcei(_alSource, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) {
                ALint processed = 0;
                alGetSourcei(_alSource, AL_BUFFERS_PROCESSED, &processed);
                // All three buffers were processed before the end of the file was reached, so the
                // source had run dry.
                if (processed >= 3 && !reachedEnd) {
                    // Every queued buffer has played: the source ran dry
                    // before it was refilled.
                    ++s_underruns;
                }
                // Each refilled buffer advances the reported time by 0.1 s, clamped at the end.
                // For example, with a duration of 2.35, a time of 2.3 becomes 2.4 and then 0 when
                // looping, or 2.35 when not.
                while (processed-- > 0) {
                    // A pending setTime takes effect here: decoding jumps to that time, and the
                    // time is not advanced.
                    if (_timeDirty.exchange(false)) {
                        decoder->seek(static_cast<uint32_t>(_currentTime.load() * sampleRate));
                        reachedEnd = false;
                    } else {
                        float time = _currentTime.load() + 0.1f;
                        if (time > duration) {
                            time = _loop ? 0.0f : duration;
                        }
                        _currentTime = time;
                    }
                    uint32_t got = decoder->readExactFrames(frames, scratch.data());
                    // A short read while looping means the file has ended. The rest of the buffer
                    // is filled from frame 0 so there is no gap.
                    if (_loop && got < frames && decoder->seek(0)) {
                        // Wrap without a gap: the rest of the buffer comes
                        // from the start of the file.
                        got += decoder->readExactFrames(frames - got,
                                                        scratch.data() + static_cast<size_t>(got) * bytesPerFrame);
                    }
                    // Nothing left to decode: the thread exits, and the buffers already queued
                    // play out.
                    if (got == 0) {
                        needToExitThread = true;
                        reachedEnd = true;
                        break;
                    }
                    ALuint buffer = 0;
                    // Unqueues the oldest processed buffer, fills it with the new chunk and queues
                    // it again at the back.
                    alSourceUnqueueBuffers(_alSource, 1, &buffer);
                    alBufferData(buffer, format, scratch.data(), static_cast<ALsizei>(got * bytesPerFrame),
                                 static_cast<ALsizei>(sampleRate));
                    alSourceQueueBuffers(_alSource, 1, &buffer);
                }
            } else if (state == AL_STOPPED && !reachedEnd) {
                ALint queued = 0;
                alGetSourcei(_alSource, AL_BUFFERS_QUEUED, &queued);
                if (queued > 0 && !_isDestroyed) {
                    ++s_underruns;
                    needToExitThread = true;
                }
            }
            std::unique_lock<std::mutex> lock(_sleepMutex);
            if (_isDestroyed || needToExitThread) {
                break;
            }
            _sleepCondition.wait_for(lock, std::chrono::milliseconds(75));
        }
    }();
    if (decoder != nullptr) {
        decoder->close();
    }
    AudioDecoderFactory::destroyDecoder(decoder);
    // destroy polls this flag before it joins the thread.
    _isRotateThreadExited = true;
}

}  // namespace tarvo2d
