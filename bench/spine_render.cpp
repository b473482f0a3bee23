// Spine rendering per frame. (1) 100 skeletons of 50 mesh slots (16
// vertices, 54 indices each) written into the shared middleware mesh
// buffers, against a flat loop doing the same fill (bone x local vertices,
// uvs, the packed slot colour, shifted indices) and against a memcpy of the
// same vertex and index bytes (vertices per ms are reported as items). (2) 100 animated skeletons played
// live (state update, apply, world transforms, render) against 100 cached
// players replaying the frames of one shared cache.
#include "BenchRatio.h"

#include "../tests/unit/gfx/GLRecorder.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/engine/SkeletonAnimation.h"
#include "editor-support/spine/engine/SkeletonCacheAnimation.h"
#include "editor-support/spine/engine/SkeletonDataMgr.h"
#include "editor-support/spine/SkeletonJson.h"
#include "editor-support/spine/engine/Tarvo2dExtension.h"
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

// Each of the 100 skeletons is bound to its own node in Scene, so all of them are drawn in one
// manager render.
constexpr int kSkeletons = 100;
constexpr int kSlots = 50;
// The mesh is a square grid: 4 × 4 = 16 vertices.
constexpr int kGrid = 4;  // 4 × 4 vertices per mesh
constexpr int kVertices = kGrid * kGrid;
// There are two triangles per grid cell over 3 × 3 = 9 cells, which gives 9 × 6 = 54 indices per
// mesh.
constexpr int kIndices = (kGrid - 1) * (kGrid - 1) * 6;

