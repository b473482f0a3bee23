/*
 * Connects the voice-call kit to script. `AgoraNative` is made once through `std::call_once` and
 * keeps the kit's engine in an atomic pointer that `init` fills only after the kit accepts the
 * context, so every other call can test it without a lock. Each call and each kit event is logged.
 * The events turn their arguments into text and queue them for the `AgoraNativeCallbackHandler`
 * methods. The script functions in the lower anonymous namespace turn script values into C++
 * arguments and call the service. `registerAgoraNative` puts them on a plain global object.
 */
#include "agora_jsb.h"

#include "ServiceSupport.h"
#include "jsb_module_register.h"

#include "platform/Log.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <mutex>

namespace {

constexpr const char* kScriptHandler = "AgoraNativeCallbackHandler";

// Every event reaches script as a method of the handler object, called
// with `this` the global object and looked up at delivery.
using ScriptEvent = se::ScriptCallback<std::string>;
constexpr se::CallbackThis kThis = se::CallbackThis::kGlobal;
constexpr se::CallbackLookup kLookup = se::CallbackLookup::kEveryCall;
// Each handler method receives exactly one text argument: a decimal uid, the error JSON or "{}".
ScriptEvent s_onError{kScriptHandler, "onError", kThis, kLookup};
ScriptEvent s_onJoinChannelSuccess{kScriptHandler, "onJoinChannelSuccess", kThis, kLookup};
ScriptEvent s_onLeaveChannel{kScriptHandler, "onLeaveChannel", kThis, kLookup};
ScriptEvent s_onRejoinChannelSuccess{kScriptHandler, "onRejoinChannelSuccess", kThis, kLookup};
ScriptEvent s_onUserJoined{kScriptHandler, "onUserJoined", kThis, kLookup};
ScriptEvent s_onUserOffline{kScriptHandler, "onUserOffline", kThis, kLookup};

// Gives the log lines a readable boolean, since `%s` needs text.
const char* flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

// The message goes through `jsonEscape` so quotes or backslashes in the kit's text cannot break
// the object, and a null message becomes an empty field. For example, err -3 gives `{"err":-3,
// "msg":"..."}` with a space after the comma.
std::string agoraErrorJson(int err, const char* msg) {
    return "{\"err\":" + std::to_string(err) + ", \"msg\":\"" + jsonEscape(msg != nullptr ? msg : "") + "\"}";
}

AgoraNative* AgoraNative::getInstance() {
    static std::once_flag once;
    static AgoraNative* instance = nullptr;
    std::call_once(once, [] { instance = new AgoraNative(); });
    return instance;
}

AgoraNative::AgoraNative() {
    tarvo2d::log("[AgoraNative] Constructor called.");
}

AgoraNative::~AgoraNative() {
    // `exchange` clears the pointer and returns the old value in one step, so the engine is
    // released at most once, and only if `init` stored one.
    if (m_engine.exchange(nullptr) != nullptr) {
        agora::rtc::IRtcEngine::release(true);
    }
}

bool AgoraNative::init(const std::string& appId) {
    tarvo2d::log("[AgoraNative] init called with appId: %s", maskedId(appId).c_str());
    // A second call never makes another engine and ignores the new appId. It reports true because
    // an engine is already held.
    if (m_engine.load() != nullptr) {
        tarvo2d::log("[AgoraNative] Engine already initialized.");
        return true;
    }
    agora::rtc::IRtcEngine* engine = agora::rtc::createAgoraRtcEngine();
    if (engine == nullptr) {
        tarvo2d::log("[AgoraNative] ERROR: Failed to create Agora RTC engine.");
        return false;
    }
    agora::rtc::RtcEngineContext context;
    // The singleton itself receives the kit's events, so the overrides below run for this engine.
    context.eventHandler = this;
    context.appId = appId.c_str();
    const int result = engine->initialize(context);
    if (result != 0) {
        tarvo2d::log("[AgoraNative] ERROR: Failed to initialize engine, error code: %d", result);
        // The created engine is released right away. `m_engine` stays null, so later calls still
        // return -1 and a new `init` can try again.
        agora::rtc::IRtcEngine::release(true);
        return false;
    }
    // Stored only after a successful `initialize`, so other threads never see a half-initialised
    // engine.
    m_engine.store(engine);
    tarvo2d::log("[AgoraNative] Engine initialized successfully.");
    return true;
}

int AgoraNative::joinChannel(const std::string& token, const std::string& channelId, uint64_t uid) {
    tarvo2d::log("[AgoraNative] joinChannel called. Channel: %s, UID: %llu", channelId.c_str(),
                 static_cast<unsigned long long>(uid));
    agora::rtc::IRtcEngine* engine = m_engine.load();
    if (engine == nullptr) {
        tarvo2d::log("[AgoraNative] ERROR: joinChannel failed: engine not initialized.");
        return -1;
    }
    // The kit's return code is handed back unchanged, and script gets it as the call's result.
    return engine->joinChannel(token.c_str(), channelId.c_str(), nullptr, static_cast<agora::rtc::uid_t>(uid));
}

int AgoraNative::leaveChannel() {
    tarvo2d::log("[AgoraNative] leaveChannel called.");
    agora::rtc::IRtcEngine* engine = m_engine.load();
    if (engine == nullptr) {
        tarvo2d::log("[AgoraNative] ERROR: leaveChannel failed: engine not initialized.");
        return -1;
    }
    return engine->leaveChannel();
}

void AgoraNative::enableLocalAudio(bool enabled) {
    tarvo2d::log("[AgoraNative] enableLocalAudio called with: %s", flag(enabled));
    // Without an engine, this call and the other setters below do nothing apart from the log line.
    // They report nothing back.
    if (agora::rtc::IRtcEngine* engine = m_engine.load()) {
        engine->enableLocalAudio(enabled);
    }
}

void AgoraNative::muteLocalAudioStream(bool mute) {
    tarvo2d::log("[AgoraNative] muteLocalAudioStream called with: %s", flag(mute));
    if (agora::rtc::IRtcEngine* engine = m_engine.load()) {
        engine->muteLocalAudioStream(mute);
    }
}

void AgoraNative::muteAllRemoteAudioStreams(bool mute) {
    tarvo2d::log("[AgoraNative] muteAllRemoteAudioStreams called with: %s", flag(mute));
    if (agora::rtc::IRtcEngine* engine = m_engine.load()) {
        engine->muteAllRemoteAudioStreams(mute);
    }
}

void AgoraNative::muteRemoteAudioStream(uint32_t uid, bool mute) {
    tarvo2d::log("[AgoraNative] muteRemoteAudioStream called for UID: %u, mute: %s", uid, flag(mute));
    if (agora::rtc::IRtcEngine* engine = m_engine.load()) {
        engine->muteRemoteAudioStream(uid, mute);
    }
}

void AgoraNative::adjustRecordingSignalVolume(int volume) {
    tarvo2d::log("[AgoraNative] adjustRecordingSignalVolume called with volume: %d", volume);
    if (agora::rtc::IRtcEngine* engine = m_engine.load()) {
        engine->adjustRecordingSignalVolume(volume);
    }
}

void AgoraNative::adjustPlaybackSignalVolume(int volume) {
    tarvo2d::log("[AgoraNative] adjustPlaybackSignalVolume called with volume: %d", volume);
    if (agora::rtc::IRtcEngine* engine = m_engine.load()) {
        engine->adjustPlaybackSignalVolume(volume);
    }
}

// ---------------------------------------------------------------------------
// Kit events.

void AgoraNative::onError(int err, const char* msg) {
    tarvo2d::log("[AgoraNative] ERROR: onError. Error: %d, Message: %s", err, msg != nullptr ? msg : "");
    // Both the log and the script get the message, with a null message replaced by empty text.
    postScriptCallback(s_onError, agoraErrorJson(err, msg));
}

void AgoraNative::onJoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int /*elapsed*/) {
    tarvo2d::log("[AgoraNative] Callback: onJoinChannelSuccess. Channel: %s, UID: %u", channel != nullptr ? channel : "",
                 uid);
    // The channel name is only logged. Script learns only the uid, as decimal text.
    postScriptCallback(s_onJoinChannelSuccess, std::to_string(uid));
}

