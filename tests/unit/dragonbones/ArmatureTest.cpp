// Armatures, bones, constraints and slots built from parsed data.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ArmatureTestSupport.h"
#include "DragonBonesTestSupport.h"
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"
#include "editor-support/dragonbones/parser/JSONDataParser.h"

using namespace dragonBones;
using dbtest::DataHolder;
using dbtest::Scene;
using dbtest::TestSlot;

namespace {

// The skew values below lead the tests to expect a global rotation of 0.5 radians in magnitude;
// the single slot "s" hangs on bone "b".
const char* kOneBone = R"({"version":"5.5","armature":[{"name":"a",
    "bone":[{"name":"b","transform":{"x":10,"y":20,"skY":28.64788975654116,"skX":28.64788975654116}}],
    "slot":[{"name":"s","parent":"b"}]}]})";

// Before any flip the bone comes out at (10, -20) with rotation -0.5 and skew PI, so the
// armature's default output mirrors the data pose in y.
TEST(DragonBonesArmature, FlipsOfARootBone) {
    DataHolder holder(kOneBone);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* armature = scene.build(holder.data, "a");
    ASSERT_NE(armature, nullptr);
    Bone* bone = armature->getBone("b");
    ASSERT_NE(bone, nullptr);
    EXPECT_FLOAT_EQ(bone->global.x, 10.0f);
    EXPECT_FLOAT_EQ(bone->global.y, -20.0f);
    EXPECT_NEAR(bone->global.rotation, -0.5f, 1e-6);
    EXPECT_FLOAT_EQ(bone->global.skew, Transform::PI);

    // Turning on flipY cancels that mirror: y becomes 20, rotation 0.5 and skew 0, once
    // advanceTime(0) has recomputed the pose.
    armature->setFlipY(true);
    armature->advanceTime(0.0f);
    EXPECT_FLOAT_EQ(bone->global.y, 20.0f);
    EXPECT_NEAR(bone->global.rotation, 0.5f, 1e-6);
    EXPECT_EQ(bone->global.skew, 0.0f);

    armature->setFlipY(false);
    // With flipX alone, x is negated to -10, y stays mirrored at -20 and rotation becomes PI +
    // 0.5.
    armature->setFlipX(true);
    armature->advanceTime(0.0f);
    EXPECT_FLOAT_EQ(bone->global.x, -10.0f);
    EXPECT_FLOAT_EQ(bone->global.y, -20.0f);
    EXPECT_NEAR(bone->global.rotation, Transform::PI + 0.5f, 1e-6);

    // Override mode ignores the data pose.
    armature->setFlipX(false);
    armature->setFlipY(true);
    // In Override mode the offset (3, 4) alone sets the position; with flipY still on, the test
    // expects it as (3, -4).
    bone->offsetMode = static_cast<int>(OffsetMode::Override);
    bone->offset.x = 3.0f;
    bone->offset.y = 4.0f;
    // The offset changed outside any animation, so the bone is marked for recomputation before the
    // zero-length step that reads it back.
    bone->invalidUpdate();
    armature->advanceTime(0.0f);
    EXPECT_FLOAT_EQ(bone->global.x, 3.0f);
    EXPECT_FLOAT_EQ(bone->global.y, -4.0f);
}

// update(weight, layer) returns a count for the current layer and drops any lower layer once the
// weight is full; the expected values below trace that.
TEST(DragonBonesArmature, BlendStateSharesWeightBetweenLayers) {
    BlendState state;
    // The first entry on layer 0 takes weight 0.6 and counts as 1.
    EXPECT_EQ(state.update(0.6f, 0), 1);
    EXPECT_FLOAT_EQ(state.blendWeight, 0.6f);
    // A second entry on the same layer counts as 2 and adds its weight: layerWeight is 0.6 + 0.5 =
    // 1.1.
    EXPECT_EQ(state.update(0.5f, 0), 2);
    EXPECT_FLOAT_EQ(state.blendWeight, 0.5f);
    EXPECT_FLOAT_EQ(state.layerWeight, 1.1f);
    // Layer 0 has already reached weight 1, so each layer-1 update returns 0 and is left out of
    // the blend.
    EXPECT_EQ(state.update(1.0f, 1), 0);
    EXPECT_EQ(state.update(1.0f, 1), 0);
    state.clear();
    // After clear, layer 0 uses only 0.3, so layer 1 still counts as 2 and gets the remainder:
    // blendWeight is 1 - 0.3 = 0.7.
    EXPECT_EQ(state.update(0.3f, 0), 1);
    EXPECT_EQ(state.update(1.0f, 1), 2);
    EXPECT_FLOAT_EQ(state.blendWeight, 0.7f);
}

