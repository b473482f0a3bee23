// Three threads resolve names (as the image loader's workers do) while the
// main thread keeps changing the search paths, the resolutions and the
// lookup dictionary. Run under the sanitizers, this catches any unguarded
// access; the answers must always be one of the valid full paths.
#include "FilesTestSupport.h"

#include "platform/FileUtils.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using filestest::makeDir;
using filestest::TempDir;
using filestest::writeFile;
using tarvo2d::FileUtils;
using tarvo2d::Value;
using tarvo2d::ValueMap;

TEST(SearchPathStress, ResolvingThreadsWhileSearchPathsChange) {
    TempDir root;
    makeDir(root / "one");
    makeDir(root / "two");
    makeDir(root / "two/hd");
    for (int i = 0; i < 20; ++i) {
        writeFile(root / ("one/f" + std::to_string(i) + ".txt"), "1");
        writeFile(root / ("two/hd/f" + std::to_string(i) + ".txt"), "2");
    }
    FileUtils* files = FileUtils::getInstance();
    ASSERT_NE(nullptr, files);
    files->setDefaultResourceRootPath(root.path());

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> resolved{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&, t] {
            long n = 0;
            while (!stop.load()) {
                const int i = static_cast<int>((n++ + t) % 20);
                const std::string name = "f" + std::to_string(i) + ".txt";
                const std::string path = files->fullPathForFilename(name);
                if (!path.empty()) {
                    ++resolved;
                    if (path != root / ("one/" + name) && path != root / ("two/hd/" + name)) {
                        ++wrong;
                    }
                }
                files->isFileExist(name);
                files->getSearchPaths();
                files->isDirectoryExist("one");
            }
        });
    }
    // Keep changing the paths until the workers have really run beside the
    // changes: on a loaded machine with few cores they may not have started
    // before a fixed number of rounds is over.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 400 || (resolved.load() < 200 &&
                                        std::chrono::steady_clock::now() < giveUp);
         ++round) {
        if (round % 2 == 0) {
            files->setSearchPaths({"one"});
            files->setSearchResolutionsOrder({""});
        } else {
            files->setSearchPaths({root / "two"});
            files->setSearchResolutionsOrder({"hd", ""});
        }
        if (round % 7 == 0) {
            ValueMap lookup;
            lookup["alias"] = Value("f1.txt");
            files->setFilenameLookupMap(lookup);
        }
        if (round % 5 == 0) {
            files->addSearchPath("two/hd", round % 10 == 0);
            files->purgeCachedEntries();
        }
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(0, wrong.load());
    EXPECT_GT(resolved.load(), 0);
    FileUtils::destroyInstance();
}
