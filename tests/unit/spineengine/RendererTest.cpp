// The skeleton renderer, read back through the mesh buffers and the node's
// custom assembler: vertex layouts, segments by texture and blend mode,
// colours and tint, clipping, slot ranges, batching, debug data, bounds,
// and the guards (no node, no texture, no skeleton data).
#include "SpineEngineSupport.h"

#include "editor-support/middleware/ColorBytes.h"
#include "editor-support/middleware/TypedArrayPool.h"
#include "editor-support/spine/engine/AttachUtil.h"
#include "editor-support/spine/engine/SkeletonRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

namespace spinetest {
namespace {

constexpr int kSrcAlpha = 0x0302;
constexpr int kOneMinusSrcAlpha = 0x0303;

class SpineRendererTest : public SpineEngineTest {
protected:
    spine::SkeletonRenderer* kite(bool tint = false) {
        EXPECT_NE(loadKite(), nullptr);
        auto* renderer = own(new spine::SkeletonRenderer());
        EXPECT_TRUE(renderer->initWithSkeletonData(data, false));
        renderer->setUseTint(tint);
        renderer->bindNodeProxy(node);
        renderer->setEffect(effect);
        return renderer;
    }
    const void* nativeOf(const char* page) { return PageTextures::map()[page]->getNativeTexture(); }
    // The key an effect copy of a straight-alpha, untinted segment carries.
    double keyOf(bool batch, int blendMode, const char* page) {
        auto* texture = static_cast<renderer::Texture2D*>(const_cast<void*>(nativeOf(page)));
        return tarvo2d::middleware::lookKey(
            spine::SkeletonRenderer::segmentLook(effect, batch, false, blendMode, texture, false));
    }
    std::vector<float> debugFloats(spine::SkeletonRenderer* renderer, size_t count) {
        const auto* buffer = renderer->getDebugBuffer();
        std::vector<float> out(count);
        memcpy(out.data(), buffer->getBuffer(), count * 4);
        return out;
    }
};

TEST_F(SpineRendererTest, OneColourFrameSegmentsByTextureAndBlend) {
    kite();
    frame();
    Recorded r = record(false);
    EXPECT_TRUE(r.useModel) << "not batched: the node's model matrix places the vertices";
    // back (quad) + body (mesh) + glow (quad) + the tail clipped to the mask.
    ASSERT_GT(r.vertices.size(), 12u);
    EXPECT_EQ(mesh(false)->getVertexIO().length() % 20, 0u);
    EXPECT_EQ(mesh(true)->getVertexIO().length(), 0u) << "the two-colour buffer stays unused";
    ASSERT_EQ(r.segments.size(), 3u);
    // back and body share kite.png and the normal blend; glow is additive; the tail is on kite2.png.
    EXPECT_EQ(r.segments[0].start, 0);
    EXPECT_EQ(r.segments[0].count, 12);
    EXPECT_EQ(r.segments[1].start, 12);
    EXPECT_EQ(r.segments[1].count, 6);
    EXPECT_EQ(r.segments[2].start, 18);
    EXPECT_EQ(static_cast<size_t>(r.segments[2].start + r.segments[2].count), r.indices.size());
    EXPECT_EQ(r.segments[0].blendSource, kSrcAlpha);
    EXPECT_EQ(r.segments[0].blendDestination, kOneMinusSrcAlpha);
    EXPECT_EQ(r.segments[1].blendSource, kSrcAlpha);
    EXPECT_EQ(r.segments[1].blendDestination, 1);
    EXPECT_EQ(r.segments[2].blendDestination, kOneMinusSrcAlpha);
    EXPECT_EQ(r.segments[0].texture, nativeOf("kite.png"));
    EXPECT_EQ(r.segments[1].texture, nativeOf("kite.png"));
    EXPECT_EQ(r.segments[2].texture, nativeOf("kite2.png"));
    EXPECT_EQ(r.segments[0].hash, keyOf(false, 0, "kite.png"));
    EXPECT_EQ(r.segments[1].hash, keyOf(false, 1, "kite.png"));
    EXPECT_NE(r.segments[0].hash, r.segments[1].hash);

    // Indices of each slot are offset to its own vertices.
    EXPECT_EQ(std::vector<uint16_t>(r.indices.begin(), r.indices.begin() + 18),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8}));
    // back: a 20 × 20 square around the root; body: the mesh along the arm (10..30, -5..5).
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::fabs(r.vertices[i].x), 10, 1e-4) << i;
        EXPECT_NEAR(std::fabs(r.vertices[i].y), 10, 1e-4) << i;
        EXPECT_EQ(r.vertices[i].light[0], 255);
        EXPECT_EQ(r.vertices[i].light[3], 255);
    }
    EXPECT_NEAR(r.vertices[4].x, 10, 1e-4);
    EXPECT_NEAR(r.vertices[4].y, -5, 1e-4);
    EXPECT_NEAR(r.vertices[6].x, 30, 1e-4);
    EXPECT_NEAR(r.vertices[6].y, 5, 1e-4);
    // The mesh's uv (0, 1) within the body region (right half of the top row).
    EXPECT_EQ(r.vertices[4].u, 0.5f);
    EXPECT_EQ(r.vertices[4].v, 0.5f);
    // The tail (-35..-15) is clipped to the mask square (-30..-20).
    for (size_t i = 12; i < r.vertices.size(); ++i) {
        EXPECT_GE(r.vertices[i].x, -30.001f) << i;
        EXPECT_LE(r.vertices[i].x, -19.999f) << i;
        EXPECT_GE(r.vertices[i].y, -30.001f) << i;
        EXPECT_LE(r.vertices[i].y, -19.999f) << i;
    }
    for (size_t i = 18; i < r.indices.size(); ++i) EXPECT_GE(r.indices[i], 12) << i;
}

