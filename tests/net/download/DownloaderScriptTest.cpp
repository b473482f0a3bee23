// jsb.Downloader and jsb.loadImage of http URLs, from script, against the
// local HTTP peer; results arrive through the application's scheduler.
#include "DownloadTestSupport.h"
#include "jsb_module_register.h"

#include "platform/Application.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"
#include "support/EngineSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdlib.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;

// Each case gets a fresh temporary directory, a 64x64 Application with a script lifecycle, the
// native modules registered and a started script engine. Scripts see the peer's base URL as BASE
// and the directory as DIR.
class DownloaderScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // _peer is a member, so its process was started before SetUp ran. A port of 0 means the
        // peer never printed its "PORT" line, and every request below would fail.
        ASSERT_GT(_peer.port(), 0);
        char pattern[] = "/tmp/tarvo-jsdownload-XXXXXX";
        // mkdtemp rewrites the XXXXXX of the local buffer in place. The result is copied into an
        // fs::path before the buffer goes out of scope.
        _dir = mkdtemp(pattern);
        _app = std::make_unique<tarvo2d::Application>("download", 64, 64);
        _app->setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
        _engine = se::ScriptEngine::getInstance();
        registerAllNativeModules();
        ASSERT_TRUE(enginetest::start({}, enginetest::Registry::kWithout));
        // BASE is http("") so that scripts append paths such as '/file?size=10&seed=3'. DIR ends
        // in '/' so that scripts join names directly, as in DIR + 'two.bin'.
        eval("var BASE = '" + _peer.http("") + "'; var DIR = '" + _dir.string() + "/';");
    }
    void TearDown() override {
        // The engine is cleaned up while the application still exists. The directory removal takes
        // an error_code so that a failed removal does not throw out of TearDown.
        _engine->cleanup();
        _app.reset();
        std::error_code ignored;
        fs::remove_all(_dir, ignored);
    }
    se::Value eval(const std::string& code) { return enginetest::eval(code); }
    std::string text(const std::string& code) { return eval(code).toDisplayString(); }
    // The script condition is evaluated again after each 0.1 s scheduler frame, so callbacks
    // queued on the application's scheduler run between checks. Returns false once `seconds` pass
    // without the condition becoming true.
    bool waitFor(const std::string& condition, double seconds = 15) {
        auto scheduler = tarvo2d::Application::getScheduler();
        return tarvo_test::pumpUntil(*scheduler, [&] { return eval(condition).toBoolean(); }, seconds);
    }

    // Each case starts and stops its own peer, given the fixtures directory. The loadImage case
    // fetches /fixtures/images/rgba.png from it.
    nettest::HttpPeer _peer{TARVO_TEST_FIXTURES};
    fs::path _dir;
    std::unique_ptr<tarvo2d::Application> _app;
    se::ScriptEngine* _engine = nullptr;
};

// The progress handler pushes 'p' only when the last entry is not already 'p', so a run of reports
// collapses to one entry; log[0] being 'p' shows progress came before any success. t2 has no
// identifier, so its success logs "ok::true".
TEST_F(DownloaderScriptTest, FileTasksReportProgressThenSuccessWithTheDownloaderAsThis) {
    eval("var d = new jsb.Downloader(), log = [], got = 0, total = 0;"
         "d.setOnTaskProgress(function (t, n, sum, all) { total = sum; if (log[log.length - 1] !== 'p') log.push('p');"
         "  if (this !== d) log.push('bad this'); });"
         "d.setOnFileTaskSuccess(function (t) { log.push('ok:' + t.identifier + ':' + (this === d)); ++got; });"
         "d.setOnTaskError(function (t, c, i, m) { log.push('err:' + m); ++got; });"
         "var t1 = d.createDownloadFileTask(BASE + '/file?size=90000&seed=2', DIR + 'x/one.bin', 'one');"
         "var t2 = d.createDownloadFileTask(BASE + '/file?size=10&seed=3', DIR + 'two.bin');");
    // slice(-23) keeps exactly "/file?size=90000&seed=2" and slice(-9) keeps "x/one.bin", so the
    // check does not depend on the peer's port or the temporary directory.
    EXPECT_EQ(text("[t1.identifier, t1.requestURL.slice(-23), t1.storagePath.slice(-9)].join()"),
              "one,/file?size=90000&seed=2,x/one.bin");
    EXPECT_EQ(text("JSON.stringify(t2.identifier)"), "\"\"");
    // got counts both successes and errors, so 2 means both tasks ended, whichever way.
    ASSERT_TRUE(waitFor("got === 2"));
    EXPECT_EQ(text("log[0]"), "p");
    EXPECT_NE(text("log.join()").find("ok:one:true"), std::string::npos) << text("log.join()");
    EXPECT_NE(text("log.join()").find("ok::true"), std::string::npos) << text("log.join()");
    // The folder x did not exist before the task; it is created when the task is made.
    EXPECT_TRUE(readFile(_dir / "x" / "one.bin") == tarvo_test::peerContent(90000, 2));
}

