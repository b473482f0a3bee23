// GCloudMsgNative from script, the completions reaching txGvoice, and the
// whole record-upload-download-play road through this build's kit.
#include "VoiceTestSupport.h"
#include "gcloudmsg_jsb.h"
#include "jsb_module_register.h"

#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"
#include "support/EngineSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using testfiles::readFile;

// Fixture that starts an application with a script lifecycle, registers the native modules and
// starts the script engine, then defines a global txGvoice handler whose four methods push
// "kind:text" strings into the global got array, so each test reads what script received.
class VoiceScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application is made before the engine starts, and TearDown cleans the engine before
        // resetting the application, so the engine never outlives it.
        _app = std::make_unique<tarvo2d::Application>("voice", 64, 64);
        _app->setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
        _engine = se::ScriptEngine::getInstance();
        registerAllNativeModules();
        // ASSERT_TRUE ends SetUp here if the engine does not start, so the handler script below is
        // never evaluated against an unstarted engine.
        ASSERT_TRUE(enginetest::start({}, enginetest::Registry::kWithout));
        eval("var got = [];"
             "var txGvoice = {"
             "  gvoice_OnUploadReccordFileComplete: function (t) { got.push('upload:' + t); },"
             "  OnDownloadRecordFileComplete: function (t) { got.push('download:' + t); },"
             "  OnPlayRecordFilComplete: function (t) { got.push('play:' + t); },"
             "  OnSpeechToTextFilComplete: function (t) { got.push('text:' + t); }"
             "};");
    }
    void TearDown() override {
        _engine->cleanup();
        _app.reset();
    }
    se::Value eval(const std::string& code) { return enginetest::eval(code); }
    // Runs one scheduler turn and answers what reached txGvoice since the last call.
    std::string delivered() {
        // Completions queued by the notify object reach script only when the scheduler runs, so
        // one update of 0.016 seconds must come before got is read.
        tarvo2d::Application::getScheduler()->update(0.016f);
        const std::string got = eval("got.join('|')").toString();
        // Emptying got after reading makes each call report only what arrived since the previous
        // call: one upload completion and two calls in a row give "upload:id-1" and then "".
        eval("got = [];");
        return got;
    }

    std::unique_ptr<tarvo2d::Application> _app;
    se::ScriptEngine* _engine = nullptr;
};

}  // namespace

TEST_F(VoiceScriptTest, TheGlobalHasItsNineFunctionsInOrder) {
    // Object.keys follows the order the binding defined its functions in, so this checks the order
    // as well as the nine names.
    EXPECT_EQ(eval("Object.keys(GCloudMsgNative).join()").toString(),
              "init,startRecord,stopRecord,uploadRecordedFile,downloadRecordedFile,playRecordedFile,stopPlayFile,"
              "speechToText,poll");
    EXPECT_EQ(eval("Object.keys(GCloudMsgNative).every(function (k) { return typeof GCloudMsgNative[k] === "
                   "'function'; })")
                  .toBoolean(),
              true);
}

TEST_F(VoiceScriptTest, InitWithFewerThanThreeArgumentsFailsTheCall) {
    tarvo2d::ScopedLogCapture capture;
    // With two arguments the binding rejects the call before the service runs: it answers
    // undefined, logs the failed invoke, and the service's "init begin" line never appears.
    EXPECT_TRUE(eval("GCloudMsgNative.init('1', 'k')").isUndefined());
    EXPECT_NE(capture.all().find("Failed to invoke js_gcloudmsg_init"), std::string::npos) << capture.all();
    EXPECT_EQ(capture.all().find("init begin"), std::string::npos);
}

