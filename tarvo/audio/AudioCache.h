// Decoded audio of one file, shared by every play of that file.
//
// `AudioCache` holds either the whole file as one OpenAL buffer (up to 1 MiB
// of PCM) or, for longer files, the first three 0.1 s pieces that start a
// stream (each play then decodes the rest on its own thread, AudioPlayer).
// It is loaded once by `readDataTask` on a decoding thread; plays waiting for
// it register play callbacks (run on the loading thread when the load ends,
// or at once when it has ended), and preloads register load callbacks (run on
// the main thread through the scheduler).
//
// Needs: OpenAL (a current context), audio/AudioDecoder, base/Scheduler.
//
// Threads: construction, destruction and `addLoadCallback` on the main thread;
// `readDataTask` on a decoding thread; `addPlayCallback` on any thread. The
// destructor waits for a running load; a load that was queued and will never
// run must be marked skipped (`markReadTaskSkipped`) or it would wait for it.
#pragma once

#include <AL/al.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo2d {

class AudioEngineImpl;
class AudioPlayer;
class Scheduler;

enum class AudioCacheState : int32_t { INITIAL = 0, LOADING = 1, READY = 2, FAILED = 3 };

class AudioCache {
public:
    // Files with more PCM than this stream.
    static constexpr uint32_t kWholeFileLimit = 0x100000;
    static constexpr int kQueueBufferCount = 3;

    // The part of a cache that tasks and main-thread functions may outlive it
    // with: they test these flags, never the cache's other fields.
    struct Flags {
        std::atomic<bool> destroyed{false};
        std::atomic<bool> loadingFinished{false};
        std::atomic<bool> readTaskSkipped{false};
    };

    AudioCache();
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // Decoding thread: the load (see the file comment).
    void readDataTask();
    // Main thread: `callback(success)` once the load ended (at once when it
    // has). The callback is released after it ran, or with the cache.
    void addLoadCallback(const std::function<void(bool)>& callback);
    // Any thread: `callback()` once the load ended (at once, on the calling
    // thread, when it has).
    void addPlayCallback(const std::function<void()>& callback);

    // The load will never run (its task was dropped or found the cache
    // destroyed): the destructor must not wait for it.
    void markReadTaskSkipped() { _flags->readTaskSkipped = true; }

    const std::shared_ptr<Flags>& flags() const { return _flags; }
    AudioCacheState getState() const { return _state.load(); }
    float getDuration() const { return _duration.load(); }
    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getFramesRead() const { return _framesRead; }
    int32_t getSampleRate() const { return _sampleRate; }
    uint32_t getQueueBufferFrames() const { return _queBufferFrames; }
    uint32_t getId() const { return _id; }
    const std::string& getFullPath() const { return _fileFullPath; }
    void setFullPath(const std::string& path) { _fileFullPath = path; }

    // The scheduler that load callbacks are posted to (default: the
    // application's, see AudioEngine::setSchedulerSource).
    static std::shared_ptr<Scheduler> currentScheduler();

private:
    friend class AudioPlayer;
    friend class AudioEngineImpl;

    void runPlayCallbacks();
    void postLoadCallbacks();
    void invokeLoadCallbacks();

    ALenum _format = -1;
    int32_t _sampleRate = 0;
    std::atomic<float> _duration{0.0f};  // read by the main thread during the load
    uint32_t _totalFrames = 0;
    uint32_t _framesRead = 0;
    ALuint _alBufferId = 0xFFFFFFFFu;
    char* _pcmData = nullptr;
    size_t _pcmDataSize = 0;
    char* _queBuffers[kQueueBufferCount] = {nullptr, nullptr, nullptr};
    int32_t _queBufferSize[kQueueBufferCount] = {0, 0, 0};
    uint32_t _queBufferFrames = 0;
    uint32_t _queBufferBytesPerFrame = 0;

    std::mutex _playCallbackMutex;
    std::vector<std::function<void()>> _playCallbacks;
    std::vector<std::function<void(bool)>> _loadCallbacks;
    std::mutex _readDataTaskMutex;

    std::atomic<AudioCacheState> _state{AudioCacheState::INITIAL};
    std::shared_ptr<Flags> _flags;
    std::string _fileFullPath;
    uint32_t _id;
};

}  // namespace tarvo2d
