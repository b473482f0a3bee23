/*
 * Front end for playing 2D sounds: it lazily creates the engine implementation and a four-thread
 * task pool, forwards control calls to the implementation, and keeps per-instance bookkeeping in
 * static maps keyed by audio ID, by file path and by profile name. play2d first checks the global
 * instance cap, then the profile's instance cap and minimum delay. Only then does it ask the
 * implementation for an ID and record the instance in all three places; stop, remove, stopAll and
 * uncache take it out again. Each instance's filePath points at the key of its entry in the path
 * map, so a path entry must outlive the instances listed in it. Application pause and resume
 * events pause the playing sounds and later resume them. The maps have no lock of their own.
 */
#include "audio/AudioEngine.h"

#include "audio/AudioEngineImpl.h"
#include "base/CustomEvents.h"
#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace tarvo2d {

// A fixed set of worker threads sharing one FIFO queue; tasks start in the order added, but on any
// worker, so several may run at once.
class AudioEngine::AudioEngineThreadPool {
public:
    explicit AudioEngineThreadPool(int threads = 4) {
        for (int i = 0; i < threads; ++i) {
            _workers.emplace_back([this] { threadFunc(); });
        }
    }

    // Stops and joins the workers. Tasks still queued are destroyed unrun.
    ~AudioEngineThreadPool() {
        {
            std::lock_guard<std::mutex> lock(_queueMutex);
            _stop = true;
            // _stop is set under the lock, so no worker can miss it between its check and its
            // wait.
            _taskCondition.notify_all();
        }
        // Workers return at their next check of _stop, so a task already running finishes before
        // join returns, and queued tasks are never started.
        for (std::thread& worker : _workers) {
            worker.join();
        }
        // The queue is moved out and cleared after unlocking, so the destructors of the tasks'
        // captured state never run while _queueMutex is held.
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> lock(_queueMutex);
            dropped.swap(_taskQueue);
        }
        dropped.clear();
    }

    void addTask(const std::function<void()>& task) {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _taskQueue.push_back(task);
        _taskCondition.notify_one();
    }

private:
    void threadFunc() {
        std::unique_lock<std::mutex> lock(_queueMutex);
        for (;;) {
            // Checked before the queue, so once stopping starts no further task is taken, even
            // when some are queued.
            if (_stop) {
                return;
            }
            if (!_taskQueue.empty()) {
                std::function<void()> task = std::move(_taskQueue.front());
                _taskQueue.pop_front();
                // The lock is released while the task runs, so other workers and addTask are not
                // blocked.
                lock.unlock();
                task();
                // Destroys the task's captures before relocking, keeping their destructors outside
                // the mutex.
                task = nullptr;
                lock.lock();
                continue;
            }
            // No predicate: after any wake-up, real or spurious, the loop checks _stop and the
            // queue again.
            _taskCondition.wait(lock);
        }
    }

    std::vector<std::thread> _workers;
    std::deque<std::function<void()>> _taskQueue;
    std::mutex _queueMutex;
    std::condition_variable _taskCondition;
    bool _stop = false;
};

// Cap on the instances in s_audioIDInfoMap, checked by play2d; setMaxAudioInstance keeps it
// between 1 and AudioEngineImpl::kMaxAudioSources.
int AudioEngine::s_maxInstances = 32;
bool AudioEngine::s_isEnabled = true;
AudioEngineImpl* AudioEngine::s_audioEngineImpl = nullptr;
AudioEngine::AudioEngineThreadPool* AudioEngine::s_threadPool = nullptr;
AudioEngine::ProfileRecord* AudioEngine::s_defaultProfileHelper = nullptr;
std::unordered_map<std::string, std::list<int>> AudioEngine::s_audioPathIDMap;
std::unordered_map<std::string, AudioEngine::ProfileRecord> AudioEngine::s_audioPathProfileHelperMap;
std::unordered_map<int, AudioEngine::AudioInstanceInfo> AudioEngine::s_audioIDInfoMap;
// Audio IDs paused by onPauseEvent and waiting for onResumeEvent.
std::vector<int> AudioEngine::s_breakAudioID;
uint32_t AudioEngine::s_onPauseListenerID = 0;
uint32_t AudioEngine::s_onResumeListenerID = 0;

