// jsb.loadImage and jsb.saveImageData inside a started script engine, with a
// scheduler and an image pool of the test's own.
#include <gtest/gtest.h>

#include "base/Image.h"
#include "base/Scheduler.h"
#include "base/ThreadPool.h"
#include "platform/FileUtils.h"
#include "platform/ImageFiles.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_image.h"
#include "support/EngineSupport.h"
#include "unit/images/ImageTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tarvo2d::testing::Bytes;
using tarvo2d::testing::patternPixels;
using tarvo2d::testing::readFixture;

std::string fixturePath(const std::string& name) {
    return std::string(TARVO_TEST_FIXTURES) + "/images/" + name;
}

// Standard padded base64, used to build data: URLs from fixture bytes; for example, one byte 0x4D
// gives n = 0x4D0000, indices 19 and 16, and so "TQ=="; an empty input gives an empty string.
std::string base64(const Bytes& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into a 24-bit group, with missing trailing bytes taken as zero
        // so the shifts below still work on a short last group.
        const uint32_t n = (uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        // A group with only one or two real bytes ends in one or two '=' instead of characters
        // drawn from the zero padding.
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// Decimal bytes separated by commas, matching JavaScript's Array.join() text so that C++
// expectations compare directly with evalText; for example, {1, 2, 255} gives "1,2,255".
std::string joined(const Bytes& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += (i ? "," : "") + std::to_string(bytes[i]);
    }
    return out;
}

// Makes jsb (reusing an existing one) and defines the image functions on it.
bool registerForTest(se::Object* global) {
    se::Value jsb;
    se::Object* obj = nullptr;
    // An existing jsb object gets an extra reference here, so the single decRef below balances
    // whichever branch ran.
    if (global->getProperty("jsb", &jsb) && jsb.isObject()) {
        obj = jsb.toObject();
        obj->incRef();
    } else {
        obj = se::Object::createPlainObject();
        global->setProperty("jsb", se::Value(obj));
    }
    registerImageFunctions(obj);
    obj->decRef();
    return true;
}

// Every callback pushes its own argument list, so results[i].length is the number of arguments the
// i-th callback received and results[i][0] is its first argument.
const char kPrelude[] = R"JS(
var results = [];
function record() { results.push(Array.prototype.slice.call(arguments)); }
)JS";

