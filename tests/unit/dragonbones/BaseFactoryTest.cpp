// The base factory: registries, parser choice, build contexts, armature
// building and the display, skin and animation swaps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ArmatureTestSupport.h"
#include "DragonBonesTestSupport.h"
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"
#include "editor-support/dragonbones/factory/BaseFactory.h"

using namespace dragonBones;
using dbtest::TestProxy;
using dbtest::TestSlot;

namespace {

// A factory whose engine hooks make test slots and recording proxies.
class TestFactory : public BaseFactory {
public:
    // Points the inherited dragonBones pointer at this factory's own runtime member.
    // createArmature passes that pointer to every armature it builds.
    explicit TestFactory(DataParser* dataParser = nullptr) : BaseFactory(dataParser), runtime(nullptr) {
        dragonBones = &runtime;
    }
    // Returns every recorded armature not already pooled, then runs one zero-length runtime tick,
    // then clears the registries with clear(true). All of this happens in that order, before the
    // runtime member itself is destroyed.
    ~TestFactory() override {
        for (Armature* armature : built) {
            if (!armature->isInPool) {
                armature->returnToPool();
            }
        }
        runtime.advanceTime(0.0f);
        clear(true);
    }

    // Reuses the atlas passed in, or borrows a fresh QZTextureAtlasData when none is given.
    TextureAtlasData* createTextureAtlasData(TextureAtlasData* atlas, void*) const override {
        return atlas != nullptr ? atlas : BaseObject::borrowObject<QZTextureAtlasData>();
    }
    // Each armature gets a new TestProxy, used as both its display and its proxy. The proxies
    // vector keeps that proxy alive for the factory's lifetime. The counter lets tests see how
    // many armatures were created, child armatures included.
    Armature* createArmature(const BuildContext& context) const override {
        auto* armature = BaseObject::borrowObject<Armature>();
        proxies.push_back(std::make_unique<TestProxy>());
        armature->init(context.armatureData, proxies.back().get(), proxies.back().get(), dragonBones);
        ++armatures;
        return armature;
    }
    // Each slot uses its own rawTag and meshTag fields as its raw and mesh display objects.
    Slot* createSlot(const BuildContext&, SlotData* slotData, Armature* armature) const override {
        auto* slot = BaseObject::borrowObject<TestSlot>();
        slot->init(slotData, armature, &slot->rawTag, &slot->meshTag);
        return slot;
    }
    // Empty data and skin names are passed straight to buildArmature. Only armatures that were
    // actually built are recorded for the destructor.
    Armature* build(const std::string& name, const std::string& data = "", const std::string& skin = "") {
        Armature* armature = buildArmature(name, data, skin);
        if (armature != nullptr) {
            built.push_back(armature);
        }
        return armature;
    }

    DragonBones runtime;
    // These are mutable because the engine hooks that fill them are const.
    mutable std::vector<std::unique_ptr<TestProxy>> proxies;
    mutable int armatures = 0;
    std::vector<Armature*> built;
};

// Records which parser a raw block reached.
class RecordingParser : public JSONDataParser {
public:
    // Counts every raw block that reaches the text parser, so a test can tell whether the factory
    // routed the block here or to the binary parser.
    DragonBonesData* parseDragonBonesData(const char* rawData, float scale) override {
        ++calls;
        return JSONDataParser::parseDragonBonesData(rawData, scale);
    }
    int calls = 0;
};

// Armature a has two bones and three slots, with s2 hidden by displayIndex -1. It has a default
// skin, a "red" skin covering only s0, and the animations walk and idle. Armature b has one slot t
// and the animations walk and jump, so walk appears in both armatures.
std::string twoArmatures(const std::string& dataName) {
    return R"({"version":"5.5","name":")" + dataName + R"(","armature":[
      {"name":"a","bone":[{"name":"root"},{"name":"arm","parent":"root"}],
       "slot":[{"name":"s0","parent":"root"},{"name":"s1","parent":"arm"},{"name":"s2","parent":"root","displayIndex":-1}],
       "skin":[{"slot":[{"name":"s0","display":[{"name":"i0"},{"name":"i1"}]},{"name":"s1","display":[{"name":"i2"}]},
                         {"name":"s2","display":[{"name":"i3"}]}]},
               {"name":"red","slot":[{"name":"s0","display":[{"name":"r0"}]}]}],
       "animation":[{"name":"walk","duration":4},{"name":"idle","duration":2}]},
      {"name":"b","bone":[{"name":"root"}],"slot":[{"name":"t","parent":"root"}],
       "animation":[{"name":"walk","duration":8},{"name":"jump","duration":3}],
       "skin":[{"slot":[{"name":"t","display":[{"name":"q"}]}]}]}]})";
}

