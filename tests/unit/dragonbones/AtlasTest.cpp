// Texture atlases: sub-textures, sprite frames and texture references.
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"
#include "editor-support/dragonbones/model/TextureAtlasData.h"

using namespace dragonBones;
using tarvo2d::middleware::Texture2D;

namespace {

// Every sub-texture gets the same 30-by-40 region. The frame checks below can then tell a rotated
// one, whose frame reports 40 by 30, from a plain one.
QZTextureData* addSub(QZTextureAtlasData* atlas, const char* name, bool rotated) {
    auto* t = static_cast<QZTextureData*>(atlas->createTexture());
    t->name = name;
    t->rotated = rotated;
    t->region = {10, 20, 30, 40};
    atlas->addTexture(t);
    return t;
}

// The new texture starts out holding the test's own reference. The tests release that reference by
// hand once the atlas has let go.
Texture2D* makeTexture(int wide, int high) {
    auto* texture = new Texture2D();
    texture->setPixelsWide(wide);
    texture->setPixelsHigh(high);
    return texture;
}

// Clears the current autorelease pool, so the reference counts read afterwards reflect only
// references that are actually held.
void drain() { tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear(); }

TEST(DragonBonesAtlas, SpriteFramesFollowRotationAndReferencesBalance) {
    auto* atlas = BaseObject::borrowObject<QZTextureAtlasData>();
    auto* rotated = addSub(atlas, "r", true);
    auto* plain = addSub(atlas, "p", false);
    // A second sub-texture named "p" is refused and sent back to the pool. The first "p" stays
    // registered and keeps the atlas as its parent.
    auto* dup = static_cast<QZTextureData*>(atlas->createTexture());
    dup->name = "p";
    EXPECT_FALSE(atlas->addTexture(dup));
    EXPECT_TRUE(dup->isInPool);
    EXPECT_EQ(atlas->getTexture("p"), plain);
    EXPECT_EQ(plain->parent, atlas);

    auto* texture = makeTexture(128, 64);
    atlas->setRenderTexture(texture);
    drain();
    EXPECT_EQ(texture->getReferenceCount(), 4);  // ours, the atlas, two frames
    // Setting the same texture again keeps the count at 4, so no extra reference is taken for an
    // unchanged texture.
    atlas->setRenderTexture(texture);
    EXPECT_EQ(texture->getReferenceCount(), 4);
    ASSERT_NE(rotated->spriteFrame, nullptr);
    EXPECT_EQ(rotated->spriteFrame->getRect().size.width, 40);
    EXPECT_EQ(rotated->spriteFrame->getRect().size.height, 30);
    EXPECT_EQ(rotated->spriteFrame->getOriginalSize().width, 40);
    EXPECT_TRUE(rotated->spriteFrame->isRotated());
    EXPECT_EQ(plain->spriteFrame->getRect().size.width, 30);
    EXPECT_EQ(plain->spriteFrame->getRect().size.height, 40);

    // Clearing the texture drops both sprite frames and the atlas's reference, so the count falls
    // from 4 to the test's own 1.
    atlas->setRenderTexture(nullptr);
    EXPECT_EQ(rotated->spriteFrame, nullptr);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    atlas->setRenderTexture(texture);
    drain();
    EXPECT_NE(plain->spriteFrame, nullptr);

    // Replacing a texture gives the old one's reference back.
    auto* other = makeTexture(8, 8);
    // The new texture counts the test's reference and the atlas's, giving 2. The old one falls
    // from 4 to 3 because only the atlas reference moved.
    atlas->setRenderTexture(other);
    EXPECT_EQ(other->getReferenceCount(), 2);
    EXPECT_EQ(texture->getReferenceCount(), 3);  // the frames still hold it

    // Returning the atlas to the pool pools its sub-textures, drops their frames and resets scale
    // to 1. It also gives back every texture reference the atlas or its frames held.
    atlas->returnToPool();
    EXPECT_TRUE(plain->isInPool);
    EXPECT_EQ(plain->spriteFrame, nullptr);
    EXPECT_EQ(atlas->scale, 1.0f);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_EQ(other->getReferenceCount(), 1);
    texture->release();
    other->release();
}

// copyFrom discards the copy's own sub-textures and builds new ones from the source, each with its
// own frame rectangle and parented to the copy.
TEST(DragonBonesAtlas, CopyAndFrames) {
    auto* source = BaseObject::borrowObject<QZTextureAtlasData>();
    source->name = "src";
    source->scale = 2.0f;
    auto* t = addSub(source, "a", false);
    t->setFrame(TextureData::createRectangle());
    t->frame->width = 5;
    auto* copy = BaseObject::borrowObject<QZTextureAtlasData>();
    addSub(copy, "old", false);
    copy->copyFrom(*source);
    EXPECT_EQ(copy->name, "src");
    EXPECT_EQ(copy->scale, 2.0f);
    EXPECT_EQ(copy->getTexture("old"), nullptr);
    ASSERT_NE(copy->getTexture("a"), nullptr);
    EXPECT_NE(copy->getTexture("a"), t);
    ASSERT_NE(copy->getTexture("a")->frame, nullptr);
    EXPECT_EQ(copy->getTexture("a")->frame->width, 5);
    EXPECT_EQ(copy->getTexture("a")->parent, copy);
    source->returnToPool();
    copy->returnToPool();
}

}  // namespace
