/*
 * Wraps the Wwise sound engine (the AK API) for script as qz.ZemWwiseEngine. init brings up
 * memory, streaming, the blocking file-package I/O, the sound, music, spatial audio and
 * communication modules in that order, and makes game object 0 the default listener; uninit takes
 * modules down again. Most methods forward one kit call and pass its result through check, which
 * logs a failure with its code. postEventFun gives the kit a heap cookie per event, and
 * onWwiseEventCallback turns end-of-event and marker callbacks into calls on the script handler,
 * freeing the cookie at the end. The shared instance, the game object counter and the bank serial
 * are plain globals with no lock.
 */
#include "ZemWwiseEngine.h"

#include "jsb_module_register.h"

#include "platform/Log.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "wwise/WwiseSound.h"

#include <atomic>
#include <iterator>
#include <mutex>

namespace {

// The kit's log lines (each followed by the kit's result).
constexpr const char* kLogResult = "返回的错误码是%d";
// Each of these is a printf format whose one %d receives the result that check passes in.
constexpr const char* kLogRegister = "注册gameObject失败，错误码是%d";
constexpr const char* kLogListener = "设置默认听者失败，错误码是%d";
constexpr const char* kLogPostEvent = "postEvent失败，错误码是%d";
constexpr const char* kLogPosition = "设置位置失败，错误码是%d";
constexpr const char* kLogSwitch = "设置switch时失败，错误码是%d";
constexpr const char* kLogState = "设置state时失败，错误码是%d";
constexpr const char* kLogLanguage = "设置语言时出错，错误码是%d";
constexpr const char* kLogVolume = "设置音量失败，错误码是%d";
constexpr const char* kLogBasePath = "增加路径时出错，错误码是%d";
constexpr const char* kLogPackage = "加载文件包时出错，错误码是%d";
constexpr const char* kLogUnloadPackage = "卸载pck文件时出错，错误码是%d";
constexpr const char* kLogAction = "设置时出错，错误码是%d";

// Name of the script object whose methods receive the kit's events.
constexpr const char* kScriptHandler = "QZToJsUtils";

// The shared instance: getInstance creates it and destroy deletes it, with no lock, so both belong
// on one thread.
ZemWwiseEngine* s_instance = nullptr;
// Next id from getGameObjectId. It starts at 1, so handed-out ids stay clear of the listener
// object 0 that init registers.
uint32_t s_gameObjectCounter = 1;
// Serial numbers that loadBank returns. They start at 1 so 0 can mean failure, and a failed load
// still uses one up.
int32_t s_bankSerial = 1;
// Count of cookies not yet freed, read through wwiseLiveCookies.
std::atomic<int> s_liveCookies{0};

// One record per postEventFun, freed after its end of event.
struct WwiseCallbackCookie {
    // Event name, repeated in every marker message.
    std::string name;
    // The script's value, sent back with end-of-event and marker messages.
    int32_t value;
    // The constructor and destructor keep s_liveCookies in step with live cookies.
    WwiseCallbackCookie(std::string n, int32_t v) : name(std::move(n)), value(v) { ++s_liveCookies; }
    ~WwiseCallbackCookie() { --s_liveCookies; }
};

// Every kit event reaches script as a method of the handler object, called
// with `this` the global object and looked up at delivery.
using ScriptEvent = se::ScriptCallback<std::string>;
constexpr se::CallbackThis kThis = se::CallbackThis::kGlobal;
constexpr se::CallbackLookup kLookup = se::CallbackLookup::kEveryCall;
// On end of event, script receives the cookie value as text, for example "7".
ScriptEvent s_QzcToJSAK_EndOfEvent{kScriptHandler, "QzcToJSAK_EndOfEvent", kThis, kLookup};
// On a marker, script receives "name|value|label|", for example "Play_Door|7|open|".
ScriptEvent s_QzcToJSAK_Marker{kScriptHandler, "QzcToJSAK_Marker", kThis, kLookup};

// Logs `line` with the result when it is not AK_Success; answers it.
int check(AKRESULT result, const char* line) {
    // AK_Success is returned without logging. The int result can go straight to script or be
    // compared with AK_Success.
    if (result != AK_Success) {
        tarvo2d::log(line, static_cast<int>(result));
    }
    return static_cast<int>(result);
}

// UTF-8 bytes as a wide string (invalid bytes become U+FFFD).
std::wstring toWide(const std::string& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte sets the sequence length: 1 below 0x80, 2, 3 or 4 for the UTF-8 lead
        // patterns, and 0 for a stray continuation byte or 0xF8 and above.
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // Keeps the lead byte's payload bits, and each continuation byte adds six more. Example
        // "é" = C3 A9: n = 2, code = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        uint32_t code = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        // A sequence cut off by the end of the text is invalid.
        bool valid = n != 0 && i + n <= text.size();
        for (size_t k = 1; valid && k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            valid = (b & 0xC0) == 0x80;
            code = (code << 6) | (b & 0x3F);
        }
        // Only the lead byte is replaced and skipped, and decoding resumes at the next byte. For
        // example, C3 41 gives U+FFFD and then 'A'.
        if (!valid) {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(code));
        i += n;
    }
    return out;
}

