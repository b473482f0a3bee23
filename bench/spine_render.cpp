// Spine rendering per frame. (1) 100 skeletons of 50 mesh slots (16
// vertices, 54 indices each) written into the shared middleware mesh
// buffers, against a memcpy of the same vertex and index bytes: the ratio
// reads as the cost of skinning, colouring and segmenting over the bare copy
// (vertices per ms are reported as items). (2) 100 animated skeletons played
// live (state update, apply, world transforms, render) against 100 cached
// players replaying the frames of one shared cache.
#include "BenchRatio.h"

#include "../tests/unit/gfx/GLRecorder.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"
#include "editor-support/spine/SkeletonDataMgr.h"
#include "editor-support/spine/SkeletonJson.h"
#include "editor-support/spine/Tarvo2dExtension.h"
#include "renderer/core/Effect.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tarvo2d;

namespace {

constexpr int kSkeletons = 100;
constexpr int kSlots = 50;
constexpr int kGrid = 4;  // 4 × 4 vertices per mesh
constexpr int kVertices = kGrid * kGrid;
constexpr int kIndices = (kGrid - 1) * (kGrid - 1) * 6;

std::string skeletonJson() {
    std::string mesh = R"({"type":"mesh","path":"body","hull":4,"uvs":[)";
    std::string vertices;
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            if (x || y) {
                mesh += ",";
                vertices += ",";
            }
            mesh += std::to_string(x / float(kGrid - 1)) + "," + std::to_string(y / float(kGrid - 1));
            vertices += std::to_string(x * 4) + "," + std::to_string(y * 4);
        }
    }
    mesh += R"(],"triangles":[)";
    for (int y = 0; y + 1 < kGrid; ++y) {
        for (int x = 0; x + 1 < kGrid; ++x) {
            const int a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
            if (x || y) mesh += ",";
            mesh += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(d) + "," + std::to_string(a) +
                    "," + std::to_string(d) + "," + std::to_string(c);
        }
    }
    mesh += R"(],"vertices":[)" + vertices + "]}";
    std::string s = R"({"skeleton":{},"bones":[{"name":"root"},{"name":"arm","parent":"root","length":20}],"slots":[)";
    for (int i = 0; i < kSlots; ++i) {
        s += (i ? "," : "") + std::string(R"({"name":"s)") + std::to_string(i) + R"(","bone":"arm","attachment":"m"})";
    }
    s += R"(],"skins":[{"name":"default","attachments":{)";
    for (int i = 0; i < kSlots; ++i) s += (i ? "," : "") + std::string(R"("s)") + std::to_string(i) + R"(":{"m":)" + mesh + "}";
    s += R"(}}],"animations":{"spin":{"bones":{"arm":{"rotate":[{"time":0},{"time":0.5,"angle":90},{"time":1}]}}}}})";
    return s;
}

middleware::Texture2D* s_page = nullptr;
middleware::Texture2D* lookup(const char*) { return s_page; }

// Device, page texture, skeleton data registered as "bench", and nodes.
struct Scene {
    Scene() {
        recorder.keepText = false;
        renderer::DeviceGraphics* device = renderer::DeviceGraphics::getInstance();
        native = new renderer::Texture2D();
        renderer::Texture::Options options;
        options.width = options.height = 32;
        native->init(device, options);
        s_page = new middleware::Texture2D();
        s_page->setNativeTexture(native);
        spine::setTextureLookupCallback(&lookup);
        auto* atlas = new spine::Atlas((std::string(TARVO_SOURCE_DIR) + "/tests/fixtures/spine/kite.atlas").c_str(),
                                       &textureLoader);
        spine::setTextureLookupCallback(nullptr);
        auto* loader = new spine::Tarvo2dAtlasAttachmentLoader(atlas);
        spine::SkeletonJson reader(loader);
        spine::SkeletonData* data = reader.readSkeletonData(skeletonJson().c_str());
        if (data == nullptr) {
            std::fprintf(stderr, "skeleton failed: %s\n", reader.getError().buffer());
            std::abort();
        }
        spine::SkeletonDataMgr::getInstance()->registerSkeletonData("bench", data, atlas, loader, {});
        effect = new renderer::EffectVariant();
        for (int i = 0; i < kSkeletons; ++i) {
            auto* node = new renderer::NodeProxy();
            auto* assembler = new renderer::CustomAssembler();
            node->setAssembler(assembler);
            assembler->release();
            nodes.push_back(node);
        }
    }
    ~Scene() {
        for (renderer::NodeProxy* node : nodes) node->release();
        effect->release();
        spine::SkeletonDataMgr::destroyInstance();
        spine::SkeletonCacheMgr::destroyInstance();
        middleware::MiddlewareManager::destroyInstance();
        s_page->release();
        s_page = nullptr;
        native->release();
        renderer::DeviceGraphics::destroy();
    }
    renderer::testing::GLRecorder recorder;
    renderer::Texture2D* native = nullptr;
    spine::Tarvo2dTextureLoader textureLoader;
    renderer::EffectVariant* effect = nullptr;
    std::vector<renderer::NodeProxy*> nodes;
};

void BM_SkeletonRender(benchmark::State& state) {
    Scene scene;
    std::vector<spine::SkeletonAnimation*> skeletons;
    for (int i = 0; i < kSkeletons; ++i) {
        auto* skeleton = new spine::SkeletonAnimation();
        skeleton->initWithUUID("bench");
        skeleton->bindNodeProxy(scene.nodes[static_cast<size_t>(i)]);
        skeleton->setEffect(scene.effect);
        skeletons.push_back(skeleton);
    }
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    for (auto _ : state) {
        manager->render(0.016f);
    }
    if (manager->getMeshBuffer(middleware::VF_XYUVC)->getVertexIO().length() == 0 &&
        manager->getMeshBuffer(middleware::VF_XYUVC)->getBufferIndex() == 0) {
        state.SkipWithError("nothing was written");
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons * kSlots * kVertices);
    for (auto* skeleton : skeletons) {
        skeleton->stopSchedule();
        skeleton->release();
    }
}
BENCHMARK(BM_SkeletonRender)->Unit(benchmark::kMicrosecond);

void BM_MemcpySkeletonBytes(benchmark::State& state) {
    const size_t vertexBytes = static_cast<size_t>(kSkeletons) * kSlots * kVertices * 20;
    const size_t indexBytes = static_cast<size_t>(kSkeletons) * kSlots * kIndices * 2;
    std::vector<uint8_t> source(vertexBytes + indexBytes, 1);
    std::vector<uint8_t> vertices(vertexBytes), indices(indexBytes);
    for (auto _ : state) {
        memcpy(vertices.data(), source.data(), vertexBytes);
        memcpy(indices.data(), source.data() + vertexBytes, indexBytes);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons * kSlots * kVertices);
}
BENCHMARK(BM_MemcpySkeletonBytes)->Unit(benchmark::kMicrosecond);

void BM_LiveAnimationFrame(benchmark::State& state) {
    Scene scene;
    std::vector<spine::SkeletonAnimation*> skeletons;
    for (int i = 0; i < kSkeletons; ++i) {
        auto* skeleton = new spine::SkeletonAnimation();
        skeleton->initWithUUID("bench");
        skeleton->bindNodeProxy(scene.nodes[static_cast<size_t>(i)]);
        skeleton->setEffect(scene.effect);
        skeleton->setAnimation(0, "spin", true);
        skeletons.push_back(skeleton);
    }
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    for (auto _ : state) {
        manager->update(1.0f / 60);
        manager->render(1.0f / 60);
    }
    for (auto* skeleton : skeletons) {
        skeleton->stopSchedule();
        skeleton->release();
    }
}
BENCHMARK(BM_LiveAnimationFrame)->Unit(benchmark::kMicrosecond);

void BM_CachedAnimationFrame(benchmark::State& state) {
    Scene scene;
    std::vector<spine::SkeletonCacheAnimation*> players;
    for (int i = 0; i < kSkeletons; ++i) {
        auto* player = new spine::SkeletonCacheAnimation("bench", true);
        player->bindNodeProxy(scene.nodes[static_cast<size_t>(i)]);
        player->setEffect(scene.effect);
        player->setAnimation("spin", true);
        players.push_back(player);
    }
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    // The first loop records; the timed frames replay.
    for (int i = 0; i < 70; ++i) {
        manager->update(1.0f / 60);
        manager->render(1.0f / 60);
    }
    for (auto _ : state) {
        manager->update(1.0f / 60);
        manager->render(1.0f / 60);
    }
    for (auto* player : players) {
        player->stopSchedule();
        player->release();
    }
}
BENCHMARK(BM_CachedAnimationFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter(
        {{"BM_SkeletonRender", "BM_MemcpySkeletonBytes"}, {"BM_CachedAnimationFrame", "BM_LiveAnimationFrame"}},
        "ratio (skeleton render / memcpy of its bytes; cached replay / live frame)");
    return bench::runWithRatios(argc, argv, reporter);
}
