/*
 * Tests the script loader helpers: the two name transforms, reading compiled .jsc files in
 * preference to .js sources, deciphering them with the xxtea key and inflating gzip payloads,
 * logging failures, caching required modules, the require globals and the debugger switch. The
 * fixture gives each test its own directory under the build tree, puts it on the search path and
 * sets the cipher key in SetUp. TearDown clears the key again. The gzip and encipher helpers build
 * .jsc contents the same way, so what the loader reads back can be compared with the source text.
 */
#include "EngineFixture.h"

#include "base/xxtea.h"
#include "platform/FileUtils.h"
#include "scripting/js-bindings/manual/jsb_global.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace jswrapper_test {
namespace {

// SetUp installs this same key, so data made by encipher can be deciphered by the loader during
// the test.
const char kKey[] = "loader-test-key";

// Window bits of 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper,
// which gives the output the gzip magic bytes the loader checks for. A single Z_FINISH call into a
// buffer 128 bytes larger than the input is enough for the short test texts; the string is then
// cut to total_out.
std::string gzip(const std::string& text) {
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(text.size() + 128, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// xxtea_encrypt returns a buffer that is released here with free, after its bytes are copied into
// the Data that is returned.
tarvo2d::Data encipher(const std::string& text) {
    xxtea_long length = 0;
    unsigned char* bytes = xxtea_encrypt(reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<xxtea_long>(text.size()),
                                         reinterpret_cast<const unsigned char*>(kKey), strlen(kKey), &length);
    tarvo2d::Data data;
    data.copy(bytes, static_cast<int32_t>(length));
    free(bytes);
    return data;
}

class ScriptLoader : public EngineTest {
protected:
    // Installs the loader globals (require, requireModule and the module machinery) whenever the
    // engine starts.
    void addRegisterCallbacks() override { _engine->addRegisterCallback(registerScriptLoaderGlobals); }

    void SetUp() override {
        EngineTest::SetUp();
        _files = tarvo2d::FileUtils::getInstance();
        // One folder per test: ctest runs the cases in parallel processes.
        _root = std::string(TARVO_BINARY_DIR) + "/jswrapper-loader/" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears files left by an earlier run of the same test, so each test starts from an empty
        // tree.
        _files->removeDirectory(_root + "/");
        ASSERT_TRUE(_files->createDirectory(_root + "/a"));
        // A directory with a dot in its name; CompiledNamesTable relies on it.
        ASSERT_TRUE(_files->createDirectory(_root + "/assets.old"));
        ASSERT_TRUE(_files->createDirectory(_root + "/game/src/lib"));
        // A directory name with an apostrophe; ModuleDirectoryIsAnEscapedLiteral relies on it.
        ASSERT_TRUE(_files->createDirectory(_root + "/it's"));
        _files->addSearchPath(_root, true);
        setScriptCipherKey(kKey);
        initFileOperationDelegate();
    }

    void TearDown() override {
        // Resets the key so later tests in the same process do not decipher with it.
        setScriptCipherKey("");
        EngineTest::TearDown();
    }

    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(_files->writeStringToFile(text, _root + "/" + name));
    }
    void writeData(const std::string& name, const tarvo2d::Data& data) {
        ASSERT_TRUE(_files->writeDataToFile(data, _root + "/" + name));
    }

    tarvo2d::FileUtils* _files = nullptr;
    std::string _root;
};

// The cut is made at the last dot unless that dot starts the name, even when it sits in a
// directory: "assets.old/file" loses ".old/file", while ".hidden" stays whole.
TEST(ScriptLoaderNames, StripFileExtensionTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a/b.js", "a/b"}, {"assets.old/file", "assets"}, {".hidden", ".hidden"},
        {"noext", "noext"}, {"x.min.js", "x.min"},         {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.out, stripFileExtension(c.in)) << c.in;
    }
}

// The rewrite adds ", currentScriptDir" before the first ')' after "requireModule(", not the
// matching one, so f(a) gets the argument. A newline before the ')', a missing ')', or an
// identifier character just before the name leaves the text unchanged.
TEST(ScriptLoaderNames, RequireModuleRewriteTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"requireModule(a)", "requireModule(a, currentScriptDir)"},
        {"x.requireModule(a)", "x.requireModule(a, currentScriptDir)"},
        {"myrequireModule(a)", "myrequireModule(a)"},
        {"var m = requireModule('m');", "var m = requireModule('m', currentScriptDir);"},
        {"requireModule(f(a))", "requireModule(f(a, currentScriptDir))"},
        {"requireModule(a\n)", "requireModule(a\n)"},
        // The byte before a match belongs to it: back-to-back calls rewrite the first only.
        {"requireModule(a)requireModule(b)", "requireModule(a, currentScriptDir)requireModule(b)"},
        {"(requireModule(a)) + requireModule(b)",
         "(requireModule(a, currentScriptDir)) + requireModule(b, currentScriptDir)"},
        {"requireModule(", "requireModule("},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.out, rewriteRequireModuleCalls(c.in)) << c.in;
    }
    // Large bundles are fine (no regex engine on the stack).
    std::string big;
    // 20000 calls; the check looks at the last one to show the whole input was processed.
    for (int i = 0; i < 20000; ++i) {
        big += " requireModule('m" + std::to_string(i) + "');";
    }
    EXPECT_NE(std::string::npos, rewriteRequireModuleCalls(big).find("requireModule('m19999', currentScriptDir)"));
}

