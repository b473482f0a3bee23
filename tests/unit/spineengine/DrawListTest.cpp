// The slot list a walk keeps between frames: after each change a skeleton
// can go through, the next walk with the kept list writes the same bytes
// and segments as a walk without one and as one with a new list; and a
// long random run of changes never makes the two walks differ.
#include "SpineEngineSupport.h"

#include "editor-support/middleware/SegmentWriter.h"
#include "editor-support/spine/engine/SlotMeshWalk.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace spinetest {
namespace {

// Opens a segment per run of texture and blend mode and commits each slot,
// as the renderer does.
class CommitSink : public spine::SlotMeshSink, public middleware::SegmentSink {
public:
    // The writer is held by reference and must outlive the sink.
    explicit CommitSink(middleware::SegmentWriter& writer) : _writer(writer) {}
    void slotWritten(const spine::SlotMesh& slotMesh) override {
        // The native texture's address stands for the texture, so two page textures count as one
        // look only if they share a native texture.
        const auto texture = reinterpret_cast<int64_t>(slotMesh.texture->getNativeTexture());
        if (_writer.needsSegment(texture, slotMesh.blendMode)) {
            middleware::SegmentLook look;
            look.texture = texture;
            look.blendMode = slotMesh.blendMode;
            _writer.openSegment(look);
        }
        // A slot with no vertices or no indices may still open a segment, but adds no bytes to
        // either buffer.
        if (slotMesh.vertexCount > 0 && slotMesh.indexCount > 0) {
            spine::commitSlot(_writer, slotMesh);
        }
    }
    void openSegment(std::size_t, const middleware::SegmentLook& look, uint32_t indexStart) override {
        // Each segment is kept as texture, blend mode and first index; closeSegment records
        // nothing, so segments compare by where they start and how they look.
        segments.push_back({look.texture, look.blendMode, static_cast<int64_t>(indexStart)});
    }
    void closeSegment(std::size_t, uint32_t, uint32_t, uint32_t) override {}

