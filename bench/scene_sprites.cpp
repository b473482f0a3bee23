// Batching 10k sprites per frame, against a memcpy of the same vertex and
// index bytes (the baseline; goal: commit + fill + upload within 3x), and
// whole frames of the game's sprites against a flat loop doing the same
// work on plain arrays (goal: within 2x for both frames):
//   steady frame: nothing moved; the anchor transforms each sprite's quad
//     by its 4x4 world matrix and writes the 20-byte vertices and the
//     shifted 16-bit indices;
//   moved frame: every node's trs changed; the anchor also composes every
//     local matrix from the trs and multiplies it by the root's world.
//
// Two engine figures, each against the same baseline:
//   commit + fill + upload: the render traversal commits each sprite's
//     assembler, the batcher fills its buffer (positions moved to world
//     space) and uploads it once: what the goal is about.
//   the same with the game's sprite assembler (SimpleSprite2D), whose
//     render data already holds world corners when nothing moved;
//   whole frame: the render flow's frame around it (middleware, the local
//     and world matrix passes over the 10k nodes, then the above).
// GL calls are answered by the recorder's fake GL, so both figures are the
// native path only; what a driver then does with the uploaded bytes is not
// part of them.
#include "BenchRatio.h"

#include "../tests/unit/gfx/GLRecorder.h"
#include "support/SpriteDrawing.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/AssemblerSprite.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <cstring>
#include <memory>
#include <cstddef>
#include <string>
#include <vector>

using namespace tarvo2d;
using namespace tarvo2d::renderer;

namespace {

constexpr uint32_t kSprites = 10000;

se::Object* evalObject(const std::string& code) {
    se::Value v;
    se::ScriptEngine::getInstance()->evalString(code.c_str(), -1, &v, "bench.js");
    se::Object* o = v.toObject();
    o->incRef();
    return o;
}

// 10k sprites (one effect, one vertex format) under one root node, made
// the way the game's scripts make them.
struct SpriteScene {
    testing::GLRecorder recorder;
    NodeMemPool* pool = nullptr;
    Scene* scene = nullptr;
    RenderFlow* flow = nullptr;
    VertexFormat* format = nullptr;
    Effect* effect = nullptr;
    std::vector<NodeProxy*> nodes;
    std::vector<Ref*> owned;
    std::vector<RenderDataList*> lists;  // per sprite (index 0: the root has none)
    bool simple;

    // `simple`: the game's sprite assembler (world corners written into the
    // render data only when the node moved, then copied as they are) instead
    // of the default one (positions moved to world space at every copy).
    explicit SpriteScene(bool simple) : simple(simple) {
        recorder.keepText = false;
        scenefixture::openSpriteDrawing(scene, flow, format);
        pool = new NodeMemPool();
        const uint32_t n = kSprites + 1;
        se::ScriptEngine::getInstance()->evalString(
            ("var n = " + std::to_string(n) +
             "; var u = {dirty: new Uint32Array(n).fill(0x80 | 0x4), trs: new Float32Array(n * 10), local: new "
             "Float32Array(n * 16), world: new Float32Array(n * 16), parent: new Int32Array(n * 2), z: new "
             "Int32Array(n), mask: new Int32Array(n).fill(1), opacity: new Uint8Array(n).fill(255), is3D: new "
             "Uint8Array(n), node: new Float64Array(n), skew: new Float32Array(n * 2), data: new Uint16Array([0, n]),"
             " sign: new Uint16Array(n * 2).fill(1)};"
             "for (var i = 0; i < n; ++i) u.trs.set([i % 100, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);"
             "var quads = []; for (var i = 0; i < n; ++i) quads.push({v: new Float32Array(20).fill(1), "
             "i: new Uint16Array([0, 1, 2, 1, 3, 2])}); globalThis.benchUnit = u; globalThis.benchQuads = quads;")
                .c_str());
        const char* names[NODE_SLOT_COUNT] = {"dirty", "trs",     "local", "world", "parent", "z",
                                              "mask",  "opacity", "is3D",  "node",  "skew"};
        se::Object* arrays[NODE_SLOT_COUNT];
        for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) arrays[i] = evalObject(std::string("benchUnit.") + names[i]);
        pool->updateNodeData(0, arrays);
        se::Object* data = evalObject("benchUnit.data");
        se::Object* sign = evalObject("benchUnit.sign");
        pool->updateCommonData(0, data, sign);
        for (se::Object* a : arrays) a->decRef();
        data->decRef();
        sign->decRef();