// Lists each display's image path in slot order, with "-" for an empty entry.
std::vector<std::string> imagePaths(const Slot* slot) {
    std::vector<std::string> paths;
    for (const DisplayData* data : slot->_displayDatas) {
        paths.push_back(data != nullptr ? data->path : "-");
    }
    return paths;
}

TEST(DragonBonesBaseFactory, BuildFindsDataByNameOrderAndRefusesUnknownNames) {
    TestFactory factory;
    ASSERT_NE(factory.parseDragonBonesData(twoArmatures("zeta").c_str(), "zeta"), nullptr);
    ASSERT_NE(factory.parseDragonBonesData(twoArmatures("alpha").c_str(), "alpha"), nullptr);

    // No data name is given, and both files hold an armature "a". The one from "alpha" is chosen
    // although "zeta" was added first, so the lookup follows name order rather than insertion
    // order.
    Armature* armature = factory.build("a");
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(armature->getArmatureData()->parent, factory.getDragonBonesData("alpha"));
    EXPECT_EQ(armature->getBones().size(), 2u);
    EXPECT_EQ(armature->getSlots().size(), 3u);

    // A data name that does not exist gives null; there is no fallback search of the other files.
    EXPECT_EQ(factory.build("a", "nothing"), nullptr);
    EXPECT_EQ(factory.build("missing"), nullptr);
    EXPECT_EQ(factory.getArmatureData("b", "zeta"), factory.getDragonBonesData("zeta")->getArmature("b"));
    EXPECT_EQ(factory.getArmatureData("b", "nothing"), nullptr);
}

