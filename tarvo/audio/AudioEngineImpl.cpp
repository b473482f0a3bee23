/*
 * Runs sound on OpenAL. The default device and context are opened once, 32 sources are generated,
 * and a used flag is kept for each source. A cache is kept for each path and a player for each id.
 * play2d lends the first free source to a new player and attaches the player to the path's cache;
 * a new cache also queues its decode on the pool. When the load ends, the cache's play callback
 * runs _play2d, and update, scheduled every 0.05 s while any player exists, reaps players and
 * frees their sources. Finish callbacks run only after all of that bookkeeping. The player map is
 * guarded by _threadMutex, and the shared _alive flag lets callers notice that a callback
 * destroyed the back end.
 */
#include "audio/AudioEngineImpl.h"

#include "audio/AudioDecoder.h"
#include "audio/AudioEngine.h"
#include "audio/AudioLog.h"
#include "base/Scheduler.h"
#include "platform/FileUtils.h"

#include <AL/alc.h>

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace tarvo2d {

namespace {

// Shared by init and the destructor; null means not open, and play2d refuses to play without a
// device.
ALCdevice* s_alDevice = nullptr;
ALCcontext* s_alContext = nullptr;

// Together with `this`, this key names the single update schedule, so update and the destructor
// can cancel it.
constexpr const char* kSchedulerKey = "AudioEngine";

}  // namespace

AudioEngineImpl::AudioEngineImpl() = default;

// Cleared first so that uncache and uncacheAll, still on the stack below a finish callback, can
// see that this object is gone.
AudioEngineImpl::~AudioEngineImpl() {
    *_alive = false;
    if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
        scheduler->unschedule(kSchedulerKey, this);
    }
    // Players left over (end() stops them first) would still hold sources
    // and caches: reap them before either goes.
    for (auto& entry : _audioPlayers) {
        delete entry.second;
    }
    _audioPlayers.clear();
    // Sources are deleted and caches cleared while the context is still current; only then is the
    // context detached and destroyed.
    if (s_alContext != nullptr) {
        alDeleteSources(kMaxAudioSources, _alSources);
        _audioCaches.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_alContext);
        s_alContext = nullptr;
    }
    if (s_alDevice != nullptr) {
        alcCloseDevice(s_alDevice);
        s_alDevice = nullptr;
    }
    AudioDecoderFactory::shutdown();
}

// Returns false on any failure; whatever was opened before that failure is left for the destructor
// to release.
bool AudioEngineImpl::init() {
    s_alDevice = alcOpenDevice(nullptr);
    if (s_alDevice == nullptr) {
        return false;
    }
    // Clears any pending AL error so that the check after alGenSources sees only its own result.
    alGetError();
    s_alContext = alcCreateContext(s_alDevice, nullptr);
    if (s_alContext == nullptr || alcMakeContextCurrent(s_alContext) != ALC_TRUE) {
        audioLog("E/AudioEngine-Win32 (150): %s:creating the context failed!", "tarvo2d::AudioEngineImpl::init");
        if (s_alContext != nullptr) {
            alcDestroyContext(s_alContext);
            s_alContext = nullptr;
        }
        alcCloseDevice(s_alDevice);
        s_alDevice = nullptr;
        return false;
    }
    alGenSources(kMaxAudioSources, _alSources);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-Win32 (159): %s:generating sources failed! error = %x\n",
                 "tarvo2d::AudioEngineImpl::init", static_cast<unsigned>(error));
        // The destructor releases the context and the device.
        return false;
    }
    // Every source starts free; play2d scans _alSources in this order and takes the first free
    // one.
    for (ALuint source : _alSources) {
        _alSourceUsed[source] = false;
    }
    // Held weakly: the scheduler is not owned, and every use first checks that it still exists.
    _scheduler = AudioEngine::currentScheduler();
    AudioDecoderFactory::init();
    audioLog("I/AudioEngine-Win32 (169): OpenAL was initialized successfully!");
    return true;
}