AkVector vec(float x, float y, float z) {
    AkVector v;
    v.X = x, v.Y = y, v.Z = z;
    return v;
}

// The orientation is the given front with a fixed up vector (0, 1, 0). Every caller passes (0, 0,
// 1) as front except setListenerPosition.
AKRESULT placeObject(AkGameObjectID object, const AkVector& front, const AkVector& position) {
    AkSoundPosition where;
    where.Set(position, front, vec(0, 1, 0));
    return AK::SoundEngine::SetPosition(object, where);
}

// Only end-of-event and marker callbacks are handled, and a callback with a null cookie is
// ignored.
void onWwiseEventCallback(AkCallbackType type, AkCallbackInfo* info) {
    auto* cookie = static_cast<WwiseCallbackCookie*>(info->pCookie);
    if (cookie == nullptr) {
        return;
    }
    if (type == AK_EndOfEvent) {
        postScriptCallback(s_QzcToJSAK_EndOfEvent, std::to_string(cookie->value));
        delete cookie;  // the kit's last callback of this event
    } else if (type == AK_Marker) {
        const auto* marker = static_cast<AkMarkerCallbackInfo*>(info);
        // A marker with no label sends an empty label, for example "name|7||".
        const char* label = marker->strLabel != nullptr ? marker->strLabel : "";
        postScriptCallback(s_QzcToJSAK_Marker,
                           cookie->name + "|" + std::to_string(cookie->value) + "|" + label + "|");
    }
}

}  // namespace

// Number of postEventFun cookies still waiting for their end of event.
int wwiseLiveCookies() {
    return s_liveCookies.load();
}

// Creating the instance only builds the I/O object; the kit itself starts with init.
ZemWwiseEngine* ZemWwiseEngine::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new ZemWwiseEngine();
    }
    return s_instance;
}

// Deletes the instance, whose destructor terms its I/O object; uninit is not called.
void ZemWwiseEngine::destroy() {
    delete s_instance;
    s_instance = nullptr;
}

// Post-increment: the first call returns 1, then 2, and so on, without a lock.
uint32_t ZemWwiseEngine::getGameObjectId() {
    return s_gameObjectCounter++;
}

// The I/O object lives as long as the instance; init sets it up and the destructor terms it.
ZemWwiseEngine::ZemWwiseEngine() : m_io(std::make_unique<CAkFilePackageLowLevelIOBlocking>()) {}

ZemWwiseEngine::~ZemWwiseEngine() {
    // Leaves the stream manager before it goes.
    m_io->Term();
}

