// Audio engine: the one entry point for playing sound files.
//
// `AudioEngine` (all static) keeps the book of audio instances (one per
// successful `play2d`), the instance limit, per-profile limits and minimum
// delays, volumes and states, and forwards the work to the OpenAL back end
// (`AudioEngineImpl`). It owns the pool of four decoding threads and pauses
// and resumes playing sounds on the custom events "event_on_pause" and
// "event_on_resume". Ogg Vorbis (.ogg) and MP3 (.mp3) files are played; files
// up to 1 MiB of PCM are decoded once and shared, longer ones stream.
//
//   int id = AudioEngine::play2d("sound/click.ogg", false, 0.8f);
//   AudioEngine::setFinishCallback(id, [](int id, const std::string& path) {...});
//   ...
//   AudioEngine::end();   // at shutdown; everything starts afresh afterwards
//
// Nothing exists until the first `play2d`, `preload`, `getDurationFromFile`
// or `addTask`; `end` returns to that state.
//
// Needs: OpenAL Soft (the default device), mpg123, vorbisfile, the scheduler
// (results of other threads reach the main thread through it), FileUtils.
//
// Threads: every function runs on the main thread, except `addTask` (any
// thread). Finish and preload callbacks run on the main thread, during the
// scheduler's update.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {

class AudioEngineImpl;
class Scheduler;

// Limits shared by the plays that name the profile.
class AudioProfile {
public:
    std::string name;
    // The most instances of this profile at once; 0 means unlimited.
    uint32_t maxInstances = 0;
    // The least time between two plays, in seconds; up to 0.0001 means none.
    double minDelay = 0.0;
};

class AudioEngine {
public:
    enum class AudioState : int32_t { ERROR = -1, INITIALIZING = 0, PLAYING = 1, PAUSED = 2 };

    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr float TIME_UNKNOWN = -1.0f;

    using FinishCallback = std::function<void(int, const std::string&)>;
    using PreloadCallback = std::function<void(bool)>;

    // Creates the back end (OpenAL device and context) and the decoding pool.
    static bool lazyInit();
    // Stops everything and releases the back end, the pool and the default
    // profile. Safe when nothing was ever played.
    static void end();

    // A new audio id, or INVALID_AUDIO_ID (missing file, disabled engine, no
    // device, a limit reached). The volume is clamped to [0, 1]. `profile` is
    // read, not kept.
    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);

    static void setLoop(int audioID, bool loop);
    static bool isLoop(int audioID);
    static void setVolume(int audioID, float volume);
    static float getVolume(int audioID);
    static void pause(int audioID);
    static void pauseAll();
    static void resume(int audioID);
    static void resumeAll();
    static void stop(int audioID);
    static void stopAll();
    static bool setCurrentTime(int audioID, float sec);
    static float getCurrentTime(int audioID);
    static float getDuration(int audioID);
    static float getDurationFromFile(const std::string& filePath);
    static AudioState getState(int audioID);
    // The callback runs once, on the main thread, when the sound ends by
    // itself (not on stop); it is released then or with the sound.
    static void setFinishCallback(int audioID, const FinishCallback& callback);

    static int getMaxAudioInstance();
    // Accepts 1 to 32.
    static bool setMaxAudioInstance(int maxInstances);

    static void uncache(const std::string& filePath);
    static void uncacheAll();
    static int getPlayingAudioCount();
    static void setEnabled(bool isEnabled);
    static bool isEnabled();

    // The profile of an instance or of a name; null when none. The record is
    // owned by the engine (named records live for the process).
    static AudioProfile* getProfile(int audioID);
    static AudioProfile* getProfile(const std::string& profileName);
    // The default record, made on first call; deleted by `end`.
    static AudioProfile* getDefaultProfile();

    // Decodes the file ahead of its first play; `callback(success)` on the
    // main thread (may be empty).
    static void preload(const std::string& filePath, const PreloadCallback& callback = nullptr);

    // Back end: forgets an id. Main thread.
    static void remove(int audioID);
    // Any thread: runs `task` on the decoding pool (dropped when there is
    // none). A task dropped unrun by `end` is destroyed unrun, so anything it
    // owns learns of that through its destructor.
    static void addTask(const std::function<void()>& task);

    // The scheduler that results are handed to the main thread through.
    // Default: the application's. Tests and tools without an application set
    // their own; an empty function restores the default.
    static void setSchedulerSource(std::function<std::shared_ptr<Scheduler>()> source);
    static std::shared_ptr<Scheduler> currentScheduler();

    // Called with the default record just before `end` deletes it (the
    // script bindings cut their wrapper loose there).
    static void setProfileReleaseHook(std::function<void(AudioProfile*)> hook);

    // The "event_on_pause" and "event_on_resume" listeners.
    static void onPauseEvent();
    static void onResumeEvent();

    // Test access: the back end (null before lazyInit).
    static AudioEngineImpl* getImpl() { return s_audioEngineImpl; }

    class AudioEngineThreadPool;

private:
    struct ProfileRecord {
        AudioProfile profile;
        std::list<int> audioIDs;
        double lastPlayTime = 0.0;
    };

    struct AudioInstanceInfo {
        const std::string* filePath = nullptr;
        ProfileRecord* profileHelper = nullptr;
        float volume = 1.0f;
        bool loop = false;
        float duration = TIME_UNKNOWN;
        AudioState state = AudioState::INITIALIZING;
    };

    friend class AudioEngineImpl;

    static void setState(int audioID, AudioState state);
    static const std::string* filePathOf(int audioID);
    static double now();

    static int s_maxInstances;
    static bool s_isEnabled;
    static AudioEngineImpl* s_audioEngineImpl;
    static AudioEngineThreadPool* s_threadPool;
    static ProfileRecord* s_defaultProfileHelper;
    static std::unordered_map<std::string, std::list<int>> s_audioPathIDMap;
    static std::unordered_map<std::string, ProfileRecord> s_audioPathProfileHelperMap;
    static std::unordered_map<int, AudioInstanceInfo> s_audioIDInfoMap;
    static std::vector<int> s_breakAudioID;
    static uint32_t s_onPauseListenerID;
    static uint32_t s_onResumeListenerID;
};

}  // namespace tarvo2d
