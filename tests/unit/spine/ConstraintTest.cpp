// Constraint solvers: IK (one and two bones), transform constraints and path constraints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Constraint.h"
#include "editor-support/spine/SkeletonJson.h"

using namespace spine;

namespace {
// Bone indices equal their position in the bone list; a parent of -1 makes a root. Each bone takes
// its local x, y and length.
struct Builder {
    std::unique_ptr<SkeletonData> data{new SkeletonData()};
    BoneData* bone(const char* name, int parent, float x = 0, float y = 0, float length = 0) {
        BoneData* b = new BoneData((int)data->getBones().size(), String(name),
                                   parent < 0 ? nullptr : data->getBones()[parent]);
        b->setX(x);
        b->setY(y);
        b->setLength(length);
        data->getBones().add(b);
        return b;
    }
    // Adds an IK constraint over the bones at the given indices, aimed at the target index. Its
    // order is the number of IK constraints added before it.
    IkConstraintData* ik(std::initializer_list<int> bones, int target) {
        IkConstraintData* c = new IkConstraintData(String("ik"));
        for (int b : bones) c->getBones().add(data->getBones()[b]);
        c->setTarget(data->getBones()[target]);
        c->setOrder(data->getIkConstraints().size());
        data->getIkConstraints().add(c);
        return c;
    }
};
// Tolerance for rotations in degrees and for scales.
const float kEps = 1e-3f;
struct Vector2Result {
    float x, y;
};
}  // namespace

// The arm sits at the origin along +x with length 10, and the target is at (0, 10), so atan2(10,
// 0) gives 90 degrees.
TEST(IkConstraint, OneBonePointsAtTarget) {
    Builder b;
    b.bone("root", -1);
    b.bone("arm", 0, 0, 0, 10);
    b.bone("target", 0, 0, 10);
    b.ik({1}, 2);
    Skeleton skeleton(b.data.get());
    skeleton.updateWorldTransform();
    EXPECT_NEAR(skeleton.findBone("arm")->getWorldRotationX(), 90, kEps);
}

// The target is 5 away from an arm of length 10, so compressing scales x by 5 / 10 = 0.5. Uniform
// applies that to y as well. Mix 0.5 blends to 1 + (0.5 - 1) * 0.5 = 0.75.
TEST(IkConstraint, CompressAndUniformScale) {
    struct Case {
        float mix;
        bool uniform;
        float sx, sy;
    } cases[] = {{1, false, 0.5f, 1}, {1, true, 0.5f, 0.5f}, {0.5f, false, 0.75f, 1}};
    for (const Case& c : cases) {
        Builder b;
        b.bone("root", -1);
        b.bone("arm", 0, 0, 0, 10);
        b.bone("target", 0, 5, 0);
        IkConstraintData* ik = b.ik({1}, 2);
        ik->setCompress(true);
        ik->setUniform(c.uniform);
        ik->setMix(c.mix);
        Skeleton skeleton(b.data.get());
        skeleton.updateWorldTransform();
        Bone* arm = skeleton.findBone("arm");
        EXPECT_NEAR(arm->getAScaleX(), c.sx, kEps) << c.mix << " " << c.uniform;
        EXPECT_NEAR(arm->getAScaleY(), c.sy, kEps) << c.mix << " " << c.uniform;
    }
}

// The constrained bone and its target are both roots. With skeleton scale 2 the target sits at (0,
// 20), still straight above the origin, so the angle stays 90 degrees.
TEST(IkConstraint, OnRootBoneUsesSkeletonScaleAsParent) {
    Builder b;
    BoneData* root = b.bone("root", -1, 0, 0, 10);
    (void)root;
    b.bone("target", -1);  // a second root as target
    b.data->getBones()[1]->setY(10);
    b.ik({0}, 1);
    Skeleton skeleton(b.data.get());
    skeleton.setScaleX(2);
    skeleton.setScaleY(2);
    skeleton.updateWorldTransform();
    EXPECT_NEAR(skeleton.findBone("root")->getWorldRotationX(), 90, kEps);
}