        effect = scenefixture::newSpriteEffect();
        for (uint32_t i = 0; i < n; ++i) {
            auto* node = new NodeProxy(0, i, "", "");
            if (i > 0) {
                nodes[0]->addChild(node);
                auto* list = new RenderDataList();
                se::Object* v = evalObject("benchQuads[" + std::to_string(i) + "].v");
                se::Object* idx = evalObject("benchQuads[" + std::to_string(i) + "].i");
                list->updateMesh(0, v, idx);
                lists.push_back(list);
                v->decRef();
                idx->decRef();
                Assembler* a = nullptr;
                if (simple) {
                    auto* sprite = new SimpleSprite2D();
                    se::Object* local = evalObject("new Float32Array([0, 0, 10, 10])");
                    sprite->setLocalData(local);
                    local->decRef();
                    a = sprite;
                } else {
                    a = new Assembler();
                }
                a->setRenderDataList(list);
                a->setVertexFormat(format);
                a->updateEffect(0, effect);
                node->setAssembler(a);
                owned.push_back(list);
                owned.push_back(a);
            }
            node->updateLevel();
            nodes.push_back(node);
        }
        // First frame: matrices, opacity and buffer sizes settle.
        flow->render(nodes[0], 0.016f);
    }
    ~SpriteScene() {
        for (NodeProxy* node : nodes) node->release();
        for (Ref* r : owned) r->release();
        scenefixture::closeSpriteDrawing(scene, flow, format);
        pool->release();
        effect->release();
        DeviceGraphics::destroy();
    }
};

std::unique_ptr<SpriteScene> s_scene;

SpriteScene& spriteScene(bool simple = false) {
    if (!s_scene || s_scene->simple != simple) {
        s_scene.reset();
        s_scene = std::make_unique<SpriteScene>(simple);
    }
    return *s_scene;
}