    std::vector<std::vector<int64_t>> segments;

private:
    middleware::SegmentWriter& _writer;
};

// Everything one walk produces, compared byte for byte, so any difference in a vertex, an index or
// a segment boundary makes two walks unequal.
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
        spine::SlotMeshWalkOptions options;
        options.twoColors = twoColors;
        // Every walk made through this overload uses the same node red, so walks compared with one
        // another differ only in their list.
        options.nodeR = 0.75f;
        return fill(skeleton, list, options);
    }
    // `drawn` (a walk with a kept list) equals a walk without a list and one
    // with a new list.
    void expectDrawnAsWithoutTheList(spine::Skeleton& skeleton, const Fill& drawn) {
        spine::SlotDrawList fresh;
        EXPECT_TRUE(drawn == fill(skeleton, nullptr)) << "differs from a walk without a list";
        EXPECT_TRUE(drawn == fill(skeleton, &fresh)) << "differs from a walk with a new list";
    }
    // A walk with `options` (its list replaced by `list`); a vertex effect
    // is begun and ended around it.
    Fill fill(spine::Skeleton& skeleton, spine::SlotDrawList* list, spine::SlotMeshWalkOptions options) {
        // Both buffers are new for each walk, so nothing written by an earlier walk can leak into
        // this one.
        middleware::IOBuffer vb(4096), ib(1024);
        middleware::SegmentWriter writer;
        CommitSink sink(writer);
        // The vertex size follows twoColors, so the same options must reach both begin and the
        // walk.
        writer.begin(vb, ib, options.twoColors ? 24 : 20, sink);
        // The list in options is always overwritten, so one options object can drive a walk with
        // the kept list and one without.
        options.drawList = list;
        if (options.effect != nullptr) options.effect->beginEffect(skeleton);
        walkSlotMeshes(skeleton, clipper, writer, options, sink);
        if (options.effect != nullptr) options.effect->endEffect();
        // The buffers are read only after finish, so the last open segment is closed first.
        writer.finish();
        Fill out;
        // Only the bytes up to the current position are kept; the rest of the 4096 and 1024 byte
        // buffers is ignored.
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
    // The mask is kept so a later row can show the clip again.
    spine::Attachment* mask = clip->getAttachment();
    auto* bodyMesh = static_cast<spine::MeshAttachment*>(body->getAttachment());
    auto* backRegion = static_cast<spine::RegionAttachment*>(back->getAttachment());
    auto* tailRegion = static_cast<spine::RegionAttachment*>(tail->getAttachment());
    auto* shared = static_cast<spine::AttachmentVertices*>(tailRegion->getRendererObject());
    ASSERT_TRUE(mask && bodyMesh && backRegion && shared);
    // The native texture is kept so the page can be loaded again after a row unloads it.
    renderer::Texture2D* native = shared->_texture->getNativeTexture();
    // Without the clip the kept list is streamed.
    clip->setAttachment(nullptr);

    // A copy of the tail region drawing from render data the test owns.
    auto* copy = static_cast<spine::RegionAttachment*>(tailRegion->copy());
    // Each call makes render data on the tail's page with the tail's indices and four vertices
    // whose UVs step by u: with u 0.25 they are (0, 1), (0.25, 0.75), (0.5, 0.5), (0.75, 0.25),
    // which differ from those made with 0.125.
    auto made = [&](float u) {
        auto* vertices = new spine::AttachmentVertices(shared->_texture, 4, shared->_triangles->indices, 6);
        for (int i = 0; i < 4; ++i) vertices->setUV(i, u * i, 1 - u * i);
        return vertices;
    };
    spine::AttachmentVertices* first = made(0.25f);
    spine::AttachmentVertices* second = made(0.125f);
    copy->setRendererObject(first);

    // streamedAfter says whether the walk after the change goes through the kept list; in these
    // rows it is false only while the clip is shown.
    struct Row {
        const char* change;
        std::function<void()> apply;
        bool streamedAfter;
    };
    // The rows run in order, each on the state the row before it left, so a row like "attachment
    // set back" undoes the one before it.
    const std::vector<Row> rows = {
        {"attachment cleared", [&] { body->setAttachment(nullptr); }, true},
        {"attachment set back", [&] { body->setAttachment(bodyMesh); }, true},
        {"attachment set on an empty slot", [&] { spare->setAttachment(bodyMesh); }, true},
        {"skin changed", [&] { skeleton.setSkin("plain"); }, true},
        {"draw order changed",
         [&] {
             spine::Vector<spine::Slot*>& order = skeleton.getDrawOrder();
             // Swapping the first and fifth slots in draw order leaves the slots the same but
             // their drawing order changed.
             std::swap(order[0], order[4]);
         },
         true},
        // The setup pose shows the clip again.
        {"draw order set back", [&] { skeleton.setSlotsToSetupPose(); }, false},
        {"clipping cleared", [&] { clip->setAttachment(nullptr); }, true},
        {"deform set",
         [&] {
             spine::Vector<float>& deform = body->getDeform();
             // Eight floats, x and y for each of the body's four vertices, matching its world
             // vertex length of 8.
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
             // The world transform is updated so the rotation reaches the world vertices the walk
             // reads.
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
        // The setup pose of a slot whose setup attachment no skin has clears it.
        {"setup pose without its attachment",
         [&] {
             // With a name no skin has, the setup pose leaves the tail slot without an attachment.
             tail->getData().setAttachmentName("missing");
             tail->setToSetupPose();
         },
         true},
        {"setup pose with its attachment",
         [&] {
             tail->getData().setAttachmentName("tail");
             tail->setToSetupPose();
         },
         true},
        {"clipping shown", [&] { clip->setAttachment(mask); }, false},
        {"clipping cleared", [&] { clip->setAttachment(nullptr); }, true},
    };

    spine::SlotDrawList kept;
    // before is the first walk's output; every row must change it.
    Fill before = fill(skeleton, &kept);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        // The list is current before the change.
        fill(skeleton, &kept);
        row.apply();
        const Fill after = fill(skeleton, &kept);
        // Whether the walk went through the list is read from the list itself after the walk.
        EXPECT_EQ(kept.streamed(), row.streamedAfter);
        expectDrawnAsWithoutTheList(skeleton, after);
        // Each change shows in the bytes, so a stale list could not pass.
        EXPECT_TRUE(after != before);
        before = after;
    }
    // Two-colour vertices from the kept list as well.
    EXPECT_TRUE(fill(skeleton, &kept, true) == fill(skeleton, nullptr, true));
    // The last row cleared the clip, so the list streams for the two-colour walk too.
    EXPECT_TRUE(kept.streamed());

    // second was already deleted by its row; first and the copy are freed here, after the last
    // walk that could read them.
    delete copy;
    delete first;
}


// A mesh's render data reads the mesh's own triangle list. Each way a script
// can give a shown mesh other lists (a parent with more or fewer triangles
// or vertices, UVs worked out again) reaches the render data before the
// next walk, which then draws the mesh's lists as they are now, with the
// kept list and without.
TEST_F(SpineDrawListTest, AMeshGivenOtherListsDrawsThem) {
    ASSERT_NE(loadKite(), nullptr);
    spine::Skeleton skeleton(data);
    skeleton.updateWorldTransform();
    // Without the clip the kept list is streamed, which each row checks.
    skeleton.findSlot("clip")->setAttachment(nullptr);
    auto* body = static_cast<spine::MeshAttachment*>(skeleton.findSlot("body")->getAttachment());
    ASSERT_NE(body, nullptr);
    // Eight floats are four vertices and six indices are two triangles.
    ASSERT_EQ(body->getWorldVerticesLength(), 8u);
    ASSERT_EQ(body->getTriangles().size(), 6u);
    auto* renderData = static_cast<spine::AttachmentVertices*>(body->getRendererObject());
    ASSERT_TRUE(spine::isAttachmentVertices(renderData));

    // Parents drawn over the body's four vertices (or the first three).
    auto parentOf = [&](size_t vertexCount, std::vector<unsigned short> triangles) {
        // The parent takes the body's first vertexCount vertices scaled by 1.5, with their region
        // UVs: three vertices give six floats and a world vertex length of 6.
        auto parent = std::make_unique<spine::MeshAttachment>("parent");
        for (size_t i = 0; i < vertexCount * 2; ++i) {
            parent->getVertices().add(body->getVertices()[i] * 1.5f);
            parent->getRegionUVs().add(body->getRegionUVs()[i]);
        }
        parent->setWorldVerticesLength(vertexCount * 2);
        for (unsigned short index : triangles) parent->getTriangles().add(index);
        return parent;
    };
    std::vector<std::unique_ptr<spine::MeshAttachment>> parents;
    // Eighteen indices are six triangles over four vertices, three more than the body's two.
    parents.push_back(parentOf(4, {0, 1, 2, 2, 3, 0, 0, 2, 1, 1, 3, 2, 3, 1, 0, 0, 3, 2}));
    parents.push_back(parentOf(4, {3, 2, 1}));
    parents.push_back(parentOf(3, {0, 1, 2, 2, 1, 0}));
    // Vertex 9 is past any of the parent's four vertices; after this row the render data draws no
    // indices.
    parents.push_back(parentOf(4, {0, 1, 9}));  // names a vertex the mesh does not have

    struct Row {
        const char* change;
        std::function<void()> apply;
        // The triangles a row leaves on the render data, e.g. 0 for the parent naming vertex 9.
        uint32_t indexCount;  // of the body's render data after it
    };
    const std::vector<Row> rows = {
        {"a parent with more triangles", [&] { body->setParentMesh(parents[0].get()); }, 18},
        {"a parent with fewer triangles", [&] { body->setParentMesh(parents[1].get()); }, 3},
        {"a parent with fewer vertices", [&] { body->setParentMesh(parents[2].get()); }, 6},
        {"a parent whose triangles leave it", [&] { body->setParentMesh(parents[3].get()); }, 0},
        {"the first parent again", [&] { body->setParentMesh(parents[0].get()); }, 18},
        {"UVs worked out again",
         [&] {
             // The region U range changes, so updateUVs gives other UVs while the first parent's
             // 18 indices stay.
             body->setRegionU(0.5f);
             body->setRegionU2(0.75f);
             body->updateUVs();
         },
         18},
    };

    spine::SlotDrawList kept;
    Fill before = fill(skeleton, &kept);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        // A walk with the kept list before the change, so the list is current when the change
        // lands.
        fill(skeleton, &kept);
        row.apply();
        // The render data object stays the same; only its contents must follow the new lists.
        ASSERT_EQ(body->getRendererObject(), renderData) << "the mesh keeps its render data";
        const spine::Triangles& triangles = *renderData->_triangles;
        // The render data's vertex count is half the mesh's world vertex length, e.g. 3 for the
        // three-vertex parent's length of 6.
        EXPECT_EQ(static_cast<size_t>(triangles.vertCount) * 2, body->getWorldVerticesLength());
        EXPECT_EQ(static_cast<uint32_t>(triangles.indexCount), row.indexCount);
        // The pointers are compared, so the render data must read the mesh's own triangle buffer,
        // not a copy of it.
        EXPECT_EQ(triangles.indices, body->getTriangles().buffer()) << "the mesh's own list, not a copy";
        // Each UV of the render data must equal the mesh's UVs after the change, over all its
        // vertices.
        for (int i = 0; i < triangles.vertCount * 2; ++i) {
            EXPECT_EQ(renderData->uvs()[i], body->getUVs()[static_cast<size_t>(i)]) << i;
        }
        const Fill after = fill(skeleton, &kept);
        EXPECT_TRUE(kept.streamed());
        expectDrawnAsWithoutTheList(skeleton, after);
        EXPECT_TRUE(after != before);
        before = after;
    }
    // The body's render data goes with it; the parents stay until here.
    body->setParentMesh(nullptr);
}


