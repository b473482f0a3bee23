// The voice-message engine this build ships in place of the remote service.
#include "VoiceTestSupport.h"
#include "gcloudvoice/LocalVoiceEngine.h"
#include "gcloudvoice/WaveFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace gv = gcloud_voice;

namespace {

using testfiles::readFile;

// One recorded callback: `what` names it, and `a` and `b` hold its two string arguments in order,
// or stay empty where the callback has fewer.
struct Heard {
    std::string what;
    int code;
    std::string a;
    std::string b;
};

// Appends every callback in arrival order, so a test can check how many completions one Poll
// delivered and which came first.
class ListeningNotify : public gv::IGCloudVoiceNotify {
public:
    std::vector<Heard> heard;
    void OnApplyMessageKey(int code) override { heard.push_back({"key", code, "", ""}); }
    void OnUploadFile(int code, const char* path, const char* id) override {
        heard.push_back({"upload", code, path, id});
    }
    void OnDownloadFile(int code, const char* path, const char* id) override {
        heard.push_back({"download", code, path, id});
    }
    void OnPlayRecordedFile(int code, const char* path) override { heard.push_back({"play", code, path, ""}); }
    void OnSpeechToText(int code, const char* id, const char* text) override {
        heard.push_back({"text", code, id, text});
    }
};

// Paths inside the folder from dataHome(), which the test environment creates before any test and
// removes after the last one.
std::string temp(const std::string& name) {
    return voice_test::dataHome() + "/" + name;
}

// Creates or truncates the file; it is closed when `out` leaves scope, so a later read sees every
// byte.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An engine with the message key applied.
struct KeyedEngine {
    std::unique_ptr<gv::IGCloudVoiceEngine> engine = gv::makeLocalVoiceEngine();
    ListeningNotify notify;
    // Runs the sequence the engine demands (app info, Init, messages mode, key), then polls once
    // to deliver the key completion and clears the log, so each test starts with nothing heard.
    KeyedEngine() {
        EXPECT_EQ(engine->SetAppInfo("4829301667", "key", "player"), gv::kResultOk);
        EXPECT_EQ(engine->Init(), gv::kResultOk);
        engine->SetNotify(&notify);
        EXPECT_EQ(engine->SetMode(gv::kModeMessages), gv::kResultOk);
        EXPECT_EQ(engine->ApplyMessageKey(10000), gv::kResultOk);
        engine->Poll();
        notify.heard.clear();
    }
};

}  // namespace

// Each step is tried too early first: Init without app info, the key before Init, the key before
// messages mode, recording and upload before the key.
TEST(LocalVoiceEngine, MessageOperationsWaitForInitModeAndKey) {
    std::unique_ptr<gv::IGCloudVoiceEngine> engine = gv::makeLocalVoiceEngine();
    ListeningNotify notify;
    engine->SetNotify(&notify);
    const std::string file = temp("early.wav");
    EXPECT_EQ(engine->Init(), gv::kErrorNotInitialised) << "no application info";
    EXPECT_EQ(engine->ApplyMessageKey(10000), gv::kErrorNotInitialised);
    EXPECT_EQ(engine->SetAppInfo("", "key", "player"), gv::kErrorParameter);
    // An app id containing "../" is refused like an empty one.
    EXPECT_EQ(engine->SetAppInfo("../up", "key", "player"), gv::kErrorParameter) << "names the store folder";
    ASSERT_EQ(engine->SetAppInfo("4829301667", "key", "player"), gv::kResultOk);
    ASSERT_EQ(engine->Init(), gv::kResultOk);
    EXPECT_EQ(engine->ApplyMessageKey(10000), gv::kErrorWrongMode);
    // Mode 5 is not a valid mode and leaves the engine out of messages mode.
    EXPECT_EQ(engine->SetMode(5), gv::kErrorParameter);
    ASSERT_EQ(engine->SetMode(gv::kModeMessages), gv::kResultOk);
    EXPECT_EQ(engine->StartRecording(file.c_str(), 0, 0), gv::kErrorNoMessageKey);
    EXPECT_EQ(engine->UploadRecordedFile(file.c_str(), 60000, 0, 0), gv::kErrorNoMessageKey);
    ASSERT_EQ(engine->ApplyMessageKey(10000), gv::kResultOk);
    // ApplyMessageKey answers at once, but its completion waits in a queue until Poll.
    EXPECT_TRUE(notify.heard.empty()) << "completions arrive inside Poll only";
    engine->Poll();
    ASSERT_EQ(notify.heard.size(), 1u);
    EXPECT_EQ(notify.heard[0].code, gv::kMessageKeyApplied);
    EXPECT_EQ(engine->StartRecording(file.c_str(), 0, 0), gv::kResultOk);
    // A second start while recording is busy, and a second stop finds nothing recording.
    EXPECT_EQ(engine->StartRecording(file.c_str(), 0, 0), gv::kErrorBusy);
    EXPECT_EQ(engine->StopRecording(0), gv::kResultOk);
    EXPECT_EQ(engine->StopRecording(0), gv::kErrorNotRecording);
}

