// Wwise-style sound kit: the interface the game's sound bridge talks to.
//
// Memory, stream and sound engines are started and stopped in that order;
// a file-package IO object resolves file names against its base paths.
// Game objects are registered by id; sound banks are loaded by name from
// the base paths; events (defined by the banks) are posted on game objects
// and report their markers and their end through a callback, on the kit's
// audio thread. Game parameters (RTPC), states and switches are kept.
//
// This build's kit (LocalSoundEngine.cpp) renders no sound. A bank is a
// UTF-8 text file, one definition per line:
//     event <name> <length in ms> [<marker ms> <marker label>]...
//     trigger <name>
// ('#' starts a comment). Posted events run on a clock on the audio thread:
// markers fire when their time is reached, the end when the length is
// (length 0: at the next tick); Suspend holds every clock, WakeupFromSuspend
// restarts them; stop actions end an event at once. The end of an event is
// always its last callback and is always delivered (also when the sound
// engine is terminated), so a callback cookie may be freed on it. The
// communication module opens no network listener. Names are hashed with
// 32-bit FNV-1a of their lower-case bytes.
//
// Threads: the engine functions on one thread at a time (the game's main
// thread); callbacks on the kit's audio thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef uint64_t AkGameObjectID;
typedef uint32_t AkPlayingID;
typedef uint32_t AkUniqueID;
typedef uint32_t AkBankID;
typedef uint32_t AkUInt32;
typedef int32_t AkTimeMs;
typedef float AkRtpcValue;

constexpr AkPlayingID AK_INVALID_PLAYING_ID = 0;

enum AKRESULT : int {
    AK_NotImplemented = 0,
    AK_Success = 1,
    AK_Fail = 2,
    AK_PartialSuccess = 3,
    AK_NotCompatible = 4,
    AK_AlreadyInitialized = 5,
    AK_IDNotFound = 15,
    AK_InvalidParameter = 31,
    AK_FileNotFound = 66,
    AK_NotInitialized = 102,
    AK_BankAlreadyLoaded = 103,
};

enum AkCallbackType : uint32_t {
    AK_EndOfEvent = 0x0001,
    AK_Marker = 0x0004,
    AK_EnableGetSourcePlayPosition = 0x100000,
};

enum AkCurveInterpolation : int {
    AkCurveInterpolation_Log3 = 0,
    AkCurveInterpolation_Sine = 1,
    AkCurveInterpolation_Log1 = 2,
    AkCurveInterpolation_InvSCurve = 3,
    AkCurveInterpolation_Linear = 4,
};

struct AkVector {
    float X = 0, Y = 0, Z = 0;
};

struct AkSoundPosition {
    AkVector position;
    AkVector orientationFront;
    AkVector orientationTop;
    void Set(const AkVector& pos, const AkVector& front, const AkVector& top) {
        position = pos, orientationFront = front, orientationTop = top;
    }
};

struct AkCallbackInfo {
    void* pCookie = nullptr;
    AkGameObjectID gameObjID = 0;
};
struct AkEventCallbackInfo : AkCallbackInfo {
    AkPlayingID playingID = 0;
    AkUniqueID eventID = 0;
};
struct AkMarkerCallbackInfo : AkEventCallbackInfo {
    AkUInt32 uIdentifier = 0;
    AkUInt32 uPosition = 0;  // in ms
    const char* strLabel = nullptr;
};

typedef void (*AkCallbackFunc)(AkCallbackType type, AkCallbackInfo* info);

// Start-up settings: the stand-in reads none of them beyond those named.
struct AkMemSettings { AkUInt32 uMemAllocationSizeLimit = 0; };
struct AkStreamMgrSettings { AkUInt32 uReserved = 0; };
struct AkDeviceSettings {
    AkUInt32 uGranularity = 16 * 1024;
    AkUInt32 uMaxConcurrentIO = 8;
    bool bUseStreamCache = false;
};
struct AkInitSettings { AkUInt32 uMaxNumPaths = 255; };
struct AkPlatformInitSettings { AkUInt32 uSampleRate = 48000; };
struct AkMusicSettings { float fStreamingLookAheadRatio = 1.0f; };
struct AkSpatialAudioInitSettings {
    AkUInt32 uMaxSoundPropagationDepth = 8;
    float fMovementThreshold = 1.0f;
    AkUInt32 uNumberOfPrimaryRays = 100;
    AkUInt32 uMaxReflectionOrder = 1;
    float fMaxPathLength = 10000.0f;
    float fCPULimitPercentage = 0.0f;
    bool bEnableDiffractionOnReflection = true;
    bool bEnableDirectPathDiffraction = true;
    bool bEnableTransmission = true;
    bool bUseObstruction = true;
    bool bUseOcclusion = true;
};
struct AkCommSettings {
    struct Ports {
        uint16_t uDiscoveryBroadcast = 24024;
        uint16_t uCommand = 0;
    } ports;
};