// Copies and linked meshes draw from render data of their own, made from
// their own lists: one given another parent of the same vertex count draws
// that parent's triangles (not the mesh it was copied from), and one keeps
// drawing after the data it was copied from is gone.
TEST_F(SpineDrawListTest, ACopyDrawsTheTrianglesOfItsOwnParent) {
    ASSERT_NE(loadKite(), nullptr);
    // The skeleton sits behind a pointer so it can be dropped before the kite it was built from is
    // loaded again.
    auto skeleton = std::make_unique<spine::Skeleton>(data);
    skeleton->updateWorldTransform();
    skeleton->findSlot("clip")->setAttachment(nullptr);
    spine::Slot* slot = skeleton->findSlot("body");
    auto* body = static_cast<spine::MeshAttachment*>(slot->getAttachment());
    ASSERT_TRUE(body != nullptr && body->getTriangles().size() == 6u);
    auto* bodyData = static_cast<spine::AttachmentVertices*>(body->getRendererObject());
    // Index bytes of a walk without a list while the body draws its own two triangles.
    const size_t bodyIndexBytes = fill(*skeleton, nullptr).indices.size();

    // The body's four vertices and UVs, drawn as one triangle.
    std::unique_ptr<spine::MeshAttachment> parent(new spine::MeshAttachment("parent"));
    parent->getVertices().addAll(body->getVertices());
    parent->getRegionUVs().addAll(body->getRegionUVs());
    parent->setWorldVerticesLength(body->getWorldVerticesLength());
    // The parent has the body's vertex count but only the triangle 3, 2, 1.
    for (unsigned short index : {3, 2, 1}) parent->getTriangles().add(index);

    struct Row {
        const char* made;
        std::function<spine::Attachment*()> make;
    };
    const std::vector<Row> rows = {
        {"copy", [&] { return body->copy(); }},
        {"newLinkedMesh", [&] { return body->newLinkedMesh(); }},
        {"copy of a copy", [&] {
             // The first copy is deleted when this lambda returns, so the copy returned must not
             // need it.
             std::unique_ptr<spine::Attachment> first(body->copy());
             return first->copy();
         }},
    };
    spine::SlotDrawList kept;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.made);
        std::unique_ptr<spine::MeshAttachment> copy(static_cast<spine::MeshAttachment*>(row.make()));
        // The copy takes the parent's triangle list, while the body keeps its own.
        copy->setParentMesh(parent.get());
        auto* copyData = static_cast<spine::AttachmentVertices*>(copy->getRendererObject());
        ASSERT_TRUE(spine::isAttachmentVertices(copyData));
        // Each copy has render data of its own: its indices point at its own triangle buffer,
        // three of them, on the same page texture as the body's.
        EXPECT_NE(copyData, bodyData);
        EXPECT_EQ(copyData->_triangles->indices, copy->getTriangles().buffer());
        EXPECT_EQ(copyData->_triangles->indexCount, 3);
        EXPECT_EQ(copyData->_texture.get(), bodyData->_texture.get());
        slot->setAttachment(copy.get());
        const Fill drawn = fill(*skeleton, &kept);
        // One triangle instead of two: three indices of two bytes each fewer than the body's walk.
        EXPECT_EQ(drawn.indices.size(), bodyIndexBytes - 3 * sizeof(uint16_t)) << "the parent's one triangle";
        expectDrawnAsWithoutTheList(*skeleton, drawn);
        // The body is put back before the copy is freed at the end of this row.
        slot->setAttachment(body);
        // The body itself still draws its own two triangles.
        EXPECT_EQ(fill(*skeleton, &kept).indices.size(), bodyIndexBytes);
    }

    // A copy outlives the data of the mesh it was copied from.
    std::unique_ptr<spine::MeshAttachment> survivor(static_cast<spine::MeshAttachment*>(body->copy()));
    // The skeleton is dropped first because it was built from the data that loadKite deletes.
    skeleton.reset();
    ASSERT_NE(loadKite(), nullptr);  // the first kite is deleted
    skeleton = std::make_unique<spine::Skeleton>(data);
    skeleton->updateWorldTransform();
    skeleton->findSlot("clip")->setAttachment(nullptr);
    // The reference: the new kite as it draws with its own body.
    const Fill again = fill(*skeleton, nullptr);
    // The copy still has render data of its own after the data it came from was deleted.
    ASSERT_TRUE(spine::isAttachmentVertices(survivor->getRendererObject()));
    skeleton->findSlot("body")->setAttachment(survivor.get());
    // The kept list, last used with the old skeleton, must draw the survivor as the new kite's own
    // body.
    EXPECT_TRUE(fill(*skeleton, &kept) == again) << "the copy draws as the new kite's body";
    // The slot lets go of the survivor, which is freed before the skeleton when the test returns.
    skeleton->findSlot("body")->setAttachment(nullptr);
}

