// How long a data file stays alive while an armature built from another file
// shows its definitions: a display, a skin or the animations of a second
// file put into an armature keep that file (removed from the factory and
// disposed, with the pools emptied) until nothing of the armature uses it
// any more; the armature goes on drawing and playing what it was given.
// A file registered under several names (or in several factories) stays
// until its last registration goes.
#include "EngineFixture.h"

namespace dbengine {
namespace {

std::size_t pooledDataFiles() { return BaseObject::pooledCount(DragonBonesData::getTypeIndex()); }

const DragonBonesData* fileOf(const DisplayData* display) {
    if (display == nullptr || display->parent == nullptr || display->parent->parent == nullptr) {
        return nullptr;
    }
    return display->parent->parent->parent;
}

// The knight with a second copy of its data file (and atlases) under
// "other": the two files hold the same definitions, so what the knight
// shows from "other" is told apart only by the file it points into.
class DataFileLifetimeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        loadOther();
        auto* atlas = static_cast<QZTextureAtlasData*>(factory->parseTextureAtlasFile(fixturePath("knight_tex.json"),
                                                                                      "other"));
        ASSERT_NE(atlas, nullptr);
        atlas->setRenderTexture(knightTexture);
        drainPool();
    }

    void loadOther() {
        other = factory->parseDragonBonesFile(fixturePath("knight_ske.json"), "other");
        ASSERT_NE(other, nullptr);
    }

    // Removes "other" with its data disposed and empties every pool, as a
    // script does with removeDragonBonesData(name, true) and clearPool().
    void removeOtherAndClearPools() {
        const std::size_t pooledBefore = pooledDataFiles();
        factory->removeDragonBonesData("other", true);
        otherPooledAtRemoval = pooledDataFiles() - pooledBefore;
        BaseObject::clearPool();
    }

    DragonBonesData* other = nullptr;
    std::size_t otherPooledAtRemoval = 0;
};

struct ReplacedDisplayCase {
    const char* sourceSlot;
    const char* displayName;
    const char* targetSlot;
};

TEST_F(DataFileLifetimeTest, ReplacedDisplayKeepsItsFileUntilTheSlotLetsGo) {
    const ReplacedDisplayCase cases[] = {
        {"arm", "arm", "body"},          // an image
        {"shield", "shield", "shield"},  // a mesh (vertices in the other file's block)
        {"weapon", "sword", "weapon"},   // a child armature's display definition
    };
    for (const ReplacedDisplayCase& c : cases) {
        SCOPED_TRACE(c.displayName);
        if (other == nullptr) {
            loadOther();
        }
        QZArmatureDisplay* display = knight();
        Armature* armature = display->getArmature();
        Slot* slot = armature->getSlot(c.targetSlot);
        ASSERT_NE(slot, nullptr);
        ASSERT_TRUE(factory->replaceSlotDisplay("other", "knight", c.sourceSlot, c.displayName, slot));
        frame();
        ASSERT_EQ(fileOf(slot->_displayData), other);
        const std::size_t drawn = vertices().size();

        removeOtherAndClearPools();
        EXPECT_EQ(otherPooledAtRemoval, 0u) << "the file is kept while a slot shows its display";
        frame();
        slot->setDisplayIndex(-1);
        slot->setDisplayIndex(0);  // an animation hides and shows the display again
        frame();
        EXPECT_EQ(vertices().size(), drawn) << "the replaced display goes on drawing";
        EXPECT_EQ(fileOf(slot->_displayData), other);
        EXPECT_FALSE(other->isInPool);

        // The slot shows its own file's display again: the other file goes.
        const std::size_t pooledBefore = pooledDataFiles();
        ASSERT_TRUE(factory->replaceSlotDisplay("knight", "knight", c.targetSlot,
                                                armature->getArmatureData()
                                                    ->defaultSkin->getDisplays(c.targetSlot)
                                                    ->front()
                                                    ->name,
                                                slot));
        EXPECT_EQ(pooledDataFiles(), pooledBefore + 1) << "given back once no slot uses it";
        frame();
        BaseObject::clearPool();
        frame();
        other = nullptr;
    }
}

TEST_F(DataFileLifetimeTest, DisposedArmatureGivesBackTheFileOfItsReplacedDisplay) {
    QZArmatureDisplay* display = knight();
    Slot* slot = display->getArmature()->getSlot("shield");
    ASSERT_TRUE(factory->replaceSlotDisplay("other", "knight", "shield", "shield", slot));
    removeOtherAndClearPools();
    EXPECT_EQ(otherPooledAtRemoval, 0u);
    frame();
    const std::size_t pooledBefore = pooledDataFiles();
    display->dispose();
    frame();
    EXPECT_EQ(pooledDataFiles(), pooledBefore + 1) << "the file goes with the last armature that used it";
    BaseObject::clearPool();
}