// Resolves file names to paths (the IO object).
class IAkFileLocationResolver {
public:
    virtual ~IAkFileLocationResolver() = default;
    // The existing file `name` under the resolver's paths, or "".
    virtual std::string resolve(const std::string& name) = 0;
};

namespace AK {

namespace MemoryMgr {
void GetDefaultSettings(AkMemSettings& settings);
AKRESULT Init(AkMemSettings* settings);
bool IsInitialized();
void Term();
}  // namespace MemoryMgr

class IAkStreamMgr {
public:
    static IAkStreamMgr* m_pStreamMgr;
    virtual ~IAkStreamMgr() = default;
    virtual void Destroy() = 0;
};

namespace StreamMgr {
void GetDefaultSettings(AkStreamMgrSettings& settings);
void GetDefaultDeviceSettings(AkDeviceSettings& settings);
// Null when the memory manager is not initialised or one exists already.
IAkStreamMgr* Create(const AkStreamMgrSettings& settings);
void SetFileLocationResolver(IAkFileLocationResolver* resolver);
IAkFileLocationResolver* GetFileLocationResolver();
// AK_Fail without a stream manager or for an empty language.
AKRESULT SetCurrentLanguage(const wchar_t* language);
const std::wstring& GetCurrentLanguage();
}  // namespace StreamMgr

namespace SoundEngine {
void GetDefaultInitSettings(AkInitSettings& settings);
void GetDefaultPlatformInitSettings(AkPlatformInitSettings& settings);
// Needs the memory and stream managers; starts the audio thread.
AKRESULT Init(AkInitSettings* settings, AkPlatformInitSettings* platformSettings);
bool IsInitialized();
// Ends every playing event (each delivers its end), unloads all banks,
// unregisters all game objects, stops the audio thread.
void Term();

AKRESULT RegisterGameObj(AkGameObjectID id, const char* name);
AKRESULT UnregisterGameObj(AkGameObjectID id);
AKRESULT UnregisterAllGameObj();
AKRESULT SetDefaultListeners(const AkGameObjectID* listeners, AkUInt32 count);
AKRESULT SetPosition(AkGameObjectID id, const AkSoundPosition& position);
AKRESULT SetGameObjectOutputBusVolume(AkGameObjectID emitter, AkGameObjectID listener, float volume);
AKRESULT SetObjectObstructionAndOcclusion(AkGameObjectID emitter, AkGameObjectID listener, float obstruction,
                                          float occlusion);

AkUniqueID GetIDFromString(const char* name);
AKRESULT LoadBank(const char* name, AkBankID& outBankId);
AKRESULT UnloadBank(const char* name, const void* memory);

// The new playing id, or AK_INVALID_PLAYING_ID (unknown event, unregistered
// game object, not initialised). `flags` picks the callbacks (AK_EndOfEvent,
// AK_Marker) and AK_EnableGetSourcePlayPosition.
AkPlayingID PostEvent(const char* name, AkGameObjectID gameObject, AkUInt32 flags = 0,
                      AkCallbackFunc callback = nullptr, void* cookie = nullptr, AkUInt32 externalCount = 0,
                      void* externals = nullptr, AkPlayingID playingId = AK_INVALID_PLAYING_ID);
AKRESULT PostTrigger(const char* trigger, AkGameObjectID gameObject);
// action: 0 stop, 1 pause, 2 resume.
AKRESULT ExecuteActionOnEvent(const char* name, int action, AkGameObjectID gameObject, AkTimeMs transitionMs,
                              AkCurveInterpolation curve, AkPlayingID playingId = AK_INVALID_PLAYING_ID);
void StopPlayingID(AkPlayingID playingId, AkTimeMs transitionMs, AkCurveInterpolation curve);
void StopAll(AkGameObjectID gameObject);
AKRESULT GetSourcePlayPosition(AkPlayingID playingId, AkTimeMs* position, bool extrapolate);

AKRESULT SetState(const char* group, const char* state);
AKRESULT SetSwitch(const char* group, const char* value, AkGameObjectID gameObject);
AKRESULT SetRTPCValue(const char* name, AkRtpcValue value, AkGameObjectID gameObject, AkTimeMs transitionMs,
                      AkCurveInterpolation curve, bool bypassInternalInterpolation);

AKRESULT RenderAudio(bool allowSyncRender);
AKRESULT Suspend(bool renderAnyway);
AKRESULT WakeupFromSuspend();
}  // namespace SoundEngine

namespace MusicEngine {
void GetDefaultInitSettings(AkMusicSettings& settings);
AKRESULT Init(AkMusicSettings* settings);
void Term();
}  // namespace MusicEngine

namespace SpatialAudio {
AKRESULT Init(const AkSpatialAudioInitSettings& settings);
}  // namespace SpatialAudio

namespace Comm {
void GetDefaultInitSettings(AkCommSettings& settings);
// Records the settings; this build opens no listener.
AKRESULT Init(const AkCommSettings& settings);
void Term();
}  // namespace Comm

// ---- this build's view of the kit, for tests (not part of a vendor kit) ----
namespace Local {
struct Snapshot {
    bool memory = false, stream = false, sound = false, music = false, spatial = false, comm = false;
    bool suspended = false;
    int renderCount = 0;
    std::vector<std::string> banks;                      // loaded, in load order
    std::map<AkGameObjectID, std::string> gameObjects;  // registered
    std::vector<AkGameObjectID> defaultListeners;
    std::map<AkGameObjectID, AkSoundPosition> positions;
    std::map<std::string, std::string> states;                       // group -> state
    std::map<std::pair<AkGameObjectID, std::string>, std::string> switches;  // (object, group) -> switch
    std::map<std::pair<AkGameObjectID, std::string>, float> rtpc;           // (object, name) -> value
    std::map<std::pair<AkGameObjectID, AkGameObjectID>, float> busVolumes;  // (emitter, listener)
    std::vector<std::string> triggers;  // posted, "name@object"
    std::vector<std::string> actions;   // executed, "action name object transition curve"
    int playing = 0;                    // events not yet ended
    std::wstring language;
};
Snapshot snapshot();
// Blocks until every event due so far has delivered its callbacks (bounded
// by `timeoutMs`); true when nothing due is left.
bool settle(int timeoutMs);
}  // namespace Local

}  // namespace AK