// One seeded run of random changes on two skeletons of the kite, drawn
// through one kept list: every change a script or the runtime can make to
// what a slot draws, and the renderer's own settings.
class RandomRun {
public:
    // Both skeletons share the one data, so changes made to the data (setup names, blend modes,
    // vertices, clip end slot) show in each.
    RandomRun(spine::SkeletonData* data, uint32_t seed) : _data(data), _random(seed) {
        _skeletons[0] = std::make_unique<spine::Skeleton>(data);
        _skeletons[1] = std::make_unique<spine::Skeleton>(data);
        spine::Skin* skin = data->getDefaultSkin();
        // Slot and attachment names in the default skin; they fill the pool at 0 to 3 (back, body,
        // glow, tail), and the plain skin's back goes at 4.
        const char* const names[][2] = {{"back", "back"}, {"body", "body"}, {"glow", "glow"}, {"tail", "tail"}};
        for (const auto& name : names) {
            _pool.push_back(skin->getAttachment(data->findSlotIndex(name[0]), name[1]));
        }
        _pool.push_back(data->findSkin("plain")->getAttachment(data->findSlotIndex("back"), "back"));
        _body = static_cast<spine::MeshAttachment*>(_pool[1]);
        _tail = static_cast<spine::RegionAttachment*>(_pool[3]);
        _mask = static_cast<spine::ClippingAttachment*>(skin->getAttachment(data->findSlotIndex("clip"), "mask"));
        // The tail's render data; region render data made by the run reuses its indices.
        _shared = static_cast<spine::AttachmentVertices*>(_tail->getRendererObject());
        // Copies as scripts make them (each with render data of its own),
        // and a region and a mesh drawing from render data this run makes.
        _made.push_back(_pool[0]->copy());
        // The order in _made matters: 1 is the body copy and 2 the linked mesh, which _meshes
        // takes by index.
        _made.push_back(_body->copy());
        _made.push_back(_body->newLinkedMesh());
        _ownRegion = static_cast<spine::RegionAttachment*>(_tail->copy());
        _ownMesh = static_cast<spine::MeshAttachment*>(_body->copy());
        _made.push_back(_ownRegion);
        _made.push_back(_ownMesh);
        for (spine::Attachment* attachment : _made) _pool.push_back(attachment);
        // A null in the pool lets "attachment set" also clear a slot.
        _pool.push_back(nullptr);
        _meshes = {_body, static_cast<spine::MeshAttachment*>(_made[1]), static_cast<spine::MeshAttachment*>(_made[2]),
                   _ownMesh};
        // Each page's native texture is kept so case 17 can give it back and the destructor can
        // restore it.
        for (const char* page : {"kite.png", "kite2.png"}) {
            _pages.push_back(PageTextures::map()[page]);
            _natives.push_back(_pages.back()->getNativeTexture());
        }
        // Each slot's setup name as loaded, so case 6 can put a slot's own name back.
        for (size_t i = 0; i < data->getSlots().size(); ++i) {
            _setupNames.push_back(data->getSlots()[i]->getAttachmentName());
        }
        for (auto& skeleton : _skeletons) {
            skeleton->updateWorldTransform();
            clearClip(*skeleton);
        }
    }
    ~RandomRun() {
        // The skeletons go first, as their slots may still show attachments from _made.
        _skeletons[0].reset();
        _skeletons[1].reset();
        for (spine::Attachment* attachment : _made) delete attachment;
        for (spine::AttachmentVertices* vertices : _renderData) delete vertices;
        // Every page gets back the native texture it had when the run began, whatever case 17
        // left.
        for (size_t i = 0; i < _pages.size(); ++i) _pages[i]->setNativeTexture(_natives[i]);
    }

