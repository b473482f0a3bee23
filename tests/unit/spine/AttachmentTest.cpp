// Attachments: region corners and UVs, mesh UVs, weighted world vertices,
// copies, linked meshes, ids and the point attachment.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Skeleton.h"

using namespace spine;

namespace {
// Two root bones whose world matrices the tests set by hand, and one slot on the first.
struct Rig {
    Rig() {
        data.reset(new SkeletonData());
        data->getBones().add(new BoneData(0, String("b0")));
        data->getBones().add(new BoneData(1, String("b1")));
        data->getSlots().add(new SlotData(0, String("s"), *data->getBones()[0]));
        skeleton.reset(new Skeleton(data.get()));
        skeleton->updateWorldTransform();
    }
    Bone& bone(int i) { return *skeleton->getBones()[i]; }
    Slot& slot() { return *skeleton->getSlots()[0]; }
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
};
}  // namespace

TEST(RegionAttachment, CornersAndWorldVertices) {
    RegionAttachment region(String("r"));
    region.setWidth(100);
    region.setHeight(50);
    region.setRegionOriginalWidth(100);
    region.setRegionOriginalHeight(50);
    region.setRegionWidth(100);
    region.setRegionHeight(50);
    region.updateOffset();
    float expectedOffset[] = {-50, -25, -50, 25, 50, 25, 50, -25};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(region.getOffset()[i], expectedOffset[i]) << i;
    Rig rig;
    rig.bone(0).setWorldX(10);
    float out[8];
    region.computeWorldVertices(rig.bone(0), out, 0, 2);
    float expectedWorld[] = {60, -25, -40, -25, -40, 25, 60, 25};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[i], expectedWorld[i]) << i;
}

