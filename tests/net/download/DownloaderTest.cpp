// Downloader against the local HTTP peer: data and file tasks, the transfer
// limit, byte-range resume and its validator, failures and refused schemes.
#include "DownloadTestSupport.h"

#include "network/Downloader.h"
#include "network/DownloaderCURL.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;
using tarvo2d::network::DownloadTask;
using tarvo2d::network::Downloader;
using tarvo2d::network::DownloaderHints;
using nettest::HttpPeer;
using tarvo_test::peerContent;

// One onTaskError call, as the Recorder stores it.
struct Report {
    std::string identifier;
    int code = 0;
    int internal = 0;
    std::string text;
};

// Records what one downloader reports, in order.
class Recorder {
public:
    // The handlers capture `this`, so the Recorder must outlive any pumping of its downloader.
    // Building a second Recorder on the same downloader replaces all four handlers, as `again`
    // does below.
    explicit Recorder(Downloader& downloader) {
        downloader.onDataTaskSuccess = [this](const DownloadTask& task, std::vector<unsigned char>& data) {
            events.push_back("data:" + task.identifier);
            // Copies the body, so the test can compare it after the callback has returned.
            body.assign(data.begin(), data.end());
            ++finished;
        };
        downloader.onFileTaskSuccess = [this](const DownloadTask& task) {
            events.push_back("file:" + task.identifier);
            // The file is in place when success is reported.
            fileThere = fs::exists(task.storagePath) && !fs::exists(task.storagePath + ".tmp");
            ++finished;
        };
        downloader.onTaskProgress = [this](const DownloadTask& task, int64_t received, int64_t total,
                                           int64_t expected) {
            // Consecutive reports for one task collapse into a single event, so `events` reads as
            // a sequence of per-task phases.
            if (events.empty() || events.back() != "progress:" + task.identifier) {
                events.push_back("progress:" + task.identifier);
            }
            // received is this report's byte count; the test of a 300000-byte body expects the sum
            // to be 300000.
            progressSum += received;
            if (firstTotal < 0) {
                // Set from the first report only. Example: a resume from 1000 bytes whose first
                // report has received 500 and total 1500 gives 1000.
                firstTotal = total - received;
            }
            lastTotal = total;
            lastExpected = expected;
        };
        downloader.onTaskError = [this](const DownloadTask& task, int code, int internal, const std::string& text) {
            events.push_back("error:" + task.identifier);
            errors.push_back(Report{task.identifier, code, internal, text});
            ++finished;
        };
    }
    std::vector<std::string> events;
    std::vector<Report> errors;
    std::string body;
    bool fileThere = false;
    // Counts data successes, file successes and errors alike, one for each task that ended.
    int finished = 0;
    int64_t progressSum = 0;
    int64_t firstTotal = -1;  // bytes counted before the first report's bytes
    int64_t lastTotal = 0;
    int64_t lastExpected = 0;
};

// Installs a private scheduler as the Downloader's scheduler source, so reports run only when
// `pump` drives that scheduler. TearDown removes the source again.
class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvo-download-XXXXXX";
        _dir = mkdtemp(pattern);
        _scheduler = std::make_shared<tarvo2d::Scheduler>();
        // The source lambda holds its own copy of the shared_ptr, so the scheduler stays alive for
        // as long as the source is installed.
        auto scheduler = _scheduler;
        Downloader::setSchedulerSource([scheduler] { return scheduler; });
        ASSERT_GT(_peer.port(), 0);
    }
    void TearDown() override {
        Downloader::setSchedulerSource(nullptr);
        std::error_code ignored;
        fs::remove_all(_dir, ignored);
    }
    bool pump(const std::function<bool()>& done, double seconds = 15) {
        return tarvo_test::pumpUntil(*_scheduler, done, seconds);
    }
    // URL of the peer's /file route, whose bytes equal peerContent(size, seed). `extra` appends
    // query parameters such as "&ranges=1&etag=x".
    std::string file(size_t size, int seed, const std::string& extra = "") const {
        return _peer.http("/file?size=" + std::to_string(size) + "&seed=" + std::to_string(seed) + extra);
    }

    HttpPeer _peer{TARVO_TEST_FIXTURES};
    fs::path _dir;
    std::shared_ptr<tarvo2d::Scheduler> _scheduler;
};

