// Skeleton data model: defaults, adds, lookups, bone sorting, frame caches.
#include <gtest/gtest.h>

#include "editor-support/dragonbones/model/DragonBonesData.h"

using namespace dragonBones;

namespace {

// Borrows a BoneData from its pool and writes the parent field directly, skipping the checks that
// setParent makes, so a test can build any parent chain it needs.
BoneData* bone(const char* name, BoneData* parent = nullptr) {
    auto* b = BaseObject::borrowObject<BoneData>();
    b->name = name;
    b->parent = parent;
    return b;
}

// Copies the bone names in order, so that a whole sorted list can be checked against one expected
// vector in a single EXPECT_EQ.
std::vector<std::string> names(const std::vector<BoneData*>& bones) {
    std::vector<std::string> out;
    for (auto* b : bones) {
        out.push_back(b->name);
    }
    return out;
}

// A TimelineData whose type was changed to 3 and then returned comes back as the same pointer with
// type 10 again, so a pooled object gets its defaults back between uses.
TEST(DragonBonesData, DefaultsAfterConstructionAndRecycling) {
    auto* timeline = BaseObject::borrowObject<TimelineData>();
    EXPECT_EQ(timeline->type, 10);
    EXPECT_EQ(timeline->headerOffset, 0);
    EXPECT_EQ(timeline->frameIndexBase, -1);
    timeline->type = 3;
    timeline->returnToPool();
    // Borrowing right after a return hands back the object just returned, which the pointer
    // comparison on the next line depends on.
    auto* again = BaseObject::borrowObject<TimelineData>();
    EXPECT_EQ(again, timeline);
    EXPECT_EQ(again->type, 10);
    again->returnToPool();

    auto* armature = BaseObject::borrowObject<ArmatureData>();
    EXPECT_EQ(armature->scale, 1.0f);
    EXPECT_EQ(armature->defaultSkin, nullptr);
    auto* ik = BaseObject::borrowObject<IKConstraintData>();
    EXPECT_EQ(ik->weight, 1.0f);
    EXPECT_FALSE(ik->bendPositive);
    auto* animation = BaseObject::borrowObject<AnimationData>();
    EXPECT_EQ(animation->scale, 1.0f);
    auto* image = BaseObject::borrowObject<ImageDisplayData>();
    EXPECT_EQ(image->type, 0);
    EXPECT_EQ(image->pivot.x, 0.0f);
    auto* user = BaseObject::borrowObject<UserData>();
    // An empty UserData answers getString(3) with "" and getInt(0) with 0, so an index with
    // nothing behind it still reads as an empty value.
    EXPECT_EQ(user->getString(3), "");
    EXPECT_EQ(user->getInt(0), 0);
    for (BaseObject* o : std::initializer_list<BaseObject*>{armature, ik, animation, image, user}) {
        o->returnToPool();
    }
}

// Adding a second record under a name already taken returns false and sends the rejected record
// back to its pool, while the first keeps the name and the name list holds one entry.
TEST(DragonBonesData, DuplicateNamesKeepTheFirstAndReturnTheSecond) {
    auto* data = BaseObject::borrowObject<DragonBonesData>();
    auto* a1 = BaseObject::borrowObject<ArmatureData>();
    a1->name = "a";
    auto* a2 = BaseObject::borrowObject<ArmatureData>();
    a2->name = "a";
    EXPECT_TRUE(data->addArmature(a1));
    EXPECT_FALSE(data->addArmature(a2));
    EXPECT_TRUE(a2->isInPool);
    EXPECT_EQ(data->getArmature("a"), a1);
    EXPECT_EQ(data->armatureNames.size(), 1u);

    auto* s1 = BaseObject::borrowObject<SkinData>();
    s1->name = "s";
    auto* s2 = BaseObject::borrowObject<SkinData>();
    s2->name = "t";
    // The first skin added becomes defaultSkin, and adding "t" after it leaves s1 as the default;
    // the first animation becomes defaultAnimation in the same way.
    EXPECT_TRUE(a1->addSkin(s1));
    EXPECT_TRUE(a1->addSkin(s2));
    EXPECT_EQ(a1->defaultSkin, s1);
    auto* anim1 = BaseObject::borrowObject<AnimationData>();
    anim1->name = "x";
    auto* anim2 = BaseObject::borrowObject<AnimationData>();
    anim2->name = "x";
    EXPECT_TRUE(a1->addAnimation(anim1));
    EXPECT_FALSE(a1->addAnimation(anim2));
    EXPECT_EQ(a1->animationNames.size(), 1u);
    EXPECT_EQ(a1->defaultAnimation, anim1);

    // Null displays are kept in place and skipped by lookups.
    auto* mesh = BaseObject::borrowObject<MeshDisplayData>();
    mesh->name = "m";
    auto* img = BaseObject::borrowObject<ImageDisplayData>();
    img->name = "i";
    // The null display added first still counts, so the slot's list has two entries, and
    // getDisplay finds "m" past it.
    s1->addDisplay("slot", nullptr);
    s1->addDisplay("slot", mesh);
    s2->addDisplay("other", img);
    EXPECT_EQ(s1->getDisplays("slot")->size(), 2u);
    EXPECT_EQ(s1->getDisplay("slot", "m"), mesh);
    // getMesh looks up the skin by name, then the slot, then the display, so the unknown skin
    // "nope" gives nullptr even though slot and mesh exist.
    EXPECT_EQ(a1->getMesh("s", "slot", "m"), mesh);
    EXPECT_EQ(a1->getMesh("nope", "slot", "m"), nullptr);
    EXPECT_EQ(s1->findMesh("m"), mesh);
    EXPECT_EQ(s2->findMesh("i"), nullptr);  // only meshes are shared

    // Owned setters release the replaced record and refuse a foreign one.
    auto* u1 = BaseObject::borrowObject<UserData>();
    auto* u2 = BaseObject::borrowObject<UserData>();
    // Once u1 belongs to data, a1 refuses it, and replacing it with u2 on data sends u1 back to
    // its pool.
    EXPECT_TRUE(data->setUserData(u1));
    EXPECT_FALSE(a1->setUserData(u1));
    EXPECT_TRUE(data->setUserData(u2));
    EXPECT_TRUE(u1->isInPool);
    // A single return of the DragonBonesData also pools the armature it holds, its current user
    // data u2, and the mesh held in a skin of that armature.
    data->returnToPool();
    EXPECT_TRUE(a1->isInPool);
    EXPECT_TRUE(u2->isInPool);
    EXPECT_TRUE(mesh->isInPool);
}

TEST(DragonBonesData, SortBonesOrdersParentsAndIkAndEndsOnCycles) {
    auto* armature = BaseObject::borrowObject<ArmatureData>();
    auto* a = bone("A");
    auto* b = bone("B", a);
    auto* c = bone("C", b);
    // The bones are added child first (C, then B, then A), so the sort has to reorder them; R and
    // T have no parent.
    armature->addBone(c);
    armature->addBone(b);
    armature->addBone(a);
    auto* target = bone("T");
    auto* root = bone("R");
    armature->addBone(root);
    armature->addBone(target);
    auto* ik = BaseObject::borrowObject<IKConstraintData>();
    ik->name = "ik";
    ik->root = root;
    ik->target = target;
    armature->addConstraint(ik);
    armature->sortBones();
    // The order puts A before B before C, and it puts the IK target T before the IK root R.
    EXPECT_EQ(names(armature->sortedBones), (std::vector<std::string>{"A", "T", "B", "R", "C"}));

    // A parent cycle cannot be set through setParent and, forced, still ends.
    auto* x = bone("X");
    auto* y = bone("Y");
    // Once X is under Y, setParent refuses to put Y under X because that would close a loop, and
    // it refuses a bone as its own parent.
    EXPECT_TRUE(x->setParent(y));
    EXPECT_FALSE(y->setParent(x));
    EXPECT_FALSE(x->setParent(x));
    y->parent = x;  // forced
    armature->addBone(x);
    armature->addBone(y);
    // Even with the forced X–Y loop, sortBones returns and lists all seven bones, with Y last.
    armature->sortBones();
    EXPECT_EQ(armature->sortedBones.size(), 7u);
    EXPECT_EQ(names(armature->sortedBones).back(), "Y");
    armature->returnToPool();

    // An armature with no bones sorts to an empty list.
    auto* empty = BaseObject::borrowObject<ArmatureData>();
    empty->sortBones();
    EXPECT_TRUE(empty->sortedBones.empty());
    empty->returnToPool();
}

TEST(DragonBonesData, FrameCachesAndRecords) {
    auto* data = BaseObject::borrowObject<DragonBonesData>();
    auto* armature = BaseObject::borrowObject<ArmatureData>();
    armature->name = "a";
    data->addArmature(armature);
    armature->addBone(bone("b"));
    auto* slot = BaseObject::borrowObject<SlotData>();
    slot->name = "s";
    armature->addSlot(slot);
    auto* anim = BaseObject::borrowObject<AnimationData>();
    anim->name = "run";
    anim->duration = 1.0f;
    armature->addAnimation(anim);
    // With a duration of 1.0 at 24 frames per second the cache holds 25 entries, one more than 24
    // × 1.0.
    armature->cacheFrames(24);
    EXPECT_EQ(anim->cacheFrameRate, 24.0f);
    EXPECT_EQ(anim->frameCacheFlags.size(), 25u);
    ASSERT_NE(anim->getBoneCachedFrameIndices("b"), nullptr);
    // The cached frame indices of each bone start as 25 copies of -1.
    EXPECT_EQ(*anim->getBoneCachedFrameIndices("b"), std::vector<int>(25, -1));
    EXPECT_EQ(anim->getSlotCachedFrameIndices("s")->size(), 25u);
    // A second call at 30 raises the armature's rate to 30 but leaves the animation at the 24 it
    // was first cached with, and a later call at 24 leaves the armature at 30.
    armature->cacheFrames(30);
    EXPECT_EQ(armature->cacheFrameRate, 30u);
    EXPECT_EQ(anim->cacheFrameRate, 24.0f);  // cached once
    armature->cacheFrames(24);
    EXPECT_EQ(armature->cacheFrameRate, 30u);

    auto* zeroScale = BaseObject::borrowObject<AnimationData>();
    zeroScale->name = "z";
    zeroScale->scale = 0.0f;
    armature->addAnimation(zeroScale);
    // With scale 0 the requested 60 is not what gets used: the rate comes out as 1.0 and the cache
    // has a single entry.
    zeroScale->cacheFrames(60);
    EXPECT_EQ(zeroScale->cacheFrameRate, 1.0f);
    EXPECT_EQ(zeroScale->frameCacheFlags.size(), 1u);

    Matrix m;
    m.tx = 3;
    Transform t;
    t.rotation = 0.5f;
    // storeCacheFrame returns the offset at which each record starts, 0 for the first and 10 for
    // the second, so each stored record takes 10 slots.
    EXPECT_EQ(armature->storeCacheFrame(m, t), 0);
    EXPECT_EQ(armature->storeCacheFrame(m, t), 10);
    Matrix m2;
    Transform t2;
    // Reading back from offset 10 fills both outputs, and t2.x comes out as m.tx (3), so the
    // transform's position is the matrix translation, stored with the rotation 0.5.
    armature->loadCacheFrame(m2, t2, 10);
    EXPECT_EQ(m2.tx, 3.0f);
    EXPECT_EQ(t2.x, 3.0f);
    EXPECT_EQ(t2.rotation, 0.5f);
    armature->loadCacheFrame(m2, t2, 1000);  // out of range: untouched
    data->returnToPool();
}

TEST(DragonBonesData, ColoursAndSharedMeshesAreNotFreedTwice) {
    auto* slot = BaseObject::borrowObject<SlotData>();
    // The slot points at the shared default colour, and returning the slot leaves that colour in
    // place with alphaMultiplier 1.0.
    slot->color = SlotData::getDefaultColor();
    slot->returnToPool();
    EXPECT_EQ(SlotData::getDefaultColor()->alphaMultiplier, 1.0f);

    auto* owner = BaseObject::borrowObject<MeshDisplayData>();
    auto* sharer = BaseObject::borrowObject<MeshDisplayData>();
    auto* weight = BaseObject::borrowObject<WeightData>();
    owner->vertices.weight = weight;
    owner->vertices.offset = 12;
    sharer->vertices.inheritDeform = true;
    // shareFrom copies the owner's offset of 12 and marks the vertices as shared, while the sharer
    // keeps its own inheritDeform.
    sharer->vertices.shareFrom(owner->vertices);
    EXPECT_TRUE(sharer->vertices.isShared);
    EXPECT_EQ(sharer->vertices.offset, 12u);
    EXPECT_TRUE(sharer->vertices.inheritDeform);
    // Returning the sharer leaves the owner's weight out of the pool; the weight is pooled only
    // when the owner returns.
    sharer->returnToPool();
    EXPECT_FALSE(weight->isInPool);
    owner->returnToPool();
    EXPECT_TRUE(weight->isInPool);
}

}  // namespace
