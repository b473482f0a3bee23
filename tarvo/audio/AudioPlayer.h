// One play of a sound on an OpenAL source.
//
// `AudioPlayer` starts its source from its `AudioCache`: whole-file caches
// attach the cache's buffer; streaming caches queue three 0.1 s buffers (the
// cache's first 0.3 s) and start a thread of the player's own that decodes
// the rest and re-queues each buffer the source has played.
//
// Needs: OpenAL (a current context), audio/AudioCache, audio/AudioDecoder.
//
// Threads: `play2d` on the thread that finished the cache's load or on the
// main thread; everything else on the main thread; the streaming thread runs
// `runStreamingThread`. `destroy` waits for a running load, a running
// `play2d` and the streaming thread.
#pragma once

#include <AL/al.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tarvo2d {

class AudioCache;
class AudioEngineImpl;

class AudioPlayer {
public:
    using FinishCallback = std::function<void(int, const std::string&)>;

    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setCache(AudioCache* cache) { _audioCache = cache; }
    // Starts the source. False (and marked for reaping) on failure.
    bool play2d();
    // Stops for good; idempotent.
    void destroy();
    // False once destroyed.
    bool setLoop(bool loop);
    // Streaming players: jumps at the next refill. False once destroyed, for
    // a time below 0, not a number, or not below the duration.
    bool setTime(float time);
    float getTime() const { return _currentTime.load(); }
    ALuint getSource() const { return _alSource; }
    // True once play2d started a stream (a cache with queue buffers).
    bool isStreaming() const { return _streamingSource; }
    bool isReady() const { return _ready; }

    // Process-wide count of streaming sources that ran dry before their end
    // (decoding slower than playback).
    static uint64_t getUnderrunCount();
    static void resetUnderrunCount();

    // The frame the streaming thread's first refill decodes from: just after
    // the three buffers the cache holds.
    static uint32_t firstRefillFrame(uint32_t queueBufferFrames) { return 3 * queueBufferFrames; }

private:
    friend class AudioEngineImpl;

    void runStreamingThread(uint32_t offsetFrame);

    AudioCache* _audioCache = nullptr;
    std::atomic<float> _volume{1.0f};
    std::atomic<bool> _loop{false};
    FinishCallback _finishCallback;
    std::atomic<bool> _isDestroyed{false};
    std::atomic<bool> _removeByAudioEngine{false};
    std::atomic<bool> _ready{false};
    ALuint _alSource = 0;
    std::atomic<float> _currentTime{0.0f};
    bool _streamingSource = false;
    ALuint _bufferIds[3] = {0, 0, 0};
    std::thread* _rotateBufferThread = nullptr;
    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::atomic<bool> _timeDirty{false};
    std::atomic<bool> _isRotateThreadExited{false};
    std::mutex _play2dMutex;
    uint32_t _id;
};

}  // namespace tarvo2d