// Each step needs the ones before it: memory before streaming, the stream manager before the I/O
// device, and the sound engine before music and spatial audio. Any failure returns false at once
// and leaves the modules already started running; uninit terms them.
bool ZemWwiseEngine::init(const std::string& basePath) {
    AkMemSettings memory;
    AK::MemoryMgr::GetDefaultSettings(memory);
    if (AK::MemoryMgr::Init(&memory) != AK_Success) {
        return false;
    }
    AkStreamMgrSettings stream;
    AK::StreamMgr::GetDefaultSettings(stream);
    if (AK::StreamMgr::Create(stream) == nullptr) {
        return false;
    }
    AkDeviceSettings device;
    AK::StreamMgr::GetDefaultDeviceSettings(device);
    device.bUseStreamCache = true;
    if (m_io->Init(device, false) != AK_Success) {
        return false;
    }
    AkInitSettings init;
    AkPlatformInitSettings platformInit;
    AK::SoundEngine::GetDefaultInitSettings(init);
    AK::SoundEngine::GetDefaultPlatformInitSettings(platformInit);
    if (AK::SoundEngine::Init(&init, &platformInit) != AK_Success) {
        return false;
    }
    AkMusicSettings music;
    AK::MusicEngine::GetDefaultInitSettings(music);
    if (AK::MusicEngine::Init(&music) != AK_Success) {
        return false;
    }
    if (AK::SpatialAudio::Init(AkSpatialAudioInitSettings()) != AK_Success) {
        return false;
    }
    AkCommSettings comm;
    AK::Comm::GetDefaultInitSettings(comm);
    comm.ports.uDiscoveryBroadcast = 24024;
    if (AK::Comm::Init(comm) != AK_Success) {
        return false;
    }
    // Game object 0 becomes the listener: it is registered, made the default, and placed at the
    // origin facing (0, 0, 1) before any emitter exists.
    AK::SoundEngine::RegisterGameObj(0, "Listener (Default)");
    const AkGameObjectID listener = 0;
    AK::SoundEngine::SetDefaultListeners(&listener, 1);
    placeObject(0, vec(0, 0, 1), vec(0, 0, 0));
    // The base path is converted from UTF-8 to the kit's wide text. A failure here fails init even
    // though every module is already up.
    if (m_io->AddBasePath(toWide(basePath).c_str()) != AK_Success) {
        return false;
    }
    // Starts with "English(US)" as the language for localized files; SetCurrentLanguage changes it
    // later.
    return AK::StreamMgr::SetCurrentLanguage(L"English(US)") == AK_Success;
}

// Terms Comm, music and sound, then the I/O device, then the stream manager if one exists, and
// memory last. No result is checked.
void ZemWwiseEngine::uninit() {
    AK::Comm::Term();
    AK::MusicEngine::Term();
    AK::SoundEngine::Term();
    m_io->Term();
    if (AK::IAkStreamMgr::m_pStreamMgr != nullptr) {
        AK::IAkStreamMgr::m_pStreamMgr->Destroy();
    }
    AK::MemoryMgr::Term();
}

void ZemWwiseEngine::UnregisterAllGameObj() {
    AK::SoundEngine::UnregisterAllGameObj();
}

// The kit's hash of the name, cast to signed for script, so ids above INT32_MAX come out negative.
int32_t ZemWwiseEngine::GetIDFromString(const std::string& name) {
    return static_cast<int32_t>(AK::SoundEngine::GetIDFromString(name.c_str()));
}

void ZemWwiseEngine::stopGameObjectAll(uint32_t gameObject) {
    AK::SoundEngine::StopAll(gameObject);
}

void ZemWwiseEngine::registerGameObject(uint32_t id, const std::string& name) {
    check(AK::SoundEngine::RegisterGameObj(id, name.c_str()), kLogRegister);
}

// Returns this call's serial (1, 2, ...) rather than the kit's bank id, or 0 on failure. The
// bankId the kit fills in is dropped.
int32_t ZemWwiseEngine::loadBank(const std::string& name) {
    const int32_t serial = s_bankSerial++;
    AkBankID bankId = 0;
    if (check(AK::SoundEngine::LoadBank(name.c_str(), bankId), kLogResult) != AK_Success) {
        return 0;
    }
    return serial;
}

// RenderAudio runs even when the move failed; the failure is logged after it.
void ZemWwiseEngine::setGameObjectPosition(uint32_t gameObject, float x, float y, float z) {
    const AKRESULT result = placeObject(gameObject, vec(0, 0, 1), vec(x, y, z));
    AK::SoundEngine::RenderAudio(true);
    check(result, kLogPosition);
}