// When both files exist, the .jsc one is used by every entry point: text, full path, raw bytes and
// evaluation. The value is the string literal's content, without quotes.
TEST_F(ScriptLoader, CompiledFileIsPreferredAndDeciphered) {
    write("a/b.js", "'plain'");
    writeData("a/b.jsc", encipher("'compiled'"));
    EXPECT_EQ("'compiled'", readScriptText("a/b.js"));
    EXPECT_EQ(_root + "/a/b.jsc", fullPathOfScript("a/b.js"));
    std::string bytes;
    readScriptBytes("a/b.js", [&](const uint8_t* data, size_t length) {
        bytes.assign(reinterpret_cast<const char*>(data), length);
    });
    EXPECT_EQ("'compiled'", bytes);
    se::Value v;
    EXPECT_TRUE(runScriptFile("a/b.js", &v));
    EXPECT_EQ("compiled", v.toString());
}

TEST_F(ScriptLoader, OnlyCompiledFileExists) {
    writeData("a/c.jsc", encipher("1 + 1"));
    // scriptFileExists only answers for the given name, yet the readers below still fall back to
    // the compiled file.
    EXPECT_FALSE(scriptFileExists("a/c.js"));
    EXPECT_EQ("1 + 1", readScriptText("a/c.js"));
    EXPECT_EQ(_root + "/a/c.jsc", fullPathOfScript("a/c.js"));
}

TEST_F(ScriptLoader, GzipDataIsInflatedOtherDataUsedAsIs) {
    writeData("a/z.jsc", encipher(gzip("'inflated'")));
    EXPECT_EQ("'inflated'", readScriptText("a/z.js"));
    // The explicit length of 18 is two gzip magic bytes followed by 16 characters. The magic makes
    // the loader try to inflate, the inflation fails, and the result is empty and logged.
    std::string raw("\x1F\x8B not really gzip", 18);
    writeData("a/broken.jsc", encipher(raw));
    tarvo2d::ScopedLogCapture capture;
    EXPECT_EQ("", readScriptText("a/broken.js"));
    EXPECT_NE(std::string::npos, capture.err().find("Can't decrypt code for a/broken.jsc"));
}

TEST_F(ScriptLoader, UndecipherableFileGivesNothing) {
    tarvo2d::Data garbage;
    // Twelve bytes that encipher did not produce, so deciphering fails.
    const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    garbage.copy(junk, sizeof(junk));
    writeData("a/bad.jsc", garbage);
    tarvo2d::ScopedLogCapture capture;
    EXPECT_EQ("", readScriptText("a/bad.js"));
    bool called = false;
    readScriptBytes("a/bad.js", [&](const uint8_t*, size_t) { called = true; });
    // On a failed decipher, readScriptBytes never calls its callback.
    EXPECT_FALSE(called);
    EXPECT_NE(std::string::npos, capture.err().find("): Can't decrypt code for a/bad.jsc\n"));
    // The error line carries an "[ERROR] (" prefix, and a closing parenthesis comes before the
    // message.
    EXPECT_NE(std::string::npos, capture.err().find("[ERROR] ("));
}

TEST_F(ScriptLoader, CompiledNamesTable) {
    writeData("assets.jsc", encipher("'dotted dir'"));
    // The compiled name follows stripFileExtension plus ".jsc": "assets.old/file" is looked up as
    // "assets.jsc".
    EXPECT_EQ("'dotted dir'", readScriptText("assets.old/file"));
    writeData(".hidden.jsc", encipher("'hidden'"));
    EXPECT_EQ("'hidden'", readScriptText(".hidden"));
}