TEST(RegionAttachment, UVsPlainAndRotated) {
    RegionAttachment region(String("r"));
    region.setUVs(0, 0, 1, 1, false);
    float plain[] = {1, 1, 0, 1, 0, 0, 1, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(region.getUVs()[i], plain[i]);
    region.setUVs(0, 0, 1, 1, true);
    float rotated[] = {1, 0, 1, 1, 0, 1, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(region.getUVs()[i], rotated[i]);
}

TEST(MeshAttachment, UpdateUVsOnWholeUntrimmedPage) {
    MeshAttachment mesh(String("m"));
    mesh.setRegionU(0);
    mesh.setRegionV(0);
    mesh.setRegionU2(1);
    mesh.setRegionV2(1);
    mesh.setRegionWidth(64);
    mesh.setRegionHeight(64);
    mesh.setRegionOriginalWidth(64);
    mesh.setRegionOriginalHeight(64);
    float uvs[] = {0, 0, 0.25f, 0.5f, 1, 1};
    for (float f : uvs) mesh.getRegionUVs().add(f);
    mesh.updateUVs();
    ASSERT_EQ(mesh.getUVs().size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(mesh.getUVs()[i], uvs[i]);
}

TEST(VertexAttachment, WeightedVerticesAndStartSkip) {
    Rig rig;
    rig.bone(1).setWorldX(10);
    BoundingBoxAttachment box(String("box"));
    // Vertex 0: one influence on bone 1 at (1, 1); vertex 1: two influences of 0.5 at (0, 0).
    size_t bones[] = {1, 1, 2, 0, 1};
    for (size_t b : bones) box.getBones().add(b);
    float vertices[] = {1, 1, 1, 0, 0, 0.5f, 0, 0, 0.5f};
    for (float v : vertices) box.getVertices().add(v);
    box.setWorldVerticesLength(4);
    float out[4] = {};
    box.computeWorldVertices(rig.slot(), 0, 4, out, 0, 2);
    EXPECT_FLOAT_EQ(out[0], 11);
    EXPECT_FLOAT_EQ(out[1], 1);
    EXPECT_FLOAT_EQ(out[2], 5);
    EXPECT_FLOAT_EQ(out[3], 0);
    // Start 2 skips exactly the first vertex's influences, and with deform its deform pair.
    float second[2] = {};
    box.computeWorldVertices(rig.slot(), 2, 2, second, 0, 2);
    EXPECT_FLOAT_EQ(second[0], 5);
    float deform[] = {100, 100, 2, 0, 4, 0};
    for (float d : deform) rig.slot().getDeform().add(d);
    box.computeWorldVertices(rig.slot(), 2, 2, second, 0, 2);
    EXPECT_FLOAT_EQ(second[0], 8);  // (2 * 0.5) + (4 + 10) * 0.5
}

TEST(VertexAttachment, IdsAreMultiplesOf2048AndWrap) {
    VertexAttachment::resetIdCounter();
    std::unique_ptr<PathAttachment> first(new PathAttachment(String("p")));
    EXPECT_EQ(first->getId(), 0);
    for (int i = 1; i < 999; ++i) PathAttachment discard(String("p"));
    PathAttachment thousandth(String("p"));
    EXPECT_EQ(thousandth.getId(), 999 * 2048);
    for (int i = 1000; i < 65536; ++i) PathAttachment discard(String("p"));
    PathAttachment wrapped(String("p"));
    EXPECT_EQ(wrapped.getId(), 0);
}

TEST(MeshAttachment, CopiesAndLinkedMeshes) {
    MeshAttachment parent(String("parent"));
    parent.getEdges().add(1);
    parent.getEdges().add(2);
    parent.getRegionUVs().add(0);
    parent.getRegionUVs().add(0);
    parent.setRegionU2(1);
    parent.setRegionV2(1);
    parent.setRegionWidth(1);
    parent.setRegionHeight(1);
    parent.setRegionOriginalWidth(1);
    parent.setRegionOriginalHeight(1);
    std::unique_ptr<Attachment> copy(parent.copy());
    MeshAttachment* meshCopy = static_cast<MeshAttachment*>(copy.get());
    ASSERT_EQ(meshCopy->getEdges().size(), 2u);
    EXPECT_EQ(meshCopy->getEdges()[1], 2);
    EXPECT_EQ(meshCopy->getParentMesh(), nullptr);
    std::unique_ptr<MeshAttachment> child(parent.newLinkedMesh());
    EXPECT_EQ(child->getParentMesh(), &parent);
    std::unique_ptr<Attachment> childCopy(child->copy());
    EXPECT_EQ(static_cast<MeshAttachment*>(childCopy.get())->getParentMesh(), &parent);
}

TEST(Skin, CopySkinLinksMeshesAndCopiesOthers) {
    Skin source(String("src"));
    MeshAttachment* mesh = new MeshAttachment(String("m"));
    PointAttachment* point = new PointAttachment(String("p"));
    point->setX(4);
    source.setAttachment(0, String("m"), mesh);
    source.setAttachment(0, String("p"), point);
    Skin target(String("dst"));
    target.copySkin(&source);
    MeshAttachment* linked = static_cast<MeshAttachment*>(target.getAttachment(0, String("m")));
    ASSERT_TRUE(linked);
    EXPECT_NE(linked, mesh);
    EXPECT_EQ(linked->getParentMesh(), mesh);
    PointAttachment* pointCopy = static_cast<PointAttachment*>(target.getAttachment(0, String("p")));
    ASSERT_TRUE(pointCopy);
    EXPECT_NE(pointCopy, point);
    EXPECT_EQ(pointCopy->getX(), 4);
}

namespace {
// A mesh of `vertexCount` unweighted vertices whose triangles are `triangles`.
MeshAttachment* meshOf(const char* name, size_t vertexCount, std::initializer_list<unsigned short> triangles) {
    MeshAttachment* mesh = new MeshAttachment(String(name));
    for (size_t i = 0; i < vertexCount * 2; ++i) {
        mesh->getVertices().add(static_cast<float>(i));
        mesh->getRegionUVs().add(0.5f);
    }
    mesh->setWorldVerticesLength(vertexCount * 2);
    for (unsigned short index : triangles) mesh->getTriangles().add(index);
    mesh->setRegionU2(1);
    mesh->setRegionV2(1);
    mesh->setRegionWidth(1);
    mesh->setRegionHeight(1);
    mesh->setRegionOriginalWidth(1);
    mesh->setRegionOriginalHeight(1);
    return mesh;
}
}  // namespace

// A mesh linked to a parent held elsewhere (another skeleton data's skin)
// outlives it: the link then answers null, never the parent's memory nor an
// attachment made at its address later, and what is made from the mesh
// takes its live lists (the copies it took of the parent's).
TEST(MeshAttachment, LinksToADestroyedParentAnswerNull) {
    struct Row {
        const char* made;
        std::function<MeshAttachment*(MeshAttachment& child, Skin& holder)> make;
        bool linkedToChild;  // else a plain copy
    };
    const std::vector<Row> rows = {
        {"newLinkedMesh", [](MeshAttachment& child, Skin&) { return child.newLinkedMesh(); }, true},
        {"copy", [](MeshAttachment& child, Skin&) { return static_cast<MeshAttachment*>(child.copy()); }, false},
        {"copySkin",
         [](MeshAttachment&, Skin& holder) {
             Skin* target = new Skin(String("target"));
             target->copySkin(&holder);
             MeshAttachment* made = static_cast<MeshAttachment*>(target->getAttachment(0, String("child")));
             made->reference();  // outlives the target skin
             delete target;
             made->dereference();
             return made;
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.made);
        Skin* other = new Skin(String("other"));
        MeshAttachment* parent = meshOf("parent", 4, {0, 1, 2, 2, 3, 0});
        other->setAttachment(0, String("parent"), parent);
        Skin holder(String("holder"));
        MeshAttachment* child = meshOf("child", 3, {0, 1, 2});
        holder.setAttachment(0, String("child"), child);
        child->setParentMesh(parent);
        child->updateUVs();
        child->setDeformAttachment(parent);
        DeformTimeline timeline(1);
        timeline.setAttachment(parent);
        const int propertyId = timeline.getPropertyId();
        ASSERT_EQ(child->getParentMesh(), parent);
        ASSERT_EQ(child->getTriangles().size(), 6u);

        delete other;  // the parent goes with the skin that held it
        std::unique_ptr<MeshAttachment> newcomer(meshOf("newcomer", 2, {0, 1, 1}));
        EXPECT_EQ(child->getParentMesh(), nullptr);
        EXPECT_EQ(child->getDeformAttachment(), nullptr);
        EXPECT_EQ(timeline.getAttachment(), nullptr);
        EXPECT_EQ(timeline.getPropertyId(), propertyId);

        std::unique_ptr<MeshAttachment> made(row.make(*child, holder));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getParentMesh(), row.linkedToChild ? child : nullptr);
        ASSERT_EQ(made->getTriangles().size(), 6u);
        const unsigned short expected[] = {0, 1, 2, 2, 3, 0};
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(made->getTriangles()[i], expected[i]) << i;
        EXPECT_EQ(made->getWorldVerticesLength(), 8u);
        EXPECT_EQ(made->getUVs().size(), 8u);
    }
}

// Skins, constraints and attachments of one skeleton data may point at
// another's setup records (a skin merged from the other's, a constraint
// targeting its bone or slot, a clipping attachment ending at its slot):
// when the other data goes, they let go of them.
TEST(SkeletonData, DestroyedDataLeavesNoLinksInOthers) {
    Rig mine;
    Skin* skin = new Skin(String("mine"));
    mine.data->getSkins().add(skin);
    ClippingAttachment* clip = new ClippingAttachment(String("clip"));
    skin->setAttachment(0, String("clip"), clip);

    auto* other = new SkeletonData();
    other->getBones().add(new BoneData(0, String("o0")));
    other->getBones().add(new BoneData(1, String("o1"), other->getBones()[0]));
    other->getSlots().add(new SlotData(0, String("os"), *other->getBones()[1]));
    auto* ik = new IkConstraintData(String("oik"));
    other->getIkConstraints().add(ik);
    Skin* otherSkin = new Skin(String("other"));
    other->getSkins().add(otherSkin);
    otherSkin->getBones().add(other->getBones()[1]);
    otherSkin->getConstraints().add(ik);
    skin->getBones().add(mine.data->getBones()[0]);

    skin->addSkin(otherSkin);
    clip->setEndSlot(other->getSlots()[0]);
    auto* myIk = new IkConstraintData(String("ik"));
    myIk->getBones().add(mine.data->getBones()[0]);
    myIk->setTarget(other->getBones()[0]);
    mine.data->getIkConstraints().add(myIk);
    auto* myPath = new PathConstraintData(String("path"));
    myPath->setTarget(other->getSlots()[0]);
    mine.data->getPathConstraints().add(myPath);
    ASSERT_EQ(skin->getBones().size(), 2u);
    ASSERT_EQ(skin->getConstraints().size(), 1u);
    delete other;

    ASSERT_EQ(skin->getBones().size(), 1u);
    EXPECT_EQ(skin->getBones()[0], mine.data->getBones()[0]);
    EXPECT_EQ(skin->getConstraints().size(), 0u);
    EXPECT_EQ(clip->getEndSlot(), nullptr);
    EXPECT_EQ(myIk->getTarget(), nullptr);
    EXPECT_EQ(myPath->getTarget(), nullptr);
    Skeleton again(mine.data.get());  // finds its constraints' targets by name
    again.updateWorldTransform();
    // The skeleton sorts its bones through the skin's list.
    mine.skeleton->setSkin(skin);
    mine.skeleton->updateWorldTransform();
    EXPECT_TRUE(mine.bone(0).isActive());
}

// A slot may show an attachment that something else holds (a skin of other
// skeleton data): when that attachment is destroyed, every slot showing it
// shows nothing, and only those.
TEST(Slot, LetsGoOfAnAttachmentDestroyedWhileShown) {
    Rig first, second;
    Skin* other = new Skin(String("other"));
    PointAttachment* point = new PointAttachment(String("p"));
    RegionAttachment region(String("kept"));
    other->setAttachment(0, String("p"), point);
    first.slot().setAttachment(point);
    second.slot().setAttachment(&region);
    delete other;
    EXPECT_EQ(first.slot().getAttachment(), nullptr);
    EXPECT_EQ(second.slot().getAttachment(), &region);
    first.skeleton->updateWorldTransform();
    second.slot().setAttachment(nullptr);
}

TEST(PointAttachment, WorldRotationOnReflectedBone) {
    Rig rig;
    rig.bone(0).setA(-1);
    PointAttachment point(String("p"));
    point.setRotation(90);
    EXPECT_NEAR(point.computeWorldRotation(rig.bone(0)), 90, 1e-4);
    point.setX(2);
    float x, y;
    point.computeWorldPosition(rig.bone(0), x, y);
    EXPECT_FLOAT_EQ(x, -2);
    EXPECT_FLOAT_EQ(y, 0);
}

TEST(VertexAttachment, WeightsOnBonesTheSkeletonLacksCountNothing) {
    // An attachment of other skeleton data (scripts can move one into this
    // skeleton's skin) weighting bone 7 of a two-bone skeleton.
    Rig rig;
    rig.bone(1).setWorldX(10);
    BoundingBoxAttachment box(String("box"));
    size_t bones[] = {2, 1, 7};
    for (size_t b : bones) box.getBones().add(b);
    float vertices[] = {1, 1, 0.5f, 3, 3, 0.5f};
    for (float v : vertices) box.getVertices().add(v);
    box.setWorldVerticesLength(2);
    float out[2] = {};
    box.computeWorldVertices(rig.slot(), 0, 2, out, 0, 2);
    EXPECT_FLOAT_EQ(out[0], 5.5f);  // (1 + 10) * 0.5; bone 7 adds nothing
    float deform[] = {0, 0, 0, 0};
    for (float d : deform) rig.slot().getDeform().add(d);
    box.computeWorldVertices(rig.slot(), 0, 2, out, 0, 2);
    EXPECT_FLOAT_EQ(out[0], 5.5f);
}
