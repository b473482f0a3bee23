// 10 000 setItem calls on a file store. The store commits every call on its
// own (autocommit); the baselines run the same REPLACE statement directly on
// SQLite, once in autocommit (the store's own overhead) and once inside one
// transaction (what batching would save). Reported as ratios. The files lie
// in /dev/shm when it exists (else /tmp).
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "base/LocalStorage.h"

#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kItems = 10000;

std::string& tempDir() {
    static std::string dir;
    return dir;
}

std::string tempDb(const char* name) {
    std::string& dir = tempDir();
    if (dir.empty()) {
        // Memory-backed when there is one, so the numbers show the work of
        // each commit rather than the disk's flush latency.
        char shm[] = "/dev/shm/tarvo-bench-store-XXXXXX";
        char tmp[] = "/tmp/tarvo-bench-store-XXXXXX";
        const char* made = mkdtemp(shm);
        dir = made != nullptr ? made : mkdtemp(tmp);
    }
    const std::string path = dir + "/" + name;
    unlink(path.c_str());
    return path;
}

std::string keyFor(int i) {
    return "key" + std::to_string(i);
}

void BM_StoreSetItemAutocommit(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string db = tempDb("store.sqlite");
        localStorageInit(db);
        state.ResumeTiming();
        for (int i = 0; i < kItems; ++i) {
            localStorageSetItem(keyFor(i), "value");
        }
        state.PauseTiming();
        localStorageFree();
        unlink(db.c_str());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreSetItemAutocommit)->Unit(benchmark::kMillisecond)->Iterations(1);

void rawReplace(benchmark::State& state, bool oneTransaction) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = tempDb("raw.sqlite");
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "REPLACE INTO data (key, value) VALUES (?,?);", -1, &stmt, nullptr);
        state.ResumeTiming();
        if (oneTransaction) {
            sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        }
        for (int i = 0; i < kItems; ++i) {
            const std::string key = keyFor(i);
            sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, "value", -1, SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        if (oneTransaction) {
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        }
        state.PauseTiming();
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        unlink(path.c_str());
        state.ResumeTiming();
    }
}

void BM_RawAutocommit(benchmark::State& state) {
    rawReplace(state, false);
}
BENCHMARK(BM_RawAutocommit)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RawOneTransaction(benchmark::State& state) {
    rawReplace(state, true);
}
BENCHMARK(BM_RawOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The first ratio is the store's own overhead, the second what batching
    // the writes in one transaction would save.
    tarvo2d::bench::RatioReporter reporter({
        {"BM_StoreSetItemAutocommit", "BM_RawAutocommit"},
        {"BM_StoreSetItemAutocommit", "BM_RawOneTransaction"},
    });
    const int status = tarvo2d::bench::runWithRatios(argc, argv, reporter);
    if (!tempDir().empty()) {
        rmdir(tempDir().c_str());
    }
    return status;
}