TEST(IkConstraint, TwoBonesAlphaZeroAndCoincidentChild) {
    {
        Builder b;
        b.bone("root", -1);
        b.bone("upper", 0, 0, 0, 10);
        BoneData* lower = b.bone("lower", 1, 10, 0, 10);
        lower->setRotation(15);
        b.bone("target", 0, 5, 5);
        IkConstraintData* ik = b.ik({1, 2}, 3);
        ik->setMix(0);
        Skeleton skeleton(b.data.get());
        skeleton.updateWorldTransform();
        EXPECT_NEAR(skeleton.findBone("upper")->getWorldRotationX(), 0, kEps);
        EXPECT_NEAR(skeleton.findBone("lower")->getWorldRotationX(), 15, kEps);
    }
    {
        // Here the child starts at its parent's origin. Upper still turns toward (0, 10), giving
        // 90 degrees, and lower's own 40 degrees becomes an applied rotation of 0.
        Builder b;
        b.bone("root", -1);
        b.bone("upper", 0, 0, 0, 10);
        BoneData* lower = b.bone("lower", 1, 0, 0, 10);
        lower->setRotation(40);
        b.bone("target", 0, 0, 10);
        b.ik({1, 2}, 3);
        Skeleton skeleton(b.data.get());
        skeleton.updateWorldTransform();
        EXPECT_NEAR(skeleton.findBone("upper")->getWorldRotationX(), 90, kEps);
        EXPECT_NEAR(skeleton.findBone("lower")->getAppliedRotation(), 0, kEps);
    }
}

// Two bones of length 10 from the origin reach (10, 10), which is 14.14 away and within their
// total reach of 20. The tip of lower, at local (10, 0), must land on the target.
TEST(IkConstraint, TwoBonesReachTarget) {
    Builder b;
    b.bone("root", -1);
    b.bone("upper", 0, 0, 0, 10);
    b.bone("lower", 1, 10, 0, 10);
    b.bone("target", 0, 10, 10);
    b.ik({1, 2}, 3);
    Skeleton skeleton(b.data.get());
    skeleton.updateWorldTransform();
    Bone* lower = skeleton.findBone("lower");
    float tipX, tipY;
    lower->localToWorld(10, 0, tipX, tipY);
    EXPECT_NEAR(tipX, 10, 1e-2);
    EXPECT_NEAR(tipY, 10, 1e-2);
}

// Case 1 uses world mode with rotate mix 1, so f takes the target's world rotation of 60 degrees.
// Scale mix 0 keeps its scaleX of 2.
TEST(TransformConstraint, WorldAbsoluteRotationAndLocalAbsoluteScale) {
    // The transform data has getters only (the readers fill it), so these skeletons come from JSON.
    struct Case {
        const char* constraint;
        float rotation, scaleX;
    } cases[] = {
        {R"({"name":"t","bones":["f"],"target":"target","rotateMix":1,"translateMix":0,"scaleMix":0,"shearMix":0})", 60, 2},
        {R"({"name":"t","bones":["f"],"target":"target","local":true,"rotateMix":0,"translateMix":0,"scaleMix":1,"shearMix":0})",
         0, 1},
    };
    for (const Case& c : cases) {
        std::string json = std::string(R"({"bones":[{"name":"root"},{"name":"target","parent":"root","rotation":60,"scaleX":2},
            {"name":"f","parent":"root","x":3,"scaleX":2}],"transform":[)") + c.constraint + "]}";
        // No atlas is given. On failure the reader's error text is printed.
        SkeletonJson reader(static_cast<Atlas*>(nullptr));
        std::unique_ptr<SkeletonData> data(reader.readSkeletonData(json.c_str()));
        ASSERT_TRUE(data) << reader.getError().buffer();
        Skeleton skeleton(data.get());
        skeleton.updateWorldTransform();
        Bone* f = skeleton.findBone("f");
        EXPECT_NEAR(f->getWorldRotationX(), c.rotation, kEps) << c.constraint;
        // Local absolute: aScaleX 2, target 2, offset 0, mix 1 gives the quotient 1 as the scale.
        EXPECT_NEAR(f->getWorldScaleX(), c.scaleX, kEps) << c.constraint;
    }
}