// Keeps at most one cache per path. Only the first request builds the cache in place and queues
// its decode. The returned pointer stays valid until the entry is erased, because unordered_map
// nodes do not move on insertion.
AudioCache* AudioEngineImpl::preload(const std::string& filePath, const std::function<void(bool)>& callback) {
    auto it = _audioCaches.find(filePath);
    const bool created = it == _audioCaches.end();
    if (created) {
        it = _audioCaches.emplace(std::piecewise_construct, std::forward_as_tuple(filePath), std::forward_as_tuple())
                 .first;
        AudioCache* cache = &it->second;
        cache->setFullPath(FileUtils::getInstance()->fullPathForFilename(filePath));
        // The task holds the cache's flags; when it is destroyed without
        // having run (the pool stopped with it still queued) it marks the
        // load skipped, so the cache's destructor does not wait for ever.
        struct ReadTicket {
            std::shared_ptr<AudioCache::Flags> flags;
            AudioCache* cache;
            bool ran = false;
            ~ReadTicket() {
                if (!ran) {
                    flags->readTaskSkipped = true;
                }
            }
        };
        // Shared so that the ticket's destructor runs when the last copy of the task goes, whether
        // the task ran or was dropped.
        auto ticket = std::make_shared<ReadTicket>();
        ticket->flags = cache->flags();
        ticket->cache = cache;
        AudioEngine::addTask([ticket] {
            ticket->ran = true;
            // The flags outlive the cache through the shared pointer, so the cache itself is
            // touched only while destroyed is false.
            if (ticket->flags->destroyed) {
                ticket->flags->readTaskSkipped = true;
            } else {
                ticket->cache->readDataTask();
            }
        });
    }
    AudioCache* cache = &it->second;
    if (callback && created) {
        // The load just queued may already have ended on a decoding thread;
        // its delivery to the main thread is posted, not run yet, so the
        // callback joins the list and always arrives from the main-thread
        // queue, never during this call.
        cache->_loadCallbacks.push_back(callback);
    } else if (callback) {
        cache->addLoadCallback(callback);
    }
    return cache;
}

// Returns INVALID_AUDIO_ID when there is no device or all 32 sources are lent; a 33rd concurrent
// play fails until update frees a source.
int AudioEngineImpl::play2d(const std::string& filePath, bool loop, float volume) {
    if (s_alDevice == nullptr) {
        return AudioEngine::INVALID_AUDIO_ID;
    }
    ALuint source = 0;
    bool found = false;
    for (ALuint candidate : _alSources) {
        if (!_alSourceUsed[candidate]) {
            source = candidate;
            found = true;
            break;
        }
    }
    if (!found) {
        return AudioEngine::INVALID_AUDIO_ID;
    }
    // Loop and volume are set before the cache is attached, so they are in place when _play2d
    // starts the player.
    auto* player = new AudioPlayer();
    player->_alSource = source;
    player->_loop = loop;
    player->_volume = volume;
    AudioCache* cache = preload(filePath, nullptr);
    if (cache == nullptr) {
        delete player;
        return AudioEngine::INVALID_AUDIO_ID;
    }
    player->setCache(cache);
    // The counter advances only on success, so failed plays use no id; ids run 0, 1, 2, ... for
    // the life of this back end.
    const int id = _currentAudioID;
    {
        // Locked because _play2d looks players up from whatever thread completes the cache's load.
        std::lock_guard<std::mutex> lock(_threadMutex);
        _audioPlayers.emplace(id, player);
    }
    // Marked used only once the player is in the map, where update will find it and free the
    // source.
    _alSourceUsed[source] = true;
    cache->addPlayCallback([this, cache, id] { _play2d(cache, id); });
    // Only one schedule exists at a time. Without a scheduler nothing is scheduled, and players
    // are reaped only through stop and stopAll, which call update directly.
    if (!_scheduled) {
        if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
            _scheduled = true;
            scheduler->schedule([this](float dt) { update(dt); }, this, 0.05f, false, kSchedulerKey);
        }
    }
    ++_currentAudioID;
    return id;
}