TEST_F(DataFileLifetimeTest, ReplacedSkinKeepsItsFile) {
    QZArmatureDisplay* display = knight();
    Armature* armature = display->getArmature();
    ASSERT_TRUE(factory->replaceSkin(armature, other->getArmature("knight")->defaultSkin));
    frame();
    const std::size_t drawn = vertices().size();
    removeOtherAndClearPools();
    EXPECT_EQ(otherPooledAtRemoval, 0u) << "the file is kept while slots show its skin";
    for (Slot* slot : armature->getSlots()) {
        slot->setDisplayIndex(-1);
        slot->setDisplayIndex(0);  // reads the raw display list of the skin again
    }
    frame();
    frame();
    EXPECT_EQ(vertices().size(), drawn);
    const std::size_t pooledBefore = pooledDataFiles();
    ASSERT_TRUE(factory->replaceSkin(armature, armature->getArmatureData()->defaultSkin));
    EXPECT_EQ(pooledDataFiles(), pooledBefore + 1) << "given back when the own skin is shown again";
    frame();
}

TEST_F(DataFileLifetimeTest, ReplacedAnimationsKeepTheirFile) {
    QZArmatureDisplay* display = knight();
    Armature* armature = display->getArmature();
    ASSERT_TRUE(factory->replaceAnimation(armature, other->getArmature("knight")));
    ASSERT_NE(armature->getAnimation()->play("walk"), nullptr);
    frame();
    removeOtherAndClearPools();
    EXPECT_EQ(otherPooledAtRemoval, 0u) << "the file is kept while the armature plays its animations";
    for (int i = 0; i < 10; ++i) {
        frame(0.1f);
    }
    EXPECT_TRUE(armature->getAnimation()->isPlaying());
    ASSERT_NE(armature->getAnimation()->play("idle"), nullptr);
    frame(0.1f);
    const std::size_t pooledBefore = pooledDataFiles();
    display->dispose();
    frame();
    EXPECT_EQ(pooledDataFiles(), pooledBefore + 1);
}

// A slot shows its own file's display over the raw list of another file's
// skin: its origin (the raw definition's transform) points into the other
// file. The raw list is then replaced by the armature's own: put back with
// the own skin, the display step reads the own raw definition at once (the
// display shown stays the same); given to the slot alone, the origin stays
// in the other file until the next display step, and that file must stay
// while it does (removed with disposal, the pools emptied). A replaced
// texture updates every slot and reads each origin.
TEST_F(DataFileLifetimeTest, TheRawDefinitionASlotReadsItsOriginFromKeepsItsFile) {
    enum class Road { ChangeSkinBack, SetRawDisplayDatas };
    const struct {
        const char* what;
        Road road;
    } cases[] = {
        {"the armature's own skin put back", Road::ChangeSkinBack},
        {"the own raw list given to the slot", Road::SetRawDisplayDatas},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (other == nullptr) {
            loadOther();
        }
        QZArmatureDisplay* display = knight();
        Armature* armature = display->getArmature();
        Slot* slot = armature->getSlot("body");
        SkinData* ownSkin = armature->getArmatureData()->defaultSkin;
        const Transform* ownOrigin = &ownSkin->getDisplay("body", "body")->transform;
        ASSERT_TRUE(factory->replaceSkin(armature, other->getArmature("knight")->defaultSkin));
        ASSERT_TRUE(factory->replaceSlotDisplay("knight", "knight", "body", "body", slot));
        frame();
        ASSERT_EQ(fileOf(slot->_displayData), factory->getDragonBonesData("knight"));
        ASSERT_EQ(slot->origin, &other->getArmature("knight")->defaultSkin->getDisplay("body", "body")->transform);
        const std::size_t drawn = vertices().size();

        if (c.road == Road::ChangeSkinBack) {
            ASSERT_TRUE(factory->replaceSkin(armature, ownSkin));
            EXPECT_EQ(slot->origin, ownOrigin) << "the display step read the new raw definition";
            removeOtherAndClearPools();
            EXPECT_EQ(otherPooledAtRemoval, 1u) << "nothing points into the other file any more";
        } else {
            // The other slots show the own skin again; this slot only gets
            // its own raw list.
            ASSERT_TRUE(factory->replaceSkin(armature, ownSkin, false, {"body"}));
            slot->setRawDisplayDatas(ownSkin->getDisplays("body"));
            removeOtherAndClearPools();
            ASSERT_EQ(otherPooledAtRemoval, 0u) << "the slot's origin still points into the file";
        }
        const std::size_t pooledAfterRemoval = pooledDataFiles();
        armature->setReplacedTexture(swordTexture);
        armature->setReplacedTexture(nullptr);
        frame();
        EXPECT_EQ(vertices().size(), drawn);

        // Once a display step has read the own definition, the file goes.
        slot->setDisplayIndex(-1);
        slot->setDisplayIndex(0);
        EXPECT_EQ(slot->origin, ownOrigin);
        if (c.road == Road::SetRawDisplayDatas) {
            EXPECT_EQ(pooledDataFiles(), pooledAfterRemoval + 1) << "given back once the slot reads it no more";
        }
        frame();
        BaseObject::clearPool();
        display->dispose();
        frame();
        other = nullptr;
    }
}