void BM_SpriteFrame10k(benchmark::State& state) {
    SpriteScene& s = spriteScene();
    for (auto _ : state) {
        s.flow->render(s.nodes[0], 0.016f);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SpriteFrame10k)->Unit(benchmark::kMicrosecond);

// The batching part of the frame alone: the render traversal with its
// commits and fills, then the upload. The matrix passes run between the
// timed parts, as in a frame (they also clear the nodes' changed flags: a
// steady frame, nothing moved).
void commitFillUpload(benchmark::State& state, bool simple) {
    SpriteScene& s = spriteScene(simple);
    ModelBatcher* batcher = s.flow->getBatcher();
    NodeProxy* root = s.nodes[0];
    int32_t models = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.flow->updateNodeMatrices();
        state.ResumeTiming();
        batcher->startBatch();
        NodeProxy::resetRenderOrderCounter();
        root->getTraverseHandle()(root, batcher, s.scene);
        batcher->terminateBatch();
        models = batcher->getModelsUsed();
    }
    if (models != 1) {
        state.SkipWithError("10k sprites of one effect must batch into one model");
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
void BM_SpriteCommitFillUpload10k(benchmark::State& state) { commitFillUpload(state, false); }
BENCHMARK(BM_SpriteCommitFillUpload10k)->Unit(benchmark::kMicrosecond);

// The same with the game's sprite assembler: nothing moved, so each sprite
// is a plain copy of its world vertices.
void BM_SimpleSpriteCommitFillUpload10k(benchmark::State& state) { commitFillUpload(state, true); }
BENCHMARK(BM_SimpleSpriteCommitFillUpload10k)->Unit(benchmark::kMicrosecond);

void BM_MemcpySpriteBytes10k(benchmark::State& state) {
    std::vector<uint8_t> vsrc(kSprites * 80, 1), vdst(kSprites * 80);
    std::vector<uint8_t> isrc(kSprites * 12, 1), idst(kSprites * 12);
    for (auto _ : state) {
        memcpy(vdst.data(), vsrc.data(), vdst.size());
        memcpy(idst.data(), isrc.data(), idst.size());
        benchmark::DoNotOptimize(vdst.data());
        benchmark::DoNotOptimize(idst.data());
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_MemcpySpriteBytes10k)->Unit(benchmark::kMicrosecond);

// The game's sprites, whole frames through RenderFlow::render.
constexpr uint32_t kNodes = kSprites + 1;  // the root, then the sprites

// What a script does to move every node: a new x in the trs, and the
// local-transform request bit.
void moveAllNodes(SpriteScene& s, float dx) {
    const UnitNode* unit = s.pool->getNodeUnit(0);
    for (uint32_t i = 0; i < kNodes; ++i) {
        reinterpret_cast<float*>(unit->at(SLOT_TRS, i))[0] += dx;
        *reinterpret_cast<uint32_t*>(unit->at(SLOT_DIRTY, i)) |= NODE_LOCAL_TRANSFORM;
    }
}

// The same sprites as plain arrays in index order: what a data-oriented
// loop would keep, taken from the engine's scene after its first frame.
struct FlatSprites {
    static constexpr uint32_t kFloatsPerVertex = 5;  // x, y, u, v, packed colour
    std::vector<float> trs, local, world, rect;
    std::vector<float> attributes;  // u, v, colour of each vertex
    std::vector<uint16_t> indices;
    std::vector<float> vertexOut;
    std::vector<uint16_t> indexOut;

    explicit FlatSprites(SpriteScene& s)
        : trs(kNodes * 10), local(kNodes * 16), world(kNodes * 16), rect(kSprites * 4), attributes(kSprites * 12),
          indices(kSprites * 6), vertexOut(kSprites * 4 * kFloatsPerVertex), indexOut(kSprites * 6) {
        const UnitNode* unit = s.pool->getNodeUnit(0);
        memcpy(trs.data(), unit->at(SLOT_TRS, 0), trs.size() * sizeof(float));
        memcpy(local.data(), unit->at(SLOT_LOCAL_MATRIX, 0), local.size() * sizeof(float));
        memcpy(world.data(), unit->at(SLOT_WORLD_MATRIX, 0), world.size() * sizeof(float));
        for (uint32_t i = 0; i < kSprites; ++i) {
            const float r[4] = {0, 0, 10, 10};
            memcpy(&rect[i * 4], r, sizeof r);
            const RenderData* data = s.lists[i]->getRenderData(0);
            const auto* v = reinterpret_cast<const float*>(data->getVertices());
            for (int k = 0; k < 4; ++k) memcpy(&attributes[i * 12 + k * 3], v + k * 5 + 2, 12);
            memcpy(&indices[i * 6], data->getIndices(), 12);
        }
    }

    __attribute__((noinline)) void quads() {
        float* out = vertexOut.data();
        for (uint32_t i = 0; i < kSprites; ++i) {
            const float* m = &world[(i + 1) * 16];
            const float* r = &rect[i * 4];
            const float* a = &attributes[i * 12];
            const float xs[4] = {r[0], r[2], r[0], r[2]};
            const float ys[4] = {r[1], r[1], r[3], r[3]};
            for (int k = 0; k < 4; ++k) {
                out[0] = m[0] * xs[k] + m[4] * ys[k] + m[12];
                out[1] = m[1] * xs[k] + m[5] * ys[k] + m[13];
                memcpy(out + 2, a + k * 3, 12);
                out += kFloatsPerVertex;
            }
            const uint16_t* src = &indices[i * 6];
            uint16_t* dst = &indexOut[i * 6];
            for (int k = 0; k < 6; ++k) dst[k] = static_cast<uint16_t>(i * 4 + src[k]);
        }
    }

    void move(float dx) {
        for (uint32_t i = 0; i < kNodes; ++i) trs[i * 10] += dx;
    }

    // Every local matrix from its trs, every sprite's world = root world x
    // local, then the quads.
    __attribute__((noinline)) void movedFrame() {
        composeLocalMatrix(&trs[0], false, &local[0]);
        memcpy(&world[0], &local[0], 64);
        const Mat4& root = *reinterpret_cast<const Mat4*>(&world[0]);
        for (uint32_t i = 1; i < kNodes; ++i) {
            composeLocalMatrix(&trs[i * 10], false, &local[i * 16]);
            Mat4::multiply(root, *reinterpret_cast<const Mat4*>(&local[i * 16]),
                           reinterpret_cast<Mat4*>(&world[i * 16]));
        }
        quads();
    }

    // The flat loop writes what the engine wrote into its mesh buffer.
    bool matches(SpriteScene& s) const {
        MeshBuffer* buffer = s.flow->getBatcher()->getBuffer(s.format);
        return memcmp(buffer->getVertexData(), vertexOut.data(), vertexOut.size() * sizeof(float)) == 0 &&
               memcmp(buffer->getIndexData(), indexOut.data(), indexOut.size() * sizeof(uint16_t)) == 0;
    }
};

void BM_SpriteSteadyFrame10k(benchmark::State& state) {
    SpriteScene& s = spriteScene(true);
    s.flow->render(s.nodes[0], 0.016f);
    for (auto _ : state) {
        s.flow->render(s.nodes[0], 0.016f);
    }
    FlatSprites flat(s);
    flat.quads();
    if (!flat.matches(s)) state.SkipWithError("the flat loop and the engine wrote different buffers");
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SpriteSteadyFrame10k)->Unit(benchmark::kMicrosecond);

void BM_SpriteMovedFrame10k(benchmark::State& state) {
    SpriteScene& s = spriteScene(true);
    float dx = 1;
    for (auto _ : state) {
        state.PauseTiming();
        moveAllNodes(s, dx);
        dx = -dx;
        state.ResumeTiming();
        s.flow->render(s.nodes[0], 0.016f);
    }
    FlatSprites flat(s);
    flat.movedFrame();
    if (!flat.matches(s)) state.SkipWithError("the flat loop and the engine wrote different buffers");
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SpriteMovedFrame10k)->Unit(benchmark::kMicrosecond);

void BM_FlatSteadyFrame10k(benchmark::State& state) {
    FlatSprites flat(spriteScene(true));
    for (auto _ : state) {
        flat.quads();
        benchmark::DoNotOptimize(flat.vertexOut.data());
        benchmark::DoNotOptimize(flat.indexOut.data());
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_FlatSteadyFrame10k)->Unit(benchmark::kMicrosecond);

void BM_FlatMovedFrame10k(benchmark::State& state) {
    FlatSprites flat(spriteScene(true));
    float dx = 1;
    for (auto _ : state) {
        state.PauseTiming();
        flat.move(dx);
        dx = -dx;
        state.ResumeTiming();
        flat.movedFrame();
        benchmark::DoNotOptimize(flat.vertexOut.data());
        benchmark::DoNotOptimize(flat.indexOut.data());
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_FlatMovedFrame10k)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter({{"BM_SpriteCommitFillUpload10k", "BM_MemcpySpriteBytes10k"},
                                   {"BM_SimpleSpriteCommitFillUpload10k", "BM_MemcpySpriteBytes10k"},
                                   {"BM_SpriteFrame10k", "BM_MemcpySpriteBytes10k"},
                                   {"BM_SpriteSteadyFrame10k", "BM_FlatSteadyFrame10k"},
                                   {"BM_SpriteMovedFrame10k", "BM_FlatMovedFrame10k"}},
                                  "ratio (10k sprites, engine / memcpy of their bytes, or / the flat loop of the "
                                  "same frame)");
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegisterCallback([](se::Object*) { return true; });
    if (!engine->start()) return 1;
    const int rc = bench::runWithRatios(argc, argv, reporter);
    s_scene.reset();
    engine->cleanup();
    return rc;
}