// On a failed or destroyed cache, the player is only flagged; the next update reaps it as
// unfinished, so no finish callback fires.
void AudioEngineImpl::_play2d(AudioCache* cache, int audioID) {
    const std::shared_ptr<AudioCache::Flags> flags = cache->flags();
    if (flags->destroyed || cache->getState() != AudioCacheState::READY) {
        audioLog("D/AudioEngine-Win32 (284): AudioEngineImpl::_play2d, cache was destroyed or not ready!");
        std::lock_guard<std::mutex> lock(_threadMutex);
        auto it = _audioPlayers.find(audioID);
        if (it != _audioPlayers.end()) {
            it->second->_removeByAudioEngine = true;
        }
        return;
    }
    std::lock_guard<std::mutex> lock(_threadMutex);
    auto it = _audioPlayers.find(audioID);
    if (it != _audioPlayers.end() && it->second->play2d()) {
        if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
            // The state change is posted rather than made here because the front end's maps belong
            // to the main thread. The filePathOf test skips an id that was forgotten in the
            // meantime.
            scheduler->performFunctionInMainThread([audioID] {
                if (AudioEngine::filePathOf(audioID) != nullptr) {
                    AudioEngine::setState(audioID, AudioEngine::AudioState::PLAYING);
                }
            });
        }
    }
}

// Works in two phases. Under the lock, it removes flagged players (not finished) and players that
// are ready with a stopped source (finished); the _ready test keeps players whose cache is still
// loading. The deletes and callbacks happen outside the lock.
void AudioEngineImpl::update(float /*dt*/) {
    struct Reaped {
        int id;
        AudioPlayer* player;
        bool finished;
    };
    std::vector<Reaped> reaped;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        for (auto it = _audioPlayers.begin(); it != _audioPlayers.end();) {
            AudioPlayer* player = it->second;
            ALint state = 0;
            alGetSourcei(player->_alSource, AL_SOURCE_STATE, &state);
            if (player->_removeByAudioEngine) {
                reaped.push_back({it->first, player, false});
                it = _audioPlayers.erase(it);
            } else if (player->_ready && state == AL_STOPPED) {
                reaped.push_back({it->first, player, true});
                it = _audioPlayers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Every reaped player goes first, callbacks after: a callback may play,
    // stop, uncache or even end the engine (which deletes this back end).
    struct Delivery {
        int id;
        std::string path;
        AudioPlayer::FinishCallback callback;
    };
    std::vector<Delivery> deliveries;
    for (Reaped& entry : reaped) {
        // The path is read before remove, which makes filePathOf return null for this id. The
        // callback is moved out because its player is deleted next.
        if (entry.finished && entry.player->_finishCallback) {
            const std::string* known = AudioEngine::filePathOf(entry.id);
            deliveries.push_back({entry.id, known != nullptr ? *known : std::string(),
                                  std::move(entry.player->_finishCallback)});
        }
        AudioEngine::remove(entry.id);
        // Read before the delete, since the player holding it is gone afterwards.
        const ALuint source = entry.player->_alSource;
        // The player stops and detaches its source before the source is
        // lent to anyone else.
        delete entry.player;
        _alSourceUsed[source] = false;
    }
    // Unscheduled once no players remain; the next play2d schedules update again.
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        empty = _audioPlayers.empty();
    }
    if (empty && _scheduled) {
        _scheduled = false;
        if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
            scheduler->unschedule(kSchedulerKey, this);
        }
    }
    // The loop reads only the local vector and no members, so it can go on after a callback has
    // deleted this back end.
    for (Delivery& delivery : deliveries) {
        // Delivered even when an earlier callback ended the engine: the
        // sound did finish. Each callback is released once delivered.
        AudioPlayer::FinishCallback callback = std::move(delivery.callback);
        callback(delivery.id, delivery.path);
    }
}

