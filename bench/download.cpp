// Downloads and manifests.
//
// 100 files of 1 MiB from a local HTTP server (tests/net/download/http_server.py
// on 127.0.0.1) through the downloader with its default six transfers at once,
// against the curl tool fetching the same URLs with --parallel --parallel-max 6.
// Reading two manifests of 20 000 assets and diffing them, against RapidJSON
// parsing the same two texts without building anything.
#ifndef TARVO_TEST_FIXTURES
#define TARVO_TEST_FIXTURES TARVO_SOURCE_DIR "/tests/fixtures"
#endif
#include "net/download/DownloadTestSupport.h"

#include "BenchRatio.h"
#include "assets-manager/Manifest.h"
#include "network/Downloader.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 100;
// Each file is 1 << 20 = 1 048 576 bytes, so one iteration of either download benchmark moves 100
// MiB.
constexpr int kFileSize = 1 << 20;
constexpr int kAssets = 20000;

// The function-local static starts the server on the first call and keeps it until the process
// exits, so the downloader and curl benchmarks both fetch from the same server.
nettest::HttpPeer& peer() {
    static nettest::HttpPeer server;
    return server;
}

std::string fileUrl(int i) {
    // Only the seed differs between URLs, and it cycles through seven values: file 9 asks for seed
    // 2, the same as files 2 and 16. Both download benchmarks build their URLs here, so they fetch
    // identical bytes.
    return peer().http("/file?size=" + std::to_string(kFileSize) + "&seed=" + std::to_string(i % 7));
}

fs::path freshDir(const char* name) {
    const fs::path dir = fs::temp_directory_path() / name;
    std::error_code ignored;
    // The error_code overload keeps a missing directory on the first run from throwing. The files
    // of the previous iteration are removed here.
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    return dir;
}

void BM_Downloader100Files(benchmark::State& state) {
    auto scheduler = std::make_shared<tarvo2d::Scheduler>();
    // Downloaders created in the loop get this scheduler, and pumpUntil below runs it. That is how
    // the success and error callbacks reach the counters on this thread.
    tarvo2d::network::Downloader::setSchedulerSource([scheduler] { return scheduler; });
    for (auto _ : state) {
        // Removing and recreating 100 files is paused, so only the downloader's construction,
        // queueing and transfers are timed.
        state.PauseTiming();
        const fs::path dir = freshDir("tarvo-bench-download");
        state.ResumeTiming();
        tarvo2d::network::Downloader downloader;
        int done = 0;
        int failed = 0;
        downloader.onFileTaskSuccess = [&](const tarvo2d::network::DownloadTask&) { ++done; };
        // A failed task also counts toward done, so the wait below still ends when transfers fail;
        // the failure is reported afterwards.
        downloader.onTaskError = [&](const tarvo2d::network::DownloadTask&, int, int, const std::string&) {
            ++failed;
            ++done;
        };
        for (int i = 0; i < kFiles; ++i) {
            downloader.createDownloadFileTask(fileUrl(i), (dir / ("f" + std::to_string(i))).string());
        }
        // The main loop's frames: the tick reports every 0.1 s of frames.
        tarvo_test::pumpUntil(*scheduler, [&] { return done == kFiles; }, 120);
        // done falls short of kFiles only if pumpUntil returned before every task had reported.
        if (failed != 0 || done != kFiles) {
            state.SkipWithError("downloads failed");
        }
    }
    // Clears the source so the lambda holding this benchmark's scheduler is dropped.
    tarvo2d::network::Downloader::setSchedulerSource(nullptr);
}
// Real time is used because the transfers do not run as CPU time of the benchmark thread, and curl
// runs in a child process.
BENCHMARK(BM_Downloader100Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlParallel100Files(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = freshDir("tarvo-bench-curl");
        // -f makes curl exit non-zero on an HTTP error status, which the check below turns into a
        // skipped run.
        std::string command = "curl -s -f --parallel --parallel-max 6";
        for (int i = 0; i < kFiles; ++i) {
            // Paths and URLs are single-quoted because std::system hands the line to the shell,
            // and the URLs contain '&'.
            command += " -o '" + (dir / ("f" + std::to_string(i))).string() + "' '" + fileUrl(i) + "'";
        }
        // Building the 100-URL command line is not timed, but starting the curl process is.
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
        }
    }
}
BENCHMARK(BM_CurlParallel100Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::string manifestText(int changedEvery) {
    std::string text = R"({"packageUrl": "http://h/p", "version": "1.0.0", "assets": {)";
    for (int i = 0; i < kAssets; ++i) {
        // With changedEvery 10, assets 0, 10, … 19990 get i + 1 as the md5 prefix; asset 10 gets
        // "11…" instead of "10…". With 0, nothing changes.
        const int md5 = (changedEvery > 0 && i % changedEvery == 0) ? i + 1 : i;
        // A comma goes before every entry but the first, and each asset's size is 1000 + i.
        text += (i ? "," : "") + std::string("\"res/a") + std::to_string(i) + ".png\": {\"md5\": \"" +
                std::to_string(md5) + "0123456789abcdef0123456789\", \"size\": " + std::to_string(1000 + i) + "}";
    }
    text += R"(}, "searchPaths": []})";
    return text;
}

void BM_ManifestParseDiff20k(benchmark::State& state) {
    const std::string older = manifestText(0);
    const std::string newer = manifestText(10);
    for (auto _ : state) {
        auto* a = new tarvo2d::extension::Manifest(older, "/s/");
        auto* b = new tarvo2d::extension::Manifest(newer, "/s/");
        auto diff = a->diffAgainst(b);
        benchmark::DoNotOptimize(diff);
        // 20000 / 10 = 2000 assets differ between the two texts. A different count means the parse
        // or the diff went wrong.
        if (diff.size() != kAssets / 10) {
            state.SkipWithError("wrong diff");
        }
        // Both manifests are released inside the timed loop, so teardown counts against the
        // manifest side but not against RapidJSON.
        a->release();
        b->release();
    }
}
BENCHMARK(BM_ManifestParseDiff20k)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse20k(benchmark::State& state) {
    const std::string older = manifestText(0);
    const std::string newer = manifestText(10);
    for (auto _ : state) {
        rapidjson::Document a;
        rapidjson::Document b;
        // The documents are only parsed; nothing reads them, and DoNotOptimize keeps the parse
        // from being dropped.
        a.Parse(older.c_str(), older.size());
        b.Parse(newer.c_str(), newer.size());
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_RapidJsonParse20k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair gives a ratio of the first benchmark to the second.
    tarvo2d::bench::RatioReporter reporter({
        {"BM_Downloader100Files", "BM_CurlParallel100Files"},
        {"BM_ManifestParseDiff20k", "BM_RapidJsonParse20k"},
    });
    return tarvo2d::bench::runWithRatios(argc, argv, reporter);
}
