// Node matrix passes of the render flow: the local + world pass over 10k and
// 100k script-shared nodes with the worker thread (parallel) against the
// same passes on the calling thread (serial, the baseline). Every node's
// transform is marked changed each frame, the worst case.
#include "BenchRatio.h"

#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tarvo2d::renderer;
using tarvo2d::Quaternion;
using tarvo2d::Vec3;

namespace {

// Scene of `count` nodes in units of 1000 whose typed arrays are created by script and then handed
// to the pool. The unit count is count / 1000, so a remainder is dropped: 2500 gives 2 units and
// 2000 nodes.
struct SceneFixture {
    std::unique_ptr<RenderFlow> flow;
    NodeMemPool* pool = nullptr;
    std::vector<NodeProxy*> nodes;

    explicit SceneFixture(uint32_t count) {
        pool = new NodeMemPool();
        // No device, scene or renderer are given; only the matrix passes of this flow are run.
        flow = std::make_unique<RenderFlow>(nullptr, nullptr, nullptr);
        const uint32_t perUnit = 1000;
        const uint32_t units = count / perUnit;
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        // Constructor expressions in node slot order, each evaluated with n = 1000; for example
        // "Float32Array(n*10)" gives 10000 floats, ten per node.
        static const char* const names[NODE_SLOT_COUNT] = {"Uint32Array(n)",      "Float32Array(n*10)",
                                                           "Float32Array(n*16)",  "Float32Array(n*16)",
                                                           "Int32Array(n*2)",     "Int32Array(n)",
                                                           "Int32Array(n)",       "Uint8Array(n)",
                                                           "Uint8Array(n)",       "Float64Array(n)",
                                                           "Float32Array(n*2)"};
        // Fixed seed, so every fixture of a given size gets the same transforms on every run.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (uint32_t u = 0; u < units; ++u) {
            se::Object* arrays[NODE_SLOT_COUNT];
            for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) {
                const std::string code = "var n = " + std::to_string(perUnit) + "; new " + names[i];
                se::Value v;
                engine->evalString(code.c_str(), -1, &v, "bench.js");
                arrays[i] = v.toObject();
                // Referenced and rooted only until updateNodeData has taken the arrays; after that
                // the local references are dropped again.
                arrays[i]->incRef();
                arrays[i]->root();  // nothing in script holds it yet
            }
            pool->updateNodeData(u, arrays);
            for (se::Object* a : arrays) {
                a->unroot();
                a->decRef();
            }
            se::Value data, sign;
            const std::string signCode = "var s = new Uint16Array(" + std::to_string(perUnit * 2) +
                                         "); for (var i = 1; i < s.length; i += 2) s[i] = 1; s";
            // The data and sign arrays are stored on globalThis so that script keeps them
            // referenced; sign has 1 in every odd slot.
            engine->evalString("var d = new Uint16Array(2); d[1] = 1000; globalThis.keepData = d", -1, &data,
                               "bench.js");
            engine->evalString((signCode + "; globalThis.keepSign = s").c_str(), -1, &sign, "bench.js");
            pool->updateCommonData(u, data.toObject(), sign.toObject());
            for (uint32_t i = 0; i < perUnit; ++i) {
                NodeProxy* n = new NodeProxy(u, i, "", "");
                // Rotation about the z axis by a random angle in [-2, 2).
                const Quaternion q(Vec3(0, 0, 1), value(random));
                // Ten floats per node: random x and y, z of 0, the quaternion, then a scale of 1,
                // 1, 1.
                const float trs[10] = {value(random), value(random), 0, q.x, q.y, q.z, q.w, 1, 1, 1};
                memcpy(const_cast<float*>(n->trsPtr()), trs, sizeof(trs));
                n->setOpacity(200);
                const size_t k = nodes.size();
                // A wide tree: eight children per node.
                if (k > 0) nodes[(k - 1) / 8]->addChild(n);
                // The level is set after addChild, so it counts from the parent just attached.
                n->updateLevel();
                nodes.push_back(n);
            }
        }
    }
    // Nodes are released before the flow and the pool.
    ~SceneFixture() {
        for (NodeProxy* n : nodes) n->release();
        flow.reset();
        pool->release();
    }
    // Each frame marks the local transform and opacity of every node as changed, so every pass
    // recomputes all nodes.
    void markAll() {
        for (NodeProxy* n : nodes) n->addDirtyFlag(NODE_LOCAL_TRANSFORM | NODE_OPACITY);
    }
};

// Caches one fixture per node count; a new count destroys the old scene before building the next,
// so two large scenes never coexist. A count of 0 only destroys and returns null.
SceneFixture* fixture(int64_t count) {
    static std::unique_ptr<SceneFixture> current;
    static int64_t currentCount = 0;
    if (currentCount != count) {
        current.reset();
        if (count > 0) current = std::make_unique<SceneFixture>(static_cast<uint32_t>(count));
        currentCount = count;
    }
    return current.get();
}

void BM_NodePassesParallel(benchmark::State& state) {
    SceneFixture* f = fixture(state.range(0));
    for (auto _ : state) {
        f->markAll();
        f->flow->updateNodeMatrices();
    }
    // Items are nodes, so throughput reads as nodes per second for either size.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NodePassesParallel)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_NodePassesSerial(benchmark::State& state) {
    SceneFixture* f = fixture(state.range(0));
    for (auto _ : state) {
        f->markAll();
        f->flow->updateNodeMatricesSerial();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NodePassesSerial)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({{"BM_NodePassesParallel/10000", "BM_NodePassesSerial/10000"},
                                            {"BM_NodePassesParallel/100000", "BM_NodePassesSerial/100000"}},
                                           "ratio (parallel passes / serial passes)");
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Registers no bindings; the engine is started only so that fixtures can create typed arrays
    // through script.
    engine->addRegisterCallback([](se::Object*) { return true; });
    if (!engine->start()) return 1;
    const int rc = tarvo2d::bench::runWithRatios(argc, argv, reporter);
    // Destroys the cached fixture while the script engine is still running, before cleanup.
    fixture(0);
    engine->cleanup();
    return rc;
}
