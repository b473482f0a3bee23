// The game's bridge to the Wwise-style sound kit (kits/wwise): start and stop
// the kit, load banks and file packages, register game objects and
// listeners, place them, set volumes, game parameters, states and switches,
// post events and triggers, act on playing events, pause and resume all.
//
// Events posted with `postEventFun` report their markers and their end to
// the script object `QZToJsUtils` (methods `QzcToJSAK_Marker`, text
// "<event>|<cookie>|<label>|", and `QzcToJSAK_EndOfEvent`, text "<cookie>")
// through postScriptCallback; the kit calls back on its audio thread, the
// script hears it on the main thread in the kit's order. Each event's
// callback record is freed after its end-of-event callback (or at once when
// the kit refuses the event).
//
// Script class `qz.ZemWwiseEngine` (register callback
// `registerZemWwiseEngineModule`). Kit failures are logged (UTF-8 lines) and
// answered as results; nothing throws. Threads: the main thread, except the
// kit's event callback (audio thread), which only posts.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <cstdint>
#include <memory>
#include <string>

class CAkFilePackageLowLevelIOBlocking;

class ZemWwiseEngine {
public:
    // The process-wide bridge, made on first use.
    static ZemWwiseEngine* getInstance();
    // Deletes the process-wide bridge (its IO object first leaves the
    // stream manager); the next getInstance makes a new one.
    static void destroy();
    // 1, 2, 3, ... on successive calls.
    static uint32_t getGameObjectId();

    ZemWwiseEngine();
    ~ZemWwiseEngine();
    ZemWwiseEngine(const ZemWwiseEngine&) = delete;
    ZemWwiseEngine& operator=(const ZemWwiseEngine&) = delete;

    // The start sequence; false at the first step that fails (earlier steps
    // stay in place).
    bool init(const std::string& basePath);
    // The stop sequence.
    void uninit();

    void UnregisterAllGameObj();
    int32_t GetIDFromString(const std::string& name);
    void stopGameObjectAll(uint32_t gameObject);
    void registerGameObject(uint32_t id, const std::string& name);
    // The bank's serial (1, 2, ... counting failed loads too) or 0.
    int32_t loadBank(const std::string& name);
    void setGameObjectPosition(uint32_t gameObject, float x, float y, float z);
    uint32_t loadFilePackage(const std::string& name);
    void unloadBank(const std::string& name);
    void resumeAll();
    void SetGameObjectOutputBusVolume(uint32_t emitter, uint32_t listener, float volume);
    int32_t setState(const std::string& group, const std::string& state);
    void setDefaultListener(int32_t listener);
    int32_t getSourcePosition(int32_t playingId);
    void stopEvent(uint32_t playingId, uint32_t fadeMs);
    void pauseAll();
    void addBasePath(const std::string& path);
    int32_t SetRTPCValue(const std::string& name, uint32_t value, uint32_t gameObject);
    void unloadFilePackage(uint32_t packageId);
    void SetObjectObstructionAndOcclusion(uint32_t emitter, uint32_t listener, float obstruction, float occlusion);
    void setListenerPosition(float px, float py, float pz, float fx, float fy, float fz, float tx, float ty, float tz);
    void update();
    void setIDListenerPosition(float px, float py, float pz, uint32_t gameObject, float a, float b, float c, float d,
                               float e, float f);
    void unloadFilePackageAll();
    void SetCurrentLanguage(const std::string& language);
    int32_t setSwitch(const std::string& group, const std::string& value, uint32_t gameObject);
    void setGameObjectVolume(uint32_t emitter, uint32_t listener, uint32_t percent);
    int32_t postEventFun(const std::string& name, uint32_t gameObject, uint32_t cookie);
    void SetBasePath(const std::string& path);
    int32_t ExecuteActionOnEvent(const std::string& name, uint32_t action, uint32_t gameObject, uint32_t transitionMs,
                                 uint32_t curve);
    void unregisterGameObject(uint32_t gameObject);
    int32_t wwisePostTrigger(const std::string& trigger, uint32_t gameObject);
    int32_t postEvent(const std::string& name, uint32_t gameObject);

    CAkFilePackageLowLevelIOBlocking* io() { return m_io.get(); }

private:
    std::unique_ptr<CAkFilePackageLowLevelIOBlocking> m_io;
};

// The number of event callback records not yet freed (tests).
int wwiseLiveCookies();

// Register callback: `qz.ZemWwiseEngine`.
bool registerZemWwiseEngineModule(se::Object* global);