TEST(DragonBonesArmature, FixtureBuildsWithIkChildArmatureAndShapes) {
    DataHolder holder(dbtest::readFixture("hero_ske.json"));
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* hero = scene.build(holder.data, "hero");
    ASSERT_NE(hero, nullptr);
    // The fixture gives 6 bones, 7 slots and one IK constraint, which lands on "arm".
    EXPECT_EQ(hero->getBones().size(), 6u);
    EXPECT_EQ(hero->getSlots().size(), 7u);
    ASSERT_EQ(hero->_constraints.size(), 1u);
    EXPECT_TRUE(hero->getBone("arm")->_hasConstraint);
    // contains reports descendants only: "weapon" sits below "arm", but a bone does not contain
    // itself.
    EXPECT_TRUE(hero->getBone("arm")->contains(hero->getBone("weapon")));
    EXPECT_FALSE(hero->getBone("arm")->contains(hero->getBone("arm")));

    // The weapon slot shows the child armature, which got the slot's start
    // action queued; it runs in the parent's next step.
    Slot* weapon = hero->getSlot("weapon");
    ASSERT_NE(weapon->getChildArmature(), nullptr);
    Armature* sword = weapon->getChildArmature();
    EXPECT_EQ(sword->getParent(), weapon);
    EXPECT_EQ(weapon->getDisplay(), sword->getDisplay());
    // A zero-length parent step is enough to run the queued start action, and that action plays
    // "swing".
    hero->advanceTime(0.0f);
    ASSERT_NE(sword->getAnimation()->getLastAnimationState(), nullptr);
    EXPECT_EQ(sword->getAnimation()->getLastAnimationName(), "swing");

    // The mesh slot keeps a deformed-vertex list with its skinning bones.
    auto* arm = static_cast<TestSlot*>(hero->getSlot("arm"));
    ASSERT_NE(arm->_deformVertices, nullptr);
    EXPECT_EQ(arm->_deformVertices->vertices.size(), 12u);  // six vertex-bone pairs
    ASSERT_EQ(arm->_deformVertices->bones.size(), 2u);
    EXPECT_EQ(arm->_deformVertices->bones[1], hero->getBone("hand"));
    EXPECT_GT(arm->meshes, 0);
    // The shared mesh shows the same vertices record.
    auto* shadow = static_cast<TestSlot*>(hero->getSlot("shadow"));
    ASSERT_NE(shadow->_deformVertices, nullptr);
    // Equal offsets show that both slots read one vertices record from the data.
    EXPECT_EQ(shadow->_deformVertices->verticesData->offset, arm->_deformVertices->verticesData->offset);

    // Hit tests against the rectangle on the body bone (global y mirrored).
    Slot* hitbox = hero->getSlot("hitbox");
    ASSERT_NE(hitbox->getBoundingBoxData(), nullptr);
    const Matrix& m = hitbox->globalTransformMatrix;
    // m is a reference, so it reflects the matrix after this refresh; the box centre (tx, ty) must
    // hit and a point 1000 units away must miss.
    hitbox->updateTransformAndMatrix();
    EXPECT_TRUE(hitbox->containsPoint(m.tx, m.ty));
    EXPECT_FALSE(hitbox->containsPoint(m.tx + 1000.0f, m.ty));
    // The armature-level query returns the hit slot, or null when no slot contains the point.
    EXPECT_EQ(hero->containsPoint(m.tx + 1000.0f, m.ty), nullptr);
    Point a, b;
    // A 1000-unit horizontal segment through the box centre crosses it, and the two intersection
    // points come back ordered with a before b.
    Slot* hit = hero->intersectsSegment(m.tx - 500.0f, m.ty, m.tx + 500.0f, m.ty, &a, &b);
    EXPECT_NE(hit, nullptr);
    EXPECT_LT(a.x, b.x);
    // When null is passed for the first point but not the second, the query is expected to report
    // no hit.
    EXPECT_EQ(hero->intersectsSegment(m.tx - 500.0f, m.ty, m.tx + 500.0f, m.ty, nullptr, &b), nullptr);
    // With no output points at all, the query still finds the slot.
    EXPECT_NE(hero->intersectsSegment(m.tx - 500.0f, m.ty, m.tx + 500.0f, m.ty), nullptr);
}

