// The render flow's matrix passes: serial and parallel give identical bytes
// on 10k nodes; the worker pool never deadlocks on its first task and ends
// without running when destroyed while waiting.
#include "SceneFixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define TARVO_HAS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVO_HAS_TSAN 1
#endif
#endif

namespace tarvo2d {
namespace renderer {
namespace testing {
namespace {

// 10 units of 1000 nodes; every node's parent is an earlier node (a tree of
// many levels, several of them above 500 entries), random trs and opacity.
class BigTreeTest : public SceneTest {
protected:
    void build(uint32_t unitCount, uint32_t perUnit, uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (uint32_t u = 0; u < unitCount; ++u) makeUnit(perUnit);
        std::vector<NodeProxy*> nodes;
        for (uint32_t u = 0; u < unitCount; ++u) {
            for (uint32_t i = 0; i < perUnit; ++i) {
                NodeProxy* n = proxy(u, i);
                float* t = const_cast<float*>(n->trsPtr());
                const Quaternion q(Vec3(0, 0, 1), value(random));
                const float values[10] = {value(random) * 50, value(random) * 50, value(random), q.x, q.y, q.z, q.w,
                                          1 + value(random) / 4, 1 + value(random) / 4, 1};
                memcpy(t, values, sizeof(values));
                n->setOpacity(static_cast<uint8_t>(random() % 256));
                const size_t k = nodes.size();
                NodeProxy* parent = k == 0 ? nullptr : nodes[(k < 8 ? 0 : k / 2 + random() % (k / 2))];
                if (parent == nullptr) {
                    n->updateLevel();
                } else {
                    parent->addChild(n);
                    n->updateLevel();
                }
                nodes.push_back(n);
            }
        }
        eval("var initial = units.map(function (u) { return {dirty: u.dirty.slice(), local: u.local.slice(),"
             " world: u.world.slice()}; })");
    }
    void restore() {
        eval("units.forEach(function (u, i) { u.dirty.set(initial[i].dirty); u.local.set(initial[i].local);"
             " u.world.set(initial[i].world); })");
        for (NodeProxy* n : proxies) *n->realOpacityPtr() = 255;
    }
    std::string snapshot() {
        std::string bytes;
        const uint32_t units = static_cast<uint32_t>(eval("units.length").toNumber());
        for (uint32_t u = 0; u < units; ++u) {
            for (const char* name : {"dirty", "local", "world"}) {
                se::Object* array = unitArray(u, name);
                uint8_t* data = nullptr;
                size_t length = 0;
                array->getTypedArrayData(&data, &length);
                bytes.append(reinterpret_cast<const char*>(data), length);
                array->decRef();
            }
        }
        for (NodeProxy* n : proxies) bytes.push_back(static_cast<char>(n->getRealOpacity()));
        return bytes;
    }
};

TEST_F(BigTreeTest, ParallelPassesMatchTheSerialPassesOn10kNodes) {
    build(10, 1000, 7);
    size_t bigLevels = 0;
    for (const auto& level : flow->getLevels()) bigLevels += level.size() >= RenderFlow::kParallelLevelNodes;
    ASSERT_GE(bigLevels, 2u) << "the tree must exercise the parallel world pass";
    for (int frame = 0; frame < 3; ++frame) {
        restore();
        flow->updateNodeMatricesSerial();
        const std::string serial = snapshot();
        restore();
        flow->updateNodeMatrices();
        const std::string parallel = snapshot();
        ASSERT_EQ(serial.size(), parallel.size());
        EXPECT_TRUE(serial == parallel) << "frame " << frame;
    }
    // The passes did something: a deep node's world matrix is not its local.
    NodeProxy* deep = proxies.back();
    EXPECT_NE(deep->getWorldMatrix(), deep->getLocalMatrix());
    EXPECT_EQ(deep->getWorldMatrix(), deep->getParent()->getWorldMatrix() * deep->getLocalMatrix());
}

// One level of 3000 children under a root: the main thread walks a large
// level in blocks and hands the rest to the worker only from a block with
// work on. Wherever the work lies, the shared pass writes the serial bytes,
// and a level where nothing changed never wakes the worker.
TEST_F(BigTreeTest, AWideLevelSharedFromItsFirstBusyBlockMatchesTheSerialPass) {
    constexpr uint32_t kChildren = 3000;
    makeUnit(kChildren + 1);
    NodeProxy* root = proxy(0, 0);
    root->updateLevel();
    for (uint32_t i = 1; i <= kChildren; ++i) {
        NodeProxy* n = proxy(0, i);
        float* t = const_cast<float*>(n->trsPtr());
        const float values[10] = {float(i % 97), float(i % 89) * 0.5f, 0, 0, 0, 0.2f, 0.98f, 1.5f, 0.75f, 1};
        memcpy(t, values, sizeof(values));
        n->setOpacity(static_cast<uint8_t>(i % 256));
        root->addChild(n);
        n->updateLevel();
    }
    ASSERT_EQ(flow->getLevels().size() > 1 ? flow->getLevels()[1].size() : 0u, size_t(kChildren));
    flow->updateNodeMatricesSerial();  // settle: every node steady
    eval("var settled = {dirty: units[0].dirty.slice(), trs: units[0].trs.slice(), local: units[0].local.slice(),"
         " world: units[0].world.slice(), opacity: units[0].opacity.slice()}");
    std::vector<uint8_t> settledOpacity;
    for (NodeProxy* n : proxies) settledOpacity.push_back(n->getRealOpacity());
    auto reset = [&] {
        eval("units[0].dirty.set(settled.dirty); units[0].trs.set(settled.trs); units[0].local.set(settled.local);"
             " units[0].world.set(settled.world); units[0].opacity.set(settled.opacity)");
        for (size_t k = 0; k < proxies.size(); ++k) *proxies[k]->realOpacityPtr() = settledOpacity[k];
    };
    struct Case {
        const char* name;
        const char* script;  // marks nodes of unit 0 (0 is the root)
        bool shared;         // whether the level is worth the worker
    };
    const Case cases[] = {
        {"nothing changed", "", false},
        {"one node", "u.trs[1500 * 10] += 3; u.dirty[1500] |= 0x4;", false},
        {"the root moved", "u.trs[0] += 5; u.dirty[0] |= 0x4;", true},
        {"the root's opacity", "u.opacity[0] = 100; u.dirty[0] |= 0x20;", true},
        {"the first block", "for (var i = 1; i <= 128; ++i) { u.trs[i * 10] -= 1; u.dirty[i] |= 0x4; }", true},
        {"a block near the end",
         "for (var i = 2300; i < 2700; ++i) { u.trs[i * 10 + 1] += 2; u.dirty[i] |= 0x4; }", true},
        {"the last entries", "for (var i = 2950; i <= 3000; ++i) { u.opacity[i] = 7; u.dirty[i] |= 0x20; }",
         false},
        {"every other node", "for (var i = 1; i <= 3000; i += 2) { u.dirty[i] |= 0x8; }", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mark = std::string("(function (u) { ") + c.script + " })(units[0])";
        reset();
        eval(mark);
        flow->updateNodeMatricesSerial();
        const std::string serial = snapshot();
        reset();
        eval(mark);
        const uint64_t before = flow->getSharedLevelPasses();
        flow->updateNodeMatrices();
        const std::string parallel = snapshot();
        EXPECT_EQ(flow->getSharedLevelPasses() - before, c.shared ? 1u : 0u);
        ASSERT_EQ(serial.size(), parallel.size());
        EXPECT_TRUE(serial == parallel);
        if (std::string(c.name) == "the root moved") {
            NodeProxy* child = proxies[kChildren];
            EXPECT_EQ(child->getWorldMatrix(), root->getWorldMatrix() * child->getLocalMatrix());
        }
    }
}

TEST(ParallelTaskTest, FirstTaskBegunBeforeTheThreadRunsStillCompletes) {
    for (int round = 0; round < 50; ++round) {
        ParallelTask task;
        std::atomic<int> runs{0};
        task.init(2);
        task.setTask(0, [&](int index) { runs += index == 0 ? 1 : 100; });
        task.setTask(1, [&](int index) { runs += index == 1 ? 10 : 100; });
        task.beginAllTasks();
        task.waitAllTasks();
        EXPECT_EQ(runs.load(), 11);
        task.beginAllTasks();
        task.waitAllTasks();
        EXPECT_EQ(runs.load(), 22);
    }
}

TEST(ParallelTaskTest, DestroyedWhileWaitingEndsWithoutRunning) {
    std::atomic<int> runs{0};
    {
        ParallelTask task;
        task.init(1);
        task.setTask(0, [&](int) { ++runs; });
        task.setTask(5, [&](int) { runs += 100; });  // outside the pool: ignored
        task.beginAllTasks();
        task.waitAllTasks();
    }
    EXPECT_EQ(runs.load(), 1);
    ParallelTask idle;
    idle.beginAllTasks();  // not initialised: nothing
    idle.waitAllTasks();
}

TEST_F(SceneTest, SmallScenesStaySerialAndLevelRemovalPastTheListsIsIgnored) {
    flow->removeNodeLevel(7, nullptr);
    flow->removeNodeLevel(-1, nullptr);
    EXPECT_EQ(flow->getLevels().size(), 3u);
    makeUnit(3);
    NodeProxy* n = proxy(0, 0);
    n->updateLevel();
    flow->updateNodeMatrices();
    EXPECT_EQ(n->getDirtyFlag() & NODE_LOCAL_TRANSFORM, 0u);
    // A unit whose in-use count is 0 is skipped by the local pass.
    eval("units[0].data[1] = 0; units[0].dirty[0] = 0x4");
    flow->updateNodeMatrices();
    EXPECT_NE(n->getDirtyFlag() & NODE_LOCAL_TRANSFORM, 0u);
}

// ThreadSanitizer sees a race of ours on script-shared node data with the
// suite's suppressions: a child process (this program again, one case)
// lets the worker pool and the main thread write one node's dirty word in a
// script typed array at once; the report must name the racing function.
// Only the ThreadSanitizer build runs the parent's case.
constexpr const char* kRaceChildFlag = "TARVO_RACE_PROBE_CHILD";

__attribute__((noinline)) void raceOnDirtyWord(uint32_t* word, uint32_t flag) { *word |= flag; }

TEST_F(SceneTest, RaceProbeChildWritesOneNodeFromTwoThreads) {
    if (std::getenv(kRaceChildFlag) == nullptr) {
        GTEST_SKIP() << "runs only as the child of ThreadSanitizerCheck.ReportNamesARaceOnNodeData";
    }
    makeUnit(1);
    NodeProxy* n = proxy(0, 0);
    uint32_t* dirty = n->dirtyPtr();
    ASSERT_NE(dirty, nullptr);
    // The main thread writes once the worker has (a relaxed flag: it tells
    // the time, orders nothing), so no lock of the pool happens between them.
    std::atomic<int> written{0};
    ParallelTask task;
    task.init(1);
    task.setTask(0, [dirty, &written](int) {
        raceOnDirtyWord(dirty, 0x1);
        written.store(1, std::memory_order_relaxed);
    });
    task.beginAllTasks();
    for (int spins = 0; spins < 5000 && written.load(std::memory_order_relaxed) == 0; ++spins) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    raceOnDirtyWord(dirty, 0x2);  // without waiting for the task: the race
    task.waitAllTasks();
}

TEST(ThreadSanitizerCheck, ReportNamesARaceOnNodeData) {
#ifndef TARVO_HAS_TSAN
    GTEST_SKIP() << "ThreadSanitizer is only in the -DTARVO_TSAN=ON build";
#else
    if (std::getenv(kRaceChildFlag) != nullptr) {
        GTEST_SKIP() << "the parent's case";
    }
    const char* options = std::getenv("TSAN_OPTIONS");
    const std::string tsanOptions =
        options != nullptr ? options : std::string("suppressions=") + TARVO_SOURCE_DIR + "/tests/tsan.supp";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = std::string(kRaceChildFlag) + "=1 TSAN_OPTIONS='" + tsanOptions + "' '" + self +
                                "' --gtest_filter=SceneTest.RaceProbeChildWritesOneNodeFromTwoThreads 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << out;
    EXPECT_NE(out.find("raceOnDirtyWord"), std::string::npos) << out;
#endif
}

}  // namespace
}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