void AgoraNative::onRejoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int /*elapsed*/) {
    tarvo2d::log("[AgoraNative] Callback: onRejoinChannelSuccess. Channel: %s, UID: %u",
                 channel != nullptr ? channel : "", uid);
    postScriptCallback(s_onRejoinChannelSuccess, std::to_string(uid));
}

void AgoraNative::onLeaveChannel(const agora::rtc::RtcStats& /*stats*/) {
    tarvo2d::log("[AgoraNative] Callback: onLeaveChannel.");
    // The statistics are dropped, and script always receives the empty JSON object.
    postScriptCallback(s_onLeaveChannel, "{}");
}

void AgoraNative::onUserJoined(agora::rtc::uid_t uid, int /*elapsed*/) {
    tarvo2d::log("[AgoraNative] Callback: onUserJoined. UID: %u", uid);
    postScriptCallback(s_onUserJoined, std::to_string(uid));
}

void AgoraNative::onUserOffline(agora::rtc::uid_t uid, int reason) {
    tarvo2d::log("[AgoraNative] Callback: onUserOffline. UID: %u, Reason: %d", uid, reason);
    // The reason code appears only in the log. Script cannot tell why the user went offline.
    postScriptCallback(s_onUserOffline, std::to_string(uid));
}

// ---------------------------------------------------------------------------
// Script functions of AgoraNative.