// The empty URL is refused inside the create call itself: the call returns null, and the error
// handler has already run once when `sync` is read right after it.
TEST_F(DownloaderScriptTest, ErrorsReachTheErrorHandlerAndRefusalsGiveNull) {
    eval("var d = new jsb.Downloader({countOfMaxProcessingTasks: 2, timeoutInSeconds: 10, tempFileNameSuffix: '.part'});"
         "var errs = [];"
         "d.setOnTaskError(function (t, code, internal, msg) { errs.push([t.identifier, code, internal, msg].join('|')); });"
         "var refused = d.createDownloadFileTask('', DIR + 'a.bin', 'empty');"
         "var sync = errs.length;"
         "d.createDownloadFileTask(BASE + '/status/404', DIR + 'b.bin', 'missing');");
    EXPECT_TRUE(eval("refused === null").toBoolean());
    EXPECT_EQ(text("sync"), "1");
    // Fields are identifier|code|internal|message; a refusal carries code -1 and internal 0.
    EXPECT_EQ(text("errs[0]"), "empty|-1|0|URL or storage path is empty.");
    ASSERT_TRUE(waitFor("errs.length === 2"));
    // Only 15 characters are compared, which fixes the identifier, the code and the internal code,
    // but only the first letter of the message.
    EXPECT_EQ(text("errs[1]").substr(0, 15), "missing|-3|22|H");
    EXPECT_TRUE(fs::exists(_dir / "b.bin.part"));  // the chosen suffix
    // The failed task leaves its bytes under the suffixed temporary name, and no file at the
    // target.
    EXPECT_FALSE(fs::exists(_dir / "b.bin"));
    // A non-function clears the handler.
    eval("d.setOnTaskError(null); d.createDownloadFileTask(BASE + '/status/404', DIR + 'c.bin', 'quiet');");
    // The wait never ends early, so a full second of frames passes while the 404 completes. With
    // the handler cleared, errs must stay at two.
    tarvo_test::pumpUntil(*tarvo2d::Application::getScheduler(), [] { return false; }, 1.0);
    EXPECT_EQ(text("errs.length"), "2");
}

// Each snippet runs inside try/catch so that a thrown error cannot end the loop. Only the text
// written to the log is checked.
TEST_F(DownloaderScriptTest, BadConstructionAndForeignReceiversAreRefused) {
    struct Case {
        const char* code;
        const char* logged;
    } cases[] = {
        {"new jsb.Downloader({countOfMaxProcessingTasks: 2, timeoutInSeconds: 10})", "wrong number of arguments: 1"},
        {"new jsb.Downloader(5)", "Convert parameter to DownloaderHints failed!"},
        {"new jsb.Downloader(1, 2)", "wrong number of arguments: 2"},
        {"jsb.Downloader.prototype.createDownloadFileTask.call({}, 'a', 'b')", " : Invalid Native Object"},
        {"jsb.Downloader.prototype.setOnTaskError.call(new jsb.AudioProfile(), function () {})",
         " : Invalid Native Object"},
        {"jsb.Downloader.prototype.setOnTaskProgress.call(null, function () {})", " : Invalid Native Object"},
        {"new jsb.Downloader().createDownloadFileTask('a')", "wrong number of arguments: 1, was expecting 3"},
        {"new jsb.Downloader().setOnFileTaskSuccess()", "wrong number of arguments: 0, was expecting 1"},
    };
    for (const Case& c : cases) {
        // A capture per case, so each case searches only the log lines its own snippet produced.
        tarvo2d::ScopedLogCapture capture;
        eval(std::string("try { ") + c.code + "; } catch (e) {}");
        EXPECT_NE(capture.all().find(c.logged), std::string::npos) << c.code << "\n" << capture.all();
    }
}

