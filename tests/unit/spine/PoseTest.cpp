// Skeleton pose: bone transforms per transform mode, applied values, the
// update cache, skins and attachments on slots.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Constraint.h"
#include "editor-support/spine/Skeleton.h"

using namespace spine;

namespace {

// Builds skeleton data by hand: bones named in order with a parent index (-1 for the root).
struct DataBuilder {
    // Owns the hand-built data. Each test passes the raw pointer to a Skeleton declared after the
    // builder, so the Skeleton is destroyed first and never outlives the data.
    std::unique_ptr<SkeletonData> data{new SkeletonData()};
    // The new bone's index is the current bone count, so indices match positions in the bone list.
    // The parent must already have been added. For example, after "root", bone("a", 0) gets index
    // 1 with root as its parent.
    BoneData* bone(const char* name, int parent = -1) {
        BoneData* p = parent < 0 ? nullptr : data->getBones()[parent];
        BoneData* b = new BoneData((int)data->getBones().size(), String(name), p);
        data->getBones().add(b);
        return b;
    }
    // The slot index is the current slot count. The bone is looked up by index, so that bone must
    // already exist.
    SlotData* slot(const char* name, int bone) {
        SlotData* s = new SlotData((int)data->getSlots().size(), String(name), *data->getBones()[bone]);
        data->getSlots().add(s);
        return s;
    }
    // Only a skin named "default" becomes the data's default skin. Any other name is just appended
    // to the skin list, so a skeleton starts with no skin showing it.
    Skin* skin(const char* name) {
        Skin* s = new Skin(String(name));
        data->getSkins().add(s);
        if (strcmp(name, "default") == 0) data->setDefaultSkin(s);
        return s;
    }
};

// Tolerance for values that pass through trigonometry, where exact float equality would be too
// strict.
const float kEps = 1e-4f;

}  // namespace

// With no bones there is no root, and updateWorldTransform must still run on the empty cache
// without touching any bone.
TEST(Skeleton, NoBonesGivesNullRootAndEmptyCache) {
    SkeletonData data;
    Skeleton skeleton(&data);
    EXPECT_EQ(skeleton.getRootBone(), nullptr);
    EXPECT_EQ(skeleton.getUpdateCacheList().size(), 0u);
    skeleton.updateWorldTransform();
}

// Worked numbers: world x = 10 + 2 * 1 = 12, world y = 20 + 3 * 1 = 23, and the matrix diagonal
// takes the skeleton scales, a = 2 and d = 3.
TEST(Bone, RootWithSkeletonScaleAndYDown) {
    DataBuilder b;
    BoneData* root = b.bone("root");
    root->setX(1);
    root->setY(1);
    Skeleton skeleton(b.data.get());
    skeleton.setScaleX(2);
    skeleton.setScaleY(3);
    skeleton.setPosition(10, 20);
    skeleton.updateWorldTransform();
    Bone* bone = skeleton.getRootBone();
    EXPECT_FLOAT_EQ(bone->getWorldX(), 12);
    EXPECT_FLOAT_EQ(bone->getWorldY(), 23);
    EXPECT_FLOAT_EQ(bone->getA(), 2);
    EXPECT_FLOAT_EQ(bone->getD(), 3);
    // The y-down flag is static and shared by every skeleton. It is switched off again right after
    // the update, before any expectation, so a failure cannot leave it on for later tests.
    Bone::setYDown(true);
    skeleton.updateWorldTransform();
    Bone::setYDown(false);
    // With y down the y axis flips: d becomes -3 and world y = 20 - 3 * 1 = 17.
    EXPECT_FLOAT_EQ(bone->getD(), -3);
    EXPECT_FLOAT_EQ(bone->getWorldY(), 17);
}