TEST_F(SpineRendererTest, TintWritesTwoColoursAndDarkAlphaFollowsPremultiplication) {
    struct Case {
        bool premultiplied;
        uint8_t darkAlpha;
        int normalSource;
    };
    for (const Case c : {Case{false, 0, kSrcAlpha}, Case{true, 255, 1}}) {
        spine::SkeletonRenderer* renderer = kite(true);
        renderer->setOpacityModifyRGB(c.premultiplied);
        // The setup pose gives the tail this dark colour already; set it again as a timeline would.
        renderer->findSlot("tail")->getDarkColor().set(0x20 / 255.f, 0x40 / 255.f, 0x60 / 255.f, 1);
        frame();
        Recorded r = record(true);
        EXPECT_EQ(mesh(false)->getVertexIO().length(), 0u);
        EXPECT_EQ(mesh(true)->getVertexIO().length() % 24, 0u);
        ASSERT_EQ(r.segments.size(), 3u);
        EXPECT_EQ(r.segments[0].blendSource, c.normalSource);
        EXPECT_EQ(r.segments[1].blendSource, c.normalSource) << "additive follows premultiplication too";
        // The tail's slot has the dark colour 20 40 60; the other slots have none.
        // The same assembler serves both cases: its variants were re-parametrised.
        const Vertex& tail = r.vertices.back();
        EXPECT_EQ(tail.dark[0], 0x20);
        EXPECT_EQ(tail.dark[1], 0x40);
        EXPECT_EQ(tail.dark[2], 0x60);
        EXPECT_EQ(tail.dark[3], c.darkAlpha);
        EXPECT_EQ(r.vertices[0].dark[0], 0);
        EXPECT_EQ(r.vertices[0].dark[3], c.darkAlpha);
        EXPECT_EQ(r.vertices[0].light[0], 255);
        renderer->stopSchedule();
    }
}

TEST_F(SpineRendererTest, SetupPoseDrawsTheSlotDataDarkColour) {
    spine::SkeletonRenderer* renderer = kite(true);
    spine::Slot* tail = renderer->findSlot("tail");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as loaded" : "after setSlotsToSetupPose");
        frame();
        Recorded r = record(true);
        ASSERT_FALSE(r.vertices.empty());
        // The tail's slot data has the dark colour 20 40 60; the other slots have none.
        EXPECT_EQ(r.vertices.back().dark[0], 0x20);
        EXPECT_EQ(r.vertices.back().dark[1], 0x40);
        EXPECT_EQ(r.vertices.back().dark[2], 0x60);
        EXPECT_EQ(r.vertices[0].dark[0], 0);
        tail->getDarkColor().set(1, 1, 1, 1);
        renderer->setSlotsToSetupPose();
    }
    renderer->stopSchedule();
}

TEST_F(SpineRendererTest, NodeColourOpacityAndSkeletonAlpha) {
    spine::SkeletonRenderer* renderer = kite();
    renderer->setColor(128, 255, 64, 255);
    node->setOpacity(51);  // 0.2
    frame();
    Recorded r = record(false);
    ASSERT_FALSE(r.vertices.empty());
    // Not premultiplied: colour = node colour × 255, alpha = opacity.
    EXPECT_EQ(r.vertices[0].light[0], 128);
    EXPECT_EQ(r.vertices[0].light[1], 255);
    EXPECT_EQ(r.vertices[0].light[2], 64);
    EXPECT_EQ(r.vertices[0].light[3], 51);
    renderer->setOpacityModifyRGB(true);
    frame();
    r = record(false);
    EXPECT_EQ(r.vertices[0].light[0], static_cast<uint8_t>(128.f / 255 * 51));
    EXPECT_EQ(r.vertices[0].light[3], 51);
    renderer->getSkeleton()->getColor().a = 0;
    frame();
    EXPECT_EQ(mesh(false)->getVertexIO().length(), 0u) << "a transparent skeleton draws nothing";
}