namespace {

// A number as unsigned 32-bit, a boolean as 0 or 1, anything else 0.
uint32_t uint32Argument(const se::Value& v) {
    uint32_t out = 0;
    seval_to_uint32(v, &out);
    return out;
}

// `out` starts at 0, so a value the conversion rejects arrives as 0.
int32_t int32Argument(const se::Value& v) {
    int32_t out = 0;
    seval_to_int32(v, &out);
    return out;
}

// A number as unsigned 64-bit (its integral part; negative, NaN and
// non-numbers give 0).
uint64_t uint64Argument(const se::Value& v) {
    // Anything that is not a number, such as a numeric string, gives uid 0.
    if (!v.isNumber()) {
        return 0;
    }
    const double d = v.toNumber();
    // `!(d >= 0)` also catches NaN. Values of 2^64 or more would overflow the cast. For example,
    // 3.9 gives 3, while -1 or NaN gives 0.
    if (!(d >= 0) || d >= 18446744073709551616.0) {
        return 0;
    }
    return static_cast<uint64_t>(d);
}

bool js_agora_init(se::CallState& s) {
    const se::ValueList& args = s.args();
    if (args.empty()) {
        // The count is reported to the script engine, and returning false makes the call fail in
        // script instead of returning a value.
        se::bind::reportArgumentCount(SE_BIND_SITE(js_agora_init), args.size(), 1);
        return false;
    }
    // The argument's display text is used, so a number such as 5 becomes the appId "5".
    s.rval().setBoolean(AgoraNative::getInstance()->init(args[0].toDisplayString()));
    return true;
}

bool js_agora_joinChannel(se::CallState& s) {
    const se::ValueList& args = s.args();
    if (args.size() < 3) {
        se::bind::reportArgumentCount(SE_BIND_SITE(js_agora_joinChannel), args.size(), 3);
        return false;
    }
    s.rval().setInt32(AgoraNative::getInstance()->joinChannel(args[0].toDisplayString(), args[1].toDisplayString(),
                                                              uint64Argument(args[2])));
    return true;
}

bool js_agora_leaveChannel(se::CallState& s) {
    // Extra arguments are ignored, and the result is the kit's code or -1.
    s.rval().setInt32(AgoraNative::getInstance()->leaveChannel());
    return true;
}

// The functions of one boolean.
using FlagOperation = void (AgoraNative::*)(bool);
// With no argument it fails without reporting a count. The first argument's truthiness becomes the
// flag.
bool callWithFlag(se::CallState& s, FlagOperation operation) {
    if (s.args().empty()) {
        return false;
    }
    (AgoraNative::getInstance()->*operation)(s.args()[0].toBoolean());
    return true;
}

bool js_agora_enableLocalAudio(se::CallState& s) {
    return callWithFlag(s, &AgoraNative::enableLocalAudio);
}

bool js_agora_muteLocalAudioStream(se::CallState& s) {
    return callWithFlag(s, &AgoraNative::muteLocalAudioStream);
}

bool js_agora_muteAllRemoteAudioStreams(se::CallState& s) {
    return callWithFlag(s, &AgoraNative::muteAllRemoteAudioStreams);
}

bool js_agora_muteRemoteAudioStream(se::CallState& s) {
    const se::ValueList& args = s.args();
    // Fewer than two arguments fail silently. The uid goes through `uint32Argument`, so a
    // non-number mutes or unmutes uid 0.
    if (args.size() < 2) {
        return false;
    }
    AgoraNative::getInstance()->muteRemoteAudioStream(uint32Argument(args[0]), args[1].toBoolean());
    return true;
}

using VolumeOperation = void (AgoraNative::*)(int);
// The shared path for both volume setters. A missing argument fails, and a non-numeric one becomes
// volume 0.
bool callWithVolume(se::CallState& s, VolumeOperation operation) {
    if (s.args().empty()) {
        return false;
    }
    (AgoraNative::getInstance()->*operation)(int32Argument(s.args()[0]));
    return true;
}

bool js_agora_adjustRecordingSignalVolume(se::CallState& s) {
    return callWithVolume(s, &AgoraNative::adjustRecordingSignalVolume);
}

bool js_agora_adjustPlaybackSignalVolume(se::CallState& s) {
    return callWithVolume(s, &AgoraNative::adjustPlaybackSignalVolume);
}

}  // namespace

// The script name of each row is what script calls on the global object. Its C++ function does the
// argument checks shown above.
const se::bind::Member kAgoraNativeFunctions[] = {
    SE_ROW_FUNC("init", js_agora_init),
    SE_ROW_FUNC("joinChannel", js_agora_joinChannel),
    SE_ROW_FUNC("leaveChannel", js_agora_leaveChannel),
    SE_ROW_FUNC("enableLocalAudio", js_agora_enableLocalAudio),
    SE_ROW_FUNC("muteLocalAudioStream", js_agora_muteLocalAudioStream),
    SE_ROW_FUNC("muteAllRemoteAudioStreams", js_agora_muteAllRemoteAudioStreams),
    SE_ROW_FUNC("muteRemoteAudioStream", js_agora_muteRemoteAudioStream),
    SE_ROW_FUNC("adjustRecordingSignalVolume", js_agora_adjustRecordingSignalVolume),
    SE_ROW_FUNC("adjustPlaybackSignalVolume", js_agora_adjustPlaybackSignalVolume),
};

bool registerAgoraNative(se::Object* global) {
    se::Object* native = se::Object::createPlainObject();
    se::bind::defineFunctions(native, kAgoraNativeFunctions);
    global->setProperty("AgoraNative", se::Value(native));
    // The creation reference is dropped once the global property holds the object.
    native->decRef();
    return true;
}
