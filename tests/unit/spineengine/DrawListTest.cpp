// The slot list a walk keeps between frames: after each change a skeleton
// can go through, the next walk with the kept list writes the same bytes
// and segments as a walk without one and as one with a new list.
#include "SpineEngineSupport.h"

#include "editor-support/middleware/SegmentWriter.h"
#include "editor-support/spine/engine/SlotMeshWalk.h"

#include <functional>
#include <string>
#include <vector>

namespace spinetest {
namespace {

// Opens a segment per run of texture and blend mode and commits each slot,
// as the renderer does.
class CommitSink : public spine::SlotMeshSink, public middleware::SegmentSink {
public:
    explicit CommitSink(middleware::SegmentWriter& writer) : _writer(writer) {}
    void slotWritten(const spine::SlotMesh& slotMesh) override {
        const auto texture = reinterpret_cast<int64_t>(slotMesh.texture->getNativeTexture());
        if (_writer.needsSegment(texture, slotMesh.blendMode)) {
            middleware::SegmentLook look;
            look.texture = texture;
            look.blendMode = slotMesh.blendMode;
            _writer.openSegment(look);
        }
        if (slotMesh.vertexCount > 0 && slotMesh.indexCount > 0) {
            spine::commitSlot(_writer, slotMesh);
        }
    }
    void openSegment(std::size_t, const middleware::SegmentLook& look, uint32_t indexStart) override {
        segments.push_back({look.texture, look.blendMode, static_cast<int64_t>(indexStart)});
    }
    void closeSegment(std::size_t, uint32_t, uint32_t, uint32_t) override {}