TEST(DragonBonesArmature, ZOrderSortAndRestore) {
    // The skeleton helper yields armature "a" with slots "s0", "s1" and "s2" in data order.
    DataHolder holder(dbtest::skeleton(R"({"name":"t"})"));
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* armature = scene.build(holder.data, "a");
    const int16_t order[] = {2, 0, 1};
    // Entry i names the slot for position i starting at offset 0, so {2, 0, 1} lists s2, s0, s1;
    // the new order shows only after the next step.
    armature->_sortZOrder(order, 0);
    armature->advanceTime(0.0f);
    ASSERT_EQ(armature->getSlots().size(), 3u);
    EXPECT_EQ(armature->getSlots()[0]->getName(), "s2");
    EXPECT_EQ(armature->getSlots()[1]->getName(), "s0");
    EXPECT_EQ(armature->getSlots()[2]->getName(), "s1");
    // A null order restores the data order on the next step and clears the z-order dirty flag.
    armature->_sortZOrder(nullptr, 0);
    armature->advanceTime(0.0f);
    EXPECT_EQ(armature->getSlots()[0]->getName(), "s0");
    EXPECT_FALSE(armature->_zOrderDirty);
    // Sorting back to data order when it already applies leaves the slot list clean.
    armature->_sortZOrder(nullptr, 0);
    EXPECT_FALSE(armature->_slotsDirty);
    // Out-of-range indices are skipped.
    const int16_t bad[] = {7, -1, 1};
    // Indices 7 and -1 fall outside the three slots and are skipped, and the slot count stays 3.
    armature->_sortZOrder(bad, 0);
    armature->advanceTime(0.0f);
    EXPECT_EQ(armature->getSlots().size(), 3u);
}

TEST(DragonBonesArmature, OneBoneIkPointsAtTheTarget) {
    DataHolder holder(R"({"version":"5.5","armature":[{"name":"a",
        "bone":[{"name":"root"},{"name":"arm","parent":"root","length":10},{"name":"target","parent":"root","transform":{"x":0,"y":50}}],
        "ik":[{"name":"ik","bone":"arm","target":"target"}],
        "slot":[{"name":"s","parent":"arm"}]}]})");
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* armature = scene.build(holder.data, "a");
    Bone* arm = armature->getBone("arm");
    Bone* target = armature->getBone("target");
    // The expected angle points from the arm's global position to the target's, both read after
    // the build step has solved the constraint.
    const float expected = std::atan2(target->global.y - arm->global.y, target->global.x - arm->global.x);
    EXPECT_NEAR(arm->global.rotation, expected, 1e-5);
    auto* ik = static_cast<IKConstraint*>(armature->_constraints[0]);
    // At weight 0.5 the solve rotates the arm half the way, so the expected rotation is half the
    // full angle.
    ik->_weight = 0.5f;
    ik->invalidUpdate();
    armature->advanceTime(0.0f);
    EXPECT_NEAR(arm->global.rotation, expected * 0.5f, 1e-5);
}

