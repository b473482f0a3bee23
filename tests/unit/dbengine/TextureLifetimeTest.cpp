// How long the textures an armature draws with, or hands out, stay alive:
// a replaced texture is held by the armature that was given it, and an
// atlas that goes back to its pool takes its textures away from every slot
// and display record that showed them (those slots draw nothing from then
// on, the others draw as before).
#include "EngineFixture.h"

#include <functional>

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

// The knight with its sword atlas registered under a name of its own, so
// that each atlas can be removed alone: the knight's images come from the
// "knight" atlas, the blade of its child armature from the "sword" atlas.
class AtlasRemovalTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        const std::vector<TextureAtlasData*> atlases = factory->atlasRegistry["knight"];
        ASSERT_EQ(atlases.size(), 2u);
        factory->removeTextureAtlasData("knight", false);
        factory->addTextureAtlasData(atlases[0], "knight");
        factory->addTextureAtlasData(atlases[1], "sword");
    }

    QZArmatureDisplay* swordKnight() {
        QZArmatureDisplay* display = factory->buildArmatureDisplay("knight", "knight", "", "sword");
        EXPECT_NE(display, nullptr);
        if (display == nullptr) return nullptr;
        display->retain();
        displays.push_back(display);
        display->bindNodeProxy(node);
        display->setEffect(effect);
        factory->add(display->getArmature());
        drainPool();
        return display;
    }

    // Vertices the last frame wrote.
    size_t written() { return mesh()->getVertexIO().getCurPos() / 20; }

    // The segments of the last frame: (first index, index count) each.
    std::vector<std::pair<int32_t, int32_t>> segments() {
        std::vector<std::pair<int32_t, int32_t>> out;
        CustomAssembler* assembler = assemblerOf(node);
        for (size_t i = 0; i < assembler->getIACount(); ++i) {
            out.emplace_back(assembler->getIA(i)->getStart(), assembler->getIA(i)->getCount());
        }
        return out;
    }
};

// The blade's four vertices as the last frame wrote them (the blade is the
// fourth quad while the knight atlas lives, the only one after).
std::vector<Vertex> bladeOf(const std::vector<Vertex>& written, size_t quad) {
    if (written.size() < (quad + 1) * 4) return {};
    return std::vector<Vertex>(written.begin() + quad * 4, written.begin() + quad * 4 + 4);
}

// The blade drawn as the knight draws it with both atlases: its local
// vertices through its world matrix, the uvs and colours of `before`.
void expectBlade(const std::vector<Vertex>& drawn, const QZSlot* blade, const std::vector<Vertex>& before) {
    ASSERT_EQ(drawn.size(), 4u);
    ASSERT_EQ(before.size(), 4u);
    const float* m = blade->worldMatrix.m;
    for (size_t k = 0; k < 4; ++k) {
        const SlotVertex& local = blade->localVertices[k];
        EXPECT_FLOAT_EQ(drawn[k].x, m[0] * local.x + m[4] * local.y + m[12]) << k;
        EXPECT_FLOAT_EQ(drawn[k].y, m[1] * local.x + m[5] * local.y + m[13]) << k;
        EXPECT_EQ(drawn[k].u, before[k].u) << k;
        EXPECT_EQ(drawn[k].v, before[k].v) << k;
        EXPECT_EQ(std::memcmp(&drawn[k].r, &before[k].r, 4), 0) << k;
    }
}