// The downloader is reachable only inside the immediately invoked function, which has returned
// before the collection. The success must still be reported, so the running task keeps the
// downloader alive.
TEST_F(DownloaderScriptTest, AnUnreferencedDownloaderStillReportsItsTasks) {
    eval("var done = false;"
         "(function () { var d = new jsb.Downloader();"
         "  d.setOnFileTaskSuccess(function () { done = true; });"
         "  d.createDownloadFileTask(BASE + '/file?size=200000&delay=20', DIR + 'gc.bin'); })();");
    _engine->garbageCollect();
    ASSERT_TRUE(waitFor("done"));
    // Once reported, nothing holds it any more.
    eval("done = null;");
    // Collects again once the task has been reported, with no task left pending.
    _engine->garbageCollect();
}

// Each created task roots its downloader until its success or error has been
// reported, with a handler or without; a create call refused at once (its
// error reported inside the call) takes no root and gives none back.
TEST_F(DownloaderScriptTest, EachTaskHoldsItsDownloaderUntilReported) {
    eval("var d = new jsb.Downloader(), done = [];"
         "d.setOnFileTaskSuccess(function (t) { done.push('ok:' + t.identifier); });"
         "d.setOnTaskError(function (t) { done.push('err:' + t.identifier); });"
         "var bare = new jsb.Downloader();");
    se::Value d = eval("d");
    se::Value bare = eval("bare");
    ASSERT_TRUE(d.isObject() && bare.isObject());
    // Both downloaders have no tasks yet, so they share the same baseline root count.
    const uint32_t before = d.toObject()->getRootCount();
    ASSERT_EQ(bare.toObject()->getRootCount(), before);
    eval("d.createDownloadFileTask(BASE + '/file?size=10&seed=1', DIR + 'one.bin', 'one');"
         "d.createDownloadFileTask(BASE + '/status/404', DIR + 'two.bin', 'two');"
         "d.createDownloadFileTask('', DIR + 'three.bin', 'refused');"
         "bare.createDownloadFileTask(BASE + '/file?size=10&seed=2', DIR + 'four.bin');");
    // Only the refused task is reported during the create calls; the other tasks end later through
    // the scheduler.
    EXPECT_EQ(text("done.join()"), "err:refused");
    // Two roots come from 'one' and 'two', and none from the refused call. bare gets one root from
    // its single task.
    EXPECT_EQ(d.toObject()->getRootCount(), before + 2);
    EXPECT_EQ(bare.toObject()->getRootCount(), before + 1);
    // Three reports: 'refused', 'one' and 'two'. Once both of d's tasks are reported, d is back at
    // its baseline.
    ASSERT_TRUE(waitFor("done.length === 3")) << text("done.join()");
    EXPECT_EQ(d.toObject()->getRootCount(), before) << text("done.join()");
    auto scheduler = tarvo2d::Application::getScheduler();
    // bare has no handlers, so the end of its task is seen only as its root count falling back to
    // the baseline.
    EXPECT_TRUE(tarvo_test::pumpUntil(*scheduler, [&] { return bare.toObject()->getRootCount() == before; }, 15));
    EXPECT_TRUE(readFile(_dir / "four.bin") == tarvo_test::peerContent(10, 2));
}

TEST_F(DownloaderScriptTest, LoadImageFetchesHttpUrlsThroughTheDownloader) {
    eval("var img = null, failed = null;"
         "jsb.loadImage(BASE + '/fixtures/images/rgba.png', function (i) { img = i; });"
         "jsb.loadImage(BASE + '/status/404', function (i, e) { failed = [i, e]; });");
    ASSERT_TRUE(waitFor("img !== null && failed !== null"));
    EXPECT_EQ(text("[img.width, img.height, img.bpp].join()"), "4,3,32");
    // A failed loadImage passes the failure as the callback's second argument, with errorMsg set.
    EXPECT_EQ(text("failed[0].errorMsg"), "HTTP response code said error") << text("JSON.stringify(failed)");
}

}  // namespace
