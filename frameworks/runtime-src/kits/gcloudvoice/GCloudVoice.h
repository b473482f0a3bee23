// Voice-message kit: the interface the game's voice-message service talks to.
//
// The engine records a message to a file, uploads it and hands back a file
// id, downloads a message by its id, plays a file and turns an uploaded
// message into text. Every operation answers at once with a result code
// (kResultOk or one of the kError codes) and, when it starts work that ends
// later, reports the end through the notify object from inside `Poll`, with
// one of the completion codes below.
//
// This build's engine (LocalVoiceEngine.cpp) keeps uploaded messages in a
// folder of the user's data folder instead of a remote service, records
// silence (there is no capture device behind it), plays files without
// sound for the length they last, and has no speech recogniser (speech to
// text always completes with kSpeechToTextFailed).
//
// Threads: the main thread only; notifications arrive inside `Poll`.
#pragma once

namespace gcloud_voice {

// Immediate result codes.
constexpr int kResultOk = 0;
constexpr int kErrorParameter = 0x1001;        // empty or malformed argument
constexpr int kErrorNotInitialised = 0x1002;   // no application info or no Init
constexpr int kErrorWrongMode = 0x1003;        // not in message mode
constexpr int kErrorNoMessageKey = 0x1004;     // ApplyMessageKey has not completed
constexpr int kErrorBusy = 0x1005;             // already recording
constexpr int kErrorNotRecording = 0x1006;
constexpr int kErrorNotPlaying = 0x1007;
constexpr int kErrorFile = 0x1008;             // a file could not be read or written

// Completion codes passed to the notify object.
constexpr int kMessageKeyApplied = 0x3001;
constexpr int kMessageKeyFailed = 0x3002;
constexpr int kUploadDone = 0x3005;
constexpr int kUploadFailed = 0x3006;
constexpr int kDownloadDone = 0x3007;
constexpr int kDownloadFailed = 0x3008;
constexpr int kPlaybackDone = 0x3009;
constexpr int kSpeechToTextDone = 0x4001;
constexpr int kSpeechToTextFailed = 0x4002;

// Engine modes.
constexpr int kModeRealTime = 0;
constexpr int kModeMessages = 1;

// Receives completions. Every callback does nothing unless overridden.
// Texts are valid only during the call; a missing text is null.
class IGCloudVoiceNotify {
public:
    virtual ~IGCloudVoiceNotify() = default;

    virtual void OnApplyMessageKey(int code) { (void)code; }
    virtual void OnUploadFile(int code, const char* filePath, const char* fileID) {
        (void)code, (void)filePath, (void)fileID;
    }
    virtual void OnDownloadFile(int code, const char* filePath, const char* fileID) {
        (void)code, (void)filePath, (void)fileID;
    }
    virtual void OnPlayRecordedFile(int code, const char* filePath) { (void)code, (void)filePath; }
    virtual void OnSpeechToText(int code, const char* fileID, const char* result) {
        (void)code, (void)fileID, (void)result;
    }
    // Real-time voice (not used by message mode).
    virtual void OnJoinRoom(int code, const char* roomName, int memberID) {
        (void)code, (void)roomName, (void)memberID;
    }
    virtual void OnQuitRoom(int code, const char* roomName) { (void)code, (void)roomName; }
};

class IGCloudVoiceEngine {
public:
    virtual ~IGCloudVoiceEngine() = default;

    // The game's identity at the service and the player's open id; none may
    // be empty. Call before Init.
    virtual int SetAppInfo(const char* appID, const char* appKey, const char* openID) = 0;
    virtual int Init() = 0;
    // The notify object stays the caller's; null stops notifications.
    virtual int SetNotify(IGCloudVoiceNotify* notify) = 0;
    virtual int SetMode(int mode) = 0;
    // Asks for the key that message operations need; completes with
    // OnApplyMessageKey.
    virtual int ApplyMessageKey(int msTimeout) = 0;
    // Delivers the completions that are due.
    virtual int Poll() = 0;

    // Records until StopRecording into `filePath`. `maxSeconds` caps the
    // length (0: the engine's own cap of 60 s); `flags` is reserved (0).
    virtual int StartRecording(const char* filePath, int maxSeconds, int flags) = 0;
    virtual int StopRecording(int flags) = 0;
    // Completes with OnUploadFile (the new file id on success).
    virtual int UploadRecordedFile(const char* filePath, int msTimeout, int permanent, int flags) = 0;
    // Completes with OnDownloadFile.
    virtual int DownloadRecordedFile(const char* fileID, const char* downloadFilePath, int msTimeout,
                                     int flags) = 0;
    // Completes with OnPlayRecordedFile when the file has played to its end
    // (a stopped playback reports nothing).
    virtual int PlayRecordedFile(const char* filePath, int flags) = 0;
    virtual int StopPlayFile() = 0;
    // Completes with OnSpeechToText.
    virtual int SpeechToText(const char* fileID, int msTimeout, int language) = 0;
};

// The process-wide engine, made on first use; owned by the kit. Main thread.
IGCloudVoiceEngine* GetVoiceEngine();

}  // namespace gcloud_voice