namespace {

std::mutex s_schedulerSourceMutex;
std::function<std::shared_ptr<Scheduler>()> s_schedulerSource;
std::function<void(AudioProfile*)> s_profileReleaseHook;

float clampVolume(float volume) {
    // The negated comparison also catches NaN, for which every comparison is false. For example,
    // -0.2 and NaN give 0, 1.5 gives 1, and 0.5 stays 0.5.
    if (!(volume >= 0.0f)) {
        return 0.0f;  // below 0, or not a number
    }
    return volume > 1.0f ? 1.0f : volume;
}

}  // namespace

void AudioEngine::setSchedulerSource(std::function<std::shared_ptr<Scheduler>()> source) {
    std::lock_guard<std::mutex> lock(s_schedulerSourceMutex);
    s_schedulerSource = std::move(source);
}

std::shared_ptr<Scheduler> AudioEngine::currentScheduler() {
    std::function<std::shared_ptr<Scheduler>()> source;
    {
        std::lock_guard<std::mutex> lock(s_schedulerSourceMutex);
        // The source is copied under the lock and called outside it, so a source that itself calls
        // setSchedulerSource does not deadlock on s_schedulerSourceMutex.
        source = s_schedulerSource;
    }
    return source ? source() : Application::getScheduler();
}

void AudioEngine::setProfileReleaseHook(std::function<void(AudioProfile*)> hook) {
    s_profileReleaseHook = std::move(hook);
}

double AudioEngine::now() {
    // Minimum delays are measured on the steady clock: a wall-clock step
    // (time sync, the user's clock) must neither block plays nor let them
    // through early.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool AudioEngine::lazyInit() {
    // The implementation and the two event listeners are created together, once. A failed init
    // deletes the partial object and leaves s_audioEngineImpl null, so the next call tries again.
    if (s_audioEngineImpl == nullptr) {
        s_audioEngineImpl = new (std::nothrow) AudioEngineImpl();
        if (s_audioEngineImpl == nullptr || !s_audioEngineImpl->init()) {
            delete s_audioEngineImpl;
            s_audioEngineImpl = nullptr;
            return false;
        }
        s_onPauseListenerID = custom_events::addListener(
            "event_on_pause", [](const CustomEvent&) { AudioEngine::onPauseEvent(); });
        s_onResumeListenerID = custom_events::addListener(
            "event_on_resume", [](const CustomEvent&) { AudioEngine::onResumeEvent(); });
    }
    // The pool is created only after the implementation exists, and only once.
    if (s_audioEngineImpl != nullptr && s_threadPool == nullptr) {
        s_threadPool = new AudioEngineThreadPool(4);
    }
    return true;
}

