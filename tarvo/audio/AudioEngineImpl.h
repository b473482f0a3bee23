// OpenAL back end of the audio engine.
//
// `AudioEngineImpl` owns the OpenAL device and context, 32 sources, one
// `AudioCache` per file path and one `AudioPlayer` per audio id. It hands out
// ids (0, 1, 2, ... for its life), starts players once their cache is ready,
// polls finished players every 0.05 s on the main thread (scheduler key
// "AudioEngine"), fires finish callbacks there and returns sources to the
// free set. Made and destroyed by `AudioEngine` (lazyInit, end).
//
// Needs: OpenAL Soft, audio/AudioCache, audio/AudioPlayer, the scheduler.
//
// Threads: main thread, except `_play2d`, which runs on the decoding thread
// that finished a cache. The player map is changed under its mutex.
#pragma once

#include "audio/AudioCache.h"
#include "audio/AudioPlayer.h"
#include "base/Ref.h"

#include <AL/al.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarvo2d {

class Scheduler;

class AudioEngineImpl : public Ref {
public:
    static constexpr int kMaxAudioSources = 32;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init();
    int play2d(const std::string& filePath, bool loop, float volume);
    AudioCache* preload(const std::string& filePath, const std::function<void(bool)>& callback);
    void _play2d(AudioCache* cache, int audioID);
    void update(float dt);

    bool pause(int audioID);
    bool resume(int audioID);
    void stop(int audioID);
    void stopAll();
    void setVolume(int audioID, float volume);
    void setLoop(int audioID, bool loop);
    bool setCurrentTime(int audioID, float time);
    float getCurrentTime(int audioID);
    float getDuration(int audioID);
    float getDurationFromFile(const std::string& filePath);
    void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);
    void uncache(const std::string& filePath);
    void uncacheAll();
    bool hasPlayer(int audioID) const;

    // Test access.
    AudioPlayer* getPlayer(int audioID) const;
    AudioCache* getCache(const std::string& filePath);
    bool isUpdateScheduled() const { return _scheduled; }
    int sourcesInUse() const;

private:
    ALuint _alSources[kMaxAudioSources] = {};
    std::unordered_map<ALuint, bool> _alSourceUsed;
    std::unordered_map<std::string, AudioCache> _audioCaches;
    std::unordered_map<int, AudioPlayer*> _audioPlayers;
    mutable std::mutex _threadMutex;
    bool _scheduled = false;
    int _currentAudioID = 0;
    std::weak_ptr<Scheduler> _scheduler;
    // False once destroyed: a finish callback may end the engine (and so
    // delete this back end) while the back end is still on the stack.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace tarvo2d