TEST_F(VoiceScriptTest, CompletionsReachTxGvoiceOnTheNextUpdate) {
    // The notify object here is the one the service registers with the kit, so calling its methods
    // directly feeds completions with chosen codes into the same path the kit uses.
    gcloud_voice::IGCloudVoiceNotify* notify = GCloudMsgWrapper::getInstance()->notify();
    struct Case {
        std::function<void()> complete;
        const char* delivered;
        const char* secondLine;
    };
    // Each case pairs one completion with what got holds after the next update and a line it must
    // log; they show upload reaching script only with 12293 and a non-empty id, download only with
    // 12295 and a non-empty path, while play and speech-to-text are always delivered, with an
    // empty path or text when those are missing or the code differs.
    const Case cases[] = {
        {[&] { notify->OnUploadFile(12293, "/r.dat", "id-1"); }, "upload:id-1",
         "[pc][GCloud] OnUploadFile success, callback JS fileID=id-1\n"},
        {[&] { notify->OnUploadFile(12294, "/r.dat", "id-1"); }, "",
         "[pc][GCloud] OnUploadFile failed or fileID empty, skip JS callback\n"},
        {[&] { notify->OnUploadFile(12293, "/r.dat", ""); }, "",
         "[pc][GCloud] OnUploadFile failed or fileID empty, skip JS callback\n"},
        {[&] { notify->OnUploadFile(12293, nullptr, nullptr); }, "",
         "[pc][GCloud] OnUploadFile code=12293, filePath=null, fileID=null\n"},
        {[&] { notify->OnDownloadFile(12295, "/d.dat", "id-2"); }, "download:/d.dat",
         "[pc][GCloud] OnDownloadFile success, callback JS fp=/d.dat\n"},
        {[&] { notify->OnDownloadFile(12295, "", "id-2"); }, "",
         "[pc][GCloud] OnDownloadFile failed or path empty, skip JS callback\n"},
        {[&] { notify->OnDownloadFile(1, "/d.dat", "id-2"); }, "",
         "[pc][GCloud] OnDownloadFile failed or path empty, skip JS callback\n"},
        {[&] { notify->OnPlayRecordedFile(12297, "/p.dat"); }, "play:/p.dat",
         "[pc][GCloud] OnPlayRecordedFile done, callback JS\n"},
        {[&] { notify->OnPlayRecordedFile(99, "/p.dat"); }, "play:/p.dat",
         "[pc][GCloud] OnPlayRecordedFile not done normally, code=99\n"},
        {[&] { notify->OnPlayRecordedFile(12297, nullptr); }, "play:", "filePath=null\n"},
        {[&] { notify->OnSpeechToText(16385, "id-3", "hello there"); }, "text:hello there",
         "[pc][GCloud] OnSpeechToText success, text=hello there\n"},
        {[&] { notify->OnSpeechToText(16386, "id-3", "partial"); }, "text:",
         "[pc][GCloud] OnSpeechToText failed or result empty, code=16386\n"},
        {[&] { notify->OnSpeechToText(16385, "id-3", ""); }, "text:",
         "[pc][GCloud] OnSpeechToText failed or result empty, code=16385\n"},
    };
    for (const Case& c : cases) {
        tarvo2d::ScopedLogCapture capture;
        c.complete();
        // got is checked before delivered runs the scheduler, so a completion must never call
        // script from inside the notify callback itself.
        EXPECT_EQ(eval("got.length").toInt32(), 0) << "never delivered at once";
        EXPECT_EQ(delivered(), c.delivered) << c.secondLine;
        EXPECT_NE(capture.out().find(c.secondLine), std::string::npos) << capture.out();
    }
}

// The handler object and its methods are read at each delivery: a method
// deleted after it was once called, or a handler replaced by a non-object,
// gets no more calls.
TEST_F(VoiceScriptTest, CompletionsFindTheirMethodsAtDelivery) {
    gcloud_voice::IGCloudVoiceNotify* notify = GCloudMsgWrapper::getInstance()->notify();
    // Fires one completion of each kind with the codes that deliver, so a full delivery reads four
    // entries joined by '|' in call order.
    const std::function<void()> all = [&] {
        notify->OnUploadFile(12293, "/r.dat", "id-1");
        notify->OnDownloadFile(12295, "/d.dat", "id-1");
        notify->OnPlayRecordedFile(12297, "/p.dat");
        notify->OnSpeechToText(16385, "id-1", "words");
    };
    all();
    EXPECT_EQ(delivered(), "upload:id-1|download:/d.dat|play:/p.dat|text:words");

    // Deleted, then given back; replaced.
    eval("delete txGvoice.OnSpeechToTextFilComplete;");
    // With the method deleted the speech completion delivers nothing, and a method added again
    // afterwards is found on the next completion.
    notify->OnSpeechToText(16385, "id-1", "words");
    EXPECT_EQ(delivered(), "");
    eval("txGvoice.OnSpeechToTextFilComplete = function (t) { got.push('new text:' + t); };");
    notify->OnSpeechToText(16385, "id-1", "words");
    EXPECT_EQ(delivered(), "new text:words");
    eval("txGvoice.OnPlayRecordFilComplete = function (t) { got.push('new play:' + t); };");
    notify->OnPlayRecordedFile(12297, "/p.dat");
    EXPECT_EQ(delivered(), "new play:/p.dat");
    // Each value replaces the whole handler with something that is not an object; all four
    // completions must then deliver nothing.
    for (const char* handler : {"5", "null", "undefined", "'text'"}) {
        eval(std::string("txGvoice = ") + handler + ";");
        all();
        EXPECT_EQ(delivered(), "") << handler;
    }
    // A handler holding only the download method receives only the download, so each completion
    // looks up its own method and skips it when absent.
    eval("txGvoice = {OnDownloadRecordFileComplete: function (t) { got.push('other:' + t); }};");
    all();
    EXPECT_EQ(delivered(), "other:/d.dat");
}