TEST(DragonBonesBaseFactory, SkinsNoSkinAndUnknownSkin) {
    TestFactory factory;
    factory.parseDragonBonesData(twoArmatures("d").c_str(), "d");
    factory.parseDragonBonesData(
        R"({"version":"5.5","name":"bare","armature":[{"name":"n","bone":[{"name":"r"}],"slot":[{"name":"s","parent":"r"}]}]})",
        "bare");

    // The bare armature has a slot but no skin, and the built armature ends up with no slots at
    // all.
    Armature* bare = factory.build("n", "bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getBones().size(), 1u);
    EXPECT_TRUE(bare->getSlots().empty());

    // An unknown skin name falls back to the default skin rather than failing the build.
    Armature* unknownSkin = factory.build("a", "d", "no-such-skin");
    ASSERT_NE(unknownSkin, nullptr);
    EXPECT_EQ(imagePaths(unknownSkin->getSlot("s0")), (std::vector<std::string>{"i0", "i1"}));

    Armature* red = factory.build("a", "d", "red");
    ASSERT_NE(red, nullptr);
    // The named skin replaces the slots it mentions; the others keep the default.
    EXPECT_EQ(imagePaths(red->getSlot("s0")), (std::vector<std::string>{"r0"}));
    EXPECT_EQ(imagePaths(red->getSlot("s1")), (std::vector<std::string>{"i2"}));
}

TEST(DragonBonesBaseFactory, RegistriesKeepTheFirstDataAndEveryDistinctAtlas) {
    TestFactory factory;
    const std::string withAtlas = R"({"version":"5.5","name":"x","armature":[{"name":"a"}],
        "TextureAtlas":[{"name":"page","imagePath":"p.png","SubTexture":[{"name":"i","x":0,"y":0,"width":4,"height":4}]}]})";
    // Parsing the same name twice returns a new data object each time. The registry keeps only the
    // first data, yet the second file's atlas is still appended under that name.
    DragonBonesData* first = factory.parseDragonBonesData(withAtlas.c_str(), "x");
    DragonBonesData* second = factory.parseDragonBonesData(withAtlas.c_str(), "x");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(factory.getDragonBonesData("x"), first);
    ASSERT_NE(factory.getTextureAtlasData("x"), nullptr);
    EXPECT_EQ(factory.getTextureAtlasData("x")->size(), 2u);  // the second file's atlas is appended
    // The second data was never registered, so the test must return it to the pool itself.
    second->returnToPool();

    auto* atlas = BaseObject::borrowObject<QZTextureAtlasData>();
    atlas->name = "own";
    factory.addTextureAtlasData(atlas);
    // Adding the same atlas pointer twice stores it once. A different atlas added under an
    // explicit name is appended after it.
    factory.addTextureAtlasData(atlas);
    EXPECT_EQ(factory.getTextureAtlasData("own")->size(), 1u);
    auto* other = BaseObject::borrowObject<QZTextureAtlasData>();
    factory.addTextureAtlasData(other, "own");
    EXPECT_EQ((*factory.getTextureAtlasData("own")), (std::vector<TextureAtlasData*>{atlas, other}));

    // Null data and null atlases are ignored and create no registry entry.
    factory.addDragonBonesData(nullptr, "n");
    factory.addTextureAtlasData(nullptr, "n");
    EXPECT_EQ(factory.getDragonBonesData("n"), nullptr);
    EXPECT_EQ(factory.getTextureAtlasData("n"), nullptr);

    // Removing with disposal returns each listed atlas to the pool. Removing an unknown name does
    // nothing. Removing without disposal leaves the data alive for the caller to return.
    factory.removeTextureAtlasData("own", true);
    EXPECT_TRUE(atlas->isInPool);
    EXPECT_TRUE(other->isInPool);
    factory.removeDragonBonesData("unknown");
    factory.removeDragonBonesData("x", false);
    EXPECT_FALSE(first->isInPool);
    first->returnToPool();
}

TEST(DragonBonesBaseFactory, RawDataGoesToTheBinaryParserOnlyWithTheFullTag) {
    RecordingParser parser;
    TestFactory factory(&parser);
    struct Case {
        std::string raw;
        int jsonCalls;
    };
    // Only the complete four-letter tag DBDT sends a block to the binary parser. A different
    // fourth letter, or a block shorter than the tag, goes to the text parser. Every case is
    // malformed, so all of them give null.
    const Case cases[] = {
        {"DBDX{}", 1}, {"DBD", 1}, {"D", 1}, {"", 1}, {"DBDT", 0}, {std::string("DBDT\0\0\0\0", 8), 0},
    };
    for (const Case& c : cases) {
        parser.calls = 0;
        // The explicit size makes the embedded zero bytes of the last case count as data.
        EXPECT_EQ(factory.parseDragonBonesData(c.raw.data(), c.raw.size(), "n", 1.0f), nullptr) << c.raw;
        EXPECT_EQ(parser.calls, c.jsonCalls) << c.raw;
    }
    // A null block parses nothing and registers nothing.
    EXPECT_EQ(factory.parseDragonBonesData(nullptr, "n"), nullptr);
    EXPECT_TRUE(factory.dataRegistry.empty());
    // Only the letters are compared: the text form sees "DBDT" as binary too.
    parser.calls = 0;
    EXPECT_EQ(factory.parseDragonBonesData("DBDT{}", "n"), nullptr);
    EXPECT_EQ(parser.calls, 0);
}