    // The current skeleton, which cases 24 and 25 replace or switch.
    spine::Skeleton& skeleton() { return *_skeletons[_current]; }
    const spine::SlotMeshWalkOptions& options() const { return _options; }

    // Applies one random change; answers its name.
    const char* change() {
        spine::Skeleton& s = skeleton();
        spine::Vector<spine::Slot*>& slots = s.getSlots();
        spine::Slot& slot = *slots[below(slots.size())];
        switch (below(36)) {
            case 0:
            case 1:
                slot.setAttachment(_pool[below(_pool.size())]);
                return "attachment set";
            case 2: {
                static const char* const names[] = {"back", "body", "glow", "mask", "tail", "missing", ""};
                // The names include "" and one no skin has, so a slot can be cleared by name or
                // given nothing.
                s.setAttachment(slot.getData().getName(), names[below(7)]);
                return "attachment set by name";
            }
            case 3: {
                static const char* const skins[] = {"default", "plain", nullptr};
                const char* skin = skins[below(3)];
                // A null skin clears the skin; half the time the setup pose is applied after it.
                s.setSkin(skin != nullptr ? s.getData()->findSkin(skin) : nullptr);
                if (below(2) == 0) s.setSlotsToSetupPose();
                return "skin set";
            }
            case 4:
                s.setSlotsToSetupPose();
                return "slots to setup pose";
            case 5:
                slot.setToSetupPose();
                return "one slot to setup pose";
            case 6: {
                // The setup pose of a slot names an attachment no skin has, or another one.
                static const char* const names[] = {"missing", "back", "tail", "body"};
                spine::SlotData& data = slot.getData();
                // Half the time one of four names, half the time the slot's own setup name again.
                data.setAttachmentName(below(2) == 0 ? spine::String(names[below(4)])
                                                     : _setupNames[static_cast<size_t>(data.getIndex())]);
                return "setup attachment name";
            }
            case 7:
                return drawOrderChange(s);
            case 8: {
                spine::Vector<float>& deform = slot.getDeform();
                deform.clear();
                // Two times in three eight new values, otherwise the deform is left empty.
                if (below(3) != 0) {
                    for (int i = 0; i < 8; ++i) deform.add(value(-20, 20));
                }
                return "deform";
            }
            case 9: {
                spine::MeshAttachment* mesh = _meshes[below(_meshes.size())];
                // Half the time one of eight floats is edited in place, otherwise the whole list
                // is replaced.
                if (below(2) == 0) {
                    mesh->getVertices()[below(8)] = value(-30, 30);
                } else {
                    // A new list of the same size (another buffer).
                    spine::Vector<float> vertices;
                    for (int i = 0; i < 8; ++i) vertices.add(value(-30, 30));
                    mesh->getVertices().clearAndAddAll(vertices);
                }
                return "mesh vertices";
            }
            case 10:
                // A quarter of the time the mesh is given three vertices' worth of world floats
                // instead of four.
                _meshes[below(_meshes.size())]->setWorldVerticesLength(below(4) == 0 ? 6 : 8);
                return "mesh vertex length";
            case 11:
                // The slot is made fully transparent a quarter of the time.
                slot.getColor().set(value(0, 1), value(0, 1), value(0, 1), below(4) == 0 ? 0 : value(0, 1));
                slot.getDarkColor().set(value(0, 1), value(0, 1), value(0, 1), value(0, 1));
                return "slot colour";
            case 12: {
                spine::Attachment* attachment = _pool[below(_pool.size())];
                spine::Color* color = nullptr;
                // Only exact region and mesh attachments have a colour here; the clip, other types
                // and null are left alone.
                if (attachment != nullptr && attachment->getRTTI().isExactly(spine::RegionAttachment::rtti)) {
                    color = &static_cast<spine::RegionAttachment*>(attachment)->getColor();
                } else if (attachment != nullptr && attachment->getRTTI().isExactly(spine::MeshAttachment::rtti)) {
                    color = &static_cast<spine::MeshAttachment*>(attachment)->getColor();
                }
                if (color != nullptr) color->set(value(0, 1), value(0, 1), value(0, 1), below(4) == 0 ? 0 : 1);
                return "attachment colour";
            }
            case 13:
                // The skeleton is made fully transparent one time in eight; otherwise its alpha
                // stays between 0.5 and 1.
                s.getColor().set(value(0, 1), value(0, 1), value(0, 1), below(8) == 0 ? 0 : value(0.5f, 1));
                return "skeleton colour";
            case 14: {
                spine::Bone& bone = *s.getBones()[below(s.getBones().size())];
                bone.setRotation(value(-180, 180));
                bone.setX(value(-10, 10));
                s.updateWorldTransform();
                return "bone moved";
            }
            case 15:
                // The chosen bone is active two times in three.
                s.getBones()[below(s.getBones().size())]->setActive(below(3) != 0);
                return "bone active";
            case 16:
                // One of the blend modes 0 to 3 on the shared slot data, so both skeletons see it.
                slot.getData().setBlendMode(static_cast<spine::BlendMode>(below(4)));
                return "blend mode";
            case 17: {
                const size_t page = below(_pages.size());
                // Half the time the page loses its native texture, otherwise it gets its own back.
                _pages[page]->setNativeTexture(below(2) == 0 ? nullptr : _natives[page]);
                return "page texture lost or restored";
            }
            case 18:
            case 19:
            case 30:
            case 31:
            case 32:
                return renderDataChange();
            case 33:
            case 34:
                // The attachments whose render data this run makes, shown more often.
                slot.setAttachment(below(2) == 0 ? static_cast<spine::Attachment*>(_ownRegion) : _ownMesh);
                return "own attachment shown";
            case 20:
                slot.setAttachment(_mask);
                return "clipping shown";
            case 26:
            case 27:
            case 28:
            case 29:
                // The setup pose and skins show the clip again: cleared as often.
                clearClip(s);
                return "clipping cleared";
            case 21: {
                spine::Vector<spine::SlotData*>& data = s.getData()->getSlots();
                // One time in four the clip has no end slot, otherwise one of the data's slots.
                _mask->setEndSlot(below(4) == 0 ? nullptr : data[below(data.size())]);
                return "clipping end slot";
            }
            case 22:
            case 23:
                return settingsChange();
            case 24:
                // A new skeleton takes the current one's place; half the time its clip is left
                // shown.
                _skeletons[_current] = std::make_unique<spine::Skeleton>(_data);
                skeleton().updateWorldTransform();
                if (below(2) == 0) clearClip(skeleton());
                return "skeleton rebuilt";
            case 25:
                // Switches between the two skeletons, both walked through the same kept list.
                _current = 1 - _current;
                return "other skeleton";
            default:
                return "nothing changed";
        }
    }

private:
    void clearClip(spine::Skeleton& s) { s.findSlot("clip")->setAttachment(nullptr); }
    // count must not be zero; every call passes a size that is nonzero at that point or a
    // constant.
    size_t below(size_t count) { return static_cast<size_t>(_random() % count); }
    float value(float low, float high) {
        // Quarter steps: exact in float, so no result depends on rounding.
        const size_t steps = static_cast<size_t>((high - low) * 4);
        // value(-20, 20) has 160 steps and gives -20 plus k / 4 for k from 0 to 160; value(0, 1)
        // gives 0, 0.25, 0.5, 0.75 or 1.
        return low + static_cast<float>(below(steps + 1)) / 4;
    }