// A weighted constraint solves from the bones' own pose every update, so
// idle steps repeat the first solve instead of creeping towards the target.
TEST(DragonBonesArmature, WeightedIkHoldsStillOnIdleSteps) {
    const char* oneBone = R"({"version":"5.5","armature":[{"name":"a",
        "bone":[{"name":"root"},{"name":"arm","parent":"root","length":10},
                {"name":"target","parent":"root","transform":{"x":0,"y":50}}],
        "ik":[{"name":"ik","bone":"arm","target":"target","weight":0.5}],
        "slot":[{"name":"s","parent":"arm"}]}]})";
    const char* twoBones = R"({"version":"5.5","armature":[{"name":"a",
        "bone":[{"name":"root"},{"name":"upper","parent":"root","length":30},
                {"name":"arm","parent":"upper","length":30,"transform":{"x":30}},
                {"name":"target","parent":"root","transform":{"x":20,"y":35}}],
        "ik":[{"name":"ik","bone":"arm","target":"target","chain":1,"weight":0.5}],
        "slot":[{"name":"s","parent":"arm"}]}]})";
    // The same checks run on a single-bone chain and on a two-bone chain ("chain": 1), both at
    // weight 0.5.
    for (const char* text : {oneBone, twoBones}) {
        SCOPED_TRACE(text);
        DataHolder holder(text);
        ASSERT_NE(holder.data, nullptr);
        Scene scene;
        Armature* armature = scene.build(holder.data, "a");
        Bone* arm = armature->getBone("arm");
        // The constraint's _root is the top bone of the chain it solves, and its pose is also
        // checked for drift.
        Bone* root = static_cast<IKConstraint*>(armature->_constraints[0])->_root;
        // The weighted solve moves the bones, but only part of the way.
        ASSERT_GT(std::fabs(arm->global.rotation), 0.1f);
        const Transform armFirst = arm->global;
        const Transform rootFirst = root->global;
        // Three more zero-length steps must each reproduce the first solve to within 1e-5 for
        // rotation and 1e-4 for position.
        for (int i = 0; i < 3; ++i) {
            armature->advanceTime(0.0f);
            EXPECT_NEAR(arm->global.rotation, armFirst.rotation, 1e-5) << "step " << i;
            EXPECT_NEAR(arm->global.x, armFirst.x, 1e-4) << "step " << i;
            EXPECT_NEAR(arm->global.y, armFirst.y, 1e-4) << "step " << i;
            EXPECT_NEAR(root->global.rotation, rootFirst.rotation, 1e-5) << "step " << i;
        }
        // A fresh solve of the same pose gives the same result.
        armature->invalidUpdate("", true);
        armature->advanceTime(0.0f);
        EXPECT_NEAR(arm->global.rotation, armFirst.rotation, 1e-5);
        EXPECT_NEAR(root->global.rotation, rootFirst.rotation, 1e-5);
    }
}

TEST(DragonBonesArmature, ImagePivotsAndDisplaySwitching) {
    DataHolder holder(R"({"version":"5.5","armature":[{"name":"a","bone":[{"name":"b"}],
        "slot":[{"name":"s","parent":"b"}],
        "skin":[{"slot":[{"name":"s","display":[{"name":"plain"},{"name":"turned"}]}]}]}]})");
    ASSERT_NE(holder.data, nullptr);
    // The atlas comes from the object pool and goes back with returnToPool at the end.
    auto* atlas = BaseObject::borrowObject<QZTextureAtlasData>();
    for (const char* name : {"plain", "turned"}) {
        TextureData* texture = atlas->createTexture();
        texture->name = name;
        texture->region = {0, 0, 100, 50};
        // Only "turned" is rotated, and this swaps the pivot axes below.
        texture->rotated = std::string(name) == "turned";
        atlas->addTexture(texture);
    }
    Scene scene;
    // build looks up each image display's texture by path in this atlas.
    scene.atlas = atlas;
    Armature* armature = scene.build(holder.data, "a");
    auto* slot = static_cast<TestSlot*>(armature->getSlot("s"));
    // The default pivot sits at the centre of the 100 x 50 region: (50, 25).
    EXPECT_FLOAT_EQ(slot->_pivotX, 50.0f);
    EXPECT_FLOAT_EQ(slot->_pivotY, 25.0f);
    const int transforms = slot->transforms;
    slot->setDisplayIndex(0);  // unchanged: no update
    EXPECT_EQ(slot->transforms, transforms);
    // The rotated region swaps width and height, so the centre pivot becomes (25, 50).
    slot->setDisplayIndex(1);
    EXPECT_FLOAT_EQ(slot->_pivotX, 25.0f);
    EXPECT_FLOAT_EQ(slot->_pivotY, 50.0f);
    // A replacement display data moves the pivot by the difference of the
    // two inverted translations.
    auto* replacement = BaseObject::borrowObject<ImageDisplayData>();
    replacement->texture = atlas->getTexture("plain");
    replacement->pivot = {0.5f, 0.5f};
    replacement->transform.x = 10.0f;
    slot->replaceDisplayData(replacement, 0);
    slot->setDisplayIndex(0);
    // The pivot shifts by the replacement's transform.x of 10: 50 - 10 = 40, with y unchanged at
    // 25.
    EXPECT_FLOAT_EQ(slot->_pivotX, 40.0f);
    EXPECT_FLOAT_EQ(slot->_pivotY, 25.0f);
    // setDisplay on an empty slot shows the object at index 0.
    slot->setDisplayIndex(-1);
    EXPECT_EQ(slot->getDisplay(), nullptr);
    char object = 'x';
    slot->setDisplay(&object, DisplayType::Image);
    EXPECT_EQ(slot->getDisplayIndex(), -1);  // a non-empty list and index -1: nothing
    replacement->returnToPool();
    atlas->returnToPool();
}