TEST(DragonBonesBaseFactory, ReplaceDisplayResolvesIndexAndLengthensTheList) {
    TestFactory factory;
    factory.parseDragonBonesData(twoArmatures("d").c_str(), "d");
    Armature* armature = factory.build("a", "d");
    ASSERT_NE(armature, nullptr);
    Slot* hidden = armature->getSlot("s2");
    ASSERT_EQ(hidden->getDisplayIndex(), -1);
    // The display comes from armature b, which checks that a display from another armature can be
    // placed in this slot.
    DisplayData* q = factory.getArmatureData("b", "d")->defaultSkin->getDisplay("t", "q");
    ASSERT_NE(q, nullptr);

    // The slot is hidden and -1 is passed, yet the display lands as entry 0, making the list one
    // entry long.
    factory.replaceDisplay(hidden, q, -1);
    EXPECT_EQ(imagePaths(hidden), (std::vector<std::string>{"q"}));
    ASSERT_EQ(hidden->getDisplayList().size(), 1u);

    // Index 3 on a one-entry list pads entries 1 and 2 with null displays. That gives four entries
    // in both the display list and the display data list.
    factory.replaceDisplay(hidden, q, 3);
    EXPECT_EQ(hidden->getDisplayList().size(), 4u);
    EXPECT_EQ(hidden->getDisplayList()[1].first, nullptr);
    EXPECT_EQ(hidden->_displayDatas.size(), 4u);

    // A runaway index from a caller is refused, not allocated.
    factory.replaceDisplay(hidden, q, 0x7fffffff);
    EXPECT_EQ(hidden->getDisplayList().size(), 4u);

    // replaceSlotDisplay looks the display up by data, armature, slot and display name, and
    // reports false when any of them is missing. replaceSlotDisplays copies all of s0's displays,
    // so entry 1 becomes i1.
    EXPECT_TRUE(factory.replaceSlotDisplay("d", "a", "s0", "i1", hidden, 0));
    EXPECT_EQ(hidden->_displayDatas[0]->path, "i1");
    EXPECT_FALSE(factory.replaceSlotDisplay("d", "a", "s0", "nope", hidden, 0));
    EXPECT_FALSE(factory.replaceSlotDisplay("d", "zz", "s0", "i1", hidden, 0));
    EXPECT_TRUE(factory.replaceSlotDisplays("d", "a", "s0", hidden));
    EXPECT_EQ(hidden->_displayDatas[1]->path, "i1");
    EXPECT_FALSE(factory.replaceSlotDisplays("d", "a", "none", hidden));
}

TEST(DragonBonesBaseFactory, ReplaceSkinWithAndWithoutOverride) {
    TestFactory factory;
    factory.parseDragonBonesData(twoArmatures("d").c_str(), "d");
    ArmatureData* a = factory.getArmatureData("a", "d");
    SkinData* red = a->getSkin("red");
    ASSERT_NE(red, nullptr);

    Armature* keep = factory.build("a", "d");
    // Without override, only the slots the skin names change: s0 takes r0 and s1 keeps i2.
    EXPECT_TRUE(factory.replaceSkin(keep, red, false));
    EXPECT_EQ(imagePaths(keep->getSlot("s0")), (std::vector<std::string>{"r0"}));
    EXPECT_EQ(imagePaths(keep->getSlot("s1")), (std::vector<std::string>{"i2"}));

    Armature* over = factory.build("a", "d");
    // With override, slots the skin does not name lose their displays, except those in the
    // exclusion list.
    EXPECT_TRUE(factory.replaceSkin(over, red, true, {"s2"}));
    EXPECT_TRUE(over->getSlot("s1")->getDisplayList().empty());
    EXPECT_EQ(over->getSlot("s2")->getDisplayList().size(), 1u);  // excluded

    SkinData* foreign = factory.getArmatureData("b", "d")->defaultSkin;
    // The default skin of b names only slot t, which this armature lacks. The call reports false
    // and s0 keeps r0.
    EXPECT_FALSE(factory.replaceSkin(keep, foreign, false));
    EXPECT_EQ(imagePaths(keep->getSlot("s0")), (std::vector<std::string>{"r0"}));
    EXPECT_FALSE(factory.replaceSkin(nullptr, red, false));
}