TEST_F(SpineRendererTest, SlotRangeDrawsFromStartToEndIncluded) {
    spine::SkeletonRenderer* renderer = kite();
    renderer->setSlotsRange(1, 2);  // body, glow
    frame();
    Recorded r = record(false);
    EXPECT_EQ(r.vertices.size(), 8u);
    ASSERT_EQ(r.segments.size(), 2u);
    EXPECT_NEAR(r.vertices[0].x, 10, 1e-4) << "the first drawn slot is the body mesh";
}

TEST_F(SpineRendererTest, BatchingPutsVerticesInWorldSpace) {
    spine::SkeletonRenderer* renderer = kite();
    renderer->setBatchEnabled(true);
    Mat4 world;
    Mat4::createTranslation(100, 50, 0, &world);
    node->setWorldMatrix(world);
    frame();
    Recorded r = record(false);
    EXPECT_FALSE(r.useModel);
    EXPECT_NEAR(r.vertices[4].x, 110, 1e-4);
    EXPECT_NEAR(r.vertices[4].y, 45, 1e-4);
    EXPECT_EQ(r.segments[0].hash, keyOf(true, 0, "kite.png"));
}

// A renderer started on another renderer's skeleton holds that renderer
// (and so the skeleton and its data) until it goes itself; it can never
// take the skeleton over.
TEST_F(SpineRendererTest, BorrowedSkeletonKeepsItsMakerAlive) {
    ASSERT_NE(loadKite(), nullptr);
    auto* maker = new spine::SkeletonRenderer();
    ASSERT_TRUE(maker->initWithSkeletonData(data, false));
    spine::Skeleton* skeleton = maker->getSkeleton();
    auto* borrower = new spine::SkeletonRenderer();
    ASSERT_TRUE(borrower->initWithSkeleton(skeleton));
    EXPECT_EQ(maker->getReferenceCount(), 2);
    {
        ScopedLogCapture log;
        auto* taker = own(new spine::SkeletonRenderer());
        EXPECT_FALSE(taker->initWithSkeleton(skeleton, true));
        EXPECT_EQ(taker->getSkeleton(), nullptr);
        EXPECT_NE(log.all().find("belongs to another renderer"), std::string::npos);
    }
    EXPECT_EQ(maker->getReferenceCount(), 2);
    // A borrower of the borrower holds the maker, not the first borrower.
    auto* second = own(new spine::SkeletonRenderer());
    ASSERT_TRUE(second->initWithSkeleton(borrower->getSkeleton()));
    EXPECT_EQ(maker->getReferenceCount(), 3);
    EXPECT_EQ(borrower->getReferenceCount(), 1);
    maker->release();  // the script's hold on the maker goes first
    EXPECT_EQ(maker->getReferenceCount(), 2);
    borrower->setToSetupPose();
    borrower->updateWorldTransform();
    EXPECT_EQ(skeleton->getData(), data);
    borrower->release();
    EXPECT_EQ(maker->getReferenceCount(), 1);
    EXPECT_EQ(second->getSkeleton(), skeleton);
    second->updateWorldTransform();
}

TEST_F(SpineRendererTest, GuardsDrawNothing) {
    // No textures: every region and mesh slot is skipped.
    ASSERT_NE(loadKite(false), nullptr);
    auto* untextured = own(new spine::SkeletonRenderer());
    ASSERT_TRUE(untextured->initWithSkeletonData(data, false));
    untextured->bindNodeProxy(node);
    untextured->setEffect(effect);
    frame();
    EXPECT_EQ(mesh(false)->getVertexIO().length(), 0u);
    EXPECT_EQ(assembler->getIACount(), 0u);
    untextured->stopSchedule();

    // Missing skeleton data: the initialisation fails and the renderer stays out of the frame.
    auto* empty = own(new spine::SkeletonRenderer());
    EXPECT_FALSE(empty->initWithSkeletonData(nullptr, true));
    EXPECT_EQ(empty->getSkeleton(), nullptr);
    {
        ScopedLogCapture log;
        auto* unknown = own(new spine::SkeletonRenderer());
        EXPECT_FALSE(unknown->initWithUUID("no-such-uuid"));
        EXPECT_NE(log.all().find("no skeleton data registered"), std::string::npos);
    }
    const auto& list = middleware::MiddlewareManager::getInstance()->getUpdateList();
    EXPECT_EQ(std::find(list.begin(), list.end(), empty), list.end());
    empty->bindNodeProxy(node);
    empty->setEffect(effect);
    empty->render(0);
    EXPECT_EQ(assembler->getIACount(), 0u);
    EXPECT_EQ(empty->getBoundingBox().width, 0);
    EXPECT_TRUE(empty->setAttachment("x", "y"));

    // No node proxy: no geometry and no debug data.
    loadKite();
    auto* unbound = own(new spine::SkeletonRenderer(data, false));
    unbound->setDebugBonesEnabled(true);
    unbound->setEffect(effect);
    frame();
    EXPECT_EQ(mesh(false)->getVertexIO().length(), 0u);
    EXPECT_EQ(unbound->getDebugData(), nullptr);
    // Outside the manager's render pass nothing is written either.
    unbound->bindNodeProxy(node);
    unbound->render(0);
    EXPECT_EQ(mesh(false)->getVertexIO().length(), 0u);
}