TEST(DragonBonesArmature, DisposeDefersTheReturnAndScrubsEvents) {
    DataHolder holder(dbtest::readFixture("hero_ske.json"));
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* hero = scene.build(holder.data, "hero");
    // Registering with the runtime clock means the runtime's step handles the deferred return.
    scene.runtime.getClock()->add(hero);
    hero->getAnimation()->play("walk");
    // Playing "walk" queues events in the runtime before the dispose.
    EXPECT_GT(scene.runtime.queuedEventCount(), 0u);
    Bone* bone = hero->getBone("arm");
    hero->dispose();
    // dispose only marks the armature; its bones stay out of the pool until the runtime steps.
    EXPECT_FALSE(bone->isInPool);  // still valid until the next step
    scene.events.clear();
    scene.runtime.advanceTime(1.0f / 24.0f);
    EXPECT_TRUE(hero->isInPool);
    EXPECT_TRUE(bone->isInPool);
    // The events were cleared just before the step, so an empty list shows that none of the
    // disposed armature's queued events went out.
    EXPECT_TRUE(scene.events.empty());  // the armature's queued events were not dispatched
    // The clock may either have removed its entry or left a null slot in its place.
    EXPECT_TRUE(scene.runtime.getClock()->getAnimatables().empty() ||
                scene.runtime.getClock()->getAnimatables()[0] == nullptr);
}

TEST(DragonBonesArmature, ClocksMoveWithChildren) {
    DataHolder holder(dbtest::readFixture("hero_ske.json"));
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* hero = scene.build(holder.data, "hero");
    WorldClock a, b;
    // Adding the parent to clock a also gives its child armature clock a.
    a.add(hero);
    Armature* sword = hero->getSlot("weapon")->getChildArmature();
    EXPECT_EQ(sword->getClock(), &a);
    // Moving the parent to b moves the child as well, so b holds both, two animatables in all.
    hero->setClock(&b);
    EXPECT_EQ(hero->getClock(), &b);
    EXPECT_EQ(sword->getClock(), &b);
    EXPECT_EQ(b.getAnimatables().size(), 2u);
    // Stepping a drops the entries that left it, so it ends up empty.
    a.advanceTime(0.1f);
    EXPECT_TRUE(a.getAnimatables().empty());
    // Clearing the parent's clock clears the child's clock too.
    hero->setClock(nullptr);
    EXPECT_EQ(sword->getClock(), nullptr);
}

TEST(DragonBonesArmature, DeformVerticesKeepPlaceholdersForMissingBones) {
    DataHolder holder(dbtest::readFixture("hero_ske.json"));
    ASSERT_NE(holder.data, nullptr);
    ArmatureData* heroData = holder.data->getArmature("hero");
    MeshDisplayData* mesh = heroData->getMesh("default", "arm", "armMesh");
    Scene scene;
    // Initialising against "sword", which has none of the mesh's bones, checks how missing bones
    // are handled.
    Armature* sword = scene.build(holder.data, "sword");  // has none of the mesh's bones
    auto* deform = BaseObject::borrowObject<DeformVertices>();
    deform->init(&mesh->vertices, sword);
    EXPECT_TRUE(deform->verticesDirty);
    // The mesh data gives 12 vertex values and 2 bone slots; each missing bone keeps a null
    // placeholder, so the bone list does not shrink.
    EXPECT_EQ(deform->vertices.size(), 12u);
    ASSERT_EQ(deform->bones.size(), 2u);
    EXPECT_EQ(deform->bones[0], nullptr);
    // With a null bone in the list, the bones are not reported as updated.
    EXPECT_FALSE(deform->isBonesUpdate());
    // Initialising with no vertices data empties the list and leaves the deform clean.
    deform->init(nullptr, sword);
    EXPECT_FALSE(deform->verticesDirty);
    EXPECT_TRUE(deform->vertices.empty());
    deform->returnToPool();
}

}  // namespace

#include "editor-support/dragonbones/armature/Skinning.h"