TEST_F(ScriptLoader, MissingFileIsReported) {
    tarvo2d::ScopedLogCapture capture;
    EXPECT_EQ("", readScriptText("nothing/here.js"));
    EXPECT_NE(std::string::npos,
              capture.err().find("ScriptEngine::onGetStringFromFile nothing/here.js not found, possible missing file."));
}

// "lib" is resolved against the given directory to lib/index.js, and currentScriptDir is that
// module's directory. A second require returns the same exports object without running the file
// again (libLoads stays 1), and module.exports is not left on the global object.
TEST_F(ScriptLoader, ModulesResolveCacheAndReloadAfterRestart) {
    write("game/src/lib/index.js", "window.libLoads = (window.libLoads || 0) + 1; module.exports = {dir: currentScriptDir};");
    se::Value exports;
    ASSERT_TRUE(doModuleRequire("lib", &exports, _root + "/game/src"));
    ASSERT_TRUE(exports.isObject());
    global()->setProperty("e", exports);
    EXPECT_EQ(_root + "/game/src/lib", eval("e.dir").toString());
    se::Value again;
    ASSERT_TRUE(doModuleRequire("lib", &again, _root + "/game/src"));
    EXPECT_TRUE(exports.toObject()->strictEquals(again.toObject()));
    EXPECT_EQ(1, eval("libLoads").toInt32());
    EXPECT_TRUE(eval("module.exports === undefined").toBoolean());

    _engine->cleanup();
    // The loader globals are registered again before start, as the fixture does on its first
    // start.
    _engine->addRegisterCallback(registerScriptLoaderGlobals);
    ASSERT_TRUE(_engine->start());
    ASSERT_TRUE(doModuleRequire("lib", &again, _root + "/game/src"));
    // The restarted engine has a fresh global object and an empty module cache, so the count
    // starts again from 1.
    EXPECT_EQ(1, eval("libLoads").toInt32());  // evaluated again in the new engine
}

TEST_F(ScriptLoader, ModuleDirectoryIsAnEscapedLiteral) {
    write("it's/m.js", "module.exports = currentScriptDir;");
    se::Value exports;
    // An empty base directory resolves the module through the search path. The apostrophe reaches
    // currentScriptDir intact.
    ASSERT_TRUE(doModuleRequire("it's/m", &exports, ""));
    EXPECT_EQ(_root + "/it's", exports.toString());
}

TEST_F(ScriptLoader, FailedModuleIsCachedAsUndefined) {
    write("a/fails.js", "window.failLoads = (window.failLoads || 0) + 1; throw new Error('module broke');");
    tarvo2d::ScopedLogCapture quiet;
    // Starts as 5 so the test can show the cached result replaces it with undefined.
    se::Value exports(5);
    EXPECT_FALSE(doModuleRequire("a/fails", &exports, ""));
    // The second require succeeds from the cache without running the module again (failLoads stays
    // 1).
    EXPECT_TRUE(doModuleRequire("a/fails", &exports, ""));
    EXPECT_TRUE(exports.isUndefined());
    EXPECT_EQ(1, eval("failLoads").toInt32());
}

TEST_F(ScriptLoader, RequireGlobals) {
    write("a/main.js", "var mainRan = true; 'done'");
    // require runs a plain script and returns its completion value, without a module binding.
    EXPECT_EQ("done", eval("require('a/main.js')").toString());
    EXPECT_TRUE(eval("mainRan && typeof module === 'undefined'").toBoolean());
    tarvo2d::ScopedLogCapture capture;
    // With no argument, require gives undefined and logs the call's location.
    EXPECT_TRUE(eval("require()").isUndefined());
    EXPECT_NE(std::string::npos, capture.err().find("Failed to invoke require, location: "));
    EXPECT_TRUE(eval("requireModule('a/none')").isUndefined());
    EXPECT_NE(std::string::npos, capture.err().find("doModuleRequire a/none, buffer is empty!"));
    EXPECT_NE(std::string::npos, capture.err().find("Failed to invoke moduleRequire, location: "));
}

TEST_F(ScriptLoader, DebuggerSettingsTable) {
    // An empty host or a port of 0 is refused.
    EXPECT_FALSE(enableScriptDebugger("", 5086));
    EXPECT_FALSE(enableScriptDebugger("127.0.0.1", 0));
    EXPECT_TRUE(enableScriptDebugger("127.0.0.1", 5086, true));
    EXPECT_TRUE(_engine->isDebuggerEnabled());
    // Switches the debugger off again so it does not stay on after this test.
    _engine->enableDebugger("", 0);
}

}  // namespace
}  // namespace jswrapper_test