// Returns false for an unknown id or an AL error; the first alGetError discards stale errors so
// only alSourcePause is judged.
bool AudioEngineImpl::pause(int audioID) {
    AudioPlayer* player = getPlayer(audioID);
    if (player == nullptr) {
        return false;
    }
    alGetError();
    alSourcePause(player->_alSource);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-Win32 (350): %s: audio id = %d, error = %x\n", "tarvo2d::AudioEngineImpl::pause",
                 audioID, static_cast<unsigned>(error));
        return false;
    }
    return true;
}

// Same pattern as pause, with alSourcePlay.
bool AudioEngineImpl::resume(int audioID) {
    AudioPlayer* player = getPlayer(audioID);
    if (player == nullptr) {
        return false;
    }
    alGetError();
    alSourcePlay(player->_alSource);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-Win32 (367): %s: audio id = %d, error = %x\n", "tarvo2d::AudioEngineImpl::resume",
                 audioID, static_cast<unsigned>(error));
        return false;
    }
    return true;
}

void AudioEngineImpl::stop(int audioID) {
    AudioPlayer* player = getPlayer(audioID);
    if (player != nullptr) {
        player->destroy();
        // Runs update at once, so the player is reaped and its source freed within this call
        // rather than at the next 0.05 s tick.
        update(0.0f);
    }
}

void AudioEngineImpl::stopAll() {
    // The list is copied under the lock and players are destroyed outside it; a single update then
    // reaps them all.
    std::vector<AudioPlayer*> players;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        for (auto& entry : _audioPlayers) {
            players.push_back(entry.second);
        }
    }
    for (AudioPlayer* player : players) {
        player->destroy();
    }
    update(0.0f);
}

void AudioEngineImpl::setVolume(int audioID, float volume) {
    AudioPlayer* player = getPlayer(audioID);
    if (player == nullptr) {
        return;
    }
    // Always stored; the gain reaches the source only once the player is ready.
    player->_volume = volume;
    if (player->_ready) {
        alGetError();
        alSourcef(player->_alSource, AL_GAIN, volume);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog("E/AudioEngine-Win32 (306): %s: audio id = %d, error = %x",
                     "tarvo2d::AudioEngineImpl::setVolume", audioID, static_cast<unsigned>(error));
        }
    }
}

// Three paths: before the player is ready only the flag is stored, a streaming player handles
// looping itself, and a fully decoded one uses AL_LOOPING.
void AudioEngineImpl::setLoop(int audioID, bool loop) {
    AudioPlayer* player = getPlayer(audioID);
    if (player == nullptr) {
        return;
    }
    if (!player->_ready) {
        player->_loop = loop;
        return;
    }
    if (player->_streamingSource) {
        player->setLoop(loop);
        return;
    }
    alGetError();
    alSourcei(player->_alSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    player->_loop = loop;
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-Win32 (330): %s: audio id = %d, error = %x", "tarvo2d::AudioEngineImpl::setLoop",
                 audioID, static_cast<unsigned>(error));
    }
}

bool AudioEngineImpl::setCurrentTime(int audioID, float time) {
    AudioPlayer* player = getPlayer(audioID);
    if (player == nullptr || !player->_ready) {
        return false;
    }
    if (player->_streamingSource) {
        return player->setTime(time);
    }
    AudioCache* cache = player->_audioCache;
    if (std::isnan(time) || time < 0.0f) {
        return false;
    }
    // While decoding is unfinished, a time beyond the decoded frames is refused. At 44100 Hz with
    // 88200 frames read, 1.5 s needs 66150 frames and is accepted, while 3 s needs 132300 frames
    // and is refused.
    if (cache->getFramesRead() != cache->getTotalFrames() &&
        static_cast<double>(cache->getSampleRate()) * time > cache->getFramesRead()) {
        audioLog("E/AudioEngine-Win32 (472): %s: audio id = %d", "tarvo2d::AudioEngineImpl::setCurrentTime", audioID);
        return false;
    }
    alGetError();
    alSourcef(player->_alSource, AL_SEC_OFFSET, time);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-Win32 (480): %s: audio id = %d, error = %x",
                 "tarvo2d::AudioEngineImpl::setCurrentTime", audioID, static_cast<unsigned>(error));
        return false;  // the source did not move: not a success
    }
    return true;
}