TEST_F(SpineRendererTest, MeshVerticesMatchTheRuntimeSkinningInBothLayouts) {
    // A mesh on a rotated bone, drawn as is, with a slot deform, and
    // weighted to two bones: every vertex holds the runtime's own world
    // position bit for bit, the attachment's uv and the slot colour.
    ASSERT_NE(loadKite(), nullptr);
    const char* json =
        R"({"skeleton":{},"bones":[{"name":"root"},{"name":"a","parent":"root","rotation":33,"x":3},)"
        R"({"name":"b","parent":"a","x":10,"rotation":-20}],)"
        R"("slots":[{"name":"rigid","bone":"a","color":"ff8040c0","dark":"102030","attachment":"m"},)"
        R"({"name":"deformed","bone":"b","attachment":"m"},{"name":"weighted","bone":"a","attachment":"w"}],)"
        R"("skins":[{"name":"default","attachments":{)"
        R"("rigid":{"m":{"type":"mesh","path":"body","hull":4,"uvs":[0,1,1,0.5,1,0,0.25,0],)"
        R"("triangles":[0,1,2,2,3,0],"vertices":[0.1,-5,24,-5.3,24,5,0,5.7]}},)"
        R"("deformed":{"m":{"type":"mesh","path":"body","hull":4,"uvs":[0,1,1,0.5,1,0,0.25,0],)"
        R"("triangles":[0,1,2,2,3,0],"vertices":[0.1,-5,24,-5.3,24,5,0,5.7]}},)"
        R"("weighted":{"w":{"type":"mesh","path":"body","hull":3,"uvs":[0,1,1,1,1,0],"triangles":[0,1,2],)"
        R"("vertices":[2,1,-5,-5,0.25,2,-15,-5,0.75,1,2,5,1,1,2,1,15,15,0.5,2,5,15,0.5]}}}}]})";
    spine::SkeletonJson reader(loader);
    spine::SkeletonData* meshes = reader.readSkeletonData(json);
    ASSERT_NE(meshes, nullptr) << reader.getError().buffer();
    for (bool tint : {false, true}) {
        SCOPED_TRACE(tint ? "two colours" : "one colour");
        auto* renderer = new spine::SkeletonRenderer(meshes, false);
        renderer->bindNodeProxy(node);
        renderer->setEffect(effect);
        renderer->setUseTint(tint);
        spine::Skeleton* skeleton = renderer->getSkeleton();
        spine::Vector<float>& deform = renderer->findSlot("deformed")->getDeform();
        deform.setSize(8, 0);
        for (size_t i = 0; i < 8; ++i) deform[i] = 0.37f * static_cast<float>(i) - 1.1f;
        frame();
        Recorded r = record(tint);
        ASSERT_EQ(r.vertices.size(), 11u);
        size_t first = 0;
        for (const char* name : {"rigid", "deformed", "weighted"}) {
            SCOPED_TRACE(name);
            spine::Slot* slot = skeleton->findSlot(name);
            auto* attachment = static_cast<spine::MeshAttachment*>(slot->getAttachment());
            const size_t count = attachment->getWorldVerticesLength() / 2;
            std::vector<float> world(count * 2);
            attachment->computeWorldVertices(*slot, 0, count * 2, world.data(), 0, 2);
            const auto* renderData = static_cast<spine::AttachmentVertices*>(attachment->getRendererObject());
            const uint8_t alpha = static_cast<uint8_t>(slot->getColor().a * 255);
            for (size_t v = 0; v < count; ++v) {
                const Vertex& out = r.vertices[first + v];
                EXPECT_EQ(memcmp(&out.x, &world[v * 2], 4), 0) << v;
                EXPECT_EQ(memcmp(&out.y, &world[v * 2 + 1], 4), 0) << v;
                EXPECT_EQ(out.u, renderData->_triangles->verts[v].u) << v;
                EXPECT_EQ(out.v, renderData->_triangles->verts[v].v) << v;
                EXPECT_EQ(out.light[3], alpha) << v;
                if (tint && std::string(name) == "rigid") {
                    EXPECT_EQ(out.dark[0], 0x10) << v;
                    EXPECT_EQ(out.dark[2], 0x30) << v;
                }
            }
            first += count;
        }
        renderer->stopSchedule();
        renderer->release();
    }
    delete meshes;
}

