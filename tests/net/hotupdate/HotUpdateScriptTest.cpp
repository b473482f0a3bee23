// jsb.AssetsManager, jsb.EventAssetsManager and jsb.Manifest from script: an
// update against the local HTTP peer, a refusing verify function, a compare
// function, and receivers and arguments of the wrong class.
#include "net/download/DownloadTestSupport.h"
#include "net/hotupdate/HotUpdateTestSupport.h"
#include "jsb_module_register.h"

#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"
#include "support/EngineSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;
using tarvo_test::md5;

class HotUpdateScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable array
        // and not a string literal; `_dir` keeps the folder it created, and TearDown removes it.
        char pattern[] = "/tmp/tarvo-jshotupdate-XXXXXX";
        _dir = mkdtemp(pattern);
        _peer = std::make_unique<nettest::HttpPeer>(_dir.string());
        // A port above zero shows the peer process came up. An ASSERT inside SetUp ends the test
        // before any script runs against a dead peer.
        ASSERT_GT(_peer->port(), 0);
        // The search paths are saved here because FileUtils is a shared instance, and TearDown
        // puts them back so the next test starts from the same list.
        _searchPaths = tarvo2d::FileUtils::getInstance()->getSearchPaths();
        // Server: version 1.1 with a.txt and sub/b.js; package: 1.0 with an old a.txt.
        const std::string keys = "\"packageUrl\": \"" + _peer->http("/fixtures/remote/") +
                                 "\", \"remoteManifestUrl\": \"" + _peer->http("/fixtures/remote/project.manifest") +
                                 "\", \"remoteVersionUrl\": \"" + _peer->http("/fixtures/remote/version.manifest") + "\"";
        // The server side lives under `_dir/remote` and is reached through the /fixtures/remote/
        // URLs in `keys`. Each md5 in the server manifest is taken from the exact bytes written,
        // so a correct download passes its check. The size 5 is the length of "new a".
        writeFile(_dir / "remote" / "a.txt", "new a");
        writeFile(_dir / "remote" / "sub" / "b.js", "var b = 1;");
        writeFile(_dir / "remote" / "project.manifest",
                  "{" + keys + ", \"version\": \"1.1\", \"assets\": {\"a.txt\": {\"md5\": \"" + md5("new a") +
                      "\", \"size\": 5}, \"sub/b.js\": {\"md5\": \"" + md5("var b = 1;") + "\"}}}");
        writeFile(_dir / "remote" / "version.manifest", "{" + keys + ", \"version\": \"1.1\"}");
        // The package lists a.txt with the md5 "old", which never matches the server's, so a.txt
        // always counts as changed. The version is 1.0 against the server's 1.1.
        writeFile(_dir / "package" / "project.manifest",
                  "{" + keys + ", \"version\": \"1.0\", \"assets\": {\"a.txt\": {\"md5\": \"old\"}}}");

        _app = std::make_unique<tarvo2d::Application>("hotupdate", 64, 64);
        _app->setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
        _engine = se::ScriptEngine::getInstance();
        // The native modules are registered before the engine starts, so the jsb classes exist in
        // the script context that the tests evaluate.
        registerAllNativeModules();
        ASSERT_TRUE(enginetest::start({}, enginetest::Registry::kWithout));
        // Every test script reaches the package manifest and the storage folder through the
        // globals PACKAGE and STORAGE.
        eval("var PACKAGE = '" + (_dir / "package" / "project.manifest").string() + "'; var STORAGE = '" +
             (_dir / "storage").string() + "';");
    }
    void TearDown() override {
        // The engine is cleaned up before the application is reset, and any error from removing
        // the folder is ignored so cleanup cannot fail a test.
        _engine->cleanup();
        _app.reset();
        tarvo2d::FileUtils::getInstance()->setSearchPaths(_searchPaths);
        std::error_code ignored;
        fs::remove_all(_dir, ignored);
    }
    se::Value eval(const std::string& code) { return enginetest::eval(code); }
    std::string text(const std::string& code) { return eval(code).toDisplayString(); }
    // The script condition is evaluated once per pumped frame. The result is false if it never
    // became true within `seconds`.
    bool waitFor(const std::string& condition, double seconds = 20) {
        auto scheduler = tarvo2d::Application::getScheduler();
        return tarvo_test::pumpUntil(*scheduler, [&] { return eval(condition).toBoolean(); }, seconds);
    }

    fs::path _dir;
    std::unique_ptr<nettest::HttpPeer> _peer;
    std::vector<std::string> _searchPaths;
    std::unique_ptr<tarvo2d::Application> _app;
    se::ScriptEngine* _engine = nullptr;
};

// Each event is checked to be a jsb.EventAssetsManager for this same manager, and `bad event` is
// logged otherwise. Every code except 5 is recorded, and codes 8 and 9 set `done`.
const char* const kCollect =
    "var codes = [], done = false, am = new jsb.AssetsManager(PACKAGE, STORAGE);"
    "am.setEventCallback(function (e) {"
    "  if (!(e instanceof jsb.EventAssetsManager) || e.getAssetsManagerEx() !== am) codes.push('bad event');"
    "  var c = e.getEventCode(); if (c !== 5) codes.push(c);"
    "  if (c === 8 || c === 9) done = true; });";