// Returns the kit's package id for unloadFilePackage, or 0 on failure.
uint32_t ZemWwiseEngine::loadFilePackage(const std::string& name) {
    AkUInt32 packageId = 0;
    if (check(m_io->LoadFilePackage(toWide(name).c_str(), packageId), kLogPackage) != AK_Success) {
        return 0;
    }
    return packageId;
}

// Unloads by name; the kit's result is only logged.
void ZemWwiseEngine::unloadBank(const std::string& name) {
    check(AK::SoundEngine::UnloadBank(name.c_str(), nullptr), kLogResult);
}

void ZemWwiseEngine::resumeAll() {
    AK::SoundEngine::WakeupFromSuspend();
}

void ZemWwiseEngine::SetGameObjectOutputBusVolume(uint32_t emitter, uint32_t listener, float volume) {
    AK::SoundEngine::SetGameObjectOutputBusVolume(emitter, listener, volume);
}

int32_t ZemWwiseEngine::setState(const std::string& group, const std::string& state) {
    return check(AK::SoundEngine::SetState(group.c_str(), state.c_str()), kLogState);
}

void ZemWwiseEngine::setDefaultListener(int32_t listener) {
    // The script's 32-bit value, upper half 0.
    const AkGameObjectID id = static_cast<uint32_t>(listener);
    check(AK::SoundEngine::SetDefaultListeners(&id, 1), kLogListener);
}

// position starts at -1 and is returned as the kit leaves it, with the result unchecked. The event
// must have been posted with AK_EnableGetSourcePlayPosition, as postEvent and postEventFun both
// do.
int32_t ZemWwiseEngine::getSourcePosition(int32_t playingId) {
    AkTimeMs position = -1;
    AK::SoundEngine::GetSourcePlayPosition(static_cast<AkPlayingID>(playingId), &position, true);
    return position;
}

// Fades out over fadeMs along a linear curve.
void ZemWwiseEngine::stopEvent(uint32_t playingId, uint32_t fadeMs) {
    AK::SoundEngine::StopPlayingID(playingId, static_cast<AkTimeMs>(fadeMs), AkCurveInterpolation_Linear);
}

// Paired with resumeAll, which wakes the kit from this suspend.
void ZemWwiseEngine::pauseAll() {
    AK::SoundEngine::Suspend(true);
}

void ZemWwiseEngine::addBasePath(const std::string& path) {
    check(m_io->AddBasePath(toWide(path).c_str()), kLogBasePath);
}

// The integer is sent as a float on the given object with no interpolation time. It always answers
// 1, whatever the kit returns.
int32_t ZemWwiseEngine::SetRTPCValue(const std::string& name, uint32_t value, uint32_t gameObject) {
    AK::SoundEngine::SetRTPCValue(name.c_str(), static_cast<float>(value), gameObject, 0, AkCurveInterpolation_Linear,
                                  false);
    return 1;
}

void ZemWwiseEngine::unloadFilePackage(uint32_t packageId) {
    check(m_io->UnloadFilePackage(packageId), kLogUnloadPackage);
}

// The listener argument is not passed on; the kit gets 0 as the listener.
void ZemWwiseEngine::SetObjectObstructionAndOcclusion(uint32_t emitter, uint32_t /*listener*/, float obstruction,
                                                      float occlusion) {
    AK::SoundEngine::SetObjectObstructionAndOcclusion(emitter, 0, obstruction, occlusion);
}

// Only the position and the front's x and z reach the kit, and front y is forced to 0. For
// example, front (1, 0.5, 0) becomes (1, 0, 0) for listener object 0.
void ZemWwiseEngine::setListenerPosition(float px, float py, float pz, float fx, float /*fy*/, float fz, float /*tx*/,
                                         float /*ty*/, float /*tz*/) {
    placeObject(0, vec(fx, 0, fz), vec(px, py, pz));
}

// Submits the queued kit commands. setGameObjectPosition, setGameObjectVolume and postEvent also
// call this themselves.
void ZemWwiseEngine::update() {
    AK::SoundEngine::RenderAudio(true);
}

// Places gameObject at the position with the front fixed at (0, 0, 1); the six trailing floats are
// ignored.
void ZemWwiseEngine::setIDListenerPosition(float px, float py, float pz, uint32_t gameObject, float, float, float,
                                           float, float, float) {
    placeObject(gameObject, vec(0, 0, 1), vec(px, py, pz));
}

