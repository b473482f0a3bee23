// Shared pieces of the voice-message tests: the temporary data folder every
// test of this program runs in, and a kit engine that records its calls.
#pragma once

#include "gcloudvoice/GCloudVoice.h"

#include <string>
#include <vector>

namespace voice_test {

// The program's $XDG_DATA_HOME: a fresh folder set before any test runs.
const std::string& dataHome();

// Records every call as one line ("Name(arg,arg)") and answers `result`
// (or the per-call answer set in `answers`).
class RecordingEngine : public gcloud_voice::IGCloudVoiceEngine {
public:
    std::vector<std::string> calls;
    int result = 0;
    gcloud_voice::IGCloudVoiceNotify* notify = nullptr;

    int SetAppInfo(const char* appID, const char* appKey, const char* openID) override {
        return note("SetAppInfo(" + text(appID) + "," + text(appKey) + "," + text(openID) + ")");
    }
    int Init() override { return note("Init()"); }
    int SetNotify(gcloud_voice::IGCloudVoiceNotify* n) override {
        notify = n;
        return note(std::string("SetNotify(") + (n != nullptr ? "notify" : "null") + ")");
    }
    int SetMode(int mode) override { return note("SetMode(" + std::to_string(mode) + ")"); }
    int ApplyMessageKey(int ms) override { return note("ApplyMessageKey(" + std::to_string(ms) + ")"); }
    int Poll() override { return note("Poll()"); }
    int StartRecording(const char* path, int a, int b) override {
        return note("StartRecording(" + text(path) + "," + std::to_string(a) + "," + std::to_string(b) + ")");
    }
    int StopRecording(int a) override { return note("StopRecording(" + std::to_string(a) + ")"); }
    int UploadRecordedFile(const char* path, int ms, int a, int b) override {
        return note("UploadRecordedFile(" + text(path) + "," + std::to_string(ms) + "," + std::to_string(a) + "," +
                    std::to_string(b) + ")");
    }
    int DownloadRecordedFile(const char* id, const char* path, int ms, int a) override {
        return note("DownloadRecordedFile(" + text(id) + "," + text(path) + "," + std::to_string(ms) + "," +
                    std::to_string(a) + ")");
    }
    int PlayRecordedFile(const char* path, int a) override {
        return note("PlayRecordedFile(" + text(path) + "," + std::to_string(a) + ")");
    }
    int StopPlayFile() override { return note("StopPlayFile()"); }
    int SpeechToText(const char* id, int ms, int language) override {
        return note("SpeechToText(" + text(id) + "," + std::to_string(ms) + "," + std::to_string(language) + ")");
    }

private:
    static std::string text(const char* t) { return t != nullptr ? t : "<null>"; }
    int note(std::string call) {
        calls.push_back(std::move(call));
        return result;
    }
};

}  // namespace voice_test