TEST_F(AtlasRemovalTest, SlotsOfARemovedAtlasDrawNothingAndTheOthersDrawAsBefore) {
    struct Case {
        const char* name;
        // Removes the knight atlas (or more) between two frames.
        std::function<void()> remove;
        bool swordStays;
    };
    const Case cases[] = {
        {"removed with dispose, pools cleared",
         [this] {
             factory->removeTextureAtlasData("knight", true);
             BaseObject::clearPool();
         },
         true},
        {"removed without dispose, then returned to its pool by its holder",
         [this] {
             TextureAtlasData* atlas = factory->atlasRegistry["knight"][0];
             factory->removeTextureAtlasData("knight", false);
             atlas->returnToPool();
             BaseObject::clearPool();
         },
         true},
        {"the atlas made a copy of another one",
         [this] {
             TextureAtlasData* atlas = factory->atlasRegistry["knight"][0];
             atlas->copyFrom(*factory->atlasRegistry["sword"][0]);
             BaseObject::clearPool();
         },
         true},
        {"the factory cleared with dispose",
         [this] {
             factory->clear(true);
             BaseObject::clearPool();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZArmatureDisplay* display = swordKnight();
        ASSERT_NE(display, nullptr);
        Armature* armature = display->getArmature();
        frame();
        frame();  // a kept layout from here on
        ASSERT_EQ(vertices().size(), 20u);
        const std::vector<Vertex> blade = bladeOf(vertices(), 3);
        const QZSlot* bladeSlot = slotOf(slotOf(armature, "weapon")->getChildArmature(), "blade");
        expectBlade(blade, bladeSlot, blade);

        c.remove();
        for (const char* name : {"body", "cape", "arm", "shield"}) {
            EXPECT_EQ(slotOf(armature, name)->_textureData, nullptr) << name;
            EXPECT_EQ(slotOf(armature, name)->getTexture(), nullptr) << name;
        }
        for (int i = 0; i < 2; ++i) {
            frame();
            if (c.swordStays) {
                ASSERT_EQ(vertices().size(), 4u) << "only the blade";
                expectBlade(vertices(), bladeSlot, blade);
                EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
                EXPECT_EQ(segments(), (std::vector<std::pair<int32_t, int32_t>>{{0, 6}}));
            } else {
                EXPECT_EQ(written(), 0u);
                EXPECT_TRUE(segments().empty());
            }
        }

        // Built again from the same data, a knight finds the atlases that are
        // registered now, never the records of the removed one.
        display->dispose();
        frame();
        if (!c.swordStays) {
            ASSERT_NE(factory->parseDragonBonesFile(fixturePath("knight_ske.json"), "knight"), nullptr);
            const std::string sword =
                tarvo2d::FileUtils::getInstance()->getStringFromFile(fixturePath("sword_tex.json"));
            ASSERT_NE(factory->parseTextureAtlasData(sword.c_str(), swordTexture, "sword"), nullptr);
        }
        auto* atlas =
            static_cast<QZTextureAtlasData*>(factory->parseTextureAtlasFile(fixturePath("knight_tex.json"), "knight"));
        ASSERT_NE(atlas, nullptr);
        atlas->setRenderTexture(knightTexture);
        QZArmatureDisplay* again = swordKnight();
        ASSERT_NE(again, nullptr);
        frame();
        EXPECT_EQ(vertices().size(), 20u) << "five quads with the atlas registered again";
        EXPECT_EQ(slotOf(again->getArmature(), "body")->getTexture(), knightTexture);
        again->dispose();
        frame();
    }
}

TEST_F(AtlasRemovalTest, AtlasRemovedByAnEventListenerDuringTheAdvance) {
    QZArmatureDisplay* display = swordKnight();
    ASSERT_NE(display, nullptr);
    Armature* armature = display->getArmature();
    display->addDBEventListener(EventObject::FRAME_EVENT, nullptr);
    int calls = 0;
    display->setDBEventCallback([&](EventObject*) {
        if (calls++ == 0) {
            factory->removeTextureAtlasData("knight", true);
            BaseObject::clearPool();  // runs when the middleware pass ends
        }
    });
    frame();
    frame();
    ASSERT_EQ(vertices().size(), 20u);
    display->getAnimation()->play("walk");
    for (int i = 0; i < 5 && calls == 0; ++i) {
        frame();
    }
    ASSERT_EQ(calls, 1);
    for (const char* name : {"body", "cape", "arm", "shield"}) {
        EXPECT_EQ(slotOf(armature, name)->_textureData, nullptr) << name;
        EXPECT_EQ(slotOf(armature, name)->getTexture(), nullptr) << name;
    }
    for (int i = 0; i < 3; ++i) {
        frame();
        ASSERT_EQ(vertices().size(), 4u) << "only the blade, frame " << i;
        EXPECT_EQ(segments(), (std::vector<std::pair<int32_t, int32_t>>{{0, 6}}));
    }
    QZSlot* blade = slotOf(slotOf(armature, "weapon")->getChildArmature(), "blade");
    EXPECT_EQ(blade->getTexture(), swordTexture);
    display->setDBEventCallback(nullptr);
}

// The kept layout is not used past the removal: it is written afresh.
TEST_F(AtlasRemovalTest, RemovalMarksTheLayoutOfEveryArmatureThatShowedTheAtlas) {
    QZArmatureDisplay* display = swordKnight();
    ASSERT_NE(display, nullptr);
    Armature* armature = display->getArmature();
    Armature* sword = slotOf(armature, "weapon")->getChildArmature();
    frame();
    const uint64_t knightVersion = armature->getLayoutVersion();
    const uint64_t swordVersion = sword->getLayoutVersion();
    factory->removeTextureAtlasData("knight", true);
    EXPECT_NE(armature->getLayoutVersion(), knightVersion) << "its slots lost their texture";
    EXPECT_EQ(sword->getLayoutVersion(), swordVersion) << "the blade keeps its texture";
    factory->removeTextureAtlasData("sword", true);
    EXPECT_NE(sword->getLayoutVersion(), swordVersion);
    frame();
    EXPECT_EQ(written(), 0u);
    EXPECT_TRUE(segments().empty());
}

}  // namespace
}  // namespace dbengine
