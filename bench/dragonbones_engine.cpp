// DragonBones engine side, each beside a baseline (graphics calls go to a
// recording fake GL, so only CPU work is timed):
// - render write: N real-time knight armatures written into the shared mesh
//   buffer per frame (world transform, colour, indices, segments) against a
//   memcpy of the same vertex and index bytes, and against a flat mesh loop
//   doing the same work (per slot: matrix × local vertices, uv, packed
//   colour, indices shifted by the slot's first vertex); items are vertices;
// - cache recording: recording the 1 s walk (60 steps) of one armature from
//   scratch against advancing and rendering it live for the same 60 frames;
// - playback: N cached displays (update + render) against N live armatures
//   playing the same animation.
#include "BenchRatio.h"

#include "../tests/unit/gfx/GLRecorder.h"
#include "base/AutoreleasePool.h"
#include "base/Log.h"
#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/engine/ArmatureCache.h"
#include "editor-support/dragonbones/engine/QZFactory.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "platform/FileUtils.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tarvo2d;
using namespace dragonBones;

namespace {

// Clears the current autorelease pool so objects autoreleased by setup or a frame are freed at
// that point rather than piling up across iterations.
void drain() { AutoreleasePoolStack::getInstance()->getCurrentPool()->clear(); }

// The device, the factory with the knight fixture, and what displays need.
class World {
public:
    World() {
        // Only the calls are kept; their text is not recorded.
        recorder.keepText = false;
        {
            // Any log output from creating the graphics device is captured instead of printed.
            ScopedLogCapture quiet;
            renderer::DeviceGraphics::getInstance();
        }
        factory = QZFactory::getFactory();
        const std::string dir = std::string(TARVO_SOURCE_DIR) + "/tests/fixtures/dragonbones/";
        factory->parseDragonBonesFile(dir + "knight_ske.json", "knight");
        // The knight atlas gets a 64-pixel texture with index 1. The sword atlas is parsed from
        // text under the same "knight" name with a 32-pixel texture with index 2.
        auto* atlas = static_cast<QZTextureAtlasData*>(factory->parseTextureAtlasFile(dir + "knight_tex.json", "knight"));
        atlas->setRenderTexture(texture(64, 1));
        const std::string sword = FileUtils::getInstance()->getStringFromFile(dir + "sword_tex.json");
        factory->parseTextureAtlasData(sword.c_str(), texture(32, 2), "knight");
        // The local references to the pass and the technique are dropped once they are handed on.
        // effect is the variant that every display uses.
        auto* pass = new renderer::Pass("sprite", nullptr);
        auto* technique = new renderer::Technique("t", {pass});
        pass->release();
        base = new renderer::Effect();
        base->init({technique});
        technique->release();
        effect = new renderer::EffectVariant(base);
        drain();
    }
    // Displays are disposed before the factory is cleared and the pools emptied. The textures, the
    // middleware manager and the device go last, the device after everything that rendered through
    // it.
    ~World() {
        for (QZArmatureDisplay* display : live) {
            display->dispose();
            display->release();
        }
        for (QZArmatureCacheDisplay* display : cached) {
            display->dispose();
            display->release();
        }
        factory->update(0.0f);
        factory->clear(true);
        QZFactory::destroyFactory();
        BaseObject::clearPool();
        drain();
        effect->release();
        base->release();
        for (Ref* object : owned) object->release();
        middleware::MiddlewareManager::destroyInstance();
        renderer::DeviceGraphics::destroy();
    }

    // The native texture is released once handed to the middleware texture. owned keeps the
    // middleware texture until the World is destroyed.
    middleware::Texture2D* texture(int size, int index) {
        auto* native = new renderer::Texture2D();
        renderer::Texture::Options options;
        options.width = options.height = static_cast<uint16_t>(size);
        native->init(renderer::DeviceGraphics::getInstance(), options);
        auto* t = new middleware::Texture2D();
        t->setPixelsWide(size);
        t->setPixelsHigh(size);
        t->setRealTextureIndex(index);
        t->setNativeTexture(native);
        native->release();
        owned.push_back(t);
        return t;
    }
    // Each display gets its own node with a custom assembler. The local reference to the assembler
    // is dropped once the node has it.
    renderer::NodeProxy* node() {
        auto* n = new renderer::NodeProxy();
        auto* assembler = new renderer::CustomAssembler();
        n->setAssembler(assembler);
        assembler->release();
        owned.push_back(n);
        return n;
    }
    void addLive(int count) {
        for (int i = 0; i < count; ++i) {
            QZArmatureDisplay* display = factory->buildArmatureDisplay("knight", "knight");
            // The display is retained so it survives drain(); the destructor disposes and releases
            // it.
            display->retain();
            display->bindNodeProxy(node());
            display->setEffect(effect);
            // Adds the armature to the factory, so the factory handles its frame updates.
            factory->add(display->getArmature());
            display->getAnimation()->play("walk");
            live.push_back(display);
        }
        drain();
    }
    void addCached(int count) {
        for (int i = 0; i < count; ++i) {
            // Cached displays are built by name from the factory's parsed data and are not
            // retained here; the destructor disposes and releases them.
            auto* display = new QZArmatureCacheDisplay("knight", "knight", "", true);
            display->bindNodeProxy(node());
            display->setEffect(effect);
            display->playAnimation("walk", 0);
            cached.push_back(display);
        }
        drain();
    }
    void frame(float dt) {
        // Update advances every display, render writes their geometry, and drain frees what the
        // frame autoreleased.
        middleware::MiddlewareManager::getInstance()->update(dt);
        middleware::MiddlewareManager::getInstance()->render(dt);
        drain();
    }