TEST(Bone, TransformModes) {
    DataBuilder b;
    BoneData* root = b.bone("root");
    root->setRotation(90);
    root->setScaleX(2);
    root->setScaleY(2);
    BoneData* translateOnly = b.bone("t", 0);
    translateOnly->setTransformMode(TransformMode_OnlyTranslation);
    translateOnly->setRotation(30);
    translateOnly->setX(5);
    BoneData* noScale = b.bone("n", 0);
    noScale->setTransformMode(TransformMode_NoScale);
    noScale->setScaleX(1.5f);
    Skeleton skeleton(b.data.get());
    skeleton.updateWorldTransform();
    Bone* t = skeleton.findBone("t");
    // Keeps its own rotation; its position follows the rotated, scaled parent.
    EXPECT_NEAR(t->getWorldRotationX(), 30, kEps);
    // Local (5, 0) rotated by the root's 90 degrees is (0, 5), and the root's scale of 2 makes it
    // (0, 10).
    EXPECT_NEAR(t->getWorldX(), 0, kEps);
    EXPECT_NEAR(t->getWorldY(), 10, kEps);
    Bone* n = skeleton.findBone("n");
    // The root's scale of 2 is dropped. Only the bone's own scaleX of 1.5 shows, and scaleY stays
    // at 1.
    EXPECT_NEAR(n->getWorldScaleX(), 1.5f, kEps);
    EXPECT_NEAR(n->getWorldScaleY(), 1, kEps);
}

TEST(Bone, NoScaleReflectionUnderNegativeDeterminant) {
    DataBuilder b;
    BoneData* root = b.bone("root");
    // A negative scaleX gives the root a negative determinant, which is the case where the two
    // no-scale modes differ.
    root->setScaleX(-1);
    BoneData* noScale = b.bone("ns", 0);
    noScale->setTransformMode(TransformMode_NoScale);
    BoneData* noScaleOr = b.bone("nsr", 0);
    noScaleOr->setTransformMode(TransformMode_NoScaleOrReflection);
    Skeleton skeleton(b.data.get());
    skeleton.updateWorldTransform();
    Bone* ns = skeleton.findBone("ns");
    Bone* nsr = skeleton.findBone("nsr");
    float detNs = ns->getA() * ns->getD() - ns->getB() * ns->getC();
    float detNsr = nsr->getA() * nsr->getD() - nsr->getB() * nsr->getC();
    // Only the y axis of NoScale is negated relative to NoScaleOrReflection.
    EXPECT_NEAR(ns->getA(), nsr->getA(), kEps);
    EXPECT_NEAR(ns->getD(), -nsr->getD(), kEps);
    // A negative product means exactly one of the two bones ends up mirrored.
    EXPECT_LT(detNs * detNsr, 0);
}

TEST(Bone, NoRotationOrReflectionDegenerateParent) {
    DataBuilder b;
    BoneData* root = b.bone("root");
    root->setScaleX(0);  // a and c of the parent are 0
    BoneData* child = b.bone("c", 0);
    child->setTransformMode(TransformMode_NoRotationOrReflection);
    Skeleton skeleton(b.data.get());
    skeleton.updateWorldTransform();
    Bone* c = skeleton.findBone("c");
    // Branch 90 - atan2(pd, pb): pd = 1, pb = 0 -> prx = 0, and pa = pc = 0 zero the x column.
    EXPECT_NEAR(c->getA(), 0, kEps);
    EXPECT_NEAR(c->getC(), 0, kEps);
    EXPECT_NEAR(c->getD(), 1, kEps);
}