// Builds the skeleton as Spine JSON text. One grid mesh is shared by all 50 slots on bone "arm"
// under attachment name "m", and the "spin" animation turns "arm" 0° → 90° → 0° over one second.
std::string skeletonJson() {
    std::string mesh = R"({"type":"mesh","path":"body","hull":4,"uvs":[)";
    std::string vertices;
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            // Every element except the first (x = 0, y = 0) is preceded by a comma, so the uv and
            // vertex arrays stay valid JSON.
            if (x || y) {
                mesh += ",";
                vertices += ",";
            }
            // The uvs run from 0 to 1 across the grid. For example, x = 1 gives 1 / 3, which
            // std::to_string writes as "0.333333".
            mesh += std::to_string(x / float(kGrid - 1)) + "," + std::to_string(y / float(kGrid - 1));
            // Local positions sit 4 units apart (0, 4, 8, 12), the same spacing that
            // BM_FlatMeshBaseline uses.
            vertices += std::to_string(x * 4) + "," + std::to_string(y * 4);
        }
    }
    mesh += R"(],"triangles":[)";
    for (int y = 0; y + 1 < kGrid; ++y) {
        for (int x = 0; x + 1 < kGrid; ++x) {
            // a is the cell's top-left vertex, b its right neighbour, c the one below and d the
            // one below-right. For y = 1, x = 2 this gives a = 6, b = 7, c = 10, d = 11, emitted
            // as triangles (a, b, d) and (a, d, c).
            const int a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
            if (x || y) mesh += ",";
            mesh += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(d) + "," + std::to_string(a) +
                    "," + std::to_string(d) + "," + std::to_string(c);
        }
    }
    // The vertices array has as many numbers as the uvs array (32), so the loader reads this as an
    // unweighted mesh.
    mesh += R"(],"vertices":[)" + vertices + "]}";
    // The arm bone hangs off the root and is the bone that every slot and the animation use.
    std::string s = R"({"skeleton":{},"bones":[{"name":"root"},{"name":"arm","parent":"root","length":20}],"slots":[)";
    for (int i = 0; i < kSlots; ++i) {
        // The slots are named s0 … s49, and each starts with attachment "m" visible.
        s += (i ? "," : "") + std::string(R"({"name":"s)") + std::to_string(i) + R"(","bone":"arm","attachment":"m"})";
    }
    s += R"(],"skins":[{"name":"default","attachments":{)";
    // The default skin gives every slot the same mesh text under the key "m". All 50 attachments
    // are therefore identical in shape and count.
    for (int i = 0; i < kSlots; ++i) s += (i ? "," : "") + std::string(R"("s)") + std::to_string(i) + R"(":{"m":)" + mesh + "}";
    s += R"(}}],"animations":{"spin":{"bones":{"arm":{"rotate":[{"time":0},{"time":0.5,"angle":90},{"time":1}]}}}}})";
    return s;
}

// Page texture that lookup hands out. It is created and released by Scene, and it is null outside
// a Scene's lifetime.
middleware::Texture2D* s_page = nullptr;
// Ignores the requested name, so every atlas page loaded while this callback is installed resolves
// to the single 32 × 32 s_page.
middleware::Texture2D* lookup(const char*) { return s_page; }

// Device, page texture, skeleton data registered as "bench", and nodes.
struct Scene {
    // The page texture must exist before the atlas is built, because the atlas is loaded while
    // lookup can hand it out.
    Scene() {
        recorder.keepText = false;
        renderer::DeviceGraphics* device = renderer::DeviceGraphics::getInstance();
        native = new renderer::Texture2D();
        renderer::Texture::Options options;
        // A small 32 × 32 page is enough here, since only the vertex and index fill is measured.
        options.width = options.height = 32;
        native->init(device, options);
        s_page = new middleware::Texture2D();
        s_page->setNativeTexture(native);
        // The callback is installed only for the atlas construction below and cleared right after
        // it.
        spine::setTextureLookupCallback(&lookup);
        auto* atlas = new spine::Atlas((std::string(TARVO_SOURCE_DIR) + "/tests/fixtures/spine/kite.atlas").c_str(),
                                       &textureLoader);
        spine::setTextureLookupCallback(nullptr);
        auto* loader = new spine::Tarvo2dAtlasAttachmentLoader(atlas);
        spine::SkeletonJson reader(loader);
        // Parses the generated JSON. Every benchmark that builds a Scene needs this data, so a
        // parse failure prints the reader's error and aborts instead of running with nothing to
        // draw.
        spine::SkeletonData* data = reader.readSkeletonData(skeletonJson().c_str());
        if (data == nullptr) {
            std::fprintf(stderr, "skeleton failed: %s\n", reader.getError().buffer());
            std::abort();
        }
        // Registers the data, atlas and loader under "bench". This is the name that initWithUUID,
        // SkeletonCacheAnimation and retainSkeletonData look up later.
        spine::SkeletonDataMgr::getInstance()->registerSkeletonData("bench", data, atlas, loader, {});
        effect = new renderer::EffectVariant();
        // Builds one node per skeleton, each with its own CustomAssembler. The reference from new
        // is released once the assembler has been set on the node.
        for (int i = 0; i < kSkeletons; ++i) {
            auto* node = new renderer::NodeProxy();
            auto* assembler = new renderer::CustomAssembler();
            node->setAssembler(assembler);
            assembler->release();
            nodes.push_back(node);
        }
    }
    // Tears down in roughly reverse order: nodes and effect first, then the spine and middleware
    // singletons, then the page textures, and the graphics device last.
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

// One timed iteration is a single manager render of 100 non-animated skeletons, i.e. 5000 mesh
// slots.
void BM_SkeletonRender(benchmark::State& state) {
    Scene scene;
    std::vector<spine::SkeletonAnimation*> skeletons;
    for (int i = 0; i < kSkeletons; ++i) {
        auto* skeleton = new spine::SkeletonAnimation();
        // Uses the "bench" data registered by Scene, so the Scene must be constructed before any
        // skeleton.
        skeleton->initWithUUID("bench");
        skeleton->bindNodeProxy(scene.nodes[static_cast<size_t>(i)]);
        skeleton->setEffect(scene.effect);
        skeletons.push_back(skeleton);
    }
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    for (auto _ : state) {
        manager->render(0.016f);
    }
    // Checks after the timing loop. If the shared XYUVC buffer has neither vertex bytes nor a
    // buffer index, the run is skipped rather than reporting an empty render as fast.
    if (manager->getMeshBuffer(middleware::VF_XYUVC)->getVertexIO().length() == 0 &&
        manager->getMeshBuffer(middleware::VF_XYUVC)->getBufferIndex() == 0) {
        state.SkipWithError("nothing was written");
    }
    // Items are vertices: 100 × 50 × 16 = 80,000 per frame. BM_MemcpySkeletonBytes and
    // BM_FlatMeshBaseline count the same way, so their rates compare directly.
    state.SetItemsProcessed(state.iterations() * kSkeletons * kSlots * kVertices);
    for (auto* skeleton : skeletons) {
        // Each skeleton's schedule is stopped before its release, and both happen before the Scene
        // is destroyed.
        skeleton->stopSchedule();
        skeleton->release();
    }
}
BENCHMARK(BM_SkeletonRender)->Unit(benchmark::kMicrosecond);

// Lower bound for the render fill: it only copies as many bytes as one frame of these meshes
// occupies.
void BM_MemcpySkeletonBytes(benchmark::State& state) {
    // 20-byte vertices (x, y, u, v as floats plus a 4-byte colour): 100 × 50 × 16 × 20 = 1,600,000
    // bytes.
    const size_t vertexBytes = static_cast<size_t>(kSkeletons) * kSlots * kVertices * 20;
    // 16-bit indices: 100 × 50 × 54 × 2 = 540,000 bytes.
    const size_t indexBytes = static_cast<size_t>(kSkeletons) * kSlots * kIndices * 2;
    // A single source buffer holds both ranges. Vertex bytes are copied from its start and index
    // bytes from just after them.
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

// The flat anchor of the mesh fill: per slot, the bone's matrix times the
// local vertices, the uvs, the slot's colour packed once and written per
// vertex, and the indices shifted by the slot's first vertex, into 20-byte
// vertices and 16-bit indices as the renderer writes them.
void BM_FlatMeshBaseline(benchmark::State& state) {
    // A 2 × 2 matrix (a, b, c, d) plus translation (x, y) maps local mesh points to world space.
    struct Bone {
        float a, b, c, d, x, y;
    };
    std::vector<Bone> bones(kSkeletons);
    std::vector<float> slotColor(static_cast<size_t>(kSkeletons) * kSlots * 4);
    // The matrix is a rotation, since 0.8² + 0.6² = 1. Each skeleton is shifted in x by its index.
    for (int s = 0; s < kSkeletons; ++s) bones[s] = {0.8f, -0.6f, 0.6f, 0.8f, 10.0f + s, 20.0f};
    // Colour channels cycle through 0.5, 0.6, 0.7, 0.8, 0.9 by i % 5, so slots do not all pack to
    // the same colour.
    for (size_t i = 0; i < slotColor.size(); ++i) slotColor[i] = 0.5f + static_cast<float>(i % 5) * 0.1f;
    // Rebuilds the same grid as skeletonJson, with uvs from 0 to 1 and positions spaced 4 apart.
    std::vector<float> local(kVertices * 2), uvs(kVertices * 2);
    std::vector<uint16_t> triangles;
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            local[(y * kGrid + x) * 2] = static_cast<float>(x * 4);
            local[(y * kGrid + x) * 2 + 1] = static_cast<float>(y * 4);
            uvs[(y * kGrid + x) * 2] = x / float(kGrid - 1);
            uvs[(y * kGrid + x) * 2 + 1] = y / float(kGrid - 1);
        }
    }
    for (int y = 0; y + 1 < kGrid; ++y) {
        for (int x = 0; x + 1 < kGrid; ++x) {
            const uint16_t a = static_cast<uint16_t>(y * kGrid + x), b = a + 1, c = a + kGrid, d = c + 1;
            // Uses the same (a, b, d), (a, d, c) triangle order as the JSON mesh.
            triangles.insert(triangles.end(), {a, b, d, a, d, c});
        }
    }
    // Vertices per GPU buffer as the renderer splits them (16-bit indices).
    const size_t perBuffer = 65535 / kVertices * kVertices;
    // 1,600,000 vertex bytes and 270,000 indices. The buffers are allocated once, outside the
    // timed loop.
    std::vector<uint8_t> vertices(static_cast<size_t>(kSkeletons) * kSlots * kVertices * 20);
    std::vector<uint16_t> indices(static_cast<size_t>(kSkeletons) * kSlots * kIndices);
    for (auto _ : state) {
        size_t vertex = 0;
        uint16_t* index = indices.data();
        for (int s = 0; s < kSkeletons; ++s) {
            const Bone& bone = bones[static_cast<size_t>(s)];
            for (int slot = 0; slot < kSlots; ++slot) {
                const float* color = &slotColor[(static_cast<size_t>(s) * kSlots + slot) * 4];
                uint8_t rgba[4];
                // Each channel is scaled to 0–255 and truncated, so 0.5 × 255 = 127.5 becomes 127.
                for (int k = 0; k < 4; ++k) rgba[k] = static_cast<uint8_t>(color[k] * 255);
                uint32_t packed;
                // Packs the four bytes in memory order once per slot, and the same word is then
                // stored for each of the slot's 16 vertices.
                memcpy(&packed, rgba, 4);
                // The slot's vertices start at its running first-vertex index times 20 bytes.
                uint8_t* out = vertices.data() + vertex * 20;
                for (int v = 0; v < kVertices; ++v) {
                    const float lx = local[v * 2], ly = local[v * 2 + 1];
                    // World position is the bone matrix times the local point plus translation.
                    // For local (4, 0) on skeleton 0: x = 0.8 × 4 + 10 = 13.2 and y = 0.6 × 4 + 20
                    // = 22.4.
                    float f[4] = {lx * bone.a + ly * bone.b + bone.x, lx * bone.c + ly * bone.d + bone.y, uvs[v * 2],
                                  uvs[v * 2 + 1]};
                    // Within each 20-byte vertex, the four floats fill bytes 0–15 and the packed
                    // colour fills 16–19.
                    memcpy(out + v * 20, f, 16);
                    memcpy(out + v * 20 + 16, &packed, 4);
                }
                // perBuffer = 65535 / 16 × 16 = 65520 vertices, i.e. 4095 whole slots. Slots
                // 0–4094 get offsets 0 … 65504, and slot 4095 (vertex 65520) wraps back to offset
                // 0. Of the 80,000 vertices, the wrap therefore happens once per frame.
                const uint16_t offset = static_cast<uint16_t>(vertex % perBuffer);
                for (int i = 0; i < kIndices; ++i) index[i] = static_cast<uint16_t>(triangles[i] + offset);
                index += kIndices;
                vertex += kVertices;
            }
        }
        // Marks both buffers as used and forces the stores to memory, so the fill loop cannot be
        // dropped or sunk.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons * kSlots * kVertices);
}
BENCHMARK(BM_FlatMeshBaseline)->Unit(benchmark::kMicrosecond);

// Unlike BM_SkeletonRender, each skeleton plays "spin" on track 0 in a loop. Each frame therefore
// advances the state, applies it and recomputes world transforms before rendering.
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
        // The update comes before the render in every frame, so each render draws the pose from
        // that same step.
        manager->update(1.0f / 60);
        manager->render(1.0f / 60);
    }
    for (auto* skeleton : skeletons) {
        skeleton->stopSchedule();
        skeleton->release();
    }
}
BENCHMARK(BM_LiveAnimationFrame)->Unit(benchmark::kMicrosecond);