// One data file registered under two names (or in two factories) is one
// file: taking one registration away with disposal leaves it to the other,
// which still finds and builds it; the file goes with its last registration.
TEST_F(DataFileLifetimeTest, ADataFileUnderTwoNamesLivesUntilItsLastRegistrationGoes) {
    struct Case {
        const char* what;
        bool secondFactory;  // registered again in a script-made factory, which is then cleared
        bool lastDisposes;   // the last name removed with disposal too
    };
    const Case cases[] = {
        {"a second name, the last removed with disposal", false, true},
        {"a second name, the last removed without disposal", false, false},
        {"a second factory cleared with disposal", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (factory->getDragonBonesData("other") == nullptr) {
            loadOther();
        }
        // Parsing again under the registered name hands back the registered file.
        const std::string text = tarvo2d::FileUtils::getInstance()->getStringFromFile(fixturePath("knight_ske.json"));
        ASSERT_EQ(factory->parseDragonBonesDataByPath(text, "other"), other);

        const std::size_t pooledBefore = pooledDataFiles();
        if (c.secondFactory) {
            auto* second = new QZFactory();
            second->addDragonBonesData(other, "twin");
            second->clear(true);
            delete second;
        } else {
            factory->addDragonBonesData(other, "twin");
            factory->removeDragonBonesData("twin", true);
        }
        ASSERT_EQ(pooledDataFiles(), pooledBefore) << "the file is still registered under \"other\"";
        BaseObject::clearPool();
        ASSERT_EQ(factory->getDragonBonesData("other"), other);
        EXPECT_FALSE(other->isInPool);
        EXPECT_NE(other->getArmature("knight"), nullptr);
        Armature* built = factory->buildArmature("knight", "other");
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->getArmatureData(), other->getArmature("knight"));
        built->returnToPool();

        const std::size_t pooledAtLast = pooledDataFiles();
        factory->removeDragonBonesData("other", c.lastDisposes);
        // The disposal asked for under the other name is done now, with the
        // last registration, whether or not this removal asks again.
        EXPECT_EQ(pooledDataFiles(), pooledAtLast + 1);
        EXPECT_TRUE(other->isInPool);
        BaseObject::clearPool();
        other = nullptr;
    }
}

// A small file "r": "pet" (one slot, one animation, "spin") and "look"
// (a skin for the knight's "arm" slot only, and no animations).
const char* const kFileR = R"json({
  "version": "5.5", "name": "r", "frameRate": 30,
  "armature": [
    {"name": "pet", "bone": [{"name": "root"}, {"name": "blade", "parent": "root", "length": 20}],
     "slot": [{"name": "blade", "parent": "blade"}],
     "skin": [{"slot": [{"name": "blade", "display": [{"name": "blade"}]}]}],
     "animation": [{"name": "spin", "duration": 10, "bone": [{"name": "blade",
       "rotateFrame": [{"duration": 10, "tweenEasing": 0, "rotate": 0}, {"duration": 0, "rotate": 180}]}]}]},
    {"name": "look", "bone": [{"name": "root"}, {"name": "arm", "parent": "root"}],
     "slot": [{"name": "arm", "parent": "arm"}],
     "skin": [{"slot": [{"name": "arm", "display": [{"name": "arm", "transform": {"x": 7}}]}]}]}
  ]
})json";

// Whether `object` is a live runtime object out of its pool (with the pool
// limits at zero a pooled object is deleted at once, so its own fields
// cannot be read).
bool alive(const BaseObject* object) {
    for (const BaseObject* live : BaseObject::getAllObjects()) {
        if (live == object) {
            return !live->isInPool;
        }
    }
    return false;
}