    std::vector<std::vector<int64_t>> segments;

private:
    middleware::SegmentWriter& _writer;
};

struct Fill {
    std::string vertices;
    std::string indices;
    std::vector<std::vector<int64_t>> segments;
    bool operator==(const Fill& o) const {
        return vertices == o.vertices && indices == o.indices && segments == o.segments;
    }
    bool operator!=(const Fill& o) const { return !(*this == o); }
};

class SpineDrawListTest : public SpineEngineTest {
protected:
    Fill fill(spine::Skeleton& skeleton, spine::SlotDrawList* list, bool twoColors = false) {
        middleware::IOBuffer vb(4096), ib(1024);
        middleware::SegmentWriter writer;
        CommitSink sink(writer);
        writer.begin(vb, ib, twoColors ? 24 : 20, sink);
        spine::SlotMeshWalkOptions options;
        options.twoColors = twoColors;
        options.nodeR = 0.75f;
        options.drawList = list;
        walkSlotMeshes(skeleton, clipper, writer, options, sink);
        writer.finish();
        Fill out;
        out.vertices.assign(reinterpret_cast<const char*>(vb.getBuffer()), vb.getCurPos());
        out.indices.assign(reinterpret_cast<const char*>(ib.getBuffer()), ib.getCurPos());
        out.segments = sink.segments;
        return out;
    }
    spine::SkeletonClipping clipper;
};

TEST_F(SpineDrawListTest, EveryChangeReachesTheNextWalk) {
    ASSERT_NE(loadKite(), nullptr);
    spine::Skeleton skeleton(data);
    skeleton.updateWorldTransform();
    spine::Slot* clip = skeleton.findSlot("clip");
    spine::Slot* body = skeleton.findSlot("body");
    spine::Slot* back = skeleton.findSlot("back");
    spine::Slot* spare = skeleton.findSlot("spare");
    spine::Slot* tail = skeleton.findSlot("tail");
    ASSERT_TRUE(clip && body && back && spare && tail);
    spine::Attachment* mask = clip->getAttachment();
    auto* bodyMesh = static_cast<spine::MeshAttachment*>(body->getAttachment());
    auto* backRegion = static_cast<spine::RegionAttachment*>(back->getAttachment());
    auto* tailRegion = static_cast<spine::RegionAttachment*>(tail->getAttachment());
    auto* shared = static_cast<spine::AttachmentVertices*>(tailRegion->getRendererObject());
    ASSERT_TRUE(mask && bodyMesh && backRegion && shared);
    renderer::Texture2D* native = shared->_texture->getNativeTexture();
    // Without the clip the kept list is streamed.
    clip->setAttachment(nullptr);

    // A copy of the tail region drawing from render data the test owns.
    auto* copy = static_cast<spine::RegionAttachment*>(tailRegion->copy());
    auto made = [&](float u) {
        auto* vertices = new spine::AttachmentVertices(shared->_texture, 4, shared->_triangles->indices, 6);
        for (int i = 0; i < 4; ++i) vertices->setUV(i, u * i, 1 - u * i);
        return vertices;
    };
    spine::AttachmentVertices* first = made(0.25f);
    spine::AttachmentVertices* second = made(0.125f);
    copy->setRendererObject(first);

    struct Row {
        const char* change;
        std::function<void()> apply;
        bool streamedAfter;
    };
    const std::vector<Row> rows = {
        {"attachment cleared", [&] { body->setAttachment(nullptr); }, true},
        {"attachment set back", [&] { body->setAttachment(bodyMesh); }, true},
        {"attachment set on an empty slot", [&] { spare->setAttachment(bodyMesh); }, true},
        {"skin changed", [&] { skeleton.setSkin("plain"); }, true},
        {"draw order changed",
         [&] {
             spine::Vector<spine::Slot*>& order = skeleton.getDrawOrder();
             std::swap(order[0], order[4]);
         },
         true},
        // The setup pose shows the clip again.
        {"draw order set back", [&] { skeleton.setSlotsToSetupPose(); }, false},
        {"clipping cleared", [&] { clip->setAttachment(nullptr); }, true},
        {"deform set",
         [&] {
             spine::Vector<float>& deform = body->getDeform();
             const float values[] = {11, -4, 29, -6, 31, 5, 9, 6};
             deform.clear();
             for (float value : values) deform.add(value);
         },
         true},
        {"deform edited", [&] { body->getDeform()[3] = 2; }, true},
        {"deform cleared", [&] { body->getDeform().clear(); }, true},
        {"mesh vertices edited", [&] { bodyMesh->getVertices()[0] = 13; }, true},
        {"mesh vertex length changed", [&] { bodyMesh->setWorldVerticesLength(6); }, true},
        {"mesh vertex length set back", [&] { bodyMesh->setWorldVerticesLength(8); }, true},
        {"slot colour", [&] { tail->getColor().set(0.5f, 0.25f, 1, 0.75f); }, true},
        {"slot hidden by alpha", [&] { back->getColor().a = 0; }, true},
        {"attachment colour", [&] { bodyMesh->getColor().set(1, 0, 0.5f, 0.5f); }, true},
        {"skeleton colour", [&] { skeleton.getColor().set(0.5f, 0.5f, 0.5f, 0.5f); }, true},
        {"bone moved",
         [&] {
             skeleton.getRootBone()->setRotation(30);
             skeleton.updateWorldTransform();
         },
         true},
        {"bone made inactive", [&] { tail->getBone().setActive(false); }, true},
        {"bone made active", [&] { tail->getBone().setActive(true); }, true},
        {"blend mode", [&] { tail->getData().setBlendMode(spine::BlendMode_Multiply); }, true},
        {"page texture unloaded", [&] { shared->_texture->setNativeTexture(nullptr); }, true},
        {"page texture loaded", [&] { shared->_texture->setNativeTexture(native); }, true},
        {"another region shown", [&] { tail->setAttachment(copy); }, true},
        {"render data replaced", [&] { copy->setRendererObject(second); }, true},
        {"render data destroyed", [&] { delete second; }, true},
        {"render data brought back", [&] { copy->setRendererObject(first); }, true},
        {"region shown again", [&] { tail->setAttachment(tailRegion); }, true},
        {"clipping shown", [&] { clip->setAttachment(mask); }, false},
        {"clipping cleared", [&] { clip->setAttachment(nullptr); }, true},
    };

    spine::SlotDrawList kept;
    Fill before = fill(skeleton, &kept);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        // The list is current before the change.
        fill(skeleton, &kept);
        row.apply();
        const Fill after = fill(skeleton, &kept);
        EXPECT_EQ(kept.streamed(), row.streamedAfter);
        spine::SlotDrawList fresh;
        EXPECT_TRUE(after == fill(skeleton, nullptr)) << "differs from a walk without a list";
        EXPECT_TRUE(after == fill(skeleton, &fresh)) << "differs from a walk with a new list";
        // Each change shows in the bytes, so a stale list could not pass.
        EXPECT_TRUE(after != before);
        before = after;
    }
    // Two-colour vertices from the kept list as well.
    EXPECT_TRUE(fill(skeleton, &kept, true) == fill(skeleton, nullptr, true));
    EXPECT_TRUE(kept.streamed());

    delete copy;
    delete first;
}

}  // namespace
}  // namespace spinetest