// The world transform is computed from the setup values, then recomputeAppliedFromWorld works
// backwards from the world matrix. The applied values must come back as the setup ones; rotation
// gets a looser tolerance than the rest.
TEST(Bone, RecomputeAppliedFromWorldRoundTrips) {
    DataBuilder b;
    BoneData* root = b.bone("root");
    root->setRotation(20);
    root->setScaleX(2);
    BoneData* child = b.bone("c", 0);
    child->setRotation(35);
    child->setScaleX(1.5f);
    child->setScaleY(0.5f);
    child->setX(3);
    child->setY(-2);
    Skeleton skeleton(b.data.get());
    skeleton.updateWorldTransform();
    Bone* c = skeleton.findBone("c");
    c->recomputeAppliedFromWorld();
    EXPECT_NEAR(c->getAppliedRotation(), 35, 1e-3);
    EXPECT_NEAR(c->getAScaleX(), 1.5f, kEps);
    EXPECT_NEAR(c->getAScaleY(), 0.5f, kEps);
    EXPECT_NEAR(c->getAX(), 3, kEps);
    EXPECT_NEAR(c->getAY(), -2, kEps);
}

// Two IK constraints share the same order and act on the same bone with the same target.
TEST(Skeleton, UpdateCacheOrderAndSharedConstraintOrder) {
    DataBuilder b;
    b.bone("root");
    b.bone("a", 0);
    b.bone("t", 0);
    for (const char* name : {"ik0", "ik0b"}) {
        IkConstraintData* ik = new IkConstraintData(String(name));
        ik->getBones().add(b.data->getBones()[1]);
        ik->setTarget(b.data->getBones()[2]);
        ik->setOrder(0);
        b.data->getIkConstraints().add(ik);
    }
    Skeleton skeleton(b.data.get());
    int ikCount = 0;
    for (size_t i = 0; i < skeleton.getUpdateCacheList().size(); ++i)
        if (skeleton.getUpdateCacheList()[i]->getRTTI().isExactly(IkConstraint::rtti)) ++ikCount;
    // Only one of the two same-order constraints reaches the update cache.
    EXPECT_EQ(ikCount, 1);
    // printUpdateCache writes to stdout, so the output is captured and compared as one string.
    testing::internal::CaptureStdout();
    skeleton.printUpdateCache();
    std::string printed = testing::internal::GetCapturedStdout();
    // The target bone t is listed before the constrained bone a, even though a has the lower
    // index, and the single IK entry comes after both.
    EXPECT_EQ(printed, "bone root\nbone t\nbone a\nik constraint ik0\n");
}