// A factory call that lets go of the last use of a disposed file while it
// walks that file's definitions (pools limited to nothing, so whatever goes
// back is deleted at once): the file stays until the call returns, and the
// call does all it was asked.
class CallScopedFileTest : public DataFileLifetimeTest {
protected:
    void SetUp() override {
        DataFileLifetimeTest::SetUp();
        defaultMaxCount = BaseObject::getDefaultMaxCount();
        r = factory->parseDragonBonesData(kFileR, "r");
        ASSERT_NE(r, nullptr);
        const std::string text = tarvo2d::FileUtils::getInstance()->getStringFromFile(fixturePath("knight_tex.json"));
        ASSERT_NE(factory->parseTextureAtlasData(text.c_str(), knightTexture, "r"), nullptr);
    }
    void TearDown() override {
        BaseObject::setMaxCount(0, defaultMaxCount);
        DataFileLifetimeTest::TearDown();
    }

    DragonBonesData* r = nullptr;
    uint32_t defaultMaxCount = 0;
};

// File "r" was removed with disposal while its only armature lives on as a
// child armature in the knight's "cape" slot. Dressing the knight in r's
// skin empties "cape" (the skin has nothing for it): the child armature
// goes, and with it r's last use, before the walk reaches "arm".
TEST_F(CallScopedFileTest, ReplaceSkinKeepsTheSkinItWalksUntilItReturns) {
    QZArmatureDisplay* display = knight();
    Armature* a = display->getArmature();
    Slot* cape = a->getSlot("cape");
    Slot* arm = a->getSlot("arm");
    Armature* pet = factory->buildArmature("pet", "r");
    ASSERT_NE(pet, nullptr);
    cape->setChildArmature(pet);
    ASSERT_EQ(cape->getChildArmature(), pet);
    SkinData* skinOfR = r->getArmature("look")->defaultSkin;
    factory->removeDragonBonesData("r", true);
    ASSERT_TRUE(alive(r)) << "the child armature still uses r";
    BaseObject::setMaxCount(0, 0);

    EXPECT_TRUE(factory->replaceSkin(a, skinOfR, true, {}));
    EXPECT_EQ(cape->getChildArmature(), nullptr);
    EXPECT_TRUE(cape->getDisplayList().empty());
    ASSERT_TRUE(alive(r)) << "the arm slot shows r's display now";
    ASSERT_NE(arm->_displayData, nullptr);
    EXPECT_EQ(fileOf(arm->_displayData), r);
    EXPECT_EQ(arm->_displayData->name, "arm");
    EXPECT_FLOAT_EQ(arm->_displayData->transform.x, 7.0f);
    frame();
    EXPECT_FALSE(vertices().empty()) << "r's arm is drawn";

    // The knight's own skin back: nothing uses r any more.
    EXPECT_TRUE(factory->replaceSkin(a, a->getArmatureData()->defaultSkin));
    EXPECT_FALSE(alive(r));
    EXPECT_EQ(fileOf(arm->_displayData), factory->getDragonBonesData("knight"));
    frame();
}

// The knight plays r's animations; r is removed with disposal; the knight
// is given the animations of r's "look", which has none: the knight lets go
// of the old ones, r's last use, while the call still reads "look".
TEST_F(CallScopedFileTest, ReplaceAnimationKeepsTheArmatureDataItReadsUntilItReturns) {
    QZArmatureDisplay* display = knight();
    Armature* a = display->getArmature();
    ASSERT_TRUE(factory->replaceAnimation(a, r->getArmature("pet"), true));
    ASSERT_EQ(a->getAnimation()->getAnimationNames(), std::vector<std::string>{"spin"});
    ArmatureData* lookOfR = r->getArmature("look");
    factory->removeDragonBonesData("r", true);
    ASSERT_TRUE(alive(r)) << "the knight's animations still use r";
    BaseObject::setMaxCount(0, 0);

    EXPECT_TRUE(factory->replaceAnimation(a, lookOfR, true));
    EXPECT_FALSE(alive(r)) << "given back once the call returned: nothing uses it";
    EXPECT_TRUE(a->getAnimation()->getAnimationNames().empty());
    EXPECT_EQ(a->getAnimation()->play("spin"), nullptr);
    EXPECT_EQ(a->getAnimation()->play("walk"), nullptr);
    frame(0.1f);
    // The knight's own animations again.
    EXPECT_TRUE(factory->replaceAnimation(a, const_cast<ArmatureData*>(a->getArmatureData()), true));
    EXPECT_NE(a->getAnimation()->play("walk"), nullptr);
    frame(0.1f);
}

}  // namespace
}  // namespace dbengine