    const char* drawOrderChange(spine::Skeleton& s) {
        spine::Vector<spine::Slot*>& order = s.getDrawOrder();
        switch (below(4)) {
            case 0:
                // The two indices may be the same, leaving the order as it was.
                if (order.size() > 1) std::swap(order[below(order.size())], order[below(order.size())]);
                return "draw order swapped";
            case 1:
                // The draw order loses one slot, so that slot is not drawn.
                if (order.size() > 0) order.removeAt(below(order.size()));
                return "draw order shrunk";
            case 2: {
                // Replaced by a list of another size, a slot shown twice.
                spine::Vector<spine::Slot*> replaced;
                // Every slot in slot order, then one more slot drawn a second time.
                replaced.clearAndAddAll(s.getSlots());
                replaced.add(s.getSlots()[below(s.getSlots().size())]);
                order.clearAndAddAll(replaced);
                return "draw order replaced";
            }
            default:
                order.clearAndAddAll(s.getSlots());
                return "draw order restored";
        }
    }

    const char* renderDataChange() {
        // Half the time the change is made to the run's own mesh, otherwise to its own region.
        const bool mesh = below(2) == 0;
        spine::HasRendererObject& owner = mesh ? static_cast<spine::HasRendererObject&>(*_ownMesh)
                                               : static_cast<spine::HasRendererObject&>(*_ownRegion);
        switch (below(4)) {
            case 0: {
                // Render data on either page, or none; a mesh's of its size or of another.
                middleware::Texture2D* texture = below(4) == 0 ? nullptr : _pages[below(_pages.size())];
                spine::AttachmentVertices* vertices;
                if (mesh) {
                    // A quarter of the time the mesh's render data has three vertices, fewer than
                    // the mesh's four; its six indices are read from the mesh's own triangle
                    // buffer.
                    vertices = new spine::AttachmentVertices(texture, below(4) == 0 ? 3 : 4,
                                                             _ownMesh->getTriangles().buffer(), 6);
                } else {
                    vertices = new spine::AttachmentVertices(texture, 4, _shared->_triangles->indices, 6);
                }
                // Every vertex gets UVs in quarter steps between 0 and 1.
                for (int i = 0; i < vertices->_triangles->vertCount; ++i) {
                    vertices->setUV(i, value(0, 1), value(0, 1));
                }
                // Kept in _renderData so later cases can edit or delete it and the destructor can
                // free it; _vertexCounts grows in step at the same index.
                _renderData.push_back(vertices);
                _vertexCounts.push_back(vertices->_triangles->vertCount);
                // The render data shown before is not freed here; it stays in _renderData.
                owner.setRendererObject(vertices);
                return "render data replaced";
            }
            case 1: {
                // Render data edited in place: another page, fewer triangles or vertices.
                // The render data the region or the mesh shows, when this run made it.
                const auto found = std::find(_renderData.begin(), _renderData.end(), owner.getRendererObject());
                // Render data the run did not make (the original's) is never edited in place.
                if (found == _renderData.end()) return "nothing changed";
                const size_t i = static_cast<size_t>(found - _renderData.begin());
                spine::AttachmentVertices& vertices = *_renderData[i];
                switch (below(3)) {
                    case 0: {
                        middleware::Texture2D* texture = below(4) == 0 ? nullptr : _pages[below(_pages.size())];
                        // The new texture is retained before the old one is released, so picking
                        // the same texture again cannot drop its count to zero on the way.
                        if (texture != nullptr) texture->retain();
                        if (vertices._texture != nullptr) vertices._texture->release();
                        vertices._texture = texture;
                        return "render data texture";
                    }
                    case 1:
                        vertices._triangles->indexCount = below(2) == 0 ? 3 : 6;
                        return "render data index count";
                    default:
                        // The count is taken from the one it was made with, so repeated edits
                        // leave it there or one fewer, e.g. 4 or 3, never less.
                        vertices._triangles->vertCount = _vertexCounts[i] - static_cast<int>(below(2));
                        return "render data vertex count";
                }
            }
            case 2:
                if (!_renderData.empty()) {
                    const size_t i = below(_renderData.size());
                    // Any of the run's render data may go, even one the region or mesh still
                    // shows; both parallel vectors lose the same index.
                    delete _renderData[i];
                    _renderData.erase(_renderData.begin() + static_cast<std::ptrdiff_t>(i));
                    _vertexCounts.erase(_vertexCounts.begin() + static_cast<std::ptrdiff_t>(i));
                }
                return "render data destroyed";
            default:
                // The owner goes back to the render data of the body or the tail, which the run
                // does not own.
                owner.setRendererObject(mesh ? _body->getRendererObject() : _tail->getRendererObject());
                return "render data of the original";
        }
    }

