// Attachments: region corners and UVs, mesh UVs, weighted world vertices,
// copies, linked meshes, ids and the point attachment.
#include <gtest/gtest.h>

#include <memory>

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