void AudioEngine::end() {
    // Stopping first empties the instance maps while the implementation still exists to stop the
    // sources.
    stopAll();
    if (s_threadPool != nullptr) {
        // Deleting the pool joins its workers, so a task still running ends before the
        // implementation is deleted below; queued tasks are dropped.
        delete s_threadPool;
        s_threadPool = nullptr;
    }
    if (s_audioEngineImpl != nullptr) {
        delete s_audioEngineImpl;
        s_audioEngineImpl = nullptr;
    }
    if (s_defaultProfileHelper != nullptr) {
        // The hook sees the default profile before its record is freed.
        if (s_profileReleaseHook) {
            s_profileReleaseHook(&s_defaultProfileHelper->profile);
        }
        delete s_defaultProfileHelper;
        s_defaultProfileHelper = nullptr;
    }
    if (s_onPauseListenerID != 0) {
        custom_events::removeListener("event_on_pause", s_onPauseListenerID);
        s_onPauseListenerID = 0;
    }
    if (s_onResumeListenerID != 0) {
        custom_events::removeListener("event_on_resume", s_onResumeListenerID);
        s_onResumeListenerID = 0;
    }
    s_breakAudioID.clear();
}

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile) {
    if (!s_isEnabled || !lazyInit()) {
        return INVALID_AUDIO_ID;
    }
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        return INVALID_AUDIO_ID;
    }
    ProfileRecord* record = nullptr;
    // A caller's profile is matched by name. The first use creates a record in
    // s_audioPathProfileHelperMap, and a profile object other than the record's own has its fields
    // copied in, so a later call with changed limits under the same name updates the shared
    // record. A null or default profile uses s_defaultProfileHelper, which stays null until
    // getDefaultProfile creates it.
    if (profile != nullptr &&
        (s_defaultProfileHelper == nullptr || profile != &s_defaultProfileHelper->profile)) {
        record = &s_audioPathProfileHelperMap[profile->name];
        if (&record->profile != profile) {
            record->profile.name = profile->name;
            record->profile.maxInstances = profile->maxInstances;
            record->profile.minDelay = profile->minDelay;
        }
    } else {
        record = s_defaultProfileHelper;
    }
    // Limits are tried in order: the engine-wide count, then the profile's instance count (0 means
    // no limit), then its minimum delay.
    if (static_cast<int>(s_audioIDInfoMap.size()) >= s_maxInstances) {
        log("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    if (record != nullptr) {
        if (record->profile.maxInstances != 0 && record->audioIDs.size() >= record->profile.maxInstances) {
            log("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
        if (record->profile.minDelay > 0.0001) {
            const double current = now();
            // A lastPlayTime of 0 means the record never played. Example: with minDelay 0.1 s, a
            // last play at 10.00 s and now at 10.05 s, 0.05 <= 0.1, so the play is refused.
            if (record->lastPlayTime > 0.0001 && current - record->lastPlayTime <= record->profile.minDelay) {
                log("Fail to play %s cause by limited minimum delay", filePath.c_str());
                return INVALID_AUDIO_ID;
            }
        }
    }
    volume = clampVolume(volume);
    const int id = s_audioEngineImpl->play2d(filePath, loop, volume);
    if (id == INVALID_AUDIO_ID) {
        return id;
    }
    // emplace keeps an existing entry, so repeated plays of one path share one list. filePath
    // points at the map's key, which stays put while the entry exists because unordered_map nodes
    // do not move on rehash.
    auto pathEntry = s_audioPathIDMap.emplace(filePath, std::list<int>()).first;
    pathEntry->second.push_back(id);
    AudioInstanceInfo& info = s_audioIDInfoMap[id];
    info.volume = volume;
    info.loop = loop;
    info.filePath = &pathEntry->first;
    if (record != nullptr) {
        // The delay clock and the instance list change only after the implementation accepted the
        // play, so a failed play neither counts nor starts a delay.
        record->lastPlayTime = now();
        record->audioIDs.push_back(id);
    }
    info.profileHelper = record;
    return id;
}

void AudioEngine::setLoop(int audioID, bool loop) {
    auto it = s_audioIDInfoMap.find(audioID);
    // Only a real change reaches the implementation.
    if (it != s_audioIDInfoMap.end() && it->second.loop != loop) {
        s_audioEngineImpl->setLoop(audioID, loop);
        it->second.loop = loop;
    }
}

bool AudioEngine::isLoop(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it != s_audioIDInfoMap.end()) {
        return it->second.loop;
    }
    log("AudioEngine::isLoop-->The audio instance %d is non-existent", audioID);
    return false;
}

void AudioEngine::setVolume(int audioID, float volume) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it == s_audioIDInfoMap.end()) {
        return;
    }
    volume = clampVolume(volume);
    // The comparison comes after clamping, so setting 1.5 on an instance already at 1.0 makes no
    // implementation call.
    if (it->second.volume != volume) {
        s_audioEngineImpl->setVolume(audioID, volume);
        it->second.volume = volume;
    }
}

float AudioEngine::getVolume(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it != s_audioIDInfoMap.end()) {
        return it->second.volume;
    }
    log("AudioEngine::getVolume-->The audio instance %d is non-existent", audioID);
    return 0.0f;
}

void AudioEngine::pause(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    // Instances in any other state, such as INITIALIZING, are left untouched.
    if (it != s_audioIDInfoMap.end() && it->second.state == AudioState::PLAYING) {
        s_audioEngineImpl->pause(audioID);
        it->second.state = AudioState::PAUSED;
    }
}

void AudioEngine::pauseAll() {
    for (auto& entry : s_audioIDInfoMap) {
        if (entry.second.state == AudioState::PLAYING) {
            s_audioEngineImpl->pause(entry.first);
            entry.second.state = AudioState::PAUSED;
        }
    }
}

void AudioEngine::resume(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it != s_audioIDInfoMap.end() && it->second.state == AudioState::PAUSED) {
        s_audioEngineImpl->resume(audioID);
        it->second.state = AudioState::PLAYING;
    }
}

void AudioEngine::resumeAll() {
    for (auto& entry : s_audioIDInfoMap) {
        if (entry.second.state == AudioState::PAUSED) {
            s_audioEngineImpl->resume(entry.first);
            entry.second.state = AudioState::PLAYING;
        }
    }
}