TEST(LocalVoiceEngine, UploadThenDownloadGivesTheSameBytesUnderAStableId) {
    KeyedEngine k;
    const std::string file = temp("message.wav");
    // 100 silent samples at 8000 Hz: 200 data bytes after the 44-byte header, 12.5 ms of sound.
    writeBytes(file, gv::makeSilentWave(8000, 100));
    ASSERT_EQ(k.engine->UploadRecordedFile(file.c_str(), 60000, 0, 0), gv::kResultOk);
    // Both uploads queue a completion; one Poll delivers the two in the order they were asked.
    ASSERT_EQ(k.engine->UploadRecordedFile(file.c_str(), 60000, 0, 0), gv::kResultOk);
    k.engine->Poll();
    ASSERT_EQ(k.notify.heard.size(), 2u);
    const std::string id = k.notify.heard[0].b;
    EXPECT_EQ(k.notify.heard[0].code, gv::kUploadDone);
    EXPECT_EQ(k.notify.heard[0].a, file);
    // The id has 40 characters and is the same for both uploads of the same bytes.
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(k.notify.heard[1].b, id) << "the same message keeps its id";

    const std::string copy = temp("copy.wav");
    ASSERT_EQ(k.engine->DownloadRecordedFile(id.c_str(), copy.c_str(), 60000, 0), gv::kResultOk);
    k.engine->Poll();
    ASSERT_EQ(k.notify.heard.size(), 3u);
    EXPECT_EQ(k.notify.heard[2].what, "download");
    EXPECT_EQ(k.notify.heard[2].code, gv::kDownloadDone);
    // The downloaded copy is byte for byte the uploaded file.
    EXPECT_EQ(readFile(copy), readFile(file));

    // A fresh engine of the same game finds the message too.
    KeyedEngine other;
    // A second engine with the same app id downloads by the first engine's id, so messages persist
    // beyond the engine that stored them.
    ASSERT_EQ(other.engine->DownloadRecordedFile(id.c_str(), temp("again.wav").c_str(), 60000, 0), gv::kResultOk);
    other.engine->Poll();
    ASSERT_EQ(other.notify.heard.size(), 1u);
    EXPECT_EQ(other.notify.heard[0].code, gv::kDownloadDone);
}

TEST(LocalVoiceEngine, BadFilesAndIdsFailWithoutTouchingOtherFolders) {
    KeyedEngine k;
    const std::string target = temp("target.dat");
    // A missing or zero-byte file fails at once with kErrorFile and no callback; an empty path is
    // a parameter error.
    EXPECT_EQ(k.engine->UploadRecordedFile(temp("missing.wav").c_str(), 60000, 0, 0), gv::kErrorFile);
    EXPECT_EQ(k.engine->UploadRecordedFile("", 60000, 0, 0), gv::kErrorParameter);
    writeBytes(temp("empty.wav"), {});
    EXPECT_EQ(k.engine->UploadRecordedFile(temp("empty.wav").c_str(), 60000, 0, 0), gv::kErrorFile);
    // Ids with a separator, a dot, or no characters are refused before any lookup, both for
    // download and speech-to-text, so no id can reach a path outside the store.
    for (const char* id : {"../../secret", "a/b", "a.b", ""}) {
        EXPECT_EQ(k.engine->DownloadRecordedFile(id, target.c_str(), 60000, 0), gv::kErrorParameter) << id;
        EXPECT_EQ(k.engine->SpeechToText(id, 60000, 0), gv::kErrorParameter) << id;
    }
    // 129 characters is past the accepted id length.
    EXPECT_EQ(k.engine->DownloadRecordedFile(std::string(129, 'a').c_str(), target.c_str(), 60000, 0),
              gv::kErrorParameter);
    // A well-formed id that names no message completes as a failed download.
    ASSERT_EQ(k.engine->DownloadRecordedFile("abc123", target.c_str(), 60000, 0), gv::kResultOk);
    k.engine->Poll();
    ASSERT_EQ(k.notify.heard.size(), 1u);
    EXPECT_EQ(k.notify.heard[0].code, gv::kDownloadFailed);
    // The failed download must not create the target file.
    std::ifstream probe(target);
    EXPECT_FALSE(probe.good()) << "nothing written for a failed download";
}