// Same 100 nodes and the same "spin" animation as BM_LiveAnimationFrame, but driven through
// SkeletonCacheAnimation players.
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
    // Stopped and released before the Scene, which also destroys the SkeletonCacheMgr.
    for (auto* player : players) {
        player->stopSchedule();
        player->release();
    }
}
BENCHMARK(BM_CachedAnimationFrame)->Unit(benchmark::kMicrosecond);

// `--buffer_hash`: instead of timing, prints a hash of every vertex and
// index byte the renderer writes over a dozen animated frames of the bench
// skeleton, the kite and hero fixtures and rigid deformed meshes (regions,
// plain, deformed and weighted meshes, clipping, dark colours, two pages),
// one-colour and tinted, batched and premultiplied. Equal hashes before and after a change to the
// fill mean the change kept every byte.
uint64_t hashBytes(uint64_t hash, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

// Loads "<name>.atlas" and "<name>.json" from the fixture folder. The atlas and loader are
// appended to the caller's vectors, which must outlive the returned data. Any parse failure
// aborts.
spine::SkeletonData* readFixture(const std::string& name, std::vector<spine::Atlas*>& atlases,
                                 std::vector<spine::AttachmentLoader*>& loaders, spine::TextureLoader& textureLoader) {
    const std::string dir = std::string(TARVO_SOURCE_DIR) + "/tests/fixtures/spine/";
    // As in Scene, the lookup callback covers only the atlas construction, so every page of this
    // fixture resolves to s_page.
    spine::setTextureLookupCallback(&lookup);
    auto* atlas = new spine::Atlas((dir + name + ".atlas").c_str(), &textureLoader);
    spine::setTextureLookupCallback(nullptr);
    auto* loader = new spine::Tarvo2dAtlasAttachmentLoader(atlas);
    atlases.push_back(atlas);
    loaders.push_back(loader);
    spine::SkeletonJson reader(loader);
    spine::SkeletonData* data = reader.readSkeletonDataFile((dir + name + ".json").c_str());
    if (data == nullptr) {
        std::fprintf(stderr, "%s failed: %s\n", name.c_str(), reader.getError().buffer());
        std::abort();
    }
    return data;
}

// Hashes 4 subjects × 4 modes × 12 frames. After every render it folds in the vertex and index
// bytes of both mesh buffer formats, then prints a single 64-bit value.
int printBufferHash() {
    Scene scene;
    std::vector<spine::Atlas*> atlases;
    std::vector<spine::AttachmentLoader*> loaders;
    // owned marks data that this function deletes itself. The "bench" data belongs to
    // SkeletonDataMgr and is released there instead.
    struct Subject {
        spine::SkeletonData* data;
        const char* animation;
        bool owned;
    };
    spine::SkeletonData* kite = readFixture("kite", atlases, loaders, scene.textureLoader);
    spine::SkeletonData* hero = readFixture("hero", atlases, loaders, scene.textureLoader);
    // Rigid meshes with and without a deform, one under a clip.
    const char* deformed =
        R"({"skeleton":{},"bones":[{"name":"root"},{"name":"arm","parent":"root","rotation":20,"length":10}],)"
        R"("slots":[{"name":"a","bone":"arm","color":"ff8040c0","dark":"102030","attachment":"m"},)"
        R"({"name":"clip","bone":"root","attachment":"mask"},{"name":"b","bone":"root","attachment":"m"}],)"
        R"("skins":[{"name":"default","attachments":{)"
        R"("a":{"m":{"type":"mesh","path":"body","hull":4,"uvs":[0,1,1,1,1,0,0,0],"triangles":[0,1,2,2,3,0],)"
        R"("vertices":[0,-5,24,-5,24,5,0,5]}},)"
        R"("clip":{"mask":{"type":"clipping","end":"b","vertexCount":3,"vertices":[-10,-10,30,-10,0,20]}},)"
        R"("b":{"m":{"type":"mesh","path":"body","hull":4,"uvs":[0,1,1,1,1,0,0,0],"triangles":[0,1,2,2,3,0],)"
        R"("vertices":[-3,-3,13,-3,13,13,-3,13]}}}}],)"
        R"("animations":{"wave":{"bones":{"arm":{"rotate":[{"time":0},{"time":0.5,"angle":80}]}},)"
        R"("deform":{"default":{"a":{"m":[{"time":0},{"time":0.5,"offset":2,"vertices":[3,1,-2,4]}]},)"
        R"("b":{"m":[{"time":0},{"time":0.5,"vertices":[1,2,3,4,5,6,7,8]}]}}}}}})";
    // Reuses the kite fixture's attachment loader, so the deformed meshes' "body" path is resolved
    // through the kite atlas.
    spine::SkeletonJson deformedReader(loaders.front());
    spine::SkeletonData* deformedData = deformedReader.readSkeletonData(deformed);
    if (deformedData == nullptr) {
        std::fprintf(stderr, "deformed failed: %s\n", deformedReader.getError().buffer());
        std::abort();
    }
    // retainSkeletonData takes a reference to the "bench" data, which releaseSkeletonData balances
    // after its four modes.
    const std::vector<Subject> subjects = {
        {spine::SkeletonDataMgr::getInstance()->retainSkeletonData("bench"), "spin", false},
        {deformedData, "wave", true},
        {kite, "spin", true},
        {hero, "all", true},
    };
    struct Mode {
        bool tint, batch, premultiplied;
    };
    // The four modes are plain, tinted, batched with premultiplied alpha, and all three combined.
    const Mode modes[] = {{false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    // The 64-bit FNV-1a offset basis. It is set once, so the hash covers all subjects and modes in
    // this order.
    uint64_t hash = 14695981039346656037ull;
    for (const Subject& subject : subjects) {
        for (const Mode& mode : modes) {
            auto* skeleton = new spine::SkeletonAnimation();
            skeleton->initWithSkeletonData(subject.data, false);
            // All runs share node 0 one after another, and each skeleton is released before the
            // next one is made.
            skeleton->bindNodeProxy(scene.nodes[0]);
            skeleton->setEffect(scene.effect);
            skeleton->setUseTint(mode.tint);
            skeleton->setBatchEnabled(mode.batch);
            skeleton->setOpacityModifyRGB(mode.premultiplied);
            // A non-white colour with alpha 230 makes tint and premultiplied alpha change the
            // written colour bytes.
            skeleton->setColor(200, 150, 255, 230);
            skeleton->setAnimation(0, subject.animation, true);
            // 12 frames at 1/24 s cover half a second of each animation.
            for (int frame = 0; frame < 12; ++frame) {
                manager->update(1.0f / 24);
                manager->render(1.0f / 24);
                // Both formats are hashed on every frame. An empty buffer adds nothing, because
                // hashBytes does not loop when the count is zero.
                for (middleware::MeshBuffer* mb : {manager->getMeshBuffer(middleware::VF_XYUVC),
                                                   manager->getMeshBuffer(middleware::VF_XYUVCC)}) {
                    hash = hashBytes(hash, mb->getVertexIO().getBuffer(), mb->getVertexIO().length());
                    hash = hashBytes(hash, mb->getIndexIO().getBuffer(), mb->getIndexIO().length());
                }
            }
            skeleton->stopSchedule();
            skeleton->release();
        }
        // Owned data is deleted only after all four skeletons built from it have been released.
        if (subject.owned) {
            delete subject.data;
        } else {
            spine::SkeletonDataMgr::getInstance()->releaseSkeletonData("bench");
        }
    }
    // Loaders and atlases are deleted only after every skeleton data that used them is gone.
    for (auto* loader : loaders) delete loader;
    for (auto* atlas : atlases) delete atlas;
    // Printed as 16 hex digits, so hashes from two runs can be compared as text.
    std::printf("buffer hash %016llx\n", static_cast<unsigned long long>(hash));
    return 0;
}

}  // namespace

// With "--buffer_hash" as the first argument, no benchmark runs; only the hash is printed.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--buffer_hash") == 0) {
        return printBufferHash();
    }
    // Each pair names a benchmark and the one it is divided by, matching the order in the title
    // below.
    bench::RatioReporter reporter(
        {{"BM_SkeletonRender", "BM_FlatMeshBaseline"},
         {"BM_SkeletonRender", "BM_MemcpySkeletonBytes"},
         {"BM_CachedAnimationFrame", "BM_LiveAnimationFrame"}},
        "ratio (skeleton render / flat mesh loop and memcpy of its bytes; cached replay / live frame)");
    return bench::runWithRatios(argc, argv, reporter);
}