float AudioEngineImpl::getCurrentTime(int audioID) {
    AudioPlayer* player = getPlayer(audioID);
    if (player == nullptr || !player->_ready) {
        return 0.0f;
    }
    if (player->_streamingSource) {
        return player->getTime();
    }
    // Starts at 0 and is returned even after a logged error.
    float time = 0.0f;
    alGetError();
    alGetSourcef(player->_alSource, AL_SEC_OFFSET, &time);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-Win32 (444): %s, audio id:%d,error code:%x",
                 "tarvo2d::AudioEngineImpl::getCurrentTime", audioID, static_cast<unsigned>(error));
    }
    return time;
}

float AudioEngineImpl::getDuration(int audioID) {
    AudioPlayer* player = getPlayer(audioID);
    if (player != nullptr && player->_ready) {
        return player->_audioCache->getDuration();
    }
    // An unknown id or a player whose cache is not ready yields TIME_UNKNOWN.
    return AudioEngine::TIME_UNKNOWN;
}

// A cached path answers from its cache. An uncached path starts a load and returns TIME_UNKNOWN,
// so a later call can answer.
float AudioEngineImpl::getDurationFromFile(const std::string& filePath) {
    auto it = _audioCaches.find(filePath);
    if (it != _audioCaches.end()) {
        return it->second.getDuration();
    }
    preload(filePath, nullptr);
    return AudioEngine::TIME_UNKNOWN;
}

void AudioEngineImpl::setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback) {
    AudioPlayer* player = getPlayer(audioID);
    if (player != nullptr) {
        // Replaces any earlier callback; an unknown id is ignored.
        player->_finishCallback = callback;
    }
}

void AudioEngineImpl::uncache(const std::string& filePath) {
    auto it = _audioCaches.find(filePath);
    if (it == _audioCaches.end()) {
        return;
    }
    // A player still attached (a sound the front end no longer knows) must
    // not outlive its cache.
    std::vector<int> attached;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        for (auto& entry : _audioPlayers) {
            if (entry.second->_audioCache == &it->second) {
                attached.push_back(entry.first);
            }
        }
    }
    // The copy keeps the flag readable even if a callback run by stop deletes this object.
    const std::shared_ptr<bool> alive = _alive;
    for (int id : attached) {
        stop(id);
        if (!*alive) {
            return;  // a finish callback ended the engine
        }
    }
    // Erased by key rather than through `it`, because finish callbacks run inside stop may have
    // changed the cache map.
    _audioCaches.erase(filePath);
}

void AudioEngineImpl::uncacheAll() {
    // Same guard as in uncache: the caches are cleared only if no finish callback destroyed the
    // back end.
    const std::shared_ptr<bool> alive = _alive;
    stopAll();
    if (*alive) {
        _audioCaches.clear();
    }
}

bool AudioEngineImpl::hasPlayer(int audioID) const {
    std::lock_guard<std::mutex> lock(_threadMutex);
    return _audioPlayers.count(audioID) != 0;
}

// The pointer is used after the lock is released; players are deleted only in update and the
// destructor.
AudioPlayer* AudioEngineImpl::getPlayer(int audioID) const {
    std::lock_guard<std::mutex> lock(_threadMutex);
    auto it = _audioPlayers.find(audioID);
    return it == _audioPlayers.end() ? nullptr : it->second;
}

// Null for an unknown path; otherwise valid until the path is uncached or the back end is
// destroyed.
AudioCache* AudioEngineImpl::getCache(const std::string& filePath) {
    auto it = _audioCaches.find(filePath);
    return it == _audioCaches.end() ? nullptr : &it->second;
}

// Counts sources currently lent, at most kMaxAudioSources.
int AudioEngineImpl::sourcesInUse() const {
    int count = 0;
    for (const auto& entry : _alSourceUsed) {
        count += entry.second ? 1 : 0;
    }
    return count;
}

}  // namespace tarvo2d