TEST_F(SpineRendererTest, AMeshWithoutTrianglesDrawsNothingAndTheNextSlotDraws) {
    // Damaged data can give a mesh vertices but no triangles (no index block at all).
    ASSERT_NE(loadKite(), nullptr);
    const char* json =
        R"({"skeleton":{},"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"m"},)"
        R"({"name":"t","bone":"root","attachment":"m"}],"skins":[{"name":"default","attachments":{)"
        R"("s":{"m":{"type":"mesh","path":"body","hull":3,"triangles":[],"uvs":[0,0,1,0,0,1],)"
        R"("vertices":[0,0,10,0,0,10]}},)"
        R"("t":{"m":{"type":"mesh","path":"body","hull":3,"triangles":[0,1,2],"uvs":[0,0,1,0,0,1],)"
        R"("vertices":[0,0,20,0,0,20]}}}}]})";
    spine::SkeletonJson reader(loader);
    spine::SkeletonData* damaged = reader.readSkeletonData(json);
    ASSERT_NE(damaged, nullptr) << reader.getError().buffer();
    auto* renderer = own(new spine::SkeletonRenderer(damaged, true));
    renderer->bindNodeProxy(node);
    renderer->setEffect(effect);
    frame();
    Recorded r = record(false);
    ASSERT_EQ(r.indices.size(), 3u);
    ASSERT_EQ(r.vertices.size(), 3u);
    EXPECT_NEAR(r.vertices[1].x, 20, 1e-4) << "the vertices are the second mesh's";
    renderer->stopSchedule();
}

// Render data found live is remembered on the attachment, until render data
// is destroyed or the attachment takes another object: a replaced object is
// drawn from at once, and a destroyed one (still named by the attachment)
// is never read.
TEST_F(SpineRendererTest, RenderDataIsFoundAgainWhenReplacedOrDestroyed) {
    spine::SkeletonRenderer* renderer = kite();
    spine::Slot* slot = renderer->getSkeleton()->findSlot("back");
    ASSERT_NE(slot, nullptr);
    auto* back = static_cast<spine::RegionAttachment*>(slot->getAttachment());
    auto* shared = static_cast<spine::AttachmentVertices*>(back->getRendererObject());
    frame();
    const size_t drawn = record(false).vertices.size();
    ASSERT_GT(drawn, 4u);

    // A copy of the region drawing from render data the test owns.
    auto* region = static_cast<spine::RegionAttachment*>(back->copy());
    auto made = [&](float u, float v) {
        auto* vertices = new spine::AttachmentVertices(shared->_texture, 4, shared->_triangles->indices, 6);
        for (int i = 0; i < 4; ++i) vertices->setUV(i, u, v);
        return vertices;
    };
    auto countUV = [&](float u, float v) {
        int found = 0;
        for (const Vertex& vertex : record(false).vertices) found += vertex.u == u && vertex.v == v;
        return found;
    };
    spine::AttachmentVertices* first = made(0.125f, 0.375f);
    spine::AttachmentVertices* second = made(0.625f, 0.875f);
    region->setRendererObject(first);
    slot->setAttachment(region);
    for (int i = 0; i < 2; ++i) {
        frame();
        EXPECT_EQ(record(false).vertices.size(), drawn);
        EXPECT_EQ(countUV(0.125f, 0.375f), 4) << "frame " << i;
    }
    region->setRendererObject(second);
    frame();
    EXPECT_EQ(countUV(0.125f, 0.375f), 0) << "the replaced object is not drawn";
    EXPECT_EQ(countUV(0.625f, 0.875f), 4);
    // Destroyed while the attachment still names it: the slot is skipped.
    delete second;
    frame();
    EXPECT_EQ(record(false).vertices.size(), drawn - 4);
    // The first one comes back and is found live again.
    region->setRendererObject(first);
    frame();
    EXPECT_EQ(countUV(0.125f, 0.375f), 4);
    slot->setAttachment(back);
    delete region;
    delete first;
    renderer->stopSchedule();
}