TEST_F(DownloaderTest, DataTaskReceivesTheWholeBodyAfterItsProgress) {
    Downloader downloader;
    Recorder rec(downloader);
    ASSERT_NE(downloader.createDownloadDataTask(file(300000, 3), "d"), nullptr);
    ASSERT_TRUE(pump([&] { return rec.finished == 1; }));
    EXPECT_TRUE(rec.body == peerContent(300000, 3));
    EXPECT_EQ(rec.progressSum, 300000);
    // lastExpected is the third value of the last progress report, here the full 300000 bytes.
    EXPECT_EQ(rec.lastExpected, 300000);
    ASSERT_GE(rec.events.size(), 2u);
    EXPECT_EQ(rec.events.front(), "progress:d");
    EXPECT_EQ(rec.events.back(), "data:d");
}

TEST_F(DownloaderTest, FileTaskWritesTheTemporaryNameAndRenamesOnSuccess) {
    Downloader downloader;
    Recorder rec(downloader);
    const fs::path target = _dir / "a" / "b.png";  // the folder is made
    auto task = downloader.createDownloadFileTask(file(70000, 1, "&ranges=1&etag=x"), target.string(), "f");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->storagePath, target.string());
    // The temporary file already exists when the create call returns, before any frame has run.
    EXPECT_TRUE(fs::exists(target.string() + ".tmp"));
    ASSERT_TRUE(pump([&] { return rec.finished == 1; }));
    EXPECT_EQ(rec.events.front(), "progress:f");
    EXPECT_EQ(rec.events.back(), "file:f");
    EXPECT_TRUE(rec.fileThere);
    EXPECT_TRUE(readFile(target) == peerContent(70000, 1));
    // The peer announced an etag, yet no validator record is left after success.
    EXPECT_FALSE(fs::exists(target.string() + ".tmp.validator"));
    // An older file at the target is replaced.
    Recorder again(downloader);
    downloader.createDownloadFileTask(file(500, 2), target.string(), "g");
    ASSERT_TRUE(pump([&] { return again.finished == 1; }));
    EXPECT_TRUE(readFile(target) == peerContent(500, 2));
}

// Each case uses a fresh downloader. The error is reported inside the create call, which then
// returns nullptr; a data task's message differs from a file task's.
TEST_F(DownloaderTest, RefusedParametersAreReportedAtOnce) {
    struct Case {
        std::string url;
        std::string path;
        bool data;
        std::string text;
    } cases[] = {
        {"", "", true, "URL or is empty."},
        {"", (_dir / "x").string(), false, "URL or storage path is empty."},
        {file(10, 0), "", false, "URL or storage path is empty."},
    };
    for (const Case& c : cases) {
        Downloader downloader;
        Recorder rec(downloader);
        auto task = c.data ? downloader.createDownloadDataTask(c.url, "id")
                           : downloader.createDownloadFileTask(c.url, c.path, "id");
        EXPECT_EQ(task, nullptr);
        ASSERT_EQ(rec.errors.size(), 1u) << c.text;
        EXPECT_EQ(rec.errors[0].code, DownloadTask::ERROR_INVALID_PARAMS);
        EXPECT_EQ(rec.errors[0].text, c.text);
        downloader.onTaskError = nullptr;  // without a handler: only the empty result
        EXPECT_EQ(c.data ? downloader.createDownloadDataTask(c.url) : downloader.createDownloadFileTask(c.url, c.path),
                  nullptr);
    }
}