    const char* settingsChange() {
        // A slot range and a vertex effect turn the list off: each is
        // cleared more often than set.
        switch (below(12)) {
            case 0:
                _options.twoColors = !_options.twoColors;
                return "two colours";
            case 1:
                _options.premultipliedAlpha = !_options.premultipliedAlpha;
                return "premultiplied alpha";
            case 2:
                _options.nodeR = value(0, 1);
                _options.nodeA = below(8) == 0 ? 0 : value(0, 1);
                return "node colour";
            case 3: {
                const size_t slots = _data->getSlots().size();
                // Each end is left open as -1 half the time, independently of the other.
                _options.startSlotIndex = below(2) == 0 ? -1 : static_cast<int>(below(slots));
                _options.endSlotIndex = below(2) == 0 ? -1 : static_cast<int>(below(slots));
                return "slot range";
            }
            case 4:
            case 5:
            case 6:
            case 7:
                _options.startSlotIndex = _options.endSlotIndex = -1;
                return "slot range cleared";
            case 8:
                _options.effect = &_swirl;
                return "vertex effect set";
            default:
                _options.effect = nullptr;
                return "vertex effect cleared";
        }
    }

    spine::SkeletonData* _data;
    // Seeded, so each seed gives the same run of changes each time.
    std::mt19937 _random;
    std::unique_ptr<spine::Skeleton> _skeletons[2];
    int _current = 0;
    std::vector<spine::Attachment*> _pool;
    // The attachments the run made and deletes; _pool points at them as well.
    std::vector<spine::Attachment*> _made;
    std::vector<spine::MeshAttachment*> _meshes;
    spine::MeshAttachment* _body = nullptr;
    spine::RegionAttachment* _tail = nullptr;
    spine::ClippingAttachment* _mask = nullptr;
    spine::RegionAttachment* _ownRegion = nullptr;
    spine::MeshAttachment* _ownMesh = nullptr;
    spine::AttachmentVertices* _shared = nullptr;
    // Render data the run made and still owns, freed in the destructor.
    std::vector<spine::AttachmentVertices*> _renderData;
    std::vector<int> _vertexCounts;  // as each was made
    std::vector<middleware::Texture2D*> _pages;
    std::vector<renderer::Texture2D*> _natives;
    std::vector<spine::String> _setupNames;
    spine::SlotMeshWalkOptions _options;
    // Declared before _swirl, which is built from it, so it is constructed first.
    spine::PowOutInterpolation _interpolation{2};
    spine::SwirlVertexEffect _swirl{40, _interpolation};
};