TEST(LocalVoiceEngine, PlaybackEndsAfterTheFilesLengthUnlessStopped) {
    KeyedEngine k;
    const std::string shortFile = temp("short.wav");
    const std::string longFile = temp("long.wav");
    // 160 samples at 16000 Hz last 10 ms; the long file's 480000 samples last 30 s.
    writeBytes(shortFile, gv::makeSilentWave(16000, 160));  // 10 ms
    writeBytes(longFile, gv::makeSilentWave(16000, 16000 * 30));
    // Thirteen bytes cannot hold a 44-byte WAVE header, so playback refuses the file.
    writeBytes(temp("noise.bin"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    EXPECT_EQ(k.engine->PlayRecordedFile(temp("noise.bin").c_str(), 0), gv::kErrorFile);
    EXPECT_EQ(k.engine->StopPlayFile(), gv::kErrorNotPlaying);

    ASSERT_EQ(k.engine->PlayRecordedFile(longFile.c_str(), 0), gv::kResultOk);
    // Polling straight after the start cannot see the 30 s file finish.
    k.engine->Poll();
    EXPECT_TRUE(k.notify.heard.empty()) << "30 s have not passed";
    // Stopping cancels the long playback; the single notification checked below shows it never
    // reports.
    EXPECT_EQ(k.engine->StopPlayFile(), gv::kResultOk);

    ASSERT_EQ(k.engine->PlayRecordedFile(shortFile.c_str(), 0), gv::kResultOk);
    // Polls every 5 ms, up to 200 times (at least 1 s), and stops as soon as a completion arrives.
    for (int i = 0; i < 200 && k.notify.heard.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        k.engine->Poll();
    }
    ASSERT_EQ(k.notify.heard.size(), 1u) << "a stopped playback reports nothing";
    EXPECT_EQ(k.notify.heard[0].what, "play");
    EXPECT_EQ(k.notify.heard[0].code, gv::kPlaybackDone);
    EXPECT_EQ(k.notify.heard[0].a, shortFile);
}

TEST(LocalVoiceEngine, RecordingIsSilenceOfTheRecordedLength) {
    KeyedEngine k;
    const std::string file = temp("rec.wav");
    ASSERT_EQ(k.engine->StartRecording(file.c_str(), 0, 0), gv::kResultOk);
    // 50 ms pass between start and stop, so the written file must last at least 0.05 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(k.engine->StopRecording(0), gv::kResultOk);
    const std::string bytes = readFile(file);
    gv::WaveInfo info;
    ASSERT_TRUE(gv::readWaveInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &info));
    EXPECT_GE(info.seconds, 0.05);
    EXPECT_LT(info.seconds, 60.0);
    // Every byte from offset 44, the end of the canonical header, is zero, so the samples are
    // silence.
    EXPECT_EQ(bytes.find_first_not_of('\0', 44), std::string::npos);
    // A recording that cannot be written is reported when it stops.
    ASSERT_EQ(k.engine->StartRecording(temp("no/such/folder/rec.wav").c_str(), 0, 0), gv::kResultOk);
    EXPECT_EQ(k.engine->StopRecording(0), gv::kErrorFile);
}

TEST(LocalVoiceEngine, SpeechToTextCompletesWithoutAText) {
    KeyedEngine k;
    // Any well-formed id is accepted; Poll then delivers a failure with an empty text.
    ASSERT_EQ(k.engine->SpeechToText("abc", 60000, 0), gv::kResultOk);
    k.engine->Poll();
    ASSERT_EQ(k.notify.heard.size(), 1u);
    EXPECT_EQ(k.notify.heard[0].code, gv::kSpeechToTextFailed);
    EXPECT_EQ(k.notify.heard[0].b, "");
}