TEST(DragonBonesBaseFactory, ReplaceAnimationKeepsOrReplacesTheTable) {
    TestFactory factory;
    factory.parseDragonBonesData(twoArmatures("d").c_str(), "d");
    ArmatureData* b = factory.getArmatureData("b", "d");

    Armature* merged = factory.build("a", "d");
    // Merging adds b's animations to a's. walk is taken from b, idle stays and jump is added,
    // giving three.
    EXPECT_TRUE(factory.replaceAnimation(merged, b, false));
    const auto& animations = merged->getAnimation()->getAnimations();
    EXPECT_EQ(animations.size(), 3u);
    EXPECT_EQ(animations.at("walk"), b->getAnimation("walk"));
    EXPECT_NE(animations.count("idle"), 0u);

    Armature* replaced = factory.build("a", "d");
    // Replacing keeps only b's two animations, so idle is gone.
    EXPECT_TRUE(factory.replaceAnimation(replaced, b, true));
    EXPECT_EQ(replaced->getAnimation()->getAnimations().size(), 2u);
    EXPECT_FALSE(replaced->getAnimation()->hasAnimation("idle"));

    ArmatureData* bare = factory.getArmatureData("a", "d");
    SkinData* skin = bare->defaultSkin;
    // With the default skin taken away the call reports false. The skin is put back so that later
    // steps and teardown see the shared data unchanged.
    bare->defaultSkin = nullptr;
    EXPECT_FALSE(factory.replaceAnimation(replaced, bare, true));
    bare->defaultSkin = skin;
}

TEST(DragonBonesBaseFactory, ChildArmaturesNestButNeverInsideThemselves) {
    TestFactory factory;
    // Slot c of outer shows inner. In inner, slot c points back to outer and slot d points to
    // inner itself.
    const std::string data = R"({"version":"5.5","name":"n","armature":[
      {"name":"outer","bone":[{"name":"r"}],"slot":[{"name":"c","parent":"r"}],
       "skin":[{"slot":[{"name":"c","display":[{"type":"armature","name":"inner"}]}]}]},
      {"name":"inner","bone":[{"name":"r"}],"slot":[{"name":"c","parent":"r"},{"name":"d","parent":"r"}],
       "skin":[{"slot":[{"name":"c","display":[{"type":"armature","name":"outer"}]},
                        {"name":"d","display":[{"type":"armature","name":"inner"}]}]}],
       "animation":[{"name":"go","duration":2}]}]})";
    ASSERT_NE(factory.parseDragonBonesData(data.c_str(), "n"), nullptr);
    auto* display = static_cast<ArmatureDisplayData*>(
        factory.getArmatureData("outer", "n")->defaultSkin->getDisplay("c", "inner"));
    ASSERT_NE(display, nullptr);
    // Turned off before building, so the child is built without inherited animation.
    display->inheritAnimation = false;
    Armature* outer = factory.build("outer", "n");
    ASSERT_NE(outer, nullptr);
    Armature* inner = outer->getSlot("c")->getChildArmature();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getParent(), outer->getSlot("c"));
    // The cycle back to "outer" and the self-reference are left empty.
    EXPECT_EQ(inner->getSlot("c")->getChildArmature(), nullptr);
    EXPECT_EQ(inner->getSlot("d")->getChildArmature(), nullptr);
    // Only outer and one inner were created; the cyclic and self-referring displays were never
    // built.
    EXPECT_EQ(factory.armatures, 2);
    // A child armature without inherited animation plays its default one.
    EXPECT_EQ(inner->getAnimation()->getLastAnimationName(), "go");
}

}  // namespace