// Unloads every package loaded through this I/O object, and a failure is logged.
void ZemWwiseEngine::unloadFilePackageAll() {
    check(m_io->UnloadAllFilePackages(), kLogUnloadPackage);
}

// The language name is converted from UTF-8, and a failure is logged.
void ZemWwiseEngine::SetCurrentLanguage(const std::string& language) {
    check(AK::StreamMgr::SetCurrentLanguage(toWide(language).c_str()), kLogLanguage);
}

int32_t ZemWwiseEngine::setSwitch(const std::string& group, const std::string& value, uint32_t gameObject) {
    return check(AK::SoundEngine::SetSwitch(group.c_str(), value.c_str(), gameObject), kLogSwitch);
}

// The percent is scaled to a factor, so 50 gives 0.5 and 150 gives 1.5. The render runs before the
// result is logged.
void ZemWwiseEngine::setGameObjectVolume(uint32_t emitter, uint32_t listener, uint32_t percent) {
    const AKRESULT result =
        AK::SoundEngine::SetGameObjectOutputBusVolume(emitter, listener, static_cast<float>(percent) / 100.0f);
    AK::SoundEngine::RenderAudio(true);
    check(result, kLogVolume);
}

// From here on the kit callback owns the cookie: it is freed at AK_EndOfEvent, or right here when
// posting fails. Returns the playing id as a signed int, or 0.
int32_t ZemWwiseEngine::postEventFun(const std::string& name, uint32_t gameObject, uint32_t cookieValue) {
    // Values above INT32_MAX come back to script as negative numbers.
    auto* cookie = new WwiseCallbackCookie(name, static_cast<int32_t>(cookieValue));
    const AkPlayingID id = AK::SoundEngine::PostEvent(name.c_str(), gameObject,
                                                      AK_EndOfEvent | AK_Marker | AK_EnableGetSourcePlayPosition,
                                                      onWwiseEventCallback, cookie, 0, nullptr, AK_INVALID_PLAYING_ID);
    if (id == AK_INVALID_PLAYING_ID) {
        delete cookie;  // no callback will come
        tarvo2d::log(kLogPostEvent, 0);
        return 0;
    }
    return static_cast<int32_t>(id);
}

void ZemWwiseEngine::SetBasePath(const std::string& /*path*/) {}

int32_t ZemWwiseEngine::ExecuteActionOnEvent(const std::string& name, uint32_t action, uint32_t gameObject,
                                             uint32_t transitionMs, uint32_t curve) {
    // Actions 0 to 2 and curves 0 to 3 are accepted. Anything else returns AK_InvalidParameter's
    // code without calling the kit.
    if (action > 2 || curve > 3) {
        // Nothing executed: reported as an invalid parameter.
        return check(AK_InvalidParameter, kLogAction);
    }
    const AKRESULT result =
        AK::SoundEngine::ExecuteActionOnEvent(name.c_str(), static_cast<int>(action), gameObject,
                                              static_cast<AkTimeMs>(transitionMs),
                                              static_cast<AkCurveInterpolation>(curve), AK_INVALID_PLAYING_ID);
    // Only the curve value 2 triggers an immediate render.
    if (curve == 2) {
        AK::SoundEngine::RenderAudio(true);
    }
    return check(result, kLogAction);
}

void ZemWwiseEngine::unregisterGameObject(uint32_t gameObject) {
    AK::SoundEngine::UnregisterGameObj(gameObject);
}

// A failed trigger is logged with the shared action line.
int32_t ZemWwiseEngine::wwisePostTrigger(const std::string& trigger, uint32_t gameObject) {
    return check(AK::SoundEngine::PostTrigger(trigger.c_str(), gameObject), kLogAction);
}

// Posts with no callback, so there is no cookie. It renders at once, even when posting failed, and
// returns 0 on failure.
int32_t ZemWwiseEngine::postEvent(const std::string& name, uint32_t gameObject) {
    const AkPlayingID id = AK::SoundEngine::PostEvent(name.c_str(), gameObject, AK_EnableGetSourcePlayPosition);
    AK::SoundEngine::RenderAudio(true);
    if (id == AK_INVALID_PLAYING_ID) {
        tarvo2d::log(kLogPostEvent, 0);
        return 0;
    }
    return static_cast<int32_t>(id);
}