TEST_F(VoiceScriptTest, AppliedMessageKeyMarksTheServiceReady) {
    GCloudMsgWrapper* service = GCloudMsgWrapper::getInstance();
    tarvo2d::ScopedLogCapture capture;
    // Code 12290 only logs a failure and 12289 sets the key-ready flag, as the two log lines
    // checked below show.
    service->notify()->OnApplyMessageKey(12290);
    EXPECT_NE(capture.out().find("[pc][GCloud] OnApplyMessageKey failed, code=12290\n"), std::string::npos);
    service->notify()->OnApplyMessageKey(12289);
    EXPECT_TRUE(service->isKeyReady());
    EXPECT_NE(capture.out().find("[pc][GCloud] OnApplyMessageKey success, m_keyReady=true\n"), std::string::npos);
    EXPECT_EQ(delivered(), "") << "no script method hears of the key";
}

// Record, upload, download, play and ask for text through the engine this
// build ships, as a game's script does it.
TEST_F(VoiceScriptTest, AMessageMakesTheWholeRoundThroughTheKit) {
    tarvo2d::ScopedLogCapture capture;
    EXPECT_EQ(eval("GCloudMsgNative.startRecord()").toInt32(), -1) << "not initialised yet";
    eval("GCloudMsgNative.init(4829301667, 'key', 'player')");  // numbers count as their text
    // The log shows only the first four characters of each id followed by ***, so 4829301667
    // becomes 4829*** and player becomes play***.
    EXPECT_NE(capture.out().find("init begin, appId=4829*** openId=play***"), std::string::npos);
    // A single poll lets the kit deliver the key completion that init requested, after which the
    // service reports the key ready.
    eval("GCloudMsgNative.poll()");
    EXPECT_TRUE(GCloudMsgWrapper::getInstance()->isKeyReady());
    // The start-up init that follows the scripts is skipped.
    GCloudMsgWrapper::getInstance()->init();
    EXPECT_NE(capture.out().find("init skipped"), std::string::npos);

    const std::string folder = voice_test::dataHome() + "/GVoice/";
    EXPECT_EQ(eval("GCloudMsgNative.startRecord()").toInt32(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // About 30 ms of recording is taken before stopping; stopRecord answers the fixed
    // record_tmp.dat in the GVoice folder under the data home.
    EXPECT_EQ(eval("var path = GCloudMsgNative.stopRecord(); path").toString(), folder + "record_tmp.dat");
    const std::string recorded = readFile(folder + "record_tmp.dat");
    ASSERT_GE(recorded.size(), 44u);
    EXPECT_EQ(recorded.substr(0, 4), "RIFF");

    EXPECT_EQ(eval("GCloudMsgNative.uploadRecordedFile(path)").toInt32(), 0);
    EXPECT_EQ(delivered(), "") << "completions wait for poll";
    eval("GCloudMsgNative.poll()");
    const std::string upload = delivered();
    ASSERT_EQ(upload.rfind("upload:", 0), 0u) << upload;
    // The upload delivery is "upload:" followed by the file id, so substr(7) drops the
    // seven-character prefix; the id itself must be 40 characters.
    const std::string fileId = upload.substr(7);
    EXPECT_EQ(fileId.size(), 40u);

    eval("GCloudMsgNative.downloadRecordedFile('" + fileId + "'); GCloudMsgNative.poll();");
    // The download is saved as dl_ plus the first 32 characters of the id plus .dat in the same
    // folder, and its bytes must equal the recording's.
    const std::string saved = folder + "dl_" + fileId.substr(0, 32) + ".dat";
    EXPECT_EQ(delivered(), "download:" + saved);
    EXPECT_EQ(readFile(saved), recorded);

    eval("GCloudMsgNative.downloadRecordedFile('0000000000000000000000000000000000000000');"
         "GCloudMsgNative.poll();");
    EXPECT_EQ(delivered(), "") << "an unknown message is a failed download";

    EXPECT_EQ(eval("GCloudMsgNative.playRecordedFile('" + saved + "')").toInt32(), 0);
    std::string played;
    // Playback ends on its own time, so the loop polls and updates up to 200 times 10 ms apart,
    // about two seconds, until the play delivery appears.
    for (int i = 0; i < 200 && played.empty(); ++i) {
        eval("GCloudMsgNative.poll()");
        played = delivered();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(played, "play:" + saved);
    EXPECT_NE(eval("GCloudMsgNative.stopPlayFile()").toInt32(), 0) << "nothing plays any more";

    eval("GCloudMsgNative.speechToText('" + fileId + "'); GCloudMsgNative.poll();");
    EXPECT_EQ(delivered(), "text:") << "this build has no recogniser";
    // The method is read at delivery: once deleted, nothing is called.
    eval("delete txGvoice.OnSpeechToTextFilComplete;");
    eval("GCloudMsgNative.speechToText('" + fileId + "'); GCloudMsgNative.poll();");
    EXPECT_EQ(delivered(), "");
    eval("txGvoice = 5;");
    eval("GCloudMsgNative.uploadRecordedFile(path); GCloudMsgNative.poll();");
    EXPECT_EQ(delivered(), "") << "a handler that is no object gets no call";
    // A path with no file behind it answers the kit's file error code instead of 0.
    EXPECT_EQ(eval("GCloudMsgNative.playRecordedFile('/no/such/file.dat')").toInt32(), gcloud_voice::kErrorFile);
}