TEST_F(SpineDrawListTest, RandomChangesDrawAsWithoutAList) {
    const uint32_t seeds[] = {1, 2, 7, 42, 1234, 99991};
    // Each seed runs 400 steps, each a change followed by a walk with the list and one without.
    constexpr int kSteps = 400;
    for (uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Each run changes the data (setup names, blend modes, vertices): a fresh load.
        ASSERT_NE(loadKite(), nullptr);
        RandomRun run(data, seed);
        // One list per seed, kept across both skeletons, rebuilt skeletons and every settings
        // change.
        spine::SlotDrawList kept;
        std::vector<std::string> changes;
        int streamed = 0;
        bool same = true;
        for (int step = 0; step < kSteps; ++step) {
            changes.push_back(run.change());
            // The walk with the list runs first, so the list is what the change left; the walk
            // without then uses the same options.
            const Fill withList = fill(run.skeleton(), &kept, run.options());
            streamed += kept.streamed() ? 1 : 0;
            const Fill without = fill(run.skeleton(), nullptr, run.options());
            if (withList != without) {
                std::string last;
                // The last eight changes are listed by index, e.g. a failure at step 100 lists
                // changes 93 to 100.
                for (size_t i = changes.size() > 8 ? changes.size() - 8 : 0; i < changes.size(); ++i) {
                    last += "\n  " + std::to_string(i) + ": " + changes[i];
                }
                ADD_FAILURE() << "step " << step << ": the kept list draws otherwise than no list after" << last;
                same = false;
                // The run stops at the first difference.
                break;
            }
        }
        // The runs stream through the list often enough to test it.
        if (same) {
            // More than 40 of the 400 walks must have streamed through the list for the seed to
            // count.
            EXPECT_GT(streamed, kSteps / 10);
        }
    }
}

}  // namespace
}  // namespace spinetest