// Each colour byte is its channel saturated on its own: not above 0 (NaN
// included) gives 0, 255 and up give 255, the rest are truncated; light and
// dark alike.
TEST_F(SpineRendererTest, ColourBytesSaturateEachChannel) {
    ASSERT_NE(loadKite(), nullptr);
    const char* json =
        R"({"skeleton":{},"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","dark":"ffffff",)"
        R"("attachment":"m"}],"skins":[{"name":"default","attachments":{)"
        R"("s":{"m":{"type":"mesh","path":"body","hull":3,"triangles":[0,1,2],"uvs":[0,0,1,0,0,1],)"
        R"("vertices":[0,0,10,0,0,10]}}}}]})";
    spine::SkeletonJson reader(loader);
    spine::SkeletonData* one = reader.readSkeletonData(json);
    ASSERT_NE(one, nullptr) << reader.getError().buffer();
    auto* renderer = own(new spine::SkeletonRenderer(one, true));
    renderer->bindNodeProxy(node);
    renderer->setEffect(effect);
    renderer->setUseTint(true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float channels[] = {nan, -inf, -1, -0.0f, 0, 0.001f, 0.5f, 254.99f / 255, 1, 1.0000001f, 1.5f, inf};
    spine::Slot* slot = renderer->getSkeleton()->findSlot("s");
    const size_t n = sizeof channels / sizeof channels[0];
    for (size_t i = 0; i < n; ++i) {
        const float r = channels[i], g = channels[(i + 3) % n], b = channels[(i + 7) % n];
        // Alpha 0 skips the slot; NaN alpha is drawn.
        const float a = channels[i] == 0 ? 1 : channels[i];
        spine::Color& light = slot->getColor();
        spine::Color& dark = slot->getDarkColor();
        light.r = r, light.g = g, light.b = b, light.a = a;
        dark.r = b, dark.g = r, dark.b = g;
        frame();
        Recorded out = record(true);
        ASSERT_EQ(out.vertices.size(), 3u) << i;
        using middleware::saturatedColorByte;
        const uint8_t expected[8] = {saturatedColorByte(r * 255.f), saturatedColorByte(g * 255.f),
                                     saturatedColorByte(b * 255.f), saturatedColorByte(a * 255.f),
                                     saturatedColorByte(b * 255.f), saturatedColorByte(r * 255.f),
                                     saturatedColorByte(g * 255.f), 0};
        for (const Vertex& vertex : out.vertices) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(vertex.light[k], expected[k]) << "case " << i << " light " << k;
                EXPECT_EQ(vertex.dark[k], expected[4 + k]) << "case " << i << " dark " << k;
            }
        }
    }
    renderer->stopSchedule();
}

TEST_F(SpineRendererTest, AnIndexBufferThatFillsFirstOpensASegmentInTheNextGpuBuffers) {
    // Three meshes of three vertices and 60000 triangles each: the index
    // buffer (1024000 bytes) fills at the third while the vertex buffer has
    // room. The third mesh goes whole into the next GPU buffer pair, in a
    // segment of its own.
    ASSERT_NE(loadKite(), nullptr);
    std::string triangles;
    for (int i = 0; i < 60000; ++i) triangles += i == 0 ? "0,1,2" : ",0,1,2";
    std::string json = R"({"skeleton":{},"bones":[{"name":"root"}],"slots":[)";
    for (int i = 0; i < 3; ++i) {
        json += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) + R"(","bone":"root","attachment":"m"})";
    }
    json += R"(],"skins":[{"name":"default","attachments":{)";
    for (int i = 0; i < 3; ++i) {
        const std::string size = std::to_string(10 * (i + 1));
        json += std::string(i ? "," : "") + R"("s)" + std::to_string(i) +
                R"(":{"m":{"type":"mesh","path":"body","hull":3,"triangles":[)" + triangles +
                R"(],"uvs":[0,0,1,0,0,1],"vertices":[0,0,)" + size + ",0,0," + size + "]}}";
    }
    json += "}}]}";
    spine::SkeletonJson reader(loader);
    spine::SkeletonData* meshes = reader.readSkeletonData(json.c_str());
    ASSERT_NE(meshes, nullptr) << reader.getError().buffer();
    auto* renderer = own(new spine::SkeletonRenderer(meshes, true));
    renderer->bindNodeProxy(node);
    renderer->setEffect(effect);
    frame();
    middleware::MeshBuffer* mb = mesh(false);
    ASSERT_EQ(mb->getBufferIndex(), 1u);
    ASSERT_EQ(assembler->getIACount(), 2u);
    EXPECT_EQ(assembler->getIA(0)->getVertexBuffer(), mb->getGLVertexBuffers()[0]);
    EXPECT_EQ(assembler->getIA(0)->getCount(), 360000);
    EXPECT_EQ(assembler->getIA(1)->getVertexBuffer(), mb->getGLVertexBuffers()[1]);
    EXPECT_EQ(assembler->getIA(1)->getIndexBuffer(), mb->getGLIndexBuffers()[1]);
    EXPECT_EQ(assembler->getIA(1)->getStart(), 0);
    EXPECT_EQ(assembler->getIA(1)->getCount(), 180000);
    Recorded r = record(false);
    ASSERT_EQ(r.vertices.size(), 3u) << "the next buffers hold the third mesh alone";
    EXPECT_NEAR(r.vertices[1].x, 30, 1e-4);
    EXPECT_NEAR(r.vertices[2].y, 30, 1e-4);
    EXPECT_EQ(r.indices.size(), 180000u);
    renderer->stopSchedule();
}