void AudioEngine::onPauseEvent() {
    if (s_audioEngineImpl == nullptr) {
        return;
    }
    for (auto& entry : s_audioIDInfoMap) {
        // Unlike pauseAll, the stored state stays PLAYING; onResumeEvent uses this to tell these
        // apart from instances the script pauses meanwhile.
        if (entry.second.state == AudioState::PLAYING) {
            s_audioEngineImpl->pause(entry.first);
            s_breakAudioID.push_back(entry.first);
        }
    }
}

void AudioEngine::onResumeEvent() {
    std::vector<int> ids;
    // The list is taken first, so it is emptied even when there is no implementation.
    ids.swap(s_breakAudioID);
    if (s_audioEngineImpl == nullptr) {
        return;
    }
    // Only sounds still playing in the book come back: one the script paused
    // or stopped while the application was away stays as the script left it.
    for (int id : ids) {
        auto it = s_audioIDInfoMap.find(id);
        if (it != s_audioIDInfoMap.end() && it->second.state == AudioState::PLAYING) {
            s_audioEngineImpl->resume(id);
        }
    }
}

void AudioEngine::stop(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it != s_audioIDInfoMap.end()) {
        // Stops the source, then drops the instance from all three maps through remove.
        s_audioEngineImpl->stop(audioID);
        remove(audioID);
    }
}

void AudioEngine::remove(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it == s_audioIDInfoMap.end()) {
        return;
    }
    if (it->second.profileHelper != nullptr) {
        it->second.profileHelper->audioIDs.remove(audioID);
    }
    // The path entry stays even when its list becomes empty; only uncache and stopAll erase path
    // entries.
    auto path = s_audioPathIDMap.find(*it->second.filePath);
    if (path != s_audioPathIDMap.end()) {
        path->second.remove(audioID);
    }
    // Erased last, because filePath and profileHelper above are read from this entry.
    s_audioIDInfoMap.erase(audioID);
}

void AudioEngine::stopAll() {
    if (s_audioEngineImpl == nullptr) {
        return;
    }
    s_audioEngineImpl->stopAll();
    // Profile lists are cleaned one by one because profile records outlive stopAll; the path map
    // is cleared after the info map, so no instance is left pointing at a freed key.
    for (auto& entry : s_audioIDInfoMap) {
        if (entry.second.profileHelper != nullptr) {
            entry.second.profileHelper->audioIDs.remove(entry.first);
        }
    }
    s_audioIDInfoMap.clear();
    s_audioPathIDMap.clear();
}

void AudioEngine::uncache(const std::string& filePath) {
    auto path = s_audioPathIDMap.find(filePath);
    if (path != s_audioPathIDMap.end()) {
        // The ID list is copied because stopping can run finish callbacks that change
        // s_audioPathIDMap and this list.
        const std::list<int> ids = path->second;
        for (int id : ids) {
            if (s_audioEngineImpl != nullptr) {  // a finish callback may have ended the engine
                s_audioEngineImpl->stop(id);
            }
            auto it = s_audioIDInfoMap.find(id);
            if (it != s_audioIDInfoMap.end()) {
                if (it->second.profileHelper != nullptr) {
                    it->second.profileHelper->audioIDs.remove(id);
                }
                s_audioIDInfoMap.erase(it);
            }
        }
        // A finish callback run while stopping may have played the path
        // again: its instance points at this key, which then stays.
        path = s_audioPathIDMap.find(filePath);
        if (path != s_audioPathIDMap.end() && path->second.empty()) {
            s_audioPathIDMap.erase(path);
        }
    }
    if (s_audioEngineImpl != nullptr) {
        // The implementation's own cache for the path is released even when no instance was listed
        // for it.
        s_audioEngineImpl->uncache(filePath);
    }
}

void AudioEngine::uncacheAll() {
    if (s_audioEngineImpl == nullptr) {
        return;
    }
    // Instances are stopped before the caches are released.
    stopAll();
    if (s_audioEngineImpl != nullptr) {  // a finish callback may have ended the engine
        s_audioEngineImpl->uncacheAll();
    }
}

float AudioEngine::getDuration(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it == s_audioIDInfoMap.end() || it->second.state == AudioState::INITIALIZING) {
        return TIME_UNKNOWN;
    }
    // Asked of the implementation once per instance and then kept; a TIME_UNKNOWN answer is asked
    // for again on the next call.
    if (it->second.duration == TIME_UNKNOWN) {
        it->second.duration = s_audioEngineImpl->getDuration(audioID);
    }
    return it->second.duration;
}

