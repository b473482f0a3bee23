// Full-path lookup: a resolution served by the full-path cache against the
// same resolution probing the file system (cache emptied before each one).
// The name lies in the last of 4 search paths x 3 resolutions, so an
// uncached lookup makes 12 probes. Reported as uncached / cached.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "platform/FileUtils.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNames = 64;

struct Tree {
    std::string root;
    std::vector<std::string> names;

    Tree() {
        char pattern[] = "/tmp/tarvo-bench-files-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        for (const char* dir : {"a", "b", "c", "d", "d/hd", "d/md"}) {
            mkdir((root + dir).c_str(), 0755);
        }
        for (int i = 0; i < kNames; ++i) {
            names.push_back("asset" + std::to_string(i) + ".png");
            if (FILE* f = fopen((root + "d/" + names.back()).c_str(), "wb")) {
                fclose(f);
            }
        }
        tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
        files->setDefaultResourceRootPath(root);
        files->setSearchPaths({"a", "b", "c", "d"});
        files->setSearchResolutionsOrder({"hd", "md", ""});
    }
    ~Tree() {
        for (const std::string& name : names) {
            unlink((root + "d/" + name).c_str());
        }
        for (const char* dir : {"d/md", "d/hd", "d", "c", "b", "a", ""}) {
            rmdir((root + dir).c_str());
        }
    }
};

Tree& tree() {
    static Tree t;
    return t;
}

void BM_FullPathUncached(benchmark::State& state) {
    Tree& t = tree();
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    size_t i = 0;
    for (auto _ : state) {
        files->purgeCachedEntries();
        std::string path = files->fullPathForFilename(t.names[i++ % t.names.size()]);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_FullPathUncached);

void BM_FullPathCached(benchmark::State& state) {
    Tree& t = tree();
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    for (const std::string& name : t.names) {
        files->fullPathForFilename(name);
    }
    size_t i = 0;
    for (auto _ : state) {
        std::string path = files->fullPathForFilename(t.names[i++ % t.names.size()]);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_FullPathCached);

}  // namespace

int main(int argc, char** argv) {
    // Reported the other way round from the other programs: how many times
    // faster the cache makes a lookup.
    tarvo2d::bench::RatioReporter reporter({{"BM_FullPathUncached", "BM_FullPathCached"}},
                                           "ratio uncached / cached (times faster with the cache)");
    const int status = tarvo2d::bench::runWithRatios(argc, argv, reporter);
    tarvo2d::FileUtils::destroyInstance();
    return status;
}