TEST(Skeleton, SkinRequiredBoneAndSkins) {
    DataBuilder b;
    b.bone("root");
    b.bone("p", 0);
    BoneData* extra = b.bone("extra", 1);
    // "extra" only becomes active when a skin lists it. Its child "leaf" hangs under it.
    extra->setSkinRequired(true);
    b.bone("leaf", 2);
    SlotData* s0 = b.slot("s0", 0);
    s0->setAttachmentName(String("a"));
    b.slot("s1", 0);
    Skin* def = b.skin("default");
    Skin* other = b.skin("other");
    PointAttachment* defA = new PointAttachment(String("a"));
    PointAttachment* otherA = new PointAttachment(String("a"));
    PointAttachment* otherB = new PointAttachment(String("b"));
    def->setAttachment(0, String("a"), defA);
    other->setAttachment(0, String("a"), otherA);
    other->setAttachment(1, String("b"), otherB);
    other->getBones().add(extra);
    // Adding the attachment to one skin gives it one reference.
    EXPECT_EQ(defA->getRefCount(), 1);

    Skeleton skeleton(b.data.get());
    // With no skin set, the setup name "a" of slot s0 is resolved through the default skin.
    EXPECT_EQ(skeleton.getSlots()[0]->getAttachment(), defA);
    Bone* extraBone = skeleton.findBone("extra");
    EXPECT_FALSE(extraBone->isActive());
    EXPECT_FALSE(skeleton.getUpdateCacheList().contains(extraBone));
    skeleton.setSkin(String("other"));
    EXPECT_TRUE(extraBone->isActive());
    EXPECT_TRUE(skeleton.findBone("p")->isActive());
    EXPECT_TRUE(skeleton.getUpdateCacheList().contains(extraBone));
    // First skin set: the slot's setup attachment name is looked up in the new skin.
    EXPECT_EQ(skeleton.getSlots()[0]->getAttachment(), otherA);
    size_t cacheSize = skeleton.getUpdateCacheList().size();
    skeleton.setSkin(other);
    // Setting the skin that is already showing leaves the cache at the same size.
    EXPECT_EQ(skeleton.getUpdateCacheList().size(), cacheSize);

    testing::internal::CaptureStdout();
    // An unknown slot name prints a message with no trailing newline and changes no slot.
    skeleton.setAttachment(String("nope"), String("a"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Slot not found: nope");
    skeleton.setAttachment(String("s1"), String("b"));
    EXPECT_EQ(skeleton.getSlots()[1]->getAttachment(), otherB);
    // A name that the skin does not hold clears the slot rather than keeping its old attachment.
    skeleton.setAttachment(String("s1"), String("missing"));
    EXPECT_EQ(skeleton.getSlots()[1]->getAttachment(), nullptr);
}

TEST(Skeleton, FirstSkinShowsOnlySetupNamesItDefines) {
    DataBuilder b;
    b.bone("root");
    SlotData* s0 = b.slot("s0", 0);
    s0->setAttachmentName(String("a"));
    SlotData* s1 = b.slot("s1", 0);
    s1->setAttachmentName(String("x"));
    // "k" is not named "default", so the data has no default skin and s0 starts empty.
    Skin* skin = b.skin("k");
    PointAttachment* a = new PointAttachment(String("a"));
    skin->setAttachment(0, String("a"), a);
    Skeleton skeleton(b.data.get());
    EXPECT_EQ(skeleton.getSlots()[0]->getAttachment(), nullptr);
    skeleton.setSkin(skin);
    EXPECT_EQ(skeleton.getSlots()[0]->getAttachment(), a);
    // s1's setup name "x" is not in the skin, so s1 stays empty after the skin is set.
    EXPECT_EQ(skeleton.getSlots()[1]->getAttachment(), nullptr);
}

TEST(Slot, SetAttachmentKeepsTimeAndDeformForTheSameAttachment) {
    DataBuilder b;
    b.bone("root");
    b.slot("s", 0);
    Skeleton skeleton(b.data.get());
    Slot* slot = skeleton.getSlots()[0];
    // A stack attachment that belongs to no skin, so no skin reference counting is involved.
    PointAttachment point(String("p"));
    skeleton.setTime(2);
    slot->setAttachment(&point);
    slot->getDeform().add(1);
    skeleton.setTime(5);
    // Attachment time is the skeleton time minus the time when the attachment was set: 5 - 2 = 3.
    EXPECT_FLOAT_EQ(slot->getAttachmentTime(), 3);
    // Setting the same attachment again must not restart its time or drop its deform values.
    slot->setAttachment(&point);
    EXPECT_FLOAT_EQ(slot->getAttachmentTime(), 3);
    EXPECT_EQ(slot->getDeform().size(), 1u);
    // Changing to another attachment, here none, empties the deform values.
    slot->setAttachment(nullptr);
    EXPECT_EQ(slot->getDeform().size(), 0u);
}

TEST(Skin, ReferenceCountsBucketsAndSharing) {
    Skin skin(String("s"));
    PointAttachment* a = new PointAttachment(String("a"));
    // A new attachment has no references until a skin holds it.
    EXPECT_EQ(a->getRefCount(), 0);
    skin.setAttachment(5, String("n"), a);
    EXPECT_EQ(a->getRefCount(), 1);
    // Lookups are keyed by slot index and name together, so the same name under slot 9 finds
    // nothing.
    EXPECT_EQ(skin.getAttachment(9, String("n")), nullptr);
    // Storing the same pointer under the same key does not add a second reference.
    skin.setAttachment(5, String("n"), a);
    EXPECT_EQ(a->getRefCount(), 1);
    // A slot index past kMaxSlotIndex is refused, and setAttachment returns false.
    EXPECT_FALSE(skin.setAttachment(Skin::kMaxSlotIndex + 1, String("n"), a));
    {
        Skin target(String("t"));
        {
            Skin source(String("src"));
            PointAttachment* shared = new PointAttachment(String("shared"));
            source.setAttachment(1, String("x"), shared);
            // addSkin shares the pointer rather than copying the attachment, so both skins count a
            // reference.
            target.addSkin(&source);
            EXPECT_EQ(shared->getRefCount(), 2);
        }
        PointAttachment* survivor = static_cast<PointAttachment*>(target.getAttachment(1, String("x")));
        ASSERT_TRUE(survivor);
        // Destroying the source drops its reference, and the attachment lives on in the target
        // with a count of 1.
        EXPECT_EQ(survivor->getRefCount(), 1);
    }
    Vector<String> names;
    names.add(String("existing"));
    // findNamesForSlot appends to the vector it is given: "existing" stays at index 0 and "n"
    // follows it.
    skin.findNamesForSlot(5, names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[1].buffer(), "n");
    PointAttachment* b2 = new PointAttachment(String("b"));
    skin.setAttachment(5, String("n"), b2);  // replaces and deletes a (the sanitizer build checks the delete)
    EXPECT_EQ(skin.getAttachment(5, String("n")), b2);
}

TEST(Skeleton, SetSlotsToSetupPoseRestoresDrawOrder) {
    DataBuilder b;
    b.bone("root");
    b.slot("s0", 0);
    b.slot("s1", 0);
    Skeleton skeleton(b.data.get());
    // A reference into the skeleton's own draw order, so swapping here reorders the skeleton.
    Vector<Slot*>& order = skeleton.getDrawOrder();
    Slot* first = order[0];
    order[0] = order[1];
    order[1] = first;
    // Setting the slots to the setup pose rebuilds the draw order in slot-index order, undoing the
    // swap.
    skeleton.setSlotsToSetupPose();
    EXPECT_EQ(skeleton.getDrawOrder()[0], skeleton.getSlots()[0]);
}

TEST(Slot, SetupPoseGivesTheDataColoursIncludingTheDarkOne) {
    DataBuilder b;
    b.bone("root");
    SlotData* tinted = b.slot("tinted", 0);
    tinted->getColor().set(0.5f, 0.25f, 1, 0.75f);
    tinted->setHasDarkColor(true);
    tinted->getDarkColor().set(0.125f, 0.25f, 0.375f, 1);
    b.slot("plain", 0);
    Skeleton skeleton(b.data.get());
    Slot* slot = skeleton.getSlots()[0];
    Slot* plain = skeleton.getSlots()[1];
    ASSERT_TRUE(slot->hasDarkColor());
    ASSERT_FALSE(plain->hasDarkColor());
    // Round 0 checks the colours copied when the skeleton was built. Round 1 checks them after
    // they were changed and setSlotsToSetupPose ran.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "made" : "set to the setup pose again");
        EXPECT_FLOAT_EQ(slot->getColor().r, 0.5f);
        EXPECT_FLOAT_EQ(slot->getColor().a, 0.75f);
        EXPECT_FLOAT_EQ(slot->getDarkColor().r, 0.125f);
        EXPECT_FLOAT_EQ(slot->getDarkColor().g, 0.25f);
        EXPECT_FLOAT_EQ(slot->getDarkColor().b, 0.375f);
        EXPECT_FLOAT_EQ(slot->getDarkColor().a, 1);
        // As a two-colour timeline would leave them.
        slot->getColor().set(1, 1, 1, 1);
        slot->getDarkColor().set(1, 0, 0, 1);
        // The plain slot's dark colour is changed too, to show that the setup pose does not
        // overwrite it.
        plain->getDarkColor().set(0, 1, 0, 1);
        skeleton.setSlotsToSetupPose();
    }
    // A slot without a dark colour in its data keeps what it has.
    EXPECT_FLOAT_EQ(plain->getDarkColor().g, 1);
}