float AudioEngine::getDurationFromFile(const std::string& filePath) {
    lazyInit();
    if (s_audioEngineImpl != nullptr) {
        return s_audioEngineImpl->getDurationFromFile(filePath);
    }
    return TIME_UNKNOWN;
}

bool AudioEngine::setCurrentTime(int audioID, float sec) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it == s_audioIDInfoMap.end() || it->second.state == AudioState::INITIALIZING) {
        return false;
    }
    return s_audioEngineImpl->setCurrentTime(audioID, sec);
}

float AudioEngine::getCurrentTime(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it == s_audioIDInfoMap.end() || it->second.state == AudioState::INITIALIZING) {
        return 0.0f;
    }
    return s_audioEngineImpl->getCurrentTime(audioID);
}

void AudioEngine::setFinishCallback(int audioID, const FinishCallback& callback) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it != s_audioIDInfoMap.end()) {
        s_audioEngineImpl->setFinishCallback(audioID, callback);
    }
}

bool AudioEngine::setMaxAudioInstance(int maxInstances) {
    // Accepts 1 to kMaxAudioSources; anything else leaves the cap unchanged and returns false.
    if (maxInstances > 0 && maxInstances <= AudioEngineImpl::kMaxAudioSources) {
        s_maxInstances = maxInstances;
        return true;
    }
    return false;
}

int AudioEngine::getMaxAudioInstance() {
    return s_maxInstances;
}

bool AudioEngine::isEnabled() {
    return s_isEnabled;
}

void AudioEngine::setEnabled(bool isEnabled) {
    if (s_isEnabled != isEnabled) {
        s_isEnabled = isEnabled;
        // Disabling stops every instance; enabling again restarts nothing, it only lets play2d and
        // preload work again.
        if (!s_isEnabled) {
            stopAll();
        }
    }
}

AudioEngine::AudioState AudioEngine::getState(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    // An unknown ID reports ERROR.
    return it == s_audioIDInfoMap.end() ? AudioState::ERROR : it->second.state;
}

// Counts every instance in the map, paused and initializing ones included.
int AudioEngine::getPlayingAudioCount() {
    return static_cast<int>(s_audioIDInfoMap.size());
}

AudioProfile* AudioEngine::getProfile(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    if (it != s_audioIDInfoMap.end() && it->second.profileHelper != nullptr) {
        return &it->second.profileHelper->profile;
    }
    return nullptr;
}

AudioProfile* AudioEngine::getProfile(const std::string& profileName) {
    auto it = s_audioPathProfileHelperMap.find(profileName);
    return it == s_audioPathProfileHelperMap.end() ? nullptr : &it->second.profile;
}

AudioProfile* AudioEngine::getDefaultProfile() {
    if (s_defaultProfileHelper == nullptr) {
        // Created on first request and freed by end, after the release hook has run.
        s_defaultProfileHelper = new ProfileRecord();
    }
    return &s_defaultProfileHelper->profile;
}

void AudioEngine::preload(const std::string& filePath, const PreloadCallback& callback) {
    // While disabled the callback still runs, with false, so a caller waiting on it gets an
    // answer.
    if (!s_isEnabled) {
        if (callback) {
            callback(false);
        }
        return;
    }
    lazyInit();
    if (s_audioEngineImpl == nullptr) {
        return;
    }
    // A missing file reports false here without reaching the implementation.
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        if (callback) {
            callback(false);
        }
        return;
    }
    s_audioEngineImpl->preload(filePath, callback);
}

void AudioEngine::addTask(const std::function<void()>& task) {
    lazyInit();
    if (s_audioEngineImpl != nullptr && s_threadPool != nullptr) {
        // The task is dropped without running when the engine cannot be created.
        s_threadPool->addTask(task);
    }
}

void AudioEngine::setState(int audioID, AudioState state) {
    // An ID already removed from the map is ignored.
    auto it = s_audioIDInfoMap.find(audioID);
    if (it != s_audioIDInfoMap.end()) {
        it->second.state = state;
    }
}

const std::string* AudioEngine::filePathOf(int audioID) {
    auto it = s_audioIDInfoMap.find(audioID);
    return it == s_audioIDInfoMap.end() ? nullptr : it->second.filePath;
}

}  // namespace tarvo2d
