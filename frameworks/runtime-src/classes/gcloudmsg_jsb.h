// Voice messages for the game's chat: record, upload, download, play and
// turn into text, through the voice-message kit (kits/gcloudvoice).
//
// `GCloudMsgWrapper` is the process-wide service over the kit's engine;
// `GCloudMsgNotify` takes the kit's completions and hands them to the
// script object `txGvoice` through postScriptCallback. The script global
// `GCloudMsgNative` (register callback `registerGCloudMsgNative`) exposes
// the operations; scripts must call `GCloudMsgNative.poll()` regularly, as
// completions only arrive from inside the kit's Poll.
//
// The launch step calls `GCloudMsgWrapper::getInstance()->init()` after the
// start scripts, so an `init` from "main.js" decides the identity; later
// `init` calls are skipped. The application id and key come from the
// settings TARVO_GCLOUD_APP_ID and TARVO_GCLOUD_APP_KEY (environment), with
// the game's own values as the default.
//
// Every log line starts with "[pc][GCloud] "; the application and open ids
// are shown only as a short prefix. Threads: the main thread only.
#pragma once

#include "gcloudvoice/GCloudVoice.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <functional>
#include <memory>
#include <string>

class GCloudMsgNotify : public gcloud_voice::IGCloudVoiceNotify {
public:
    void OnApplyMessageKey(int code) override;
    void OnUploadFile(int code, const char* filePath, const char* fileID) override;
    void OnDownloadFile(int code, const char* filePath, const char* fileID) override;
    void OnPlayRecordedFile(int code, const char* filePath) override;
    void OnSpeechToText(int code, const char* fileID, const char* result) override;
};

class GCloudMsgWrapper {
public:
    static constexpr const char* kDefaultAppId = "4829301667";
    static constexpr const char* kDefaultAppKey = "8c0f5e7a9d4b2f61e3a7c9b05d8e4f2a";
    static constexpr const char* kFallbackOpenId = "default_openid";
    // The application name the open id is derived for from the machine id.
    static constexpr const char* kOpenIdApplication = "tarvo.gcloud-voice.openid";
    static constexpr int kMessageMode = 1;
    static constexpr int kMessageKeyTimeoutMs = 10000;
    static constexpr int kTransferTimeoutMs = 60000;
    static constexpr const char* kRecordFileName = "record_tmp.dat";
    static constexpr size_t kFileIdNameLength = 32;

    // The service, made on first use (then logging "getInstance: creating
    // singleton"); lives until the process ends.
    static GCloudMsgWrapper* getInstance();

    // A service over `engine` (may be null) keeping its voice files in
    // `downloadDir` (ends with "/"; made when missing). The process-wide
    // one is made by getInstance; tests make their own.
    GCloudMsgWrapper(gcloud_voice::IGCloudVoiceEngine* engine, std::string downloadDir);
    GCloudMsgWrapper(const GCloudMsgWrapper&) = delete;
    GCloudMsgWrapper& operator=(const GCloudMsgWrapper&) = delete;

    // Start-up form: the configured application id and key and, as the open
    // id, an identifier derived from the machine's for this service
    // (applicationMachineId).
    void init();
    // The start-up form with `machineGuid` as the machine's identifier
    // ("default_openid" when it is empty).
    void initWithMachineGuid(const std::string& machineGuid);
    // Hands the identity to the kit and asks for the message key, once;
    // skipped when there is no engine or it already ran.
    void init(const std::string& appId, const std::string& appKey, const std::string& openId);

    // Each answers the kit's result code (0 success) or -1 when not ready.
    int startRecord();
    // The recording's path when the kit stopped it, else "".
    std::string stopRecord();
    int uploadRecordedFile(const std::string& filePath);
    // Saves into the download folder as "dl_" + the id's first 32
    // characters + ".dat". An id that could name another folder (a "/",
    // "\" or control character in it) is refused with -1.
    int downloadRecordedFile(const std::string& fileID);
    int playRecordedFile(const std::string& filePath);
    int stopPlayFile();
    int speechToText(const std::string& fileID);
    // Lets the kit deliver its completions.
    void poll();

    bool isInited() const { return m_inited; }
    bool isKeyReady() const { return m_keyReady; }
    void setKeyReady() { m_keyReady = true; }
    const std::string& downloadDir() const { return m_downloadDir; }
    const std::string& recordPath() const { return m_recordPath; }
    gcloud_voice::IGCloudVoiceNotify* notify() { return m_notify.get(); }

private:
    bool ready() const { return m_engine != nullptr && m_inited; }
    // When ready, runs `call` and logs "<kitName> ret=%d"; otherwise logs
    // "<operation> failed: engine not ready" and answers -1.
    int kitOperation(const char* operation, const char* kitName, const std::function<int()>& call);

    gcloud_voice::IGCloudVoiceEngine* m_engine;
    std::unique_ptr<GCloudMsgNotify> m_notify;
    bool m_inited = false;
    bool m_keyReady = false;
    std::string m_recordPath;
    std::string m_downloadDir;
};

// The configured application id and key (settings, else the defaults).
std::string gcloudMsgAppId();
std::string gcloudMsgAppKey();

// Register callback: the global `GCloudMsgNative` with its nine functions.
bool registerGCloudMsgNative(se::Object* global);