// A region attachment is not a path, so the rider keeps its setup position (7, 7).
TEST(PathConstraint, RegionTargetChangesNothingAndStraightPathMidpoint) {
    Builder b;
    b.bone("root", -1);
    b.bone("rider", 0, 7, 7);
    SlotData* slot = new SlotData(0, String("track"), *b.data->getBones()[0]);
    b.data->getSlots().add(slot);
    PathConstraintData* c = new PathConstraintData(String("p"));
    c->getBones().add(b.data->getBones()[1]);
    c->setTarget(slot);
    c->setPositionMode(PositionMode_Percent);
    c->setSpacingMode(SpacingMode_Length);
    c->setRotateMode(RotateMode_Tangent);
    c->setPosition(0.5f);
    c->setTranslateMix(1);
    c->setRotateMix(0);
    b.data->getPathConstraints().add(c);
    Skeleton skeleton(b.data.get());
    RegionAttachment region(String("r"));
    skeleton.getSlots()[0]->setAttachment(&region);
    skeleton.updateWorldTransform();
    Bone* rider = skeleton.findBone("rider");
    EXPECT_FLOAT_EQ(rider->getWorldX(), 7);
    EXPECT_FLOAT_EQ(rider->getWorldY(), 7);

    PathAttachment path(String("path"));
    // A straight cubic from (0,0) to (100,0) with handles at one third and two thirds, plus outer
    // points at -10 and 110. Percent position 0.5 lands at x = 50.
    float vertices[] = {-10, 0, 0, 0, 33.333332f, 0, 66.66667f, 0, 100, 0, 110, 0};
    for (float v : vertices) path.getVertices().add(v);
    path.setWorldVerticesLength(12);
    path.getLengths().add(100);
    path.getLengths().add(100);
    skeleton.getSlots()[0]->setAttachment(&path);
    skeleton.updateCache();
    skeleton.updateWorldTransform();
    EXPECT_NEAR(rider->getWorldX(), 50, 1e-2);
    EXPECT_NEAR(rider->getWorldY(), 0, 1e-4);
    // The skeleton outlives the local `path`, which is destroyed first, so the slot is cleared to
    // stop it pointing at a destroyed attachment.
    skeleton.getSlots()[0]->setAttachment(nullptr);
}

TEST(PathConstraint, ConstantSpeedOpenAndClosedPaths) {
    struct Case {
        bool closed;
        float position;
        float x, y;
    } cases[] = {{false, 0.5f, 50, 0}, {false, 0.25f, 25, 0}, {true, 0.25f, 100, 0}};
    for (const Case& c : cases) {
        Builder b;
        b.bone("root", -1);
        b.bone("rider", 0);
        SlotData* slot = new SlotData(0, String("track"), *b.data->getBones()[0]);
        b.data->getSlots().add(slot);
        PathConstraintData* data = new PathConstraintData(String("p"));
        data->getBones().add(b.data->getBones()[1]);
        data->setTarget(slot);
        data->setPositionMode(PositionMode_Percent);
        data->setPosition(c.position);
        data->setTranslateMix(1);
        b.data->getPathConstraints().add(data);
        Skeleton skeleton(b.data.get());
        PathAttachment path(String("path"));
        path.setConstantSpeed(true);
        path.setClosed(c.closed);
        std::vector<float> vertices;
        if (c.closed) {
            // A square 100 x 100 with handles on its sides: four straight curves, 400 long.
            vertices = {0, 33, 0, 0, 33, 0, 66, 0, 100, 0, 100, 33, 100, 66, 100, 100, 66, 100, 33, 100, 0, 100, 0, 66};
        } else {
            vertices = {-10, 0, 0, 0, 33.333332f, 0, 66.66667f, 0, 100, 0, 110, 0};
        }
        for (float v : vertices) path.getVertices().add(v);
        path.setWorldVerticesLength(vertices.size());
        // Adds one cumulative length per 6 floats (100, 200, ...): 2 entries for the open path and
        // 4 for the closed square.
        for (size_t i = 0; i < vertices.size() / 6; ++i) path.getLengths().add(100.0f * (float)(i + 1));
        skeleton.getSlots()[0]->setAttachment(&path);
        skeleton.updateCache();
        skeleton.updateWorldTransform();
        Bone* rider = skeleton.findBone("rider");
        EXPECT_NEAR(rider->getWorldX(), c.x, 0.5f) << c.closed << " " << c.position;
        EXPECT_NEAR(rider->getWorldY(), c.y, 0.5f) << c.closed << " " << c.position;
        skeleton.getSlots()[0]->setAttachment(nullptr);
    }
}

