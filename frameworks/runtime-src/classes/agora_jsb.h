// Voice calls for the game: join and leave a voice channel, mute and set
// volumes, through the voice-call kit (kits/agorartc).
//
// `AgoraNative` is the process-wide service and at the same time the kit's
// event handler: it owns the kit's engine once `init` succeeded and passes
// the kit's events (which arrive on the kit's own thread) to the script
// object `AgoraNativeCallbackHandler` through postScriptCallback, so script
// sees them on the main thread, in the order the kit caused them. The script
// global `AgoraNative` (register callback `registerAgoraNative`) exposes
// nine functions.
//
// Log lines start with "[AgoraNative] "; the application id is shown only as
// a short prefix. Threads: the main thread, except the event overrides (the
// kit's event thread), which only log and post.
#pragma once

#include "agorartc/AgoraRtc.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <atomic>
#include <cstdint>
#include <string>

class AgoraNative : public agora::rtc::IRtcEngineEventHandler {
public:
    // The service, made on first use (logs "Constructor called."); lives
    // until the process ends.
    static AgoraNative* getInstance();

    AgoraNative();
    ~AgoraNative() override;
    AgoraNative(const AgoraNative&) = delete;
    AgoraNative& operator=(const AgoraNative&) = delete;

    // Makes and initialises the kit's engine once; true when one is held.
    // A failed initialisation releases the engine, so a later call retries.
    bool init(const std::string& appId);
    // The kit's result, or -1 without an engine. The uid reaches the kit as
    // its low 32 bits (the log shows all 64).
    int joinChannel(const std::string& token, const std::string& channelId, uint64_t uid);
    int leaveChannel();
    void enableLocalAudio(bool enabled);
    void muteLocalAudioStream(bool mute);
    void muteAllRemoteAudioStreams(bool mute);
    void muteRemoteAudioStream(uint32_t uid, bool mute);
    void adjustRecordingSignalVolume(int volume);
    void adjustPlaybackSignalVolume(int volume);

    bool hasEngine() const { return m_engine.load() != nullptr; }

    // Kit events (the kit's event thread).
    void onError(int err, const char* msg) override;
    void onJoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int elapsed) override;
    void onRejoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int elapsed) override;
    void onLeaveChannel(const agora::rtc::RtcStats& stats) override;
    void onUserJoined(agora::rtc::uid_t uid, int elapsed) override;
    void onUserOffline(agora::rtc::uid_t uid, int reason) override;

private:
    std::atomic<agora::rtc::IRtcEngine*> m_engine{nullptr};
};

// The text `onError` hands to script: {"err":<code>, "msg":"<escaped>"}.
std::string agoraErrorJson(int err, const char* msg);

// Register callback: the global `AgoraNative` with its nine functions.
bool registerAgoraNative(se::Object* global);