// These failures come through the scheduler, not inside the create calls, so rec.errors must still
// be empty right after them. "first" is slowed with delay=20 so it still holds same.bin.tmp when
// "second" asks for it.
TEST_F(DownloaderTest, BackEndRefusalsArriveOnALaterTick) {
    Downloader downloader;
    Recorder rec(downloader);
    fs::create_directories(_dir / "blocked");
    fs::permissions(_dir / "blocked", fs::perms::owner_read | fs::perms::owner_exec);
    // As root, the read-only folder would still be writable, so the "noopen" case runs only for
    // other users; 3 tasks end instead of 4.
    const bool root = geteuid() == 0;
    const fs::path same = _dir / "same.bin";
    downloader.createDownloadFileTask(file(200000, 4, "&delay=20"), same.string(), "first");
    auto second = downloader.createDownloadFileTask(file(10, 4), same.string(), "second");
    EXPECT_NE(second, nullptr);  // handed out all the same
    // The bare name "nodir.bin" has no folder part, which gives the dirname error.
    downloader.createDownloadFileTask(file(10, 4), "nodir.bin", "nodir");
    if (!root) {
        downloader.createDownloadFileTask(file(10, 4), (_dir / "blocked" / "x.bin").string(), "noopen");
    }
    EXPECT_TRUE(rec.errors.empty());
    ASSERT_TRUE(pump([&] { return rec.finished == (root ? 3 : 4); }));
    std::map<std::string, Report> byId;
    for (const Report& r : rec.errors) {
        byId[r.identifier] = r;
    }
    EXPECT_EQ(byId["second"].code, DownloadTask::ERROR_FILE_OP_FAILED);
    EXPECT_EQ(byId["second"].text, "More than one download file task write to same file:" + same.string() + ".tmp");
    EXPECT_EQ(byId["nodir"].code, DownloadTask::ERROR_INVALID_PARAMS);
    EXPECT_EQ(byId["nodir"].text, "Can't find dirname in storagePath.");
    if (!root) {
        EXPECT_EQ(byId["noopen"].code, DownloadTask::ERROR_FILE_OP_FAILED);
        EXPECT_EQ(byId["noopen"].text, "Can't open file:" + (_dir / "blocked" / "x.bin").string() + ".tmp");
    }
    // byId holds errors only; "first" must have succeeded and written the whole file.
    EXPECT_EQ(byId.count("first"), 0u);
    EXPECT_TRUE(readFile(same) == peerContent(200000, 4));
    // Restores write permission so that TearDown's remove_all can delete the folder.
    fs::permissions(_dir / "blocked", fs::perms::owner_all);
}