TEST_F(SpineRendererTest, DebugRecordsForSlotsMeshesAndBones) {
    spine::SkeletonRenderer* renderer = kite();
    renderer->setDebugSlotsEnabled(true);
    renderer->setDebugMeshEnabled(true);
    renderer->setDebugBonesEnabled(true);
    frame();
    ASSERT_NE(renderer->getDebugData(), nullptr);
    // back (1, 8 numbers), body (2, 12), glow (1, 8), tail (1, 8), bones (3, 12), end 0.
    const size_t total = 10 + 14 + 10 + 10 + 14 + 1;
    std::vector<float> d = debugFloats(renderer, total);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 8);
    EXPECT_EQ(d[10], 2);
    EXPECT_EQ(d[11], 12);
    EXPECT_NEAR(d[12], 10, 1e-4) << "first mesh triangle corner";
    EXPECT_NEAR(d[13], -5, 1e-4);
    EXPECT_EQ(d[24], 1);
    EXPECT_EQ(d[34], 1);
    // The tail's record holds its unclipped corners.
    EXPECT_NEAR(std::min({d[36], d[38], d[40], d[42]}), -35, 1e-4);
    ASSERT_EQ(d[44], 3);
    EXPECT_EQ(d[45], 12);
    // root (0,0)→(0,0); arm (0,0)→(20,0); hand (20,0)→(25,0).
    EXPECT_EQ(std::vector<float>(d.begin() + 46, d.begin() + 58),
              (std::vector<float>{0, 0, 0, 0, 0, 0, 20, 0, 20, 0, 25, 0}));
    EXPECT_EQ(d[58], 0);

    // Stopping clears the array.
    renderer->stopSchedule();
    EXPECT_EQ(debugFloats(renderer, 1)[0], 0);
}

TEST_F(SpineRendererTest, OversizedDebugDataEmptiesOnlyItsOwnFrame) {
    // 26000 bones: 104000 bone numbers do not fit the 102400 of the array.
    std::ostringstream json;
    json << R"({"skeleton":{},"bones":[{"name":"root"})";
    for (int i = 1; i < 26000; ++i) json << R"(,{"name":"b)" << i << R"(","parent":"root"})";
    json << R"(],"slots":[{"name":"back","bone":"root","attachment":"back"}],)"
         << R"("skins":[{"name":"default","attachments":{"back":{"back":{"width":4,"height":4}}}}]})";
    ASSERT_NE(loadKite(), nullptr);
    delete data;
    spine::SkeletonJson reader(loader);
    data = reader.readSkeletonData(json.str().c_str());
    ASSERT_NE(data, nullptr) << reader.getError().buffer();
    auto* renderer = own(new spine::SkeletonRenderer());
    ASSERT_TRUE(renderer->initWithSkeletonData(data, false));
    renderer->bindNodeProxy(node);
    renderer->setEffect(effect);
    renderer->setDebugBonesEnabled(true);
    {
        ScopedLogCapture log;
        frame();
        EXPECT_NE(log.all().find("Spine debug data is too large, debug buffer has no space to put in it!!!!!!!!!!"),
                  std::string::npos);
        EXPECT_NE(log.all().find("You can adjust MAX_DEBUG_BUFFER_SIZE macro"), std::string::npos);
    }
    EXPECT_EQ(debugFloats(renderer, 1)[0], 0) << "the frame's list is empty";
    // The next frame fits: it is written in full and nothing is logged.
    renderer->setDebugBonesEnabled(false);
    renderer->setDebugSlotsEnabled(true);
    {
        ScopedLogCapture log;
        frame();
        EXPECT_EQ(log.all().find("debug data is too large"), std::string::npos);
    }
    std::vector<float> d = debugFloats(renderer, 11);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 8);
    EXPECT_EQ(d[10], 0);
}

