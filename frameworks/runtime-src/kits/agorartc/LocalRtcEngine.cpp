// The voice-call engine of this build: no network and no audio device; a
// channel is always empty except for the users tests inject. Events run on
// one event thread per engine, in the order they were caused. See AgoraRtc.h.
#include "agorartc/AgoraRtc.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace agora {
namespace rtc {
namespace {

// Runs queued events one after the other on its own thread.
class EventThread {
public:
    // Members are built in declaration order, so m_thread, declared last, starts run() only after
    // the mutex, condition variables, queue and counters exist.
    EventThread() : m_thread([this] { run(); }) {}
    // run() delivers everything still queued before it returns on m_stopping, so the join waits
    // until every posted event has run.
    ~EventThread() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void post(std::function<void()> event) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(event));
            ++m_posted;
        }
        m_wake.notify_all();
    }
    // Only events posted before this call are awaited, because m_posted is read once. Events
    // posted while waiting are not included.
    void drain() {
        std::unique_lock<std::mutex> lock(m_mutex);
        const uint64_t target = m_posted;
        m_done.wait(lock, [&] { return m_finished >= target; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // The predicate stays true while events remain, even when stopping. The thread
            // therefore keeps delivering until the queue is empty.
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) {
                return;  // stopping, every event delivered
            }
            std::function<void()> event = std::move(m_queue.front());
            m_queue.pop_front();
            // The lock is dropped during the callback so post() and drain() from other threads, or
            // from the event itself, are not blocked.
            lock.unlock();
            event();
            lock.lock();
            // m_finished counts only events whose callback has returned. drain() therefore never
            // returns while one of its events is still running.
            ++m_finished;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_queue;
    uint64_t m_posted = 0;
    uint64_t m_finished = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

class LocalRtcEngine;

// Guards the one engine pointer and the controls.
std::mutex s_mutex;
LocalRtcEngine* s_engine = nullptr;
// A nonzero value makes initialize() return it without storing the handler or marking the engine
// initialized.
int s_initializeResult = 0;
// While true, createAgoraRtcEngine returns nullptr.
bool s_createFails = false;
// Counts every engine created. release() does not lower it, and localRtcState reports it.
int s_createdEngines = 0;

class LocalRtcEngine final : public IRtcEngine {
public:
    ~LocalRtcEngine() override = default;

    int initialize(const RtcEngineContext& context) override {
        // Argument checks come after the injected result is read, so invalid arguments return
        // kErrorInvalidArgument whatever result is set.
        int result = 0;
        {
            std::lock_guard<std::mutex> controls(s_mutex);
            result = s_initializeResult;
        }
        std::lock_guard<std::mutex> lock(m_mutex);  // always after s_mutex, never inside it
        if (context.appId == nullptr || context.appId[0] == '\0' || context.eventHandler == nullptr) {
            return kErrorInvalidArgument;
        }
        if (result == 0) {
            m_handler = context.eventHandler;
            m_state.initialized = true;
        }
        return result;
    }

    int joinChannel(const char* /*token*/, const char* channelId, const char* /*info*/, uid_t uid) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_state.initialized) {
            return kErrorNotInitialized;
        }
        if (channelId == nullptr || channelId[0] == '\0') {
            return kErrorInvalidArgument;
        }
        if (m_state.inChannel) {
            return kErrorRefused;
        }
        m_state.inChannel = true;
        // uid 0 takes the next automatic uid, 10001 then 10002 and so on. The counter is never
        // reset, so each automatic rejoin gets a new uid.
        m_state.uid = uid != 0 ? uid : m_nextUid++;
        m_channel = channelId;
        m_joinedAt = std::chrono::steady_clock::now();
        // The handler, channel name and uid are copied into the event. It reports the join as it
        // was, even if a leave or rejoin changes them before the event runs.
        post([h = m_handler, channel = m_channel, u = m_state.uid] { h->onJoinChannelSuccess(channel.c_str(), u, 0); });
        return 0;
    }

    int leaveChannel() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_state.initialized) {
            return kErrorNotInitialized;
        }
        if (!m_state.inChannel) {
            return kErrorRefused;
        }
        m_state.inChannel = false;
        // Per-user mutes last only for one channel stay. Mutes made outside a channel are also
        // cleared here.
        m_mutedRemote.clear();
        RtcStats stats;
        // Whole seconds, truncated. For example, 2.9 s in the channel gives a duration of 2.
        stats.duration = static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_joinedAt).count());
        // Only the local user is counted, since channels hold no real remote users.
        stats.userCount = 1;
        post([h = m_handler, stats] { h->onLeaveChannel(stats); });
        return 0;
    }

    // Each of these three only needs initialize() to have succeeded. Being in a channel is not
    // required.
    int enableLocalAudio(bool enabled) override { return set(&LocalRtcState::localAudioEnabled, enabled); }
    int muteLocalAudioStream(bool mute) override { return set(&LocalRtcState::localMuted, mute); }
    int muteAllRemoteAudioStreams(bool mute) override { return set(&LocalRtcState::allRemoteMuted, mute); }
    // Any uid is accepted, in or out of a channel. Muting the same uid twice stores it once, so
    // mutedRemoteCount rises by one.
    int muteRemoteAudioStream(uid_t uid, bool mute) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_state.initialized) {
            return kErrorNotInitialized;
        }
        if (mute) {
            m_mutedRemote.insert(uid);
        } else {
            m_mutedRemote.erase(uid);
        }
        return 0;
    }
    int adjustRecordingSignalVolume(int volume) override { return setVolume(&LocalRtcState::recordingVolume, volume); }
    int adjustPlaybackSignalVolume(int volume) override { return setVolume(&LocalRtcState::playbackVolume, volume); }

    // Returns a copy. alive is set here, so it is true only when localRtcState found a live
    // engine.
    LocalRtcState state() {
        std::lock_guard<std::mutex> lock(m_mutex);
        LocalRtcState s = m_state;
        s.alive = true;
        s.mutedRemoteCount = static_cast<int>(m_mutedRemote.size());
        return s;
    }

    // Posts `event(handler)` when there is a handler; `inChannel` events
    // only while in a channel.
    void inject(bool needsChannel, std::function<void(IRtcEngineEventHandler*)> event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_handler == nullptr || (needsChannel && !m_state.inChannel)) {
            return;
        }
        // post() takes the event thread's mutex while m_mutex is held. The order is always m_mutex
        // then the event mutex.
        post([h = m_handler, event = std::move(event)] { event(h); });
    }
    // The channel and uid are read under m_mutex when injected, not when the event runs.
    void injectRejoin() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_handler != nullptr && m_state.inChannel) {
            post([h = m_handler, channel = m_channel, u = m_state.uid] {
                h->onRejoinChannelSuccess(channel.c_str(), u, 0);
            });
        }
    }
    // Does not take m_mutex, so callbacks running meanwhile can still call engine methods.
    void drain() { m_events.drain(); }