// Each test gets its own scheduler, its own three-worker pool and a counter of scheduler requests,
// all installed through the image source hooks before the engine starts.
class LoadImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        _scheduler = std::make_shared<tarvo2d::Scheduler>();
        _pool = std::shared_ptr<tarvo2d::ThreadPool>(tarvo2d::ThreadPool::createFixedPool(3));
        _posts = std::make_shared<std::atomic<int>>(0);
        // Local copies let the lambda hold its own shared references, independent of the fixture
        // members that TearDown resets.
        std::shared_ptr<tarvo2d::Scheduler> scheduler = _scheduler;
        std::shared_ptr<std::atomic<int>> posts = _posts;
        // Workers ask for the scheduler right before they post a result.
        setImageSchedulerSource([scheduler, posts] {
            // Counts requests rather than deliveries: a worker asks just before posting, so _posts
            // shows work finished even while the callback is still queued.
            ++*posts;
            return scheduler;
        });
        // Reads _pool on every request, so a test that swaps the source or resets _pool changes
        // what later loads get.
        setImagePoolSource([this] { return _pool; });
        // With no starter, http and https loads take the download-unavailable path that
        // HttpWithoutDownloaderReportsTheFailure checks.
        setImageDownloadStarter(nullptr);
        startEngine();
        // The process id keeps concurrent runs of this binary from sharing or deleting each
        // other's directory.
        _tmp = std::filesystem::temp_directory_path() / ("jsimage-" + std::to_string(getpid()));
        std::filesystem::create_directories(_tmp);
    }

    void TearDown() override {
        _pool.reset();  // joins the workers: nothing posts after this
        // The engine is cleaned up only after the workers are joined, so no decode can finish
        // against an engine that is already gone.
        _engine->cleanup();
        // Clearing the hooks keeps the next test from reaching this fixture's scheduler, pool or
        // starter.
        setImageSchedulerSource(nullptr);
        setImagePoolSource(nullptr);
        setImageDownloadStarter(nullptr);
        _scheduler.reset();  // drops undelivered results
        std::filesystem::remove_all(_tmp);
    }

    // Also used by ResultsInFlightAcrossARestartAreDropped to restart; each start runs the prelude
    // again, so results begins empty.
    void startEngine() {
        _engine = se::ScriptEngine::getInstance();
        // A failed start ends only this helper, skipping the prelude; gtest still marks the test
        // failed.
        ASSERT_TRUE(enginetest::start({registerForTest}));
        eval(kPrelude);
    }

    // EXPECT rather than ASSERT, so a failing script is reported with its code and an undefined
    // value is returned.
    se::Value eval(const std::string& code) {
        se::Value result;
        EXPECT_TRUE(_engine->evalString(code.c_str(), static_cast<ssize_t>(code.size()), &result, "test.js"))
            << code;
        return result;
    }
    std::string evalText(const std::string& code) { return eval(code).toDisplayString(); }
    int resultCount() { return eval("results.length").toInt32(); }

    // Loads `path` (a JS string literal's contents) recording into `results`.
    std::string load(const std::string& path) {
        // String() turns the binding's return value into text, so a load that returns nothing
        // reads as "undefined".
        return evalText("String(jsb.loadImage(" + quote(path) + ", record))");
    }
    // Backslash-escapes quotes and backslashes; for example, a'b\c becomes 'a\'b\\c'.
    static std::string quote(const std::string& text) {
        std::string out = "'";
        for (char c : text) {
            if (c == '\'' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        return out + "'";
    }

    // Waits (bounded) until `count` decode results were handed to the scheduler.
    bool waitForPosts(int count) {
        // At most 10000 one-millisecond sleeps, roughly a ten-second ceiling before the caller's
        // assertion fails.
        for (int i = 0; i < 10000 && _posts->load() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return _posts->load() >= count;
    }
    // Runs scheduler updates (bounded) until `count` callbacks happened.
    bool pumpUntilResults(int count) {
        // Each round runs queued scheduler work with a zero time step, then the engine's tasks,
        // and only then reads results, so a callback delivered in this round is counted.
        for (int i = 0; i < 10000; ++i) {
            _scheduler->update(0.0f);
            _engine->pumpTasks();
            if (resultCount() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Lets the workers finish whatever they took and runs the queue.
    void settle() {
        // The sleep gives workers time to reach the scheduler, and the updates deliver anything
        // queued; tests use this to show that nothing arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int i = 0; i < 5; ++i) {
            _scheduler->update(0.0f);
        }
    }

    std::string writeFile(const std::string& name, const Bytes& bytes) {
        const std::string path = (_tmp / name).string();
        // The stream is temporary and closes at the end of this statement, so the file is complete
        // when its path is returned; empty bytes give a zero-length file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    se::ScriptEngine* _engine = nullptr;
    std::shared_ptr<tarvo2d::Scheduler> _scheduler;
    std::shared_ptr<tarvo2d::ThreadPool> _pool;
    // Shared with the scheduler-source lambda, which increments it from worker threads.
    std::shared_ptr<std::atomic<int>> _posts;
    std::filesystem::path _tmp;
};

TEST_F(LoadImageTest, FileResultArrivesOnlyInASchedulerUpdate) {
    // The load returns at once; the decode runs on a worker.
    EXPECT_EQ(load(fixturePath("rgba.png")), "undefined");
    ASSERT_TRUE(waitForPosts(1));
    // After the worker has posted, the short sleep shows that posting alone never runs the
    // callback.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(resultCount(), 0) << "no callback before the main thread runs its queue";
    ASSERT_TRUE(pumpUntilResults(1));
    ASSERT_EQ(resultCount(), 1);
    EXPECT_EQ(evalText("results[0].length"), "1");
    // An uncompressed image has no mipmaps key, and its pixels come as a Uint8Array.
    EXPECT_EQ(evalText("var r = results[0][0]; [r.width, r.height, r.bpp, r.hasAlpha, r.compressed, "
                       "r.numberOfMipmaps, r.premultiplyAlpha, r.glFormat, r.glInternalFormat, r.glType, "
                       "'mipmaps' in r, r.data instanceof Uint8Array].join()"),
              "4,3,32,true,false,0,false,6408,6408,5121,false,true");
    // The 4x3 fixture holds the same bytes as patternPixels(4).
    EXPECT_EQ(evalText("Array.from(results[0][0].data).join()"), joined(patternPixels(4)));
    // The key order is part of the contract checked here.
    EXPECT_EQ(evalText("Object.keys(results[0][0]).join()"),
              "data,width,height,premultiplyAlpha,bpp,hasAlpha,compressed,numberOfMipmaps,glFormat,"
              "glInternalFormat,glType");
}

// Every road to the same PNG delivers the same pixels.
TEST_F(LoadImageTest, PathFileUrlAndDataUrlDecodeAlike) {
    // Lets the bare name "rgba.png" resolve through the file search path.
    tarvo2d::FileUtils::getInstance()->addSearchPath(std::string(TARVO_TEST_FIXTURES) + "/images", false);
    const std::string sources[] = {
        "rgba.png",
        "file://" + fixturePath("rgba.png"),  // three slashes: the absolute path after the prefix
        "data:image/png;base64," + base64(readFixture("rgba.png")),
        "data:;base64," + base64(readFixture("rgba.png")),
    };
    int expected = 0;
    for (const std::string& source : sources) {
        // Only the first 40 characters, so long base64 sources keep the trace readable.
        SCOPED_TRACE(source.substr(0, 40));
        load(source);
        ++expected;
        // Each source's callback must arrive before the next load, so results[expected - 1]
        // belongs to this source.
        ASSERT_TRUE(pumpUntilResults(expected));
        const std::string at = "results[" + std::to_string(expected - 1) + "]";
        EXPECT_EQ(evalText(at + ".length"), "1");
        EXPECT_EQ(evalText("Array.from(" + at + "[0].data).join()"), joined(patternPixels(4)));
    }
}

TEST_F(LoadImageTest, GreyPngArrivesAsOpaqueRGBA) {
    load(fixturePath("grey.png"));
    ASSERT_TRUE(pumpUntilResults(1));
    // Grey input still comes out as 32-bit RGBA with hasAlpha set; 48 bytes are 12 pixels of 4
    // bytes.
    EXPECT_EQ(evalText("var r = results[0][0]; [r.bpp, r.hasAlpha, r.glFormat, r.glInternalFormat, r.data.length]"
                       ".join()"),
              "32,true,6408,6408,48");
    // Each pixel must have equal red, green and blue channels and alpha 255.
    EXPECT_EQ(evalText("var d = results[0][0].data, ok = true;"
                       "for (var i = 0; i < d.length; i += 4) ok = ok && d[i] === d[i+1] && d[i] === d[i+2] && "
                       "d[i+3] === 255; ok"),
              "true");
}

// A 16-bit TGA is handed over as GL's UNSIGNED_SHORT_5_5_5_1 words: read as
// GL reads them (red in the top five bits, alpha in bit 0), each pixel has
// the channels the file holds (see tests/fixtures/images/make_fixtures.sh).
TEST_F(LoadImageTest, SixteenBitTgaArrivesAsGLWords) {
    load(fixturePath("rgb16_alpha.tga"));
    ASSERT_TRUE(pumpUntilResults(1));
    // Two bytes per pixel: 4x2 pixels give 16 bytes.
    EXPECT_EQ(evalText("var r = results[0][0]; [r.width, r.height, r.bpp, r.hasAlpha, r.premultiplyAlpha, r.glFormat,"
                       " r.glInternalFormat, r.glType, r.data.length].join()"),
              "4,2,16,true,false,6408,6408,32820,16");
    // Rebuilds each little-endian word and splits it into its 5, 5, 5 and 1 bit fields; for
    // example, the first expected pixel "0 31 14 1" means red 0, green 31, blue 14 and alpha set.
    EXPECT_EQ(evalText("var d = results[0][0].data, p = [];"
                       "for (var i = 0; i < d.length; i += 2) { var w = d[i] | d[i + 1] << 8;"
                       " p.push([w >> 11, (w >> 6) & 31, (w >> 1) & 31, w & 1].join(' ')); } p.join()"),
              "0 31 14 1,31 0 0 0,1 2 3 1,16 8 4 0,31 31 31 1,31 31 31 1,10 21 5 1,5 10 21 0");
}

TEST_F(LoadImageTest, AlphaOnlyImageKeepsItsMask) {
    // A 4x4 container with one 8-bit alpha channel.
    const Bytes pvr = tarvo2d::testing::makePvrV3(4, 4, tarvo2d::testing::pvr3Format("a", 8, 0, 0, 0), 1, 0, 0, 16);
    load("data:application/octet-stream;base64," + base64(pvr));
    ASSERT_TRUE(pumpUntilResults(1));
    // The test container's pixel i holds i + 3.
    EXPECT_EQ(evalText("var d = results[0][0].data, a = [];"
                       "for (var i = 0; i < d.length; i += 4) { if (d[i] !== 255 || d[i+1] !== 255 || d[i+2] !== 255)"
                       " a.push('x'); a.push(d[i+3]); } a.join()"),
              "3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18");
}

TEST_F(LoadImageTest, CompressedTextureArrivesWithItsMipmapTable) {
    // Decoding the file directly gives the expected mipmap table as "offset:len" pairs joined by
    // ';'.
    Bytes dds = readFixture("dxt1_mips.dds");
    tarvo2d::Image* image = new tarvo2d::Image();
    ASSERT_TRUE(tarvo2d::decodeImage(*image, dds.data(), static_cast<ptrdiff_t>(dds.size())));
    std::string table;
    for (int i = 0; i < image->getNumberOfMipmaps(); ++i) {
        table += (i ? ";" : "") + std::to_string(image->getMipmaps()[i].offset) + ":" +
                 std::to_string(image->getMipmaps()[i].len);
    }
    const int levels = image->getNumberOfMipmaps();
    // The expected values were copied into strings first, since the image is released here.
    image->release();

    load(fixturePath("dxt1_mips.dds"));
    ASSERT_TRUE(pumpUntilResults(1));
    EXPECT_EQ(evalText("var r = results[0][0]; [r.compressed, r.numberOfMipmaps, r.mipmaps.length].join()"),
              "true," + std::to_string(levels) + "," + std::to_string(levels));
    EXPECT_EQ(evalText("results[0][0].mipmaps.map(function(m) { return m.offset + ':' + m.length; }).join(';')"),
              table);
    // The data handed to script is the file minus its first 128 bytes.
    EXPECT_EQ(evalText("results[0][0].data.length"), std::to_string(dds.size() - 128));
}

// A non-square RGBA8888 chain arrives with every level down to 1x1, each
// at the place the file keeps it.
TEST_F(LoadImageTest, NonSquarePvrChainArrivesWhole) {
    // 16x8 RGBA8888 levels take 512, 128, 32, 8 and 4 bytes (16x8, 8x4, 4x2, 2x1 and 1x1 at 4
    // bytes a pixel), 684 in all, with offsets that are the running sums.
    const Bytes pvr = tarvo2d::testing::toolPvrV3(16, 8, tarvo2d::testing::pvr3Format("rgba", 8, 8, 8, 8), 4, true, 0);
    load("data:application/octet-stream;base64," + base64(pvr));
    ASSERT_TRUE(pumpUntilResults(1));
    EXPECT_EQ(evalText("var r = results[0][0]; [r.width, r.height, r.compressed, r.data.length].join()"),
              "16,8,false,684");
    EXPECT_EQ(evalText("results[0][0].mipmaps.map(function(m) { return m.offset + ':' + m.length; }).join(';')"),
              "0:512;512:128;640:32;672:8;680:4");
    // The 2x1 and 1x1 levels (the chain's fourth and fifth) hold their own bytes.
    EXPECT_EQ(evalText("var d = results[0][0].data; Array.prototype.slice.call(d, 672, 684).join()"),
              "68,68,68,68,68,68,68,68,85,85,85,85");
}

TEST_F(LoadImageTest, EmptyPathCallsBackAtOnceWithoutArguments) {
    // An empty path calls back synchronously: the result is there without pumping and has no
    // arguments.
    EXPECT_EQ(load(""), "undefined");
    ASSERT_EQ(resultCount(), 1);
    EXPECT_EQ(evalText("results[0].length"), "0");
}

// Loads that fail before any work starts: the binding fails and the callback
// is never called.
TEST_F(LoadImageTest, RefusedLoadsNeverCallBack) {
    struct Case {
        const char* name;
        std::string call;
        std::string message;
    };
    // These calls fail in the binding: bad arity, a callback that is not a function, a missing
    // file, or base64 that decodes to nothing; "QUJDR" has five characters, which leaves an
    // incomplete group.
    const Case cases[] = {
        {"missing file", "jsb.loadImage('no/such/image.png', record)", "File (no/such/image.png) doesn't exist!"},
        {"missing relative file URL", "jsb.loadImage('file://no/such.png', record)",
         "File (file://no/such.png) doesn't exist!"},
        {"empty base64", "jsb.loadImage('data:image/png;base64,', record)", "Decode base64 image data failed!"},
        {"no base64 characters", "jsb.loadImage('data:image/png;base64,@@@@', record)",
         "Decode base64 image data failed!"},
        {"broken base64 group", "jsb.loadImage('data:image/png;base64,QUJDR', record)",
         "Decode base64 image data failed!"},
        {"one argument", "jsb.loadImage('a.png')", "wrong number of arguments: 1, was expecting 2"},
        {"three arguments", "jsb.loadImage('a.png', record, 1)", "wrong number of arguments: 3, was expecting 2"},
        {"callback not a function", "jsb.loadImage('" + fixturePath("rgba.png") + "', 42)",
         "js_loadImage : Error processing arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own capture, so a message can only come from its own call.
        tarvo2d::ScopedLogCapture log;
        EXPECT_EQ(evalText("String(" + c.call + ")"), "undefined");
        EXPECT_NE(log.all().find(c.message), std::string::npos) << log.all();
        EXPECT_NE(log.all().find("[ERROR] Failed to invoke js_loadImage"), std::string::npos) << log.all();
    }
    // The settle gives stray work time to show up; zero posts means no worker even reached the
    // scheduler.
    settle();
    EXPECT_EQ(resultCount(), 0);
    EXPECT_EQ(_posts->load(), 0) << "nothing was queued";
}

// Decoding failures call back without an image object.
TEST_F(LoadImageTest, UndecodableDataCallsBackWithoutArguments) {
    // These sources pass the binding's checks and reach a worker, but decoding fails, so the
    // callback arrives through the scheduler with no arguments.
    const std::string empty = writeFile("empty.png", Bytes());
    const std::string garbage = writeFile("garbage.png", Bytes(100, 0x5A));
    const Bytes png = readFixture("rgba.png");
    const std::string sources[] = {
        empty,
        garbage,
        // An absolute path is taken as it is, existing or not; reading it fails.
        "file://" + (_tmp / "absent.png").string(),
        "data:image/png;base64," + base64(Bytes(30, 0x11)),
        "data:image/png;base64," + base64(Bytes(png.begin(), png.begin() + 60)),
    };
    tarvo2d::ScopedLogCapture log;
    int expected = 0;
    for (const std::string& source : sources) {
        SCOPED_TRACE(source.substr(0, 40));
        EXPECT_EQ(load(source), "undefined");
        ++expected;
        ASSERT_TRUE(pumpUntilResults(expected));
        EXPECT_EQ(evalText("results[" + std::to_string(expected - 1) + "].length"), "0");
        // The failure log names the whole source string.
        EXPECT_NE(log.all().find("initWithImageFile: " + source + " failed!"), std::string::npos);
    }
}

TEST_F(LoadImageTest, HttpWithoutDownloaderReportsTheFailure) {
    tarvo2d::ScopedLogCapture log;
    // The binding logs the failure at once, but the error callback is still queued.
    for (const char* url : {"http://127.0.0.1:9/a.png", "https://127.0.0.1:9/b.png"}) {
        SCOPED_TRACE(url);
        load(url);
        EXPECT_NE(log.all().find(std::string("Getting image from (") + url + ") failed!"), std::string::npos);
    }
    ASSERT_TRUE(pumpUntilResults(2));
    // Each callback gets one object whose errorMsg is kImageDownloadUnavailable.
    EXPECT_EQ(evalText("results.map(function(r) { return r.length + ':' + r[0].errorMsg; }).join('|')"),
              std::string("1:") + kImageDownloadUnavailable + "|1:" + kImageDownloadUnavailable);
    // Nothing is left registered as waiting for a download.
    EXPECT_EQ(getPendingImageDownloadCount(), 0u);
}

TEST_F(LoadImageTest, DownloadOutcomesReachTheRightCallbacks) {
    std::vector<std::pair<std::string, std::string>> started;  // (url, identifier)
    // The starter only records the request; the test then delivers the outcomes itself through
    // onImageDownloaded and onImageDownloadError.
    setImageDownloadStarter([&started](const std::string& url, const std::string& identifier) {
        started.emplace_back(url, identifier);
    });
    const std::string url = "https://example.invalid/a.png";
    for (int i = 0; i < 4; ++i) {
        // Each callback records its load index first, so results can be matched after out-of-order
        // delivery.
        eval("jsb.loadImage('" + url + "', function() { record.apply(null, [" + std::to_string(i) +
             "].concat(Array.prototype.slice.call(arguments))); })");
    }
    ASSERT_EQ(started.size(), 4u);
    EXPECT_EQ(getPendingImageDownloadCount(), 4u);
    // Each load its own download, numbered one after another.
    const std::string prefix = "jsb_loadimage_";
    for (size_t i = 0; i < started.size(); ++i) {
        EXPECT_EQ(started[i].first, url);
        ASSERT_EQ(started[i].second.compare(0, prefix.size(), prefix), 0) << started[i].second;
        if (i > 0) {
            // Identifiers share the prefix, and each suffix is the previous one plus one.
            EXPECT_EQ(std::stoull(started[i].second.substr(prefix.size())),
                      std::stoull(started[i - 1].second.substr(prefix.size())) + 1);
        }
    }
    tarvo2d::ScopedLogCapture log;
    // Out of order: the error first, then empty bytes, then the image, then garbage.
    onImageDownloadError(started[2].second, url, -1, 7, "host unreachable");
    onImageDownloaded(started[1].second, url, {});
    onImageDownloaded(started[0].second, url, readFixture("rgba.png"));
    onImageDownloaded(started[3].second, url, Bytes(20, 1));
    // All four outcomes unregister their loads synchronously, before any pumping.
    EXPECT_EQ(getPendingImageDownloadCount(), 0u);
    // A second outcome of a finished download finds nobody waiting.
    onImageDownloaded(started[0].second, url, readFixture("rgba.png"));
    EXPECT_NE(log.all().find("Getting image from (" + url + "), callback not found!!"), std::string::npos);

    // The settle after pumping checks that the duplicate outcome added no fifth callback.
    ASSERT_TRUE(pumpUntilResults(4));
    settle();
    EXPECT_EQ(resultCount(), 4);
    // Gives index:argument count:(error, width or '-'), sorted because delivery order may vary;
    // empty bytes come back as an error object, while garbage bytes come back with no arguments.
    EXPECT_EQ(evalText("results.map(function(r) { return r[0] + ':' + (r.length - 1) + ':' + "
                       "(r[1] && r[1].errorMsg !== undefined ? 'error' : r[1] ? r[1].width : '-'); })"
                       ".sort().join('|')"),
              "0:1:4|1:1:error|2:1:error|3:0:-");
    EXPECT_EQ(evalText("results.filter(function(r) { return r[0] === 2; })[0][1].errorMsg"), "host unreachable");
}

TEST_F(LoadImageTest, LoadsWithoutAPoolAreDropped) {
    // With no pool, loads are dropped silently: no callback and no scheduler request.
    setImagePoolSource([] { return std::shared_ptr<tarvo2d::ThreadPool>(); });
    EXPECT_EQ(load(fixturePath("rgba.png")), "undefined");
    load("data:image/png;base64," + base64(readFixture("rgba.png")));
    settle();
    EXPECT_EQ(resultCount(), 0);
    EXPECT_EQ(_posts->load(), 0);
}

// A result still in the queue when the engine is cleaned up is dropped: the
// new engine's scripts never see it and nothing leaks.
TEST_F(LoadImageTest, ResultsInFlightAcrossARestartAreDropped) {
    load(fixturePath("rgba.png"));
    load(fixturePath("rgb.png"));
    // Both decodes have been posted but not delivered when the engine is cleaned up.
    ASSERT_TRUE(waitForPosts(2));
    _engine->cleanup();
    startEngine();
    // The restart ran the prelude again, so a stale delivery would have shown up in the new
    // results array.
    settle();
    EXPECT_EQ(resultCount(), 0);
    // The restarted engine loads normally.
    load(fixturePath("rgb.png"));
    ASSERT_TRUE(pumpUntilResults(1));
    EXPECT_EQ(evalText("results[0][0].width"), "4");
}

// ---- saveImageData ---------------------------------------------------------------

// Flat 8x8 colour, so that JPEG reproduces it closely.
Bytes flatPixels(int width, int height) {
    // 4 bytes a pixel, so an 8x8 image takes 256 bytes.
    Bytes out;
    for (int i = 0; i < width * height; ++i) {
        out.insert(out.end(), {200, 40, 90, 255});
    }
    return out;
}

TEST_F(LoadImageTest, SavesPngAndJpegThatReadBack) {
    struct Case {
        const char* file;
        int tolerance;
    };
    // Tolerance 0 marks the lossless PNG cases, which use the 4x3 pattern; the JPEG uses flat 8x8
    // pixels and may differ by up to 6 per channel; upper.PNG checks that the extension is matched
    // without regard to case.
    const Case cases[] = {{"out.png", 0}, {"out.jpg", 6}, {"upper.PNG", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (_tmp / c.file).string();
        const Bytes pixels = c.tolerance == 0 ? patternPixels(4) : flatPixels(8, 8);
        const int width = c.tolerance == 0 ? 4 : 8;
        const int height = c.tolerance == 0 ? 3 : 8;
        EXPECT_EQ(evalText("String(jsb.saveImageData(new Uint8Array([" + joined(pixels) + "]), " +
                           std::to_string(width) + ", " + std::to_string(height) + ", " + quote(path) + "))"),
                  "true");
        tarvo2d::Image* image = new tarvo2d::Image();
        ASSERT_TRUE(tarvo2d::loadImageFile(*image, path));
        EXPECT_EQ(image->getWidth(), width);
        EXPECT_EQ(image->getHeight(), height);
        if (c.tolerance == 0) {
            ASSERT_EQ(image->getRenderFormat(), tarvo2d::Image::PixelFormat::RGBA8888);
            EXPECT_EQ(Bytes(image->getData(), image->getData() + image->getDataLen()), pixels);
        } else {
            // JPEG comes back without alpha, so output byte i is channel i % 3 of pixel i / 3; for
            // example, i = 4 is compared with source byte 5, which is 40.
            ASSERT_EQ(image->getRenderFormat(), tarvo2d::Image::PixelFormat::RGB888);
            for (ptrdiff_t i = 0; i < image->getDataLen(); ++i) {
                EXPECT_NEAR(image->getData()[i], pixels[(i / 3) * 4 + i % 3], c.tolerance) << i;
            }
        }
        image->release();
    }
    // An ArrayBuffer and a boolean size (true is 1) are accepted too.
    const std::string one = (_tmp / "one.png").string();
    // A four-byte buffer with width and height true describes one 1x1 pixel.
    EXPECT_EQ(evalText("String(jsb.saveImageData(new Uint8Array([1, 2, 3, 4]).buffer, true, true, " + quote(one) +
                       "))"),
              "true");
}

TEST_F(LoadImageTest, SaveFailuresReturnFalseAndWriteNothing) {
    struct Case {
        const char* name;
        std::string call;  // uses P for the output path
        std::string message;
        std::string result;
    };
    // Rejected values make the binding return false, while arguments that fail conversion make it
    // return nothing; 65536 x 65536 is 2^32 pixels, and 15 bytes are one short of 2x2x4.
    const Case cases[] = {
        {"other extension", "jsb.saveImageData(new Uint8Array(16), 2, 2, P + '.bmp')",
         "[ERROR] Failed to invoke js_saveImageData", "false"},
        {"short buffer", "jsb.saveImageData(new Uint8Array(15), 2, 2, P + '.png')",
         "[ERROR] Failed to invoke js_saveImageData", "false"},
        {"size overflowing 32 bits", "jsb.saveImageData(new Uint8Array(16), 65536, 65536, P + '.png')",
         "[ERROR] Failed to invoke js_saveImageData", "false"},
        {"zero width", "jsb.saveImageData(new Uint8Array(16), 0, 2, P + '.png')",
         "[ERROR] Failed to invoke js_saveImageData", "false"},
        {"three arguments", "jsb.saveImageData(new Uint8Array(16), 2, 2)",
         "wrong number of arguments: 3, was expecting 4", "undefined"},
        {"plain array", "jsb.saveImageData([1, 2, 3, 4], 1, 1, P + '.png')",
         "js_saveImageData : Error processing arguments", "undefined"},
        {"text width", "jsb.saveImageData(new Uint8Array(16), '2', 2, P + '.png')",
         "js_saveImageData : Error processing arguments", "undefined"},
    };
    const std::string base = (_tmp / "bad").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarvo2d::ScopedLogCapture log;
        EXPECT_EQ(evalText("var P = " + quote(base) + "; String(" + c.call + ")"), c.result);
        EXPECT_NE(log.all().find(c.message), std::string::npos) << log.all();
    }
    // Every failing call left the per-test directory empty.
    EXPECT_TRUE(std::filesystem::is_empty(_tmp)) << "no file was written";
}

}  // namespace
