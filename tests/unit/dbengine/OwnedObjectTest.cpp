// Objects owned by another runtime object are freed only by their owner.
// A child armature disposed in place (by its own dispose, or its display's)
// is first let go of by the slot that owns it, as setChildArmature(null)
// would: the slot shows nothing, the parent's layout moves, and nothing
// that reaches the child through its parent (the parent's kept layout, its
// animation, the slot showing its display list again) meets it once its
// pool has freed it. A cache display's own event object stays its own.
#include "EngineFixture.h"

#include <algorithm>

namespace dbengine {
namespace {

uint32_t drawnVertices(MeshBuffer* mb) { return mb->getVertexIO().getCurPos() / 20; }

struct DisposeCase {
    const char* name;
    bool throughDisplay;  // the child's own display disposes it
    bool shown;           // the slot shows the child when it is disposed
    bool emptyPoolFirst;  // the pools are emptied before the parent renders and plays
};

TEST_F(EngineTest, ChildArmatureDisposedInPlaceIsLetGoOfByItsSlot) {
    const DisposeCase cases[] = {
        {"armature dispose, shown, pools emptied, render, fadeIn", false, true, true},
        {"display dispose, shown, fadeIn, pools emptied, render", true, true, false},
        {"armature dispose, kept in the display list, fadeIn first", false, false, false},
        {"display dispose, kept in the display list, pools emptied first", true, false, true},
    };
    for (const DisposeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QZArmatureDisplay* display = knight();
        ASSERT_NE(display, nullptr);
        Armature* armature = display->getArmature();
        Slot* weapon = armature->getSlot("weapon");
        ASSERT_NE(weapon, nullptr);
        Armature* sword = weapon->getChildArmature();
        ASSERT_NE(sword, nullptr);
        EXPECT_EQ(sword->_ownerSlot, weapon);
        const uint32_t swordVertices = static_cast<QZSlot*>(sword->getSlot("blade"))->vertexCount;
        ASSERT_GT(swordVertices, 0u);
        if (!c.shown) {
            weapon->setDisplayIndex(-1);
            EXPECT_EQ(weapon->getChildArmature(), nullptr);
            EXPECT_EQ(sword->_ownerSlot, weapon) << "a child kept in the list is still the slot's";
        }
        frame();
        frame();  // the second frame draws from the kept layout
        const uint32_t before = drawnVertices(mesh());
        const uint64_t version = armature->getLayoutVersion();

        if (c.throughDisplay) {
            auto* swordDisplay = dynamic_cast<QZArmatureDisplay*>(sword->getProxy());
            ASSERT_NE(swordDisplay, nullptr);
            swordDisplay->dispose();
        } else {
            sword->dispose();
        }
        EXPECT_EQ(weapon->getChildArmature(), nullptr) << "the slot shows nothing";
        EXPECT_EQ(sword->getParent(), nullptr);
        EXPECT_EQ(sword->_ownerSlot, nullptr);
        for (const DisplayEntry& entry : weapon->getDisplayList()) {
            EXPECT_NE(entry.first, static_cast<void*>(sword)) << "no display list entry keeps it";
        }
        if (c.shown) {
            EXPECT_NE(armature->getLayoutVersion(), version) << "the parent's layout is written again";
        }
        EXPECT_FALSE(sword->isInPool) << "it goes back at the next step, as a top-level armature";

        frame();  // the runtime returns the sword to its pool
        EXPECT_TRUE(sword->isInPool);
        // The parent's kept layout listed the sword; the parent's animation
        // walks its slots' child armatures.
        if (c.emptyPoolFirst) {
            BaseObject::clearPool();  // the sword's memory is gone
            frame();
            armature->getAnimation()->fadeIn("idle", 0.0f);
        } else {
            armature->getAnimation()->fadeIn("idle", 0.0f);
            BaseObject::clearPool();
            frame();
        }
        frame();
        EXPECT_EQ(drawnVertices(mesh()), c.shown ? before - swordVertices : before);
        // Showing the emptied entry again shows nothing.
        weapon->setDisplayIndex(0);
        EXPECT_EQ(weapon->getChildArmature(), nullptr);
        armature->getAnimation()->fadeIn("walk", 0.0f);
        frame();
        EXPECT_EQ(drawnVertices(mesh()), c.shown ? before - swordVertices : before);

        display->dispose();
        frame();
    }
}

// A child armature moved to another slot's list, or let go of with
// setChildArmature(null), is owned by exactly the slot that holds it.
TEST_F(EngineTest, ChildArmatureOwnerFollowsTheDisplayList) {
    QZArmatureDisplay* display = knight();
    ASSERT_NE(display, nullptr);
    Armature* armature = display->getArmature();
    Slot* weapon = armature->getSlot("weapon");
    Armature* sword = weapon->getChildArmature();
    ASSERT_NE(sword, nullptr);
    Armature* spare = factory->buildArmature("sword", "knight");
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->_ownerSlot, nullptr);
    weapon->setChildArmature(spare);
    EXPECT_EQ(spare->_ownerSlot, weapon);
    EXPECT_EQ(weapon->getChildArmature(), spare);
    EXPECT_TRUE(sword->isInPool) << "the replaced child went back with its slot's consent";
    EXPECT_EQ(sword->_ownerSlot, nullptr);
    spare->dispose();
    EXPECT_EQ(weapon->getChildArmature(), nullptr);
    frame();
    EXPECT_TRUE(spare->isInPool);
    BaseObject::clearPool();
    frame();
}

NodeProxy* namedChild(NodeProxy* parent, const std::string& name) {
    auto* n = new NodeProxy();
    n->setName(name);
    parent->addChild(n);
    n->release();
    return n;
}

// An attach utility bound to a knight with its sword lists the sword's
// bones too. However the sword goes (its slot replaces it, or it is
// disposed in place), the utility forgets its bones before they can be
// freed: the sword's nodes hide, the knight's keep following.
TEST_F(EngineTest, AttachUtilityForgetsTheBonesOfAChildArmatureThatGoes) {
    const char* const ways[] = {"setChildArmature(null)", "dispose"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        NodeProxy* at = makeNode();
        QZArmatureDisplay* display = knight(at);
        ASSERT_NE(display, nullptr);
        Armature* armature = display->getArmature();
        Slot* weapon = armature->getSlot("weapon");
        Armature* sword = weapon->getChildArmature();
        ASSERT_NE(sword, nullptr);
        NodeProxy* tree = namedChild(at, "ATTACHED_NODE_TREE");
        NodeProxy* root = namedChild(tree, "ATTACHED_NODE:root");
        NodeProxy* body = namedChild(root, "ATTACHED_NODE:body");
        NodeProxy* arm = namedChild(body, "ATTACHED_NODE:arm");
        NodeProxy* hand = namedChild(arm, "ATTACHED_NODE:hand");
        NodeProxy* swordRoot = namedChild(hand, "ATTACHED_NODE:root");
        NodeProxy* blade = namedChild(swordRoot, "ATTACHED_NODE:blade");
        auto* attach = new RealTimeAttachUtil();
        display->setAttachUtil(attach);
        attach->release();
        attach->associateAttachedNode(armature, at);
        ASSERT_EQ(attach->bones.size(), 6u);
        ASSERT_EQ(attach->boneNodes[5], blade);
        frame();
        EXPECT_TRUE(blade->isVisitEnabled());

        if (std::string(way) == "dispose") {
            sword->dispose();
            frame();  // the runtime returns the sword
        } else {
            weapon->setChildArmature(nullptr);
        }
        ASSERT_TRUE(sword->isInPool);
        EXPECT_EQ(std::count(attach->bones.begin(), attach->bones.end(), nullptr), 2);
        BaseObject::clearPool();  // the sword's bones are freed
        frame();
        EXPECT_FALSE(blade->isVisitEnabled());
        EXPECT_FALSE(swordRoot->isVisitEnabled());
        EXPECT_TRUE(hand->isVisitEnabled());
        display->dispose();
        frame();
    }
}

}  // namespace
}  // namespace dbengine
