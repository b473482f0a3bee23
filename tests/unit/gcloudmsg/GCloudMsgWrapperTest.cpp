// The voice-message service over a kit engine that records its calls.
#include "VoiceTestSupport.h"
#include "gcloudmsg_jsb.h"

#include "platform/Log.h"
#include "platform/MachineIdentity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using voice_test::RecordingEngine;

namespace {

// Every folder this file uses sits under the voice test data home and ends in a slash, so
// folderFor("dl") gives the data home plus "/dl/".
std::string folderFor(const std::string& name) {
    return voice_test::dataHome() + "/" + name + "/";
}

// engine is declared before service, so it is built first and outlives service, which keeps its
// address; clearing the recorded calls after init leaves tests seeing only the calls their own
// steps make.
struct ReadyService {
    RecordingEngine engine;
    GCloudMsgWrapper service;
    explicit ReadyService(const std::string& folder) : service(&engine, folderFor(folder)) {
        service.init("1", "k", "me");
        engine.calls.clear();
    }
};

}  // namespace

TEST(GCloudMsgWrapper, ConstructionMakesTheDownloadFolderOneLevelDeep) {
    tarvo2d::ScopedLogCapture capture;
    // A null engine is enough for construction: the constructor still makes the download folder
    // and logs its path.
    GCloudMsgWrapper service(nullptr, folderFor("made"));
    EXPECT_TRUE(fs::is_directory(folderFor("made")));
    EXPECT_NE(capture.out().find("[pc][GCloud] GCloudMsgWrapper constructed, downloadDir=" + folderFor("made")),
              std::string::npos);
    // A missing parent is not made, and nothing is reported.
    GCloudMsgWrapper deeper(nullptr, folderFor("absent/inner"));
    EXPECT_FALSE(fs::exists(folderFor("absent")));
    // The folder is kept as given even when it could not be made.
    EXPECT_EQ(deeper.downloadDir(), folderFor("absent/inner"));
}