TEST_F(HotUpdateScriptTest, AnUpdateFromScriptInstallsTheNewVersion) {
    eval(kCollect);
    EXPECT_EQ(text("am.getState()"), "1");
    EXPECT_EQ(text("am.getLocalManifest().getVersion()"), "1.0");
    eval("am.update();");
    ASSERT_TRUE(waitFor("done"));
    // Removing code 6 gives an exact expected list, however many of those events arrived.
    EXPECT_EQ(text("codes.filter(function (c) { return c !== 6; }).join()"), "3,8");
    EXPECT_EQ(text("am.getState()"), "12");
    EXPECT_EQ(text("am.getLocalManifest().getVersion()"), "1.1");
    EXPECT_EQ(text("am.getRemoteManifest()"), "null");
    // sub/b.js has no size in the server manifest and is still installed under storage, keeping
    // its subfolder.
    EXPECT_EQ(readFile(_dir / "storage" / "sub" / "b.js"), "var b = 1;");
}

TEST_F(HotUpdateScriptTest, AVerifyFunctionThatRefusesFailsTheUpdate) {
    eval(kCollect);
    // The verify function logs path, size and whether the md5 has 32 characters, and it refuses
    // sub/b.js. Its size is reported as 0 because its manifest entry has none.
    eval("var seen = []; am.setVerifyCallback(function (path, asset) {"
         "  seen.push(asset.path + ':' + asset.size + ':' + (asset.md5.length === 32));"
         "  return asset.path !== 'sub/b.js'; });"
         "am.update();");
    ASSERT_TRUE(waitFor("done"));
    EXPECT_NE(text("codes.join()").find("7"), std::string::npos) << text("codes.join()");
    EXPECT_EQ(text("codes[codes.length - 1]"), "9");
    EXPECT_EQ(text("seen.sort().join()"), "a.txt:5:true,sub/b.js:0:true");
    EXPECT_FALSE(fs::exists(_dir / "storage" / "a.txt"));  // nothing installed
}

TEST_F(HotUpdateScriptTest, ACompareFunctionDecidesAndABadAnswerCountsAsEqual) {
    eval(kCollect);
    // The compare function answers a string instead of a number, and the only event expected is
    // code 4.
    eval("am.setVersionCompareHandle(function (a, b) { return 'newer'; }); am.checkUpdate();");
    ASSERT_TRUE(waitFor("codes.length > 0"));
    EXPECT_EQ(text("codes.join()"), "4");  // up to date
}

TEST_F(HotUpdateScriptTest, AManagerAndAManifestUseTheFileUtilsThatReplacedTheOneTheyStartedWith) {
    // The manager and the manifest are created before the FileUtils delegate is reset and the
    // instance is fetched again. The loads that follow must therefore read PACKAGE through the
    // FileUtils in place after the reset.
    eval("var am = new jsb.AssetsManager('', STORAGE); var m = new jsb.Manifest();"
         "jsb.FileUtils.setDelegate(null); jsb.FileUtils.getInstance();");
    EXPECT_EQ(text("am.loadLocalManifest(PACKAGE)"), "true");
    EXPECT_EQ(text("am.getLocalManifest().getVersion()"), "1.0");
    EXPECT_EQ(text("m.parseFile(PACKAGE); [m.isLoaded(), m.getVersion()].join()"), "true,1.0");
}

TEST_F(HotUpdateScriptTest, ADeeplyNestedManifestFromScriptIsNotLoaded) {
    eval("var deep = '['.repeat(100000) + ']'.repeat(100000);"
         "var m = new jsb.Manifest(); m.parseJSONString(deep, '/root/');"
         "var n = new jsb.Manifest('{\"version\": \"3\", \"x\": ' + deep + '}', '/root/');");
    EXPECT_EQ(text("[m.isLoaded(), n.isLoaded()].join()"), "false,false");
    eval("m.parseJSONString('{\"version\": \"2\", \"x\": ' + '['.repeat(50) + ']'.repeat(50) + '}', '/root/');");
    EXPECT_EQ(text("[m.isLoaded(), m.getVersion()].join()"), "true,2");
}

TEST_F(HotUpdateScriptTest, ArgumentsAndReceiversOfTheWrongKindAreRefused) {
    struct Case {
        const char* code;
        const char* logged;
    } cases[] = {
        {"new jsb.AssetsManager(PACKAGE)", "wrong number of arguments: 1"},
        {"new jsb.EventAssetsManager('x')", "wrong number of arguments: 1, was expecting 3"},
        {"new jsb.AssetsManager(PACKAGE, STORAGE).loadLocalManifest(new jsb.Downloader(), STORAGE)",
         "wrong number of arguments: 2"},
        {"jsb.AssetsManager.prototype.update.call(new jsb.Manifest())", " : Invalid Native Object"},
        {"jsb.Manifest.prototype.getVersion.call({})", " : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh log capture, and the try/catch keeps a thrown error from stopping
        // the loop. The case passes when its expected fragment appears anywhere in the log.
        tarvo2d::ScopedLogCapture capture;
        eval(std::string("try { ") + c.code + "; } catch (e) {}");
        EXPECT_NE(capture.all().find(c.logged), std::string::npos) << c.code << "\n" << capture.all();
    }
    // After the refused calls, the well-formed calls still work. The storage folders differ (x,
    // y), so each manager gets a folder of its own.
    eval("var m = new jsb.Manifest('{\"version\": \"2\"}', '/root/');");
    EXPECT_EQ(text("[m.isLoaded(), m.getVersion(), m.getManifestRoot(), new jsb.Manifest().isLoaded()].join()"),
              "true,2,/root/,false");
    EXPECT_EQ(text("new jsb.AssetsManager('', STORAGE + 'x').loadLocalManifest(null, STORAGE)"), "false");
    EXPECT_EQ(text("new jsb.AssetsManager('', STORAGE + 'y').loadLocalManifest(m, STORAGE + 'y')"), "true");
    // An event built with a null manager still answers getPercent, returning 0.
    EXPECT_EQ(text("new jsb.EventAssetsManager('e', null, 5).getPercent()"), "0");
}

}  // namespace