namespace {

TEST(DragonBonesArmature, SkinnedMeshFollowsItsBones) {
    DataHolder holder(dbtest::readFixture("hero_ske.json"));
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* hero = scene.build(holder.data, "hero");
    hero->getBone("target")->offset.x = 0.0f;
    Slot* arm = hero->getSlot("arm");
    float out[8] = {0};
    // computeMeshVertices writes x, y pairs into out and returns the vertex count: 4 vertices fill
    // all 8 floats.
    ASSERT_EQ(computeMeshVertices(*arm, out, 8), 4u);
    // Vertex 0 is bound to "arm" alone: its bind-space point through the bone.
    const Matrix& m = hero->getBone("arm")->globalTransformMatrix;
    // Vertex 0 has bind point (-10, 65), so x = a*-10 + c*65 + tx, and y likewise uses b, d and
    // ty.
    EXPECT_NEAR(out[0], m.a * -10.0f + m.c * 65.0f + m.tx, 1e-3);
    EXPECT_NEAR(out[1], m.b * -10.0f + m.d * 65.0f + m.ty, 1e-3);
    // Moving the bone moves the vertex by the same amount.
    hero->getBone("arm")->offset.x = 5.0f;
    hero->getBone("arm")->invalidUpdate();
    hero->advanceTime(0.0f);
    float moved[8] = {0};
    ASSERT_EQ(computeMeshVertices(*arm, moved, 8), 4u);
    EXPECT_NE(moved[0], out[0]);
    // A capacity of 4 floats cannot hold 4 vertices, so nothing is written and 0 is returned.
    EXPECT_EQ(computeMeshVertices(*arm, moved, 4), 0u);  // no room: nothing written
    // The "body" slot is expected to yield no mesh vertices.
    EXPECT_EQ(computeMeshVertices(*hero->getSlot("body"), moved, 8), 0u);
}

}  // namespace

namespace {

TEST(DragonBonesArmature, DataDisposedWhileArmaturesLiveWaitsForTheLast) {
    JSONDataParser parser;
    // Parsed without a DataHolder, so this test controls when the data is disposed.
    DragonBonesData* data = parser.parseDragonBonesData(dbtest::readFixture("hero_ske.json").c_str());
    ASSERT_NE(data, nullptr);
    Scene scene;
    Armature* first = scene.build(data, "hero");   // also builds its sword
    Armature* second = scene.build(data, "sword");
    // The count is 3: "hero", the sword built as its child, and the separate "sword".
    EXPECT_EQ(data->liveArmatures, 3u);
    // Disposing while armatures are live only marks the data; it is pooled once the last armature
    // goes.
    data->dispose();
    EXPECT_FALSE(data->isInPool);
    first->getAnimation()->play("walk");
    first->advanceTime(0.1f);  // still plays on live data
    // Returning "hero" removes two live armatures, but "second" still holds the data.
    first->returnToPool();
    EXPECT_FALSE(data->isInPool);
    second->returnToPool();
    EXPECT_TRUE(data->isInPool);

    DragonBonesData* unused = parser.parseDragonBonesData(dbtest::readFixture("hero_ske.json").c_str());
    // Data with no live armatures goes to the pool as soon as it is disposed.
    unused->dispose();
    EXPECT_TRUE(unused->isInPool);
}

}  // namespace

namespace {

TEST(DragonBonesArmature, ArmatureOutlivingTheRuntimeClearsSafely) {
    DataHolder holder(kOneBone);
    ASSERT_NE(holder.data, nullptr);
    // The runtime is created with a null event manager and is deleted partway through the test.
    auto* runtime = new DragonBones(nullptr);
    dbtest::TestProxy proxy;
    auto* armature = BaseObject::borrowObject<Armature>();
    armature->init(holder.data->getArmature("a"), &proxy, &proxy, runtime);
    // One bone from the data's sorted list is added, so the armature has content to clear later.
    BaseObject::borrowObject<Bone>()->init(holder.data->getArmature("a")->sortedBones[0], armature);
    runtime->getClock()->add(armature);
    // Deleting the runtime takes its clock with it, and the armature's clock and runtime pointers
    // are expected to be null afterwards.
    delete runtime;  // the clock goes with it and lets the armature go
    EXPECT_EQ(armature->getClock(), nullptr);
    EXPECT_EQ(armature->_dragonBones, nullptr);
    // With no runtime to defer to, dispose returns the armature to the pool straight away.
    armature->dispose();  // without a runtime: returned at once
    EXPECT_TRUE(armature->isInPool);
}

}  // namespace