// A storage path the file system cannot name (a NUL inside) is refused
// before any file is opened: the task reports a file error and nothing is
// written or removed, neither under the name cut at the NUL (a game's own
// file here) nor anywhere else. Before, the body went into the cut name and
// its resume record then replaced or removed it.
TEST_F(DownloaderTest, AStoragePathHoldingANulWritesNoFile) {
    using namespace std::string_literals;
    const std::string dir = _dir.string() + "/";
    const std::string paths[] = {
        dir + "cut.bin\0x"s,       // cut: cut.bin (and its temporary name)
        dir + "cut.bin\0"s,        // NUL at the end
        dir + "sub\0x/y.bin"s,     // cut: the folder sub
        dir + "cut.bin\0/y.bin"s,  // cut: a file in a folder named by the file
    };
    for (const std::string& path : paths) {
        // Each path is tried with a validator-announcing URL and without one, since resume records
        // were also written for these paths.
        for (const char* validator : {"&etag=x&ranges=1", ""}) {
            std::string shown = path.substr(dir.size());
            // The NUL is replaced by the two characters "\0" so that failure messages print
            // readably.
            shown.replace(shown.find('\0'), 1, "\\0");
            shown += validator;
            // Each round starts from an empty folder holding only cut.bin with the content "keep".
            fs::remove_all(_dir);
            fs::create_directories(_dir);
            writeFile(_dir / "cut.bin", "keep");
            Downloader downloader;
            Recorder rec(downloader);
            downloader.createDownloadFileTask(file(5000, 7, validator), path, "nul");
            ASSERT_TRUE(pump([&] { return rec.finished == 1; })) << shown;
            ASSERT_EQ(rec.errors.size(), 1u) << shown << ": reported success";
            EXPECT_EQ(rec.errors[0].code, DownloadTask::ERROR_FILE_OP_FAILED) << shown;
            std::vector<std::string> left;
            // The walk recurses, so a folder "sub" or a stray temporary or validator file would
            // show up next to cut.bin.
            for (const auto& entry : fs::recursive_directory_iterator(_dir)) {
                left.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(left, std::vector<std::string>{"cut.bin"}) << shown;
            // "(gone)" marks a removed file, so a removal and an overwrite fail with different
            // messages.
            const std::string kept = fs::exists(_dir / "cut.bin") ? readFile(_dir / "cut.bin") : "(gone)";
            EXPECT_TRUE(kept == "keep") << shown << ": cut.bin now holds " << kept.size() << " bytes";
        }
    }
}

// A fresh peer per round, so /stats counts only that round's requests. delay=40 keeps the five
// transfers overlapping long enough for the limit to matter.
TEST_F(DownloaderTest, TransferLimitHoldsAndZeroMeansNone) {
    for (int limit : {2, 0}) {
        HttpPeer peer;
        ASSERT_GT(peer.port(), 0);
        DownloaderHints hints;
        hints.countOfMaxProcessingTasks = limit;
        Downloader downloader(hints);
        Recorder rec(downloader);
        for (int i = 0; i < 5; ++i) {
            downloader.createDownloadDataTask(peer.http("/file?size=100000&delay=40&seed=" + std::to_string(i)),
                                              std::to_string(i));
        }
        ASSERT_TRUE(pump([&] { return rec.finished == 5; }, 30));
        EXPECT_TRUE(rec.errors.empty());
        const std::string stats = tarvo_test::peerStats(peer);
        // The peer's "max" figure must equal the limit, or all 5 tasks when the limit is 0. The
        // trailing comma keeps "max": 2 from matching a figure such as 25.
        const std::string expected = "\"max\": " + std::to_string(limit == 0 ? 5 : limit) + ",";
        EXPECT_NE(stats.find(expected), std::string::npos) << "limit " << limit << ": " << stats;
    }
}

// A partial temporary file before the task; what the server is asked and what
// ends at the target.
TEST_F(DownloaderTest, ResumeUsesTheRangeOnlyWhenTheValidatorMatches) {
    const size_t size = 50000;
    const std::string full = peerContent(size, 9);
    struct Case {
        const char* name;
        std::string query;         // announced ranges and validator
        std::string partial;       // bytes in the temporary file
        std::string validator;     // recorded with them ("" none)
        std::string rangeSent;     // Range headers of the body requests ("-": no body request)
        int64_t firstTotal;        // bytes counted before the body
    } cases[] = {
        {"matching validator", "&ranges=1&etag=v1", full.substr(0, 1000), "ETag: \"v1\"", "bytes=1000-", 1000},
        {"header in other case", "&ranges=mixed&etag=v1", full.substr(0, 1000), "ETag: \"v1\"", "bytes=1000-", 1000},
        {"changed validator", "&ranges=1&etag=v2", std::string(1000, 'x'), "ETag: \"v1\"", "", 0},
        {"no validator", "&ranges=1", std::string(1000, 'x'), "", "", 0},
        {"no ranges", "&etag=v1", std::string(1000, 'x'), "ETag: \"v1\"", "", 0},
        // libcurl notices the whole answer; the body is asked for again from zero.
        {"range ignored by the server", "&ranges=lie&etag=v1", std::string(1000, 'x'), "ETag: \"v1\"",
         "bytes=1000-\", \"", 0},
        {"already complete", "&ranges=1&etag=v1", full, "ETag: \"v1\"", "-", -1},
        {"longer than the file", "&ranges=1&etag=v1", full + "junk", "ETag: \"v1\"", "", 0},
    };
    // A fresh peer per case, so the list of Range headers holds this case's requests only.
    for (const Case& c : cases) {
        HttpPeer peer;
        ASSERT_GT(peer.port(), 0);
        const fs::path target = _dir / (std::string(c.name) + ".bin");
        // Seeds the state a former task would leave behind: the partial bytes, plus a validator
        // record unless the case has none.
        writeFile(target.string() + ".tmp", c.partial);
        if (!c.validator.empty()) {
            writeFile(target.string() + ".tmp.validator", c.validator);
        }
        Downloader downloader;
        Recorder rec(downloader);
        downloader.createDownloadFileTask(peer.http("/file?size=50000&seed=9" + c.query), target.string(), c.name);
        ASSERT_TRUE(pump([&] { return rec.finished == 1; })) << c.name;
        EXPECT_TRUE(rec.errors.empty()) << c.name << ": " << (rec.errors.empty() ? "" : rec.errors[0].text);
        EXPECT_TRUE(readFile(target) == full) << c.name;
        const std::string stats = tarvo_test::peerStats(peer);
        // "-" marks the already complete file: the peer must report no GET of the body.
        if (c.rangeSent == "-") {
            EXPECT_NE(stats.find("\"gets\": 0"), std::string::npos) << c.name << ": " << stats;
        } else {
            // The list must match exactly. For "range ignored by the server", rangeSent closes and
            // reopens the quotes, giving ["bytes=1000-", ""]: the ranged request, then a new one
            // without a Range header.
            EXPECT_NE(stats.find("\"ranges\": [\"" + c.rangeSent + "\"]"), std::string::npos)
                << c.name << ": " << stats;
            // firstTotal is 1000 only when the existing bytes were kept and counted; a restart
            // from zero gives 0.
            EXPECT_EQ(rec.firstTotal, c.firstTotal) << c.name;
            EXPECT_EQ(rec.lastTotal, static_cast<int64_t>(size)) << c.name;
        }
        // Whether the task resumed or restarted, the temporary file and its validator record are
        // gone after success.
        EXPECT_FALSE(fs::exists(target.string() + ".tmp")) << c.name;
        EXPECT_FALSE(fs::exists(target.string() + ".tmp.validator")) << c.name;
    }
}

// The first downloader's transfer breaks after 40000 bytes. The second must resume from those
// bytes, and the peer must see first a request without a Range header, then "bytes=40000-".
TEST_F(DownloaderTest, ABrokenTransferKeepsItsBytesForTheNextTask) {
    const fs::path target = _dir / "broken.bin";
    const std::string query = "/file?size=100000&seed=6&ranges=1&etag=e1";
    {
        Downloader downloader;
        Recorder rec(downloader);
        // No identifier is given; only the error code and the file sizes are checked.
        downloader.createDownloadFileTask(_peer.http(query + "&cut=40000"), target.string());
        ASSERT_TRUE(pump([&] { return rec.finished == 1; }));
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_EQ(rec.errors[0].code, DownloadTask::ERROR_IMPL_INTERNAL);
        EXPECT_EQ(rec.errors[0].internal, CURLE_PARTIAL_FILE);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(fs::file_size(target.string() + ".tmp"), 40000u);
    }
    Downloader downloader;
    Recorder rec(downloader);
    downloader.createDownloadFileTask(_peer.http(query), target.string());
    ASSERT_TRUE(pump([&] { return rec.finished == 1; }));
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_TRUE(readFile(target) == peerContent(100000, 6));
    // The resumed task counts the 40000 kept bytes before its first report.
    EXPECT_EQ(rec.firstTotal, 40000);
    const std::string stats = tarvo_test::peerStats(_peer);
    EXPECT_NE(stats.find("\"ranges\": [\"\", \"bytes=40000-\"]"), std::string::npos) << stats;
}

// An empty text means the expected message is curl_easy_strerror of the internal code. The 204
// case instead carries internal code 0 and the downloader's own message.
TEST_F(DownloaderTest, FailedTransfersReportTheirCauseAndLeaveNoTarget) {
    struct Case {
        std::string url;
        int internal;
        std::string text;
    } cases[] = {
        {_peer.http("/status/404"), CURLE_HTTP_RETURNED_ERROR, ""},
        {_peer.http("/status/204"), 0,
         "When request url(" + _peer.http("/status/204") + ") header info, return unexcept http response code(204)"},
        {"file:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL, ""},
        {"ftp://127.0.0.1:1/x", CURLE_UNSUPPORTED_PROTOCOL, ""},
        {"http://127.0.0.1:1/", CURLE_COULDNT_CONNECT, ""},
    };
    for (const Case& c : cases) {
        Downloader downloader;
        Recorder rec(downloader);
        // All cases share one target name, so a leftover from any case would fail the final check.
        const fs::path target = _dir / "failed.bin";
        downloader.createDownloadFileTask(c.url, target.string(), "f");
        ASSERT_TRUE(pump([&] { return rec.finished == 1; })) << c.url;
        ASSERT_EQ(rec.errors.size(), 1u) << c.url;
        EXPECT_EQ(rec.errors[0].code, DownloadTask::ERROR_IMPL_INTERNAL) << c.url;
        EXPECT_EQ(rec.errors[0].internal, c.internal) << c.url;
        EXPECT_EQ(rec.errors[0].text, c.text.empty() ? curl_easy_strerror(static_cast<CURLcode>(c.internal)) : c.text)
            << c.url;
        EXPECT_FALSE(fs::exists(target)) << c.url;
    }
}

TEST_F(DownloaderTest, HttpsPeersAreVerifiedAgainstTheSystemBundleOrTheGivenCaFile) {
    HttpPeer secure;
    ASSERT_TRUE(secure.ready());
    const std::string url = secure.https("/file?size=5000&seed=8");
    {
        Downloader downloader;  // system bundle: the self-signed peer is refused
        Recorder rec(downloader);
        downloader.createDownloadDataTask(url, "untrusted");
        ASSERT_TRUE(pump([&] { return rec.finished == 1; }));
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_EQ(rec.errors[0].code, DownloadTask::ERROR_IMPL_INTERNAL);
        EXPECT_EQ(rec.errors[0].internal, CURLE_PEER_FAILED_VERIFICATION);
    }
    // The CA file is set only around construction and cleared before any task starts, so the
    // trusted downloader shows that the file is taken when the downloader is built.
    Downloader::setCAFile(secure.caFile());
    Downloader downloader;
    Downloader::setCAFile("");
    Recorder rec(downloader);
    downloader.createDownloadDataTask(url, "trusted");
    ASSERT_TRUE(pump([&] { return rec.finished == 1; }));
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_TRUE(rec.body == peerContent(5000, 8));
}

TEST_F(DownloaderTest, TasksAfterAnIdlePeriodAndFromCallbacksAreServed) {
    Downloader downloader;
    Recorder rec(downloader);
    downloader.createDownloadDataTask(file(1000, 1), "a");
    ASSERT_TRUE(pump([&] { return rec.finished == 1; }));
    pump([] { return false; }, 0.5);  // the worker ends, the tick pauses
    // The replacing handler counts successes itself and queues "c" from inside the report of "b";
    // three successes means a, b and c.
    downloader.onDataTaskSuccess = [&](const DownloadTask& task, std::vector<unsigned char>&) {
        ++rec.finished;
        if (task.identifier == "b") {
            downloader.createDownloadDataTask(file(1000, 2), "c");
        }
    };
    downloader.createDownloadDataTask(file(1000, 1), "b");
    ASSERT_TRUE(pump([&] { return rec.finished == 3; }));
    // Many tasks queued at once while earlier ones end are all served.
    for (int i = 0; i < 40; ++i) {
        downloader.createDownloadDataTask(file(100, i), "n");
        // Pumps briefly at i = 0, 10, 20 and 30 so earlier tasks end while later ones are being
        // queued; 43 is 3 earlier tasks plus these 40.
        if (i % 10 == 0) {
            pump([] { return false; }, 0.05);
        }
    }
    ASSERT_TRUE(pump([&] { return rec.finished == 43; }, 30));
}

TEST_F(DownloaderTest, ACallbackMayDestroyItsDownloader) {
    for (int when = 0; when < 2; ++when) {  // from a progress report, from a success
        auto* downloader = new Downloader();
        int calls = 0;
        // Clearing the pointer lets the pump see the deletion. With four tasks queued, calls must
        // stay at 1: nothing is reported after the downloader is gone.
        auto destroy = [&] {
            ++calls;
            delete downloader;
            downloader = nullptr;
        };
        if (when == 0) {
            downloader->onTaskProgress = [&](const DownloadTask&, int64_t, int64_t, int64_t) { destroy(); };
        } else {
            downloader->onDataTaskSuccess = [&](const DownloadTask&, std::vector<unsigned char>&) { destroy(); };
        }
        for (int i = 0; i < 4; ++i) {
            downloader->createDownloadDataTask(file(2000, i));
        }
        ASSERT_TRUE(pump([&] { return downloader == nullptr; })) << when;
        // Extra frames so that any stray report after the deletion would show up in `calls`.
        pump([] { return false; }, 0.3);
        EXPECT_EQ(calls, 1) << when;
    }
}

// A progress report that destroys the downloader while the worker is still
// writing the same task's body: the worker must not wait for the report,
// nor the destruction for the worker. A watchdog turns a hang into a
// failure.
TEST_F(DownloaderTest, AProgressReportMayDestroyTheDownloaderWhileTheBodyIsStillComing) {
    std::mutex watchMutex;
    std::condition_variable watchDone;
    bool finished = false;
    // A hang would never return to the test runner, so the watchdog ends the process with _Exit(1)
    // after 30 s without the flag being set.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(watchMutex);
        if (!watchDone.wait_for(lock, std::chrono::seconds(30), [&] { return finished; })) {
            std::fprintf(stderr, "destroying the downloader from its progress report hung\n");
            std::_Exit(1);
        }
    });
    // Three rounds with different seeds, each deleting a downloader from its first progress
    // report.
    for (int round = 0; round < 3; ++round) {
        auto* downloader = new Downloader();
        int reports = 0;
        downloader->onTaskProgress = [&](const DownloadTask&, int64_t, int64_t, int64_t) {
            ++reports;
            // The worker goes on receiving meanwhile (a slow body of many
            // writes), then the report destroys the downloader.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            delete downloader;
            downloader = nullptr;
        };
        downloader->createDownloadDataTask(file(400000, round, "&delay=5"));
        ASSERT_TRUE(pump([&] { return downloader == nullptr; })) << round;
        pump([] { return false; }, 0.2);
        // The first report deletes the downloader, so exactly one report per round.
        EXPECT_EQ(reports, 1) << round;
    }
    {
        // The flag is set under the mutex so that the watchdog's wait predicate sees it.
        std::lock_guard<std::mutex> lock(watchMutex);
        finished = true;
    }
    watchDone.notify_all();
    watchdog.join();
}

