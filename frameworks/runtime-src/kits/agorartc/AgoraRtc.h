// Voice-call kit: the interface the game's voice-call service talks to.
//
// An engine joins one voice channel at a time. Operations answer at once
// with 0 or a negative error code; what happens later (the join completing,
// other users coming and going, errors) reaches the event handler given to
// `initialize`, called on a thread of the kit's own.
//
// This build's engine (LocalRtcEngine.cpp) has no network and no audio
// device: a join completes on the kit's event thread as if the channel were
// empty, a leave completes with empty statistics, and the mute and volume
// settings are only kept. `initialize` answers the result set with
// `setInitializeResult` (0 by default), so the failure path can be driven;
// tests inject the other events with `injectError`, `injectUserJoined` and
// `injectUserOffline`.
//
// Threads: operations on one thread at a time (the game's main thread);
// events on the kit's event thread, in the order they were caused.
#pragma once

#include <cstdint>
#include <functional>

namespace agora {
namespace rtc {

using uid_t = uint32_t;

constexpr int kErrorNotInitialized = -7;
constexpr int kErrorInvalidArgument = -2;
constexpr int kErrorRefused = -5;  // already in a channel / not in one

struct RtcStats {
    unsigned duration = 0;
    unsigned txBytes = 0;
    unsigned rxBytes = 0;
    unsigned userCount = 0;
};

// Receives the engine's events; every event does nothing unless overridden.
// Texts are valid only during the call; a missing text is null.
class IRtcEngineEventHandler {
public:
    virtual ~IRtcEngineEventHandler() = default;
    virtual void onError(int err, const char* msg) { (void)err, (void)msg; }
    virtual void onJoinChannelSuccess(const char* channel, uid_t uid, int elapsed) {
        (void)channel, (void)uid, (void)elapsed;
    }
    virtual void onRejoinChannelSuccess(const char* channel, uid_t uid, int elapsed) {
        (void)channel, (void)uid, (void)elapsed;
    }
    virtual void onLeaveChannel(const RtcStats& stats) { (void)stats; }
    virtual void onUserJoined(uid_t uid, int elapsed) { (void)uid, (void)elapsed; }
    virtual void onUserOffline(uid_t uid, int reason) { (void)uid, (void)reason; }
};

// What `initialize` takes. The handler and the application id are borrowed:
// the handler must outlive the engine; the id is copied.
struct RtcEngineContext {
    IRtcEngineEventHandler* eventHandler = nullptr;
    const char* appId = nullptr;
    void* context = nullptr;
    unsigned int areaCode = 0xFFFFFFFFu;
    const char* logFilePath = nullptr;
    int logFileSize = -1;
    int logLevel = 1;
};

class IRtcEngine {
public:
    // Ends the engine made by createAgoraRtcEngine (waits for its event
    // thread when `sync`). The engine must not be used afterwards.
    static void release(bool sync);

    // 0, or the configured failure (an empty application id fails with
    // kErrorInvalidArgument).
    virtual int initialize(const RtcEngineContext& context) = 0;
    // Joins `channelId` as `uid` (0: the engine picks one); completes with
    // onJoinChannelSuccess. kErrorRefused while in a channel.
    virtual int joinChannel(const char* token, const char* channelId, const char* info, uid_t uid) = 0;
    // Completes with onLeaveChannel. kErrorRefused when not in a channel.
    virtual int leaveChannel() = 0;
    virtual int enableLocalAudio(bool enabled) = 0;
    virtual int muteLocalAudioStream(bool mute) = 0;
    virtual int muteAllRemoteAudioStreams(bool mute) = 0;
    virtual int muteRemoteAudioStream(uid_t uid, bool mute) = 0;
    // 0 to 400 (100: unchanged); other values are refused.
    virtual int adjustRecordingSignalVolume(int volume) = 0;
    virtual int adjustPlaybackSignalVolume(int volume) = 0;

protected:
    virtual ~IRtcEngine() = default;
};

// The kit's factory: the process's one engine (made when none is alive), or
// null when one is alive already. Freed by IRtcEngine::release.
IRtcEngine* createAgoraRtcEngine();

// ---- this build's controls (not part of a vendor kit) ----------------------

// The result the next `initialize` calls answer (0: success).
void setInitializeResult(int result);
// Makes createAgoraRtcEngine answer null (a missing kit) while set.
void setCreateFails(bool fails);
// The engine's state as tests read it; zeroes when there is no engine.
struct LocalRtcState {
    bool alive = false;
    bool initialized = false;
    bool inChannel = false;
    uid_t uid = 0;
    bool localAudioEnabled = true;
    bool localMuted = false;
    bool allRemoteMuted = false;
    int recordingVolume = 100;
    int playbackVolume = 100;
    int mutedRemoteCount = 0;
    int createdEngines = 0;  // engines made since the process started
};
LocalRtcState localRtcState();
// Events as the network would cause them, fired on the event thread.
void injectError(int err, const char* msg);
void injectUserJoined(uid_t uid);
void injectUserOffline(uid_t uid, int reason);
void injectRejoin();
// Blocks until every event caused so far has been handed to the handler.
void drainEvents();

}  // namespace rtc
}  // namespace agora
