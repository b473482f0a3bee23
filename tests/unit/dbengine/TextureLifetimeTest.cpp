// How long the textures an armature draws with, or hands out, stay alive:
// a replaced texture is held by the armature that was given it.
#include "EngineFixture.h"

namespace dbengine {
namespace {

QZSlot* slotOf(Armature* armature, const std::string& name) { return static_cast<QZSlot*>(armature->getSlot(name)); }

TEST_F(EngineTest, ReplacedTextureIsHeldUntilReplacedClearedOrPooled) {
    QZArmatureDisplay* display = knight();
    Armature* armature = display->getArmature();
    tarvo2d::middleware::Texture2D* first = makeTexture(8, 8, 3);
    tarvo2d::middleware::Texture2D* second = makeTexture(8, 8, 4);

    armature->setReplacedTexture(first);
    EXPECT_EQ(first->getReferenceCount(), 2) << "held by the armature";
    armature->setReplacedTexture(first);
    EXPECT_EQ(first->getReferenceCount(), 2) << "the same texture again takes no second hold";
    armature->setReplacedTexture(second);
    EXPECT_EQ(first->getReferenceCount(), 1) << "given back when replaced";
    EXPECT_EQ(second->getReferenceCount(), 2);
    EXPECT_EQ(armature->getReplacedTexture(), second);
    armature->setReplacedTexture(nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1) << "given back when unset";

    // The last outside reference may go: the armature keeps the texture
    // alive for what its getter hands out.
    tarvo2d::middleware::Texture2D* only = makeTexture(8, 8, 5);
    armature->setReplacedTexture(only);
    only->release();
    ASSERT_EQ(armature->getReplacedTexture(), only);
    EXPECT_EQ(only->getReferenceCount(), 1);
    EXPECT_EQ(only->getPixelsWide(), 8);
    only->retain();  // watched from here on

    // A disposed armature gives it back when it returns to its pool.
    display->dispose();
    EXPECT_EQ(only->getReferenceCount(), 2) << "still held until the armature is cleared";
    frame();
    EXPECT_TRUE(armature->isInPool);
    EXPECT_EQ(only->getReferenceCount(), 1) << "given back with the armature";

    // A child armature cleared with its parent gives its texture back too.
    QZArmatureDisplay* other = knight();
    Armature* sword = slotOf(other->getArmature(), "weapon")->getChildArmature();
    ASSERT_NE(sword, nullptr);
    sword->setReplacedTexture(first);
    EXPECT_EQ(first->getReferenceCount(), 2);
    other->dispose();
    frame();
    EXPECT_EQ(first->getReferenceCount(), 1);

    first->release();
    second->release();
    only->release();
}

}  // namespace
}  // namespace dbengine