// ---------------------------------------------------------------------------
// Script class qz.ZemWwiseEngine.

namespace {

// Filled in by registerZemWwiseEngineModule; the constructor row refers to it.
se::ScriptClass* jsb_ZemWwiseEngine_class = nullptr;

using W = ZemWwiseEngine;

// Only the shared instance's script object is cut loose (instances scripts
// made stay theirs).
bool js_ZemWwiseEngine_ZemWwiseEngine_destroy(se::CallState& s) {
    // Takes no arguments; any argument is reported and the call fails.
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(SE_BIND_SITE(js_ZemWwiseEngine_ZemWwiseEngine_destroy), s.args().size(), 0);
        return false;
    }
    // Detached before destroy deletes it, so the script object no longer refers to the native
    // instance.
    if (s_instance != nullptr) {
        se::bind::detachNativeObject(s_instance);
        ZemWwiseEngine::destroy();
    }
    return true;
}

}  // namespace

// Instance methods bound to member functions, plus the shared-instance getter, static destroy,
// getGameObjectId on the class itself, and the finalizer.
const se::bind::Member kZemWwiseEngineMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_ZemWwiseEngine_constructor, jsb_ZemWwiseEngine_class, ZemWwiseEngine),
    SE_ROW_METHOD("UnregisterAllGameObj", js_ZemWwiseEngine_ZemWwiseEngine_UnregisterAllGameObj,
                  &W::UnregisterAllGameObj),
    SE_ROW_METHOD("GetIDFromString", js_ZemWwiseEngine_ZemWwiseEngine_GetIDFromString, &W::GetIDFromString),
    SE_ROW_METHOD("stopGameObjectAll", js_ZemWwiseEngine_ZemWwiseEngine_stopGameObjectAll, &W::stopGameObjectAll),
    SE_ROW_METHOD("registerGameObject", js_ZemWwiseEngine_ZemWwiseEngine_registerGameObject, &W::registerGameObject),
    SE_ROW_METHOD("loadBank", js_ZemWwiseEngine_ZemWwiseEngine_loadBank, &W::loadBank),
    SE_ROW_METHOD("setGameObjectPosition", js_ZemWwiseEngine_ZemWwiseEngine_setGameObjectPosition,
                  &W::setGameObjectPosition),
    SE_ROW_METHOD("loadFilePackage", js_ZemWwiseEngine_ZemWwiseEngine_loadFilePackage, &W::loadFilePackage),
    SE_ROW_METHOD("unloadBank", js_ZemWwiseEngine_ZemWwiseEngine_unloadBank, &W::unloadBank),
    SE_ROW_METHOD("resumeAll", js_ZemWwiseEngine_ZemWwiseEngine_resumeAll, &W::resumeAll),
    SE_ROW_METHOD("SetGameObjectOutputBusVolume", js_ZemWwiseEngine_ZemWwiseEngine_SetGameObjectOutputBusVolume,
                  &W::SetGameObjectOutputBusVolume),
    SE_ROW_METHOD("setState", js_ZemWwiseEngine_ZemWwiseEngine_setState, &W::setState),
    SE_ROW_METHOD("setDefaultListener", js_ZemWwiseEngine_ZemWwiseEngine_setDefaultListener, &W::setDefaultListener),
    SE_ROW_METHOD("getSourcePosition", js_ZemWwiseEngine_ZemWwiseEngine_getSourcePosition, &W::getSourcePosition),
    SE_ROW_METHOD("stopEvent", js_ZemWwiseEngine_ZemWwiseEngine_stopEvent, &W::stopEvent),
    SE_ROW_METHOD("init", js_ZemWwiseEngine_ZemWwiseEngine_init, &W::init),
    SE_ROW_METHOD("uninit", js_ZemWwiseEngine_ZemWwiseEngine_uninit, &W::uninit),
    SE_ROW_METHOD("pauseAll", js_ZemWwiseEngine_ZemWwiseEngine_pauseAll, &W::pauseAll),
    SE_ROW_METHOD("addBasePath", js_ZemWwiseEngine_ZemWwiseEngine_addBasePath, &W::addBasePath),
    SE_ROW_METHOD("SetRTPCValue", js_ZemWwiseEngine_ZemWwiseEngine_SetRTPCValue, &W::SetRTPCValue),
    SE_ROW_METHOD("unloadFilePackage", js_ZemWwiseEngine_ZemWwiseEngine_unloadFilePackage, &W::unloadFilePackage),
    SE_ROW_METHOD("SetObjectObstructionAndOcclusion",
                  js_ZemWwiseEngine_ZemWwiseEngine_SetObjectObstructionAndOcclusion, &W::SetObjectObstructionAndOcclusion),
    SE_ROW_METHOD("setListenerPosition", js_ZemWwiseEngine_ZemWwiseEngine_setListenerPosition, &W::setListenerPosition),
    SE_ROW_METHOD("update", js_ZemWwiseEngine_ZemWwiseEngine_update, &W::update),
    SE_ROW_METHOD("setIDListenerPosition", js_ZemWwiseEngine_ZemWwiseEngine_setIDListenerPosition,
                  &W::setIDListenerPosition),
    SE_ROW_METHOD("unloadFilePackageAll", js_ZemWwiseEngine_ZemWwiseEngine_unloadFilePackageAll,
                  &W::unloadFilePackageAll),
    SE_ROW_METHOD("SetCurrentLanguage", js_ZemWwiseEngine_ZemWwiseEngine_SetCurrentLanguage, &W::SetCurrentLanguage),
    SE_ROW_METHOD("setSwitch", js_ZemWwiseEngine_ZemWwiseEngine_setSwitch, &W::setSwitch),
    SE_ROW_METHOD("setGameObjectVolume", js_ZemWwiseEngine_ZemWwiseEngine_setGameObjectVolume, &W::setGameObjectVolume),
    SE_ROW_METHOD("postEventFun", js_ZemWwiseEngine_ZemWwiseEngine_postEventFun, &W::postEventFun),
    SE_ROW_METHOD("SetBasePath", js_ZemWwiseEngine_ZemWwiseEngine_SetBasePath, &W::SetBasePath),
    SE_ROW_METHOD("ExecuteActionOnEvent", js_ZemWwiseEngine_ZemWwiseEngine_ExecuteActionOnEvent,
                  &W::ExecuteActionOnEvent),
    SE_ROW_METHOD("unregisterGameObject", js_ZemWwiseEngine_ZemWwiseEngine_unregisterGameObject,
                  &W::unregisterGameObject),
    SE_ROW_METHOD("wwisePostTrigger", js_ZemWwiseEngine_ZemWwiseEngine_wwisePostTrigger, &W::wwisePostTrigger),
    SE_ROW_METHOD("postEvent", js_ZemWwiseEngine_ZemWwiseEngine_postEvent, &W::postEvent),
    SE_ROW_SINGLETON_GETTER("getInstance", js_ZemWwiseEngine_ZemWwiseEngine_getInstance, &W::getInstance),
    SE_ROW_STATIC_FUNC("destroy", js_ZemWwiseEngine_ZemWwiseEngine_destroy),
    SE_ROW_STATIC("getGameObjectId", js_ZemWwiseEngine_ZemWwiseEngine_getGameObjectId, &W::getGameObjectId),
    SE_ROW_FINALIZER(js_ZemWwiseEngine_finalize, ZemWwiseEngine),
};

// Installs the class under qz, registers the C++ type for it, and drops the namespace reference.
// Unlike ZemSpeecher, it adds no clean-up hook.
bool registerZemWwiseEngineModule(se::Object* global) {
    se::Object* ns = se::bind::namespaceObject(global, "qz");
    se::ScriptClass* cls =
        se::bind::createClass("ZemWwiseEngine", ns, nullptr, kZemWwiseEngineMembers, std::size(kZemWwiseEngineMembers));
    cls->install();
    ClassTypeRegistry::registerClass<ZemWwiseEngine>(cls);
    jsb_ZemWwiseEngine_class = cls;
    ns->decRef();
    return true;
}