TEST_F(DownloaderTest, DestroyingTheDownloaderAbandonsItsTasks) {
    const fs::path target = _dir / "abandoned.bin";
    int reports = 0;
    {
        Downloader downloader;
        downloader.onFileTaskSuccess = [&](const DownloadTask&) { ++reports; };
        downloader.onTaskError = [&](const DownloadTask&, int, int, const std::string&) { ++reports; };
        // 400000 bytes with delay=30 keep the transfer running when the block ends and the
        // downloader is destroyed.
        downloader.createDownloadFileTask(file(400000, 5, "&delay=30"), target.string());
        pump([] { return false; }, 0.3);
    }
    pump([] { return false; }, 0.3);
    // Neither handler ran, and no target file appeared after the destruction.
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(fs::exists(target));
    // The worker lets go of the temporary name; a new downloader may use it.
    ASSERT_TRUE(pump([&] { return !tarvo2d::network::DownloadTaskCURL::isBeingWritten(target.string() + ".tmp"); }, 5));
    Downloader downloader;
    Recorder rec(downloader);
    // Same target as the abandoned task; it succeeds once the temporary name has been released.
    downloader.createDownloadFileTask(file(4000, 5), target.string());
    ASSERT_TRUE(pump([&] { return rec.finished == 1; }));
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_TRUE(readFile(target) == peerContent(4000, 5));
}

}  // namespace