private:
    void post(std::function<void()> event) { m_events.post(std::move(event)); }
    int set(bool LocalRtcState::*field, bool value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_state.initialized) {
            return kErrorNotInitialized;
        }
        m_state.*field = value;
        return 0;
    }
    int setVolume(int LocalRtcState::*field, int volume) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_state.initialized) {
            return kErrorNotInitialized;
        }
        // The range 0..400 is inclusive: 400 is stored, while 401 or -1 leaves the field
        // unchanged.
        if (volume < 0 || volume > 400) {
            return kErrorInvalidArgument;
        }
        m_state.*field = volume;
        return 0;
    }

    std::mutex m_mutex;
    LocalRtcState m_state;
    IRtcEngineEventHandler* m_handler = nullptr;
    std::string m_channel;
    std::set<uid_t> m_mutedRemote;
    uid_t m_nextUid = 10001;
    // Set by joinChannel and read by leaveChannel to compute the stay's duration.
    std::chrono::steady_clock::time_point m_joinedAt;
    EventThread m_events;  // last: stopped (and joined) first
};

// Runs `use` with the live engine, which cannot be released meanwhile.
template <typename F>
void withEngine(F&& use) {
    // use runs under s_mutex, and engine methods then take m_mutex. This gives the order s_mutex
    // before m_mutex that initialize keeps.
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_engine != nullptr) {
        use(*s_engine);
    }
}

}  // namespace

IRtcEngine* createAgoraRtcEngine() {
    std::lock_guard<std::mutex> lock(s_mutex);
    // Only one engine exists at a time. A second create before release returns nullptr.
    if (s_createFails || s_engine != nullptr) {
        return nullptr;
    }
    s_engine = new LocalRtcEngine();
    ++s_createdEngines;
    return s_engine;
}

// Deletes whichever engine is registered, not necessarily this one.
void IRtcEngine::release(bool /*sync*/) {
    LocalRtcEngine* engine = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // Unregistering under s_mutex and deleting after dropping it keeps the event-thread join
        // outside s_mutex.
        engine = s_engine;
        s_engine = nullptr;
    }
    // Always synchronous: the event thread is joined before the engine goes.
    delete engine;
}

// Read by the next initialize() call. Engines already initialized are unaffected.
void setInitializeResult(int result) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_initializeResult = result;
}

void setCreateFails(bool fails) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_createFails = fails;
}

// With no engine, only createdEngines is filled and the other fields keep LocalRtcState's
// defaults.
LocalRtcState localRtcState() {
    LocalRtcState state;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_engine != nullptr) {
            state = s_engine->state();
        }
        state.createdEngines = s_createdEngines;
    }
    return state;
}

void injectError(int err, const char* msg) {
    // A null message stays null in the event and is not turned into an empty string. The text is
    // copied now, so the caller's buffer need not outlive the call.
    const bool hasMessage = msg != nullptr;
    std::string text = hasMessage ? msg : "";
    withEngine([&](LocalRtcEngine& engine) {
        engine.inject(false, [err, hasMessage, text](IRtcEngineEventHandler* h) {
            h->onError(err, hasMessage ? text.c_str() : nullptr);
        });
    });
}

// Dropped unless the engine has a handler and is in a channel.
void injectUserJoined(uid_t uid) {
    withEngine([&](LocalRtcEngine& engine) {
        engine.inject(true, [uid](IRtcEngineEventHandler* h) { h->onUserJoined(uid, 0); });
    });
}

void injectUserOffline(uid_t uid, int reason) {
    withEngine([&](LocalRtcEngine& engine) {
        engine.inject(true, [uid, reason](IRtcEngineEventHandler* h) { h->onUserOffline(uid, reason); });
    });
}

void injectRejoin() {
    withEngine([](LocalRtcEngine& engine) { engine.injectRejoin(); });
}

// Returns at once when no engine exists. The wait runs with s_mutex held.
void drainEvents() {
    withEngine([](LocalRtcEngine& engine) { engine.drain(); });
}

}  // namespace rtc
}  // namespace agora