namespace {
// World position of the last of `bones` riders laid on a path by a path constraint (tangent rotate mode, percent
// position and spacing, translate mix 1). The curves start with a handle near their end, so distance along a curve
// is far from proportional to the curve's parameter.
Vector2Result layRiders(bool closed, bool constantSpeed, float position, float spacing, int bones) {
    // Bone 0 is the root and riders take indices 1 to `bones`, which is why `getBones()[bones]`
    // below is the last rider.
    Builder b;
    b.bone("root", -1);
    for (int i = 0; i < bones; ++i) b.bone(("rider" + std::to_string(i)).c_str(), 0);
    SlotData* slot = new SlotData(0, String("track"), *b.data->getBones()[0]);
    b.data->getSlots().add(slot);
    PathConstraintData* data = new PathConstraintData(String("p"));
    for (int i = 0; i < bones; ++i) data->getBones().add(b.data->getBones()[i + 1]);
    data->setTarget(slot);
    data->setPositionMode(PositionMode_Percent);
    data->setSpacingMode(SpacingMode_Percent);
    data->setRotateMode(RotateMode_Tangent);
    data->setPosition(position);
    data->setSpacing(spacing);
    data->setTranslateMix(1);
    data->setRotateMix(0);
    b.data->getPathConstraints().add(data);
    Skeleton skeleton(b.data.get());
    PathAttachment path(String("path"));
    path.setClosed(closed);
    path.setConstantSpeed(constantSpeed);
    std::vector<float> vertices, lengths;
    if (closed) {
        // (0,0) -> (100,0) with handles (90,0), (100,0); back through (100,100), (0,100).
        vertices = {0, 100, 0, 0, 90, 0, 100, 0, 100, 0, 100, 100};
        lengths = {100, 300};
    } else {
        // (0,0) -> (100,0) -> (200,0), each curve with its first handle at 90% of it.
        vertices = {-10, 0, 0, 0, 90, 0, 100, 0, 100, 0, 190, 0, 200, 0, 200, 0, 210, 0};
        lengths = {100, 200};
    }
    for (float v : vertices) path.getVertices().add(v);
    path.setWorldVerticesLength(vertices.size());
    for (float l : lengths) path.getLengths().add(l);
    skeleton.getSlots()[0]->setAttachment(&path);
    skeleton.updateCache();
    skeleton.updateWorldTransform();
    Bone* last = skeleton.getBones()[bones];
    Vector2Result r{last->getWorldX(), last->getWorldY()};
    // Cleared before the skeleton is destroyed, since the local `path` is destroyed first.
    skeleton.getSlots()[0]->setAttachment(nullptr);
    return r;
}
}  // namespace

// A rider placed after others (found by continuing the curve and segment search of the one before) must land where
// it would when placed alone, also when the path wraps back into the same curve or the spacing walks backwards.
TEST(PathConstraint, SearchAfterWrapOrBackwardSpacingMatchesAFreshSearch) {
    struct Case {
        const char* what;
        bool closed, constantSpeed;
        float position, spacing, alone;
    } cases[] = {
        {"closed path wrapping within its first curve", true, true, 0.25f, 0.8f, 0.05f},
        {"closed path wrapping, not constant speed", true, false, 0.25f, 0.8f, 0.05f},
        {"open path, spacing back into the first curve", false, true, 0.9f, -0.8f, 0.1f},
        {"open path, spacing back, not constant speed", false, false, 0.9f, -0.8f, 0.1f},
    };
    for (const Case& c : cases) {
        // The second rider lands at 0.25 + 0.8 = 1.05, which wraps to 0.05 on the closed path. On
        // the open path it lands at 0.9 - 0.8 = 0.1. `alone` places a single rider at those
        // values.
        Vector2Result chained = layRiders(c.closed, c.constantSpeed, c.position, c.spacing, 2);
        Vector2Result alone = layRiders(c.closed, c.constantSpeed, c.alone, 0, 1);
        EXPECT_NEAR(chained.x, alone.x, 0.05f) << c.what;
        EXPECT_NEAR(chained.y, alone.y, 0.05f) << c.what;
        EXPECT_GT(alone.x, 1.0f) << c.what;  // the fixture puts the point inside the first curve
        EXPECT_LT(alone.x, 99.0f) << c.what;
    }
}