TEST_F(SpineRendererTest, BoundingBoxCoversRegionsAndMeshesOfAnySize) {
    spine::SkeletonRenderer* renderer = kite();
    spine::SkeletonRect box = renderer->getBoundingBox();
    // back -10..10, body to x 30, tail down to -35.
    EXPECT_NEAR(box.x, -35, 1e-4);
    EXPECT_NEAR(box.y, -35, 1e-4);
    EXPECT_NEAR(box.width, 65, 1e-4);
    EXPECT_NEAR(box.height, 45, 1e-4);

    // A mesh of 600 vertices (4800 bytes of positions) is measured whole.
    std::ostringstream json;
    json << R"({"skeleton":{},"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"m"},)"
         << R"({"name":"p","bone":"root","attachment":"pt"}],"skins":[{"name":"default","attachments":{"s":{"m":)"
         << R"({"type":"mesh","path":"body","hull":3,"triangles":[0,1,2],"uvs":[)";
    for (int i = 0; i < 600; ++i) json << (i ? "," : "") << "0,0";
    json << R"(],"vertices":[)";
    for (int i = 0; i < 600; ++i) json << (i ? "," : "") << i << "," << -i;
    json << R"(]}},"p":{"pt":{"type":"point"}}}}]})";
    spine::SkeletonJson reader(loader);
    spine::SkeletonData* big = reader.readSkeletonData(json.str().c_str());
    ASSERT_NE(big, nullptr) << reader.getError().buffer();
    auto* wide = own(new spine::SkeletonRenderer(big, true));
    box = wide->getBoundingBox();
    EXPECT_NEAR(box.x, 0, 1e-3);
    EXPECT_NEAR(box.y, -599, 1e-3);
    EXPECT_NEAR(box.width, 599, 1e-3);
    EXPECT_NEAR(box.height, 599, 1e-3);
    wide->stopSchedule();

    // Only non-drawing attachments: (0, 0, 0, 0).
    wide->setAttachment("s", "");
    box = wide->getBoundingBox();
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.width, 0);
    EXPECT_EQ(box.height, 0);
}

TEST_F(SpineRendererTest, AttachedNodesFollowTheirBones) {
    spine::SkeletonRenderer* renderer = kite();
    auto* tree = own(new renderer::NodeProxy());
    tree->setName("ATTACHED_NODE_TREE");
    node->addChild(tree);
    auto* rootNode = own(new renderer::NodeProxy());
    rootNode->setName("ATTACHED_NODE:root");
    tree->addChild(rootNode);
    auto* armNode = own(new renderer::NodeProxy());
    armNode->setName("ATTACHED_NODE:arm");
    rootNode->addChild(armNode);
    auto* handNode = own(new renderer::NodeProxy());
    handNode->setName("ATTACHED_NODE:hand");
    armNode->addChild(handNode);
    auto* util = own(new spine::RealTimeAttachUtil());
    util->associateAttachedNode(renderer->getSkeleton(), node);
    ASSERT_EQ(util->getAttachedNodes().size(), 3u);
    EXPECT_EQ(util->getAttachedNodes()[2], handNode);
    renderer->setAttachUtil(util);

    Mat4 world;
    Mat4::createTranslation(100, 50, 0, &world);
    node->setWorldMatrix(world);
    renderer->getSkeleton()->findBone("arm")->setRotation(90);
    renderer->updateWorldTransform();
    frame();
    // hand = node (100, 50) × arm rotated 90° × (20, 0) → (100, 70).
    EXPECT_NEAR(handNode->getWorldMatrix().m[12], 100, 1e-3);
    EXPECT_NEAR(handNode->getWorldMatrix().m[13], 70, 1e-3);
    EXPECT_NEAR(handNode->getWorldMatrix().m[1], 1, 1e-5) << "rotated with the bone";

    // A node destroyed on the script side leaves the list at the next frame.
    handNode->destroyImmediately();
    frame();
    EXPECT_EQ(util->getAttachedNodes().size(), 2u);

    // Without the tree child nothing is attached.
    node->removeChild(tree);
    util->associateAttachedNode(renderer->getSkeleton(), node);
    EXPECT_TRUE(util->getAttachedNodes().empty());
    EXPECT_EQ(util->getAttachedRootNode(), nullptr);
    frame();
}


// Shifted indices are the one-at-a-time sums, each wrapping at 16 bits on its own: lengths around the
// four-index word and the eight-index vector (with a tail, and a last vector overlapping the ones before),
// offsets that carry into and out of the top bit, in place and copied.
TEST(SpineRenderer, ShiftIndicesWrapsEachIndexOnItsOwn) {
    const uint16_t offsets[] = {0, 1, 0x7fff, 0x8000, 0x8001, 0xfffe, 0xffff};
    for (uint32_t count = 0; count <= 41; ++count) {
        std::vector<uint16_t> source(count);
        for (uint32_t i = 0; i < count; ++i) source[i] = static_cast<uint16_t>(0xfffd + i * 0x3fff);
        for (uint16_t offset : offsets) {
            std::vector<uint16_t> expected(count), copied(count + 1, 0xabcd), inPlace = source;
            for (uint32_t i = 0; i < count; ++i) expected[i] = static_cast<uint16_t>(source[i] + offset);
            spine::SkeletonRenderer::shiftIndices(copied.data(), source.data(), count, offset);
            spine::SkeletonRenderer::shiftIndices(inPlace.data(), inPlace.data(), count, offset);
            EXPECT_EQ(std::vector<uint16_t>(copied.begin(), copied.begin() + count), expected)
                << count << " indices + " << offset;
            EXPECT_EQ(copied[count], 0xabcd) << "written past the end";
            EXPECT_EQ(inPlace, expected) << count << " indices + " << offset << " in place";
        }
    }
}

}  // namespace
}  // namespace spinetest