// The file-package IO object: resolves names against its base paths and
// loads file packages (any existing file; its id is the hash of its name).
// Deleting it terminates it first (Term unregisters it as the stream
// manager's resolver).
class CAkFilePackageLowLevelIOBlocking : public IAkFileLocationResolver {
public:
    CAkFilePackageLowLevelIOBlocking() = default;
    ~CAkFilePackageLowLevelIOBlocking() override;
    CAkFilePackageLowLevelIOBlocking(const CAkFilePackageLowLevelIOBlocking&) = delete;
    CAkFilePackageLowLevelIOBlocking& operator=(const CAkFilePackageLowLevelIOBlocking&) = delete;

    // Needs a stream manager; becomes its resolver when it has none.
    AKRESULT Init(const AkDeviceSettings& settings, bool asyncOpen = false);
    // Unloads the packages and stops being the resolver.
    void Term();
    // An existing folder; AK_Fail otherwise.
    AKRESULT AddBasePath(const wchar_t* path);
    AKRESULT LoadFilePackage(const wchar_t* name, AkUInt32& outPackageId);
    AKRESULT UnloadFilePackage(AkUInt32 packageId);
    AKRESULT UnloadAllFilePackages();

    std::string resolve(const std::string& name) override;
    bool isInitialized() const { return m_initialized; }
    bool usesStreamCache() const { return m_streamCache; }
    size_t packageCount() const { return m_packages.size(); }

private:
    bool m_initialized = false;
    bool m_streamCache = false;
    std::vector<std::string> m_basePaths;  // UTF-8, each ending in "/"
    std::map<AkUInt32, std::string> m_packages;
};