    // Graphics calls go to this recorder, so no GPU work is done or timed.
    renderer::testing::GLRecorder recorder{nullptr};
    QZFactory* factory = nullptr;
    renderer::Effect* base = nullptr;
    renderer::EffectVariant* effect = nullptr;
    std::vector<Ref*> owned;
    std::vector<QZArmatureDisplay*> live;
    std::vector<QZArmatureCacheDisplay*> cached;
};

void BM_DisplayRenderWrite(benchmark::State& state) {
    World world;
    world.addLive(static_cast<int>(state.range(0)));
    // One full frame first, so the timed loop re-renders poses that already exist. The loop's
    // render(0) does not call update.
    world.frame(1.0f / 60.0f);
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    uint64_t vertices = 0;
    for (auto _ : state) {
        manager->render(0.0f);
        // getCurPos() is the byte count written this frame. Divided by the 20-byte vertex it gives
        // vertices: 100 knights × 20 = 2000 vertices from 40 000 bytes.
        vertices += manager->getMeshBuffer(middleware::VF_XYUVC)->getVertexIO().getCurPos() / 20;
    }
    state.SetItemsProcessed(static_cast<int64_t>(vertices));
}
BENCHMARK(BM_DisplayRenderWrite)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_MemcpyVerticesBaseline(benchmark::State& state) {
    // Per knight: 20 vertices of 20 bytes and 30 indices of 2 bytes.
    const size_t armatures = static_cast<size_t>(state.range(0));
    // 400 = 20 vertices × 20 bytes and 60 = 30 indices × 2 bytes per knight, so the copy moves the
    // same bytes as the render.
    std::vector<uint8_t> vertexSource(armatures * 400, 1), vertexTarget(armatures * 400);
    std::vector<uint8_t> indexSource(armatures * 60, 2), indexTarget(armatures * 60);
    for (auto _ : state) {
        for (size_t i = 0; i < armatures; ++i) {
            std::memcpy(vertexTarget.data() + i * 400, vertexSource.data() + i * 400, 400);
            std::memcpy(indexTarget.data() + i * 60, indexSource.data() + i * 60, 60);
        }
        benchmark::DoNotOptimize(vertexTarget.data());
        benchmark::DoNotOptimize(indexTarget.data());
        benchmark::ClobberMemory();
    }
    // 20 vertices per knight, so the items count matches BM_DisplayRenderWrite's.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * armatures * 20));
}
BENCHMARK(BM_MemcpyVerticesBaseline)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// The render write's work over flat arrays: per knight five quads, each with
// its world matrix and colour; every vertex transformed and written with its
// uv and packed colour, every index shifted by the slot's first vertex.
void BM_FlatMeshBaseline(benchmark::State& state) {
    // Five quads give 20 vertices and 30 indices per knight, the same counts as the memcpy
    // baseline.
    constexpr size_t kSlots = 5;
    constexpr size_t kQuadVertices = 4;
    constexpr size_t kQuadIndices = 6;
    struct Vertex {
        float x, y, u, v;
        uint32_t rgba;
    };
    // Four floats and one 32-bit colour make 20 bytes, the stride BM_DisplayRenderWrite divides
    // by.
    static_assert(sizeof(Vertex) == 20, "the middleware vertex");
    const size_t slots = static_cast<size_t>(state.range(0)) * kSlots;
    std::vector<float> matrices(slots * 6);
    std::vector<uint32_t> colors(slots);
    std::vector<float> local(slots * kQuadVertices * 4);
    std::vector<uint16_t> quad(slots * kQuadIndices);
    for (size_t s = 0; s < slots; ++s) {
        // A different angle and translation per slot keep the matrices distinct.
        const float angle = 0.01f * static_cast<float>(s);
        const float m[6] = {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle),
                            static_cast<float>(s % 37), static_cast<float>(s % 23)};
        std::memcpy(matrices.data() + s * 6, m, sizeof m);
        // Alpha is set to FF in the top byte; the low bits hold the slot index.
        colors[s] = 0xFF000000u | static_cast<uint32_t>(s);
        for (size_t k = 0; k < kQuadVertices; ++k) {
            float* l = local.data() + (s * kQuadVertices + k) * 4;
            // k = 0..3 gives the corners (0, 0), (32, 0), (0, 48), (32, 48), with uvs (0, 0), (1,
            // 0), (0, 1), (1, 1).
            l[0] = static_cast<float>(k & 1) * 32.0f;
            l[1] = static_cast<float>(k >> 1) * 48.0f;
            l[2] = static_cast<float>(k & 1);
            l[3] = static_cast<float>(k >> 1);
        }
        // Two triangles over the four corners.
        const uint16_t q[kQuadIndices] = {0, 1, 2, 1, 3, 2};
        std::memcpy(quad.data() + s * kQuadIndices, q, sizeof q);
    }
    std::vector<Vertex> vertices(slots * kQuadVertices);
    std::vector<uint16_t> indices(slots * kQuadIndices);
    for (auto _ : state) {
        for (size_t s = 0; s < slots; ++s) {
            const float* m = matrices.data() + s * 6;
            const uint32_t color = colors[s];
            const size_t first = s * kQuadVertices;
            for (size_t k = 0; k < kQuadVertices; ++k) {
                const float* l = local.data() + (first + k) * 4;
                Vertex& out = vertices[first + k];
                out.x = m[0] * l[0] + m[2] * l[1] + m[4];
                out.y = m[1] * l[0] + m[3] * l[1] + m[5];
                out.u = l[2];
                out.v = l[3];
                out.rgba = color;
            }
            for (size_t k = 0; k < kQuadIndices; ++k) {
                // Slot 2's first vertex is 8, so its indices become 8, 9, 10, 9, 11, 10.
                indices[s * kQuadIndices + k] = static_cast<uint16_t>(quad[s * kQuadIndices + k] + first);
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * slots * kQuadVertices));
}
BENCHMARK(BM_FlatMeshBaseline)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_CacheRecordWalk(benchmark::State& state) {
    World world;
    ArmatureCache* cache = ArmatureCacheMgr::getInstance()->buildArmatureCache("knight", "knight", "");
    cache->retain();
    // The walk's cache is created once outside the loop; each iteration refills it.
    cache->buildCachedAnimation("walk");
    for (auto _ : state) {
        // Resetting every animation first makes each iteration record the walk from scratch, with
        // no frames left from the previous pass.
        cache->resetAllAnimations();
        cache->cacheToFrame("walk", -1);
    }
    cache->release();
    ArmatureCacheMgr::destroyInstance();
    drain();
}
BENCHMARK(BM_CacheRecordWalk)->Unit(benchmark::kMicrosecond);

void BM_LiveWalk60Frames(benchmark::State& state) {
    World world;
    world.addLive(1);
    for (auto _ : state) {
        // Sixty frames of 1/60 s cover the same second of walk that one cache recording covers.
        for (int i = 0; i < 60; ++i) world.frame(1.0f / 60.0f);
    }
}
BENCHMARK(BM_LiveWalk60Frames)->Unit(benchmark::kMicrosecond);

void BM_CachedPlayback(benchmark::State& state) {
    World world;
    world.addCached(static_cast<int>(state.range(0)));
    // Seventy frames are more than the walk's 60 recorded steps, so the shared record is complete
    // before timing starts.
    for (int i = 0; i < 70; ++i) world.frame(1.0f / 60.0f);  // recorded once, shared
    for (auto _ : state) {
        world.frame(1.0f / 60.0f);
    }
    // The cache manager is destroyed before World's destructor runs at the end of this scope.
    ArmatureCacheMgr::destroyInstance();
}
BENCHMARK(BM_CachedPlayback)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_LivePlayback(benchmark::State& state) {
    World world;
    world.addLive(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        world.frame(1.0f / 60.0f);
    }
}
BENCHMARK(BM_LivePlayback)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The cache-record pair compares one from-scratch recording of the walk with 60 live frames of
    // a single knight.
    bench::RatioReporter reporter({
        {"BM_DisplayRenderWrite/100", "BM_MemcpyVerticesBaseline/100"},
        {"BM_DisplayRenderWrite/500", "BM_MemcpyVerticesBaseline/500"},
        {"BM_DisplayRenderWrite/100", "BM_FlatMeshBaseline/100"},
        {"BM_DisplayRenderWrite/500", "BM_FlatMeshBaseline/500"},
        {"BM_CacheRecordWalk", "BM_LiveWalk60Frames"},
        {"BM_CachedPlayback/100", "BM_LivePlayback/100"},
        {"BM_CachedPlayback/500", "BM_LivePlayback/500"},
    });
    return bench::runWithRatios(argc, argv, reporter);
}