TEST(GCloudMsgWrapper, InitRunsTheKitSequenceOnceWhateverTheKitAnswers) {
    RecordingEngine engine;
    engine.result = 7;  // every kit call fails
    GCloudMsgWrapper service(&engine, folderFor("init"));
    tarvo2d::ScopedLogCapture capture;
    service.init("4829301667", "secret-key", "player-1");
    // init makes these five calls in this order even when each answers 7, and still marks the
    // service inited, so a kit error does not stop the sequence.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"SetAppInfo(4829301667,secret-key,player-1)", "Init()",
                                                      "SetNotify(notify)", "SetMode(1)", "ApplyMessageKey(10000)"}));
    // The notify object handed to the kit is the service's own, the one its completions come back
    // through.
    EXPECT_EQ(engine.notify, service.notify());
    EXPECT_TRUE(service.isInited());
    const std::string out = capture.out();
    EXPECT_NE(out.find("[pc][GCloud] init begin, appId=4829*** openId=play***\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("player-1"), std::string::npos) << "ids are masked";
    EXPECT_NE(out.find("[pc][GCloud] Init ret=7\n"), std::string::npos);
    EXPECT_NE(out.find("[pc][GCloud] ApplyMessageKey ret=7\n"), std::string::npos);
    EXPECT_NE(out.find("[pc][GCloud] init done, m_inited=true\n"), std::string::npos);
    EXPECT_EQ(out.find("secret-key"), std::string::npos) << "the application key is never logged";

    // A second init, start-up form or script form, is skipped.
    engine.calls.clear();
    capture.clear();
    service.init("2", "k2", "other");
    service.initWithMachineGuid("guid");
    // Neither the script form nor the start-up form calls the kit again, and the skip line reports
    // the engine pointer and m_inited=1.
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_NE(capture.out().find("[pc][GCloud] init skipped: m_engine="), std::string::npos);
    EXPECT_NE(capture.out().find(" m_inited=1\n"), std::string::npos);
}

TEST(GCloudMsgWrapper, WithoutAnEngineNothingStarts) {
    GCloudMsgWrapper service(nullptr, folderFor("none"));
    tarvo2d::ScopedLogCapture capture;
    service.init("1", "k", "me");
    // Without an engine init leaves the service uninited, so later operations such as startRecord
    // answer -1.
    EXPECT_FALSE(service.isInited());
    EXPECT_NE(capture.out().find("m_inited=0\n"), std::string::npos);
    EXPECT_EQ(service.startRecord(), -1);
}

TEST(GCloudMsgWrapper, StartUpIdentityComesFromTheSettingsAndTheMachine) {
    struct Case {
        const char* appId;   // setting, or null when unset
        const char* appKey;  // setting, or null when unset
        const char* guid;
        const char* expected;
    };
    // An unset or empty setting falls back to the built-in app id and key, and an empty machine
    // guid gives default_openid as the open id.
    const Case cases[] = {
        {nullptr, nullptr, "0123abcd", "SetAppInfo(4829301667,8c0f5e7a9d4b2f61e3a7c9b05d8e4f2a,0123abcd)"},
        {nullptr, nullptr, "", "SetAppInfo(4829301667,8c0f5e7a9d4b2f61e3a7c9b05d8e4f2a,default_openid)"},
        {"77", "otherkey", "g", "SetAppInfo(77,otherkey,g)"},
        {"", "", "g", "SetAppInfo(4829301667,8c0f5e7a9d4b2f61e3a7c9b05d8e4f2a,g)"},
    };
    for (const Case& c : cases) {
        // Overwrite is 1, so each case replaces the value the previous case set, and an unset case
        // clears it.
        c.appId != nullptr ? setenv("TARVO_GCLOUD_APP_ID", c.appId, 1) : unsetenv("TARVO_GCLOUD_APP_ID");
        c.appKey != nullptr ? setenv("TARVO_GCLOUD_APP_KEY", c.appKey, 1) : unsetenv("TARVO_GCLOUD_APP_KEY");
        RecordingEngine engine;
        GCloudMsgWrapper service(&engine, folderFor("identity"));
        service.initWithMachineGuid(c.guid);
        ASSERT_FALSE(engine.calls.empty());
        EXPECT_EQ(engine.calls[0], c.expected);
    }
    // Both settings are cleared after the loop so later tests in the same process see them unset.
    unsetenv("TARVO_GCLOUD_APP_ID");
    unsetenv("TARVO_GCLOUD_APP_KEY");
}

TEST(GCloudMsgWrapper, OperationsBeforeInitAnswerMinusOneAndCallNoKit) {
    RecordingEngine engine;
    GCloudMsgWrapper service(&engine, folderFor("early"));
    struct Case {
        const char* line;
        std::function<int()> call;
    };
    // Each operation before init answers -1 and logs its own not-ready line; startRecord's line
    // goes on with the engine pointer, so only its prefix is matched.
    const std::vector<Case> cases = {
        {"[pc][GCloud] startRecord failed: engine not ready m_engine=", [&] { return service.startRecord(); }},
        {"[pc][GCloud] uploadRecordedFile failed: engine not ready\n",
         [&] { return service.uploadRecordedFile("a.dat"); }},
        {"[pc][GCloud] downloadRecordedFile failed: engine not ready\n",
         [&] { return service.downloadRecordedFile("id"); }},
        {"[pc][GCloud] playRecordedFile failed: engine not ready\n", [&] { return service.playRecordedFile("a"); }},
        {"[pc][GCloud] stopPlayFile failed: engine not ready\n", [&] { return service.stopPlayFile(); }},
        {"[pc][GCloud] speechToText failed: engine not ready\n", [&] { return service.speechToText("id"); }},
    };
    for (const Case& c : cases) {
        tarvo2d::ScopedLogCapture capture;
        EXPECT_EQ(c.call(), -1) << c.line;
        EXPECT_NE(capture.out().find(c.line), std::string::npos) << capture.out();
    }
    tarvo2d::ScopedLogCapture capture;
    // stopRecord answers a path, not a code, so before init it answers the empty string.
    EXPECT_EQ(service.stopRecord(), "");
    EXPECT_NE(capture.out().find("[pc][GCloud] stopRecord failed: engine not ready\n"), std::string::npos);
    service.poll();
    // poll before init reaches no kit method either, and no record path has been set.
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_TRUE(service.recordPath().empty());
}

TEST(GCloudMsgWrapper, RecordingGoesToOneFileAndStopAnswersItsPathOnlyOnSuccess) {
    ReadyService ready("record");
    const std::string path = folderFor("record") + "record_tmp.dat";
    EXPECT_EQ(ready.service.startRecord(), 0);
    EXPECT_EQ(ready.service.stopRecord(), path);
    EXPECT_EQ(ready.service.startRecord(), 0);
    ready.engine.result = 5;
    tarvo2d::ScopedLogCapture capture;
    // When StopRecording answers non-zero stopRecord answers empty and logs "(empty)"; both
    // recordings pass the same path with 0,0, and each stop passes 0.
    EXPECT_EQ(ready.service.stopRecord(), "");
    EXPECT_NE(capture.out().find("[pc][GCloud] StopRecording ret=5\n[pc][GCloud] stopRecord return path=(empty)\n"),
              std::string::npos)
        << capture.out();
    EXPECT_EQ(ready.engine.calls, (std::vector<std::string>{"StartRecording(" + path + ",0,0)", "StopRecording(0)",
                                                            "StartRecording(" + path + ",0,0)", "StopRecording(0)"}));
}

TEST(GCloudMsgWrapper, KitCallsCarryTheirTimeOutsAndAnswersPassThrough) {
    ReadyService ready("calls");
    ready.engine.result = 12;
    EXPECT_EQ(ready.service.uploadRecordedFile("/x/a.dat"), 12);
    EXPECT_EQ(ready.service.playRecordedFile("/x/a.dat"), 12);
    EXPECT_EQ(ready.service.stopPlayFile(), 12);
    EXPECT_EQ(ready.service.speechToText("abc"), 12);
    ready.service.poll();
    // Every answer from the kit is returned unchanged; upload and speech-to-text carry 60000, play
    // and stop-play do not, and poll adds a Poll call.
    EXPECT_EQ(ready.engine.calls,
              (std::vector<std::string>{"UploadRecordedFile(/x/a.dat,60000,0,0)", "PlayRecordedFile(/x/a.dat,0)",
                                        "StopPlayFile()", "SpeechToText(abc,60000,0)", "Poll()"}));
}

TEST(GCloudMsgWrapper, DownloadNamesTheFileAfterTheIdsFirst32Characters) {
    ReadyService ready("dl");
    const std::string dir = folderFor("dl");
    const std::string forty = "0123456789abcdef0123456789ABCDEF01234567";
    EXPECT_EQ(ready.service.downloadRecordedFile(forty), 0);
    EXPECT_EQ(ready.service.downloadRecordedFile("short"), 0);
    // The 40-character id goes whole to the kit, but the file name keeps only its first 32
    // characters; "short" is used whole as dl_short.dat.
    EXPECT_EQ(ready.engine.calls,
              (std::vector<std::string>{
                  "DownloadRecordedFile(" + forty + "," + dir + "dl_0123456789abcdef0123456789ABCDEF.dat,60000,0)",
                  "DownloadRecordedFile(short," + dir + "dl_short.dat,60000,0)"}));
}

TEST(GCloudMsgWrapper, DownloadRefusesIdsThatCouldNameAnotherFolder) {
    ReadyService ready("bad");
    // Each id holds a slash, backslash, NUL or line break within its first 32 characters; the NUL
    // one is built with an explicit length of 3 so it is not cut at the NUL.
    const std::string ids[] = {"../../../.bashrc", "a/b", "..\\..\\x", std::string("a\0b", 3), "line\nbreak"};
    for (const std::string& id : ids) {
        tarvo2d::ScopedLogCapture capture;
        EXPECT_EQ(ready.service.downloadRecordedFile(id), -1) << id;
        EXPECT_NE(capture.out().find("downloadRecordedFile failed: fileID is not a plain file name"),
                  std::string::npos);
    }
    // Refused ids reach the kit not at all, so no call is recorded.
    EXPECT_TRUE(ready.engine.calls.empty());
    // Past the 32 characters that make the name, the id is the kit's concern.
    const std::string longId = std::string(32, 'a') + "/rest";
    EXPECT_EQ(ready.service.downloadRecordedFile(longId), 0);
    ASSERT_EQ(ready.engine.calls.size(), 1u);
    EXPECT_NE(ready.engine.calls[0].find("dl_" + std::string(32, 'a') + ".dat"), std::string::npos);
}

TEST(GCloudMsgWrapper, StartUpOpenIdIsDerivedFromTheMachineIdNeverTheIdItself) {
    const std::string machine = tarvo2d::platform::machineGuid();
    if (machine.empty()) {
        GTEST_SKIP() << "this machine has no machine identifier";
    }
    RecordingEngine engine;
    GCloudMsgWrapper service(&engine, folderFor("openid"));
    tarvo2d::ScopedLogCapture capture;
    // init with no arguments is the start-up form, which takes the open id from the machine.
    service.init();
    ASSERT_FALSE(engine.calls.empty());
    const std::string derived = tarvo2d::platform::applicationMachineId(GCloudMsgWrapper::kOpenIdApplication);
    EXPECT_NE(engine.calls[0].find("," + derived + ")"), std::string::npos) << engine.calls[0];
    // The raw machine guid must not appear in the kit call, and the log holds only the derived
    // id's first four characters followed by ***.
    EXPECT_EQ(engine.calls[0].find(machine), std::string::npos);
    EXPECT_EQ(capture.all().find(derived), std::string::npos) << "only a prefix is logged";
    EXPECT_NE(capture.all().find("openId=" + derived.substr(0, 4) + "***"), std::string::npos);
}
