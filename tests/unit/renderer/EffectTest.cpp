// Materials: parameters, pass inheritance and define keys, techniques,
// effects and variants, and their copies.
#include "platform/Log.h"
#include "renderer/core/Config.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/RendererUtils.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/Texture2D.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "support/EngineSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using Parameter = Technique::Parameter;

namespace {

// A texture object that needs no GL (never initialised).
class FakeTexture : public Texture2D {
public:
    // Only the alpha-atlas flag is set; the texture is never initialised, so it needs no device.
    explicit FakeTexture(bool alphaAtlas = false) { setAlphaAtlas(alphaAtlas); }
};

// Releases its object at scope exit, taking over the reference that new gave.
template <typename T>
struct Owned {
    T* p;
    explicit Owned(T* object) : p(object) {}
    ~Owned() { p->release(); }
    T* operator->() const { return p; }
    T* get() const { return p; }
};

}  // namespace

// A value parameter made from a type alone holds zeroed storage of 4 bytes per element, so MAT3 is
// 9 × 4 = 36 bytes. COLOR4's fourth element starts at 1. A texture type holds no value, and
// getElements gives 0 for a type number it does not know.
TEST(Parameter, ConstructionTable) {
    struct Case {
        Parameter::Type type;
        uint32_t bytes;
    } cases[] = {{Parameter::INT, 4},     {Parameter::INT4, 16},   {Parameter::FLOAT3, 12},
                 {Parameter::MAT2, 16},   {Parameter::MAT3, 36},   {Parameter::MAT4, 64},
                 {Parameter::COLOR3, 12}, {Parameter::COLOR4, 16}};
    for (const Case& c : cases) {
        Parameter p("u", c.type);
        EXPECT_EQ(p.getBytes(), c.bytes) << int(c.type);
        ASSERT_NE(p.getValue(), nullptr);
        const float* f = static_cast<const float*>(p.getValue());
        EXPECT_EQ(f[0], 0.0f);
        if (c.type == Parameter::COLOR4) {
            EXPECT_EQ(f[3], 1.0f);
        }
    }
    EXPECT_EQ(Parameter("t", Parameter::TEXTURE_2D).getValue(), nullptr);
    EXPECT_EQ(Parameter::getElements(Parameter::MAT3), 9);
    EXPECT_EQ(Parameter::getElements(77), 0);
}

// Int data for a FLOAT type and float data for an INT type each log a warning and keep no value.
TEST(Parameter, WrongTypesForValueConstructorsLogAndHoldNothing) {
    const int ints[] = {1, 2};
    const float floats[] = {1, 2};
    ScopedLogCapture log;
    Parameter a("a", Parameter::FLOAT, ints, 2);
    Parameter b("b", Parameter::INT, floats, 2);
    EXPECT_EQ(a.getValue(), nullptr);
    EXPECT_EQ(b.getValue(), nullptr);
    EXPECT_NE(log.out().find("W/renderer (139): This constructor only supports INT/INT2/INT3/INT4.\n"),
              std::string::npos);
    EXPECT_NE(log.out().find("W/renderer (191): This constructor only supports FLAOT/"), std::string::npos);
}

// Three INT3 elements take 3 × 3 × 4 = 36 bytes. A copy owns a separate buffer with the same
// contents, and assigning to itself keeps the value. A move hands the buffer over and leaves the
// source empty.
TEST(Parameter, Int3OfCountThreeSurvivesCopyAndMove) {
    const int values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Parameter p("u_i", Parameter::INT3, values, 3);
    EXPECT_EQ(p.getBytes(), 36u);
    Parameter copy(p);
    ASSERT_NE(copy.getValue(), p.getValue());
    EXPECT_EQ(memcmp(copy.getValue(), values, sizeof values), 0);
    Parameter assigned;
    assigned = copy;
    assigned = assigned;  // self-assignment keeps the value
    EXPECT_EQ(memcmp(assigned.getValue(), values, sizeof values), 0);

    void* held = copy.getValue();
    Parameter moved(std::move(copy));
    EXPECT_EQ(moved.getValue(), held);
    EXPECT_EQ(copy.getValue(), nullptr);
    EXPECT_EQ(moved.getBytes(), 36u);
    EXPECT_EQ(moved.getName(), "u_i");
    // Equality compares the other's data with this value.
    EXPECT_TRUE(moved == moved);
    EXPECT_FALSE(moved == p);
}

// Each texture starts with one reference from new. t1 goes to 2 for one, 3 for list and 4 for
// listCopy, and one switching to t2 drops it back to 3. t2 reaches 3 through list and listCopy.
// The null entry takes no reference but stays in the array.
TEST(Parameter, TexturesAreRetainedAndReleased) {
    FakeTexture* t1 = new FakeTexture();
    FakeTexture* t2 = new FakeTexture();
    {
        Parameter one("t", Parameter::TEXTURE_2D, t1);
        EXPECT_EQ(t1->getReferenceCount(), 2);
        Parameter list("ts", Parameter::TEXTURE_2D, std::vector<Texture*>{t1, nullptr, t2});
        EXPECT_EQ(list.getCount(), 3u);
        EXPECT_EQ(t1->getReferenceCount(), 3);
        Parameter listCopy(list);
        EXPECT_EQ(t2->getReferenceCount(), 3);
        EXPECT_EQ(listCopy.getTextureArray(), (std::vector<Texture*>{t1, nullptr, t2}));
        one.setTexture(t2);
        EXPECT_EQ(t1->getReferenceCount(), 3);
        EXPECT_EQ(one.getTextureArray(), std::vector<Texture*>{t2});
        // setValue only works on 2D textures.
        Parameter number("n", Parameter::FLOAT);
        ScopedLogCapture log;
        number.setValue(t1);
        // The log gives the type as its number.
        EXPECT_EQ(log.out(), "D/renderer (412): Not support Parameter::setValue with type : 13\n");
        EXPECT_EQ(number.getType(), Parameter::FLOAT);
    }
    // Leaving the scope releases every hold the parameters took, back to new's single reference.
    EXPECT_EQ(t1->getReferenceCount(), 1);
    EXPECT_EQ(t2->getReferenceCount(), 1);
    t1->release();
    t2->release();
}

// Starts the script engine for tests that make typed arrays, and cleans it up after each one.
class TypedArrayParameter : public ::testing::Test {
protected:
    void SetUp() override {
        _engine = se::ScriptEngine::getInstance();
        ASSERT_TRUE(enginetest::start({[](se::Object*) { return true; }}, enginetest::Registry::kWithout));
    }
    void TearDown() override { _engine->cleanup(); }
    se::ScriptEngine* _engine = nullptr;
};

// A FLOAT4 parameter attached to a Float32 typed array reads the array's own bytes and roots the
// array once per holder. The original and a copy make two roots, and a move or move assignment
// passes its root along without adding one. Leaving the scope removes every root and restores the
// reference count seen before.
TEST_F(TypedArrayParameter, AttachShareCopyMoveAndDetach) {
    const float data[] = {1, 2, 3, 4};
    se::Object* array = se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, data, sizeof data);
    ASSERT_NE(array, nullptr);
    const uint32_t refs = array->getRefCount();
    {
        Parameter p("u_v", Parameter::FLOAT4, 1, array);
        EXPECT_EQ(array->getRootCount(), 1u);
        EXPECT_EQ(p.getBytes(), 16u);
        ASSERT_NE(p.getData(), nullptr);
        EXPECT_EQ(static_cast<float*>(p.getData())[2], 3.0f);
        // Script writes are seen: the data is the array's own.
        uint8_t* bytes = nullptr;
        size_t length = 0;
        array->getTypedArrayData(&bytes, &length);
        EXPECT_EQ(p.getData(), bytes);

        Parameter copy(p);
        EXPECT_EQ(copy.getTypedArray(), array);
        EXPECT_EQ(array->getRootCount(), 2u);
        EXPECT_TRUE(p == copy);

        // A move carries array, root and data pointer together.
        Parameter moved(std::move(copy));
        EXPECT_EQ(moved.getTypedArray(), array);
        EXPECT_EQ(moved.getData(), bytes);
        EXPECT_EQ(copy.getTypedArray(), nullptr);
        EXPECT_EQ(copy.getData(), nullptr);
        EXPECT_EQ(array->getRootCount(), 2u);
        Parameter target;
        target = std::move(moved);
        EXPECT_EQ(target.getData(), bytes);
        EXPECT_EQ(array->getRootCount(), 2u);

        // Attaching a non-array is refused; the same array again is a no-op.
        se::Object* plain = se::Object::createPlainObject();
        ScopedLogCapture log;
        // The plain object is refused and the attached array stays in place. Attaching the same
        // array again adds no root.
        target.setTypedArray(plain);
        target.setTypedArray(array);
        EXPECT_EQ(target.getTypedArray(), array);
        EXPECT_EQ(array->getRootCount(), 2u);
        plain->decRef();
    }
    EXPECT_EQ(array->getRootCount(), 0u);
    EXPECT_EQ(array->getRefCount(), refs);
    array->decRef();
}

// Unset states fall back to the parent and then to defaults: cull GL_BACK, blend colour -1 and
// stencil test 2. A state set on the root shows through the child until the child sets its own,
// and the child's setting never reaches the root. The stage is inherited the same way, and an
// unknown state index gives -1.
TEST(Pass, StatesInheritAndDefaultsApply) {
    Owned<Pass> root(new Pass("sprite", nullptr));
    Owned<Pass> child(new Pass("sprite", root.get()));
    EXPECT_EQ(child->getState(Pass::CULL_MODE), GL_BACK);
    EXPECT_EQ(child->getState(Pass::BLEND_COLOR), -1);
    EXPECT_EQ(child->getState(Pass::STENCIL_TEST), 2);
    root->setCullMode(GL_FRONT);
    EXPECT_EQ(child->getState(Pass::CULL_MODE), GL_FRONT);
    child->setCullMode(GL_NONE);
    EXPECT_EQ(child->getState(Pass::CULL_MODE), GL_NONE);
    EXPECT_EQ(root->getState(Pass::CULL_MODE), GL_FRONT);
    root->setBlend(true, GL_FUNC_ADD, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_ONE, GL_ZERO, 0x11223344u);
    EXPECT_EQ(child->getState(Pass::BLEND), 1);
    // The blend colour sits in an int32 state slot, so it is cast back to compare all 32 bits.
    EXPECT_EQ(static_cast<uint32_t>(child->getState(Pass::BLEND_COLOR)), 0x11223344u);
    root->setStage("opaque");
    EXPECT_EQ(child->getStage(), "opaque");
    // One walk of the chain gives what each entry's own walk gives.
    child->setDepth(true, false, GL_GREATER);
    std::array<int32_t, Pass::STATE_COUNT> states{};
    child->getStates(states);
    for (size_t i = 0; i < Pass::STATE_COUNT; ++i) {
        EXPECT_EQ(states[i], child->getState(i)) << i;
    }
    EXPECT_EQ(child->getState(99), -1);
}

// A pass with no defines has key 0. The key depends on names and values only. The same pairs
// defined in another order, or the same value defined again, give the same key, while a new value
// changes it.
TEST(Pass, DefinesKeyFollowsContentNotInsertionOrder) {
    Owned<Pass> a(new Pass("p", nullptr));
    Owned<Pass> b(new Pass("p", nullptr));
    EXPECT_EQ(a->getDefinesKey(), 0u);
    a->define("X", Value(1));
    a->define("Y", Value(true));
    b->define("Y", Value(true));
    b->define("X", Value(1));
    EXPECT_EQ(a->getDefinesKey(), b->getDefinesKey());
    EXPECT_NE(a->getDefinesKey(), 0u);
    const uint32_t key = a->getDefinesKey();
    a->define("X", Value(1));
    EXPECT_EQ(a->getDefinesKey(), key);
    a->define("X", Value(2));
    EXPECT_NE(a->getDefinesKey(), key);
    // The key is the combine of the FNV-1a of "X2Y1" into 0.
    uint32_t expected = 0;
    hashCombine(expected, hashString("X2Y1"));
    EXPECT_EQ(a->getDefinesKey(), expected);
    // A three-argument pass computes its key at once.
    Owned<Pass> c(new Pass("p", Pass::Properties{}, DefineMap{{"Y", Value(true)}, {"X", Value(2)}}));
    EXPECT_EQ(c->getDefinesKey(), expected);
}

// extractDefines walks from the root down, appending each pass's define map and combining each key
// into the hash in that order, here starting from 7. getDefine on the child falls back to the
// root's A, and gives null for a name neither pass has.
TEST(Pass, ExtractDefinesIsRootFirst) {
    Owned<Pass> root(new Pass("p", nullptr));
    Owned<Pass> child(new Pass("p", root.get()));
    root->define("A", Value(1));
    child->define("B", Value(2));
    uint32_t hash = 7;
    DefineList list;
    child->extractDefines(hash, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], &root->getDefines());
    EXPECT_EQ(list[1], &child->getDefines());
    uint32_t expected = 7;
    hashCombine(expected, root->getDefinesKey());
    hashCombine(expected, child->getDefinesKey());
    EXPECT_EQ(hash, expected);
    ASSERT_NE(child->getDefine("A"), nullptr);
    EXPECT_EQ(child->getDefine("A")->asInt(), 1);
    EXPECT_EQ(child->getDefine("none"), nullptr);
}

// A child holds a reference to its parent, so the root outlives the release of its creator
// reference. Copying the child into its own parent would make the parent its own ancestor. After
// that copy the parent still has no parent, and the child's inherited cull mode is unchanged.
TEST(Pass, KeepsItsParentAliveAndRefusesCycles) {
    Pass* root = new Pass("p", nullptr);
    Pass* child = new Pass("p", root);
    root->release();  // the child still holds it
    EXPECT_EQ(child->getParent()->getProgramName(), "p");
    EXPECT_EQ(child->getState(Pass::CULL_MODE), GL_BACK);
    // A copy of the child given to its own parent would make a loop.
    ScopedLogCapture log;
    Pass* parent = child->getParent();
    parent->copy(*child);
    EXPECT_EQ(parent->getParent(), nullptr);
    EXPECT_EQ(child->getState(Pass::CULL_MODE), GL_BACK);
    child->release();
}

// Setting a texture by name on a child with no parameter of its own first copies the root's
// parameter into the child, so the root keeps its plain texture. An alpha-atlas texture sets a
// QZ_USE_ALPHA_ATLAS_ define for that name to true, and a plain texture then turns the existing
// define false. A name found nowhere changes nothing.
TEST(Pass, TextureBindingByNameCopiesInheritedParameterAndTracksAlphaAtlas) {
    FakeTexture* plain = new FakeTexture(false);
    FakeTexture* atlas = new FakeTexture(true);
    Owned<Pass> root(new Pass("p", nullptr));
    root->setProperty("texture", Parameter("texture", Parameter::TEXTURE_2D, plain));
    Owned<Pass> child(new Pass("p", root.get()));
    child->setProperty("texture", static_cast<void*>(atlas));
    EXPECT_EQ(child->getProperty("texture")->getValue(), atlas);
    EXPECT_EQ(root->getProperty("texture")->getValue(), plain);
    ASSERT_NE(child->getDefine("QZ_USE_ALPHA_ATLAS_texture"), nullptr);
    EXPECT_TRUE(child->getDefine("QZ_USE_ALPHA_ATLAS_texture")->asBool());
    // Back to a plain texture: the define exists, so it turns false.
    child->setProperty("texture", static_cast<void*>(plain));
    EXPECT_FALSE(child->getDefine("QZ_USE_ALPHA_ATLAS_texture")->asBool());
    // No parameter anywhere: nothing happens.
    child->setProperty("missing", static_cast<void*>(plain));
    EXPECT_EQ(child->getProperty("missing"), nullptr);
    plain->release();
    atlas->release();
}

namespace {

// Builds an effect of one technique whose passes are named p0, p1 and so on. Passes and technique
// are released once handed over, so the effect holds what references remain.
Effect* makeEffect(int passes) {
    std::vector<Pass*> list;
    for (int i = 0; i < passes; ++i) {
        Pass* pass = new Pass("p" + std::to_string(i), nullptr);
        list.push_back(pass);
    }
    Technique* technique = new Technique("t", list);
    for (Pass* pass : list) pass->release();
    Effect* effect = new Effect();
    effect->init({technique});
    technique->release();
    return effect;
}

}  // namespace

// An index past the passes, or a negative index other than the default, logs a debug line naming
// the method and index. It changes nothing, not even the dirty flag, while a valid index marks the
// effect dirty.
TEST(EffectBase, PassIndexTable) {
    Owned<Effect> effect(makeEffect(2));
    effect->setDirty(false);
    ScopedLogCapture log;
    effect->define("A", Value(1), 5);
    EXPECT_FALSE(effect->isDirty());
    effect->setCullMode(GL_FRONT, -2);
    effect->setBlend(true, 1, 2, 3, 4, 5, 6, 7, 2);
    effect->setStencilTest(0, 9);
    effect->setStencil(1, 2, 3, 4, 5, 6, 7, 3);
    effect->setDepth(true, true, 1, 4);
    effect->setProperty("x", Parameter("x", Parameter::FLOAT), 2);
    effect->setProperty("x", static_cast<void*>(nullptr), 2);
    EXPECT_EQ(effect->getDefine("A", 2), nullptr);
    EXPECT_EQ(effect->getProperty("x", 7), nullptr);
    EXPECT_EQ(log.out(),
              "D/renderer (66): EffectBase::define error passIdx [5]\n"
              "D/renderer (149): EffectBase::setCullMode error passIdx [-2]\n"
              "D/renderer (167): EffectBase::setBlend error passIdx [2]\n"
              "D/renderer (185): EffectBase::setStencilTest error passIdx [9]\n"
              "D/renderer (203): EffectBase::setStencil error passIdx [3]\n"
              "D/renderer (222): EffectBase::setDepth error passIdx [4]\n"
              "D/renderer (109): EffectBase::setProperty error passIdx [2]\n"
              "D/renderer (129): EffectBase::setProperty error passIdx [2]\n"
              "D/renderer (43): EffectBase::getDefine error passIdx [2]\n"
              "D/renderer (86): EffectBase::getProperty error passIdx [7]\n");
    EXPECT_FALSE(effect->isDirty());

    effect->define("A", Value(1), 1);
    EXPECT_TRUE(effect->isDirty());
    // -1 searches the passes in order.
    effect->define("A", Value(7), 0);
    // Pass 0 is searched first, so its 7 is found before pass 1's 1.
    EXPECT_EQ(effect->getDefine("A")->asInt(), 7);
    // setStencil with no index applies to every pass and writes the front and back entries alike;
    // 0x1ff & 0xff is 0xff.
    effect->setStencil(GL_EQUAL, 3, 0x1ff & 0xff, GL_KEEP, GL_KEEP, GL_REPLACE, 0x0f);
    Pass* pass = effect->getPasses()[1];
    EXPECT_EQ(pass->getState(Pass::STENCIL_TEST), 1);
    // The seven front-face stencil entries are laid out in the same order as the back ones, so
    // offset i names the same setting on both faces.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(pass->getState(Pass::STENCIL_FUNC_FRONT + i), pass->getState(Pass::STENCIL_FUNC_BACK + i)) << i;
    }
    effect->setStencilTest(0);
    EXPECT_EQ(pass->getState(Pass::STENCIL_TEST), 0);
}

// An out-of-range technique index leaves the current technique in place. A copy gets new passes
// with the same defines and technique id, and changing a define on the copy leaves the original at
// 3.
TEST(Effect, TechniquesSwitchCopyAndClear) {
    Owned<Effect> effect(makeEffect(2));
    EXPECT_EQ(effect->getPasses().size(), 2u);
    effect->getPasses()[0]->define("D", Value(3));
    effect->switchTechnique(4);  // out of range: unchanged
    EXPECT_EQ(effect->getPasses().size(), 2u);

    Owned<Effect> copy(new Effect());
    copy->copy(effect.get());
    ASSERT_EQ(copy->getPasses().size(), 2u);
    EXPECT_NE(copy->getPasses()[0], effect->getPasses()[0]);
    EXPECT_EQ(copy->getPasses()[0]->getDefine("D")->asInt(), 3);
    EXPECT_EQ(copy->getCurrentTechnique()->getID(), effect->getCurrentTechnique()->getID());
    copy->getPasses()[0]->define("D", Value(4));
    EXPECT_EQ(effect->getPasses()[0]->getDefine("D")->asInt(), 3);

    // Clearing leaves no technique and no passes to draw.
    effect->clear();
    EXPECT_EQ(effect->getCurrentTechnique(), nullptr);
    EXPECT_TRUE(effect->getPasses().empty());
    effect->define("D", Value(1));  // no pass: nothing to do
    EXPECT_EQ(effect->getDefine("D"), nullptr);
}

// Adding a stage twice returns the same id, and an unknown name gives -1. setStages ORs together
// the ids of the known names and drops the unknown ones. setPass inserts at the index, so p2 at 0
// pushes p1 to 1. Index 5 is past the two passes, so it is logged and the list stays at two.
TEST(Technique, StagesAndPassInsertion) {
    Config::addStage("test_a");
    const uint32_t b = Config::addStage("test_b");
    EXPECT_EQ(Config::addStage("test_b"), b);
    EXPECT_EQ(Config::getStageID("never"), -1);
    Owned<Technique> technique(new Technique("t", {}));
    technique->setStages({"test_a", "unknown", "test_b"});
    EXPECT_EQ(technique->getStageIDs(),
              static_cast<uint32_t>(Config::getStageID("test_a")) | b);
    Pass* p1 = new Pass("one", nullptr);
    Pass* p2 = new Pass("two", nullptr);
    technique->setPass(0, p1);
    technique->setPass(0, p2);
    ScopedLogCapture log;
    technique->setPass(5, p1);
    EXPECT_EQ(technique->getPasses().size(), 2u);
    EXPECT_EQ(technique->getPasses()[0], p2);
    p1->release();
    p2->release();
}

// A variant starts out reading the effect's properties and defines. A property set on it overrides
// only the variant, and the variant keeps the effect alive after the caller's release. A copy of a
// variant shares its effect and pass parents and keeps the overridden texture. Once all are
// released, both textures are back to one reference.
TEST(EffectVariant, OverridesWithoutTouchingTheEffectAndKeepsItAlive) {
    FakeTexture* base = new FakeTexture();
    FakeTexture* mine = new FakeTexture();
    Effect* effect = makeEffect(1);
    effect->setProperty("texture", Parameter("texture", Parameter::TEXTURE_2D, base));
    effect->define("USE", Value(true));
    EffectVariant* variant = new EffectVariant(effect);
    EXPECT_TRUE(variant->isVariantDirty());
    ASSERT_EQ(variant->getPasses().size(), 1u);
    // Inherits everything at first.
    EXPECT_EQ(variant->getProperty("texture")->getValue(), base);
    EXPECT_TRUE(variant->getDefine("USE")->asBool());
    variant->setProperty("texture", static_cast<void*>(mine));
    EXPECT_EQ(variant->getProperty("texture")->getValue(), mine);
    EXPECT_EQ(effect->getProperty("texture")->getValue(), base);

    // The effect lives on while the variant does.
    effect->release();
    EXPECT_EQ(variant->getEffect()->getPasses().size(), 1u);
    EXPECT_TRUE(variant->getDefine("USE")->asBool());

    EffectVariant* copy = new EffectVariant();
    variant->updateHash(42);
    copy->copy(variant);
    // The hash 42 set on the original is not carried into the copy, which starts at 0.
    EXPECT_EQ(copy->getHash(), 0);
    EXPECT_EQ(copy->getEffect(), variant->getEffect());
    EXPECT_EQ(copy->getProperty("texture")->getValue(), mine);
    EXPECT_EQ(copy->getPasses()[0]->getParent(), variant->getPasses()[0]->getParent());
    variant->release();
    EXPECT_TRUE(copy->getDefine("USE")->asBool());
    copy->release();
    EXPECT_EQ(base->getReferenceCount(), 1);
    EXPECT_EQ(mine->getReferenceCount(), 1);
    base->release();
    mine->release();
}

// Texture lists of every length, a one-texture list included, hold the same
// textures through every way a parameter is made, copied and moved, and
// through the copies effects and variants make of their passes: what is
// read back is the list given, the count is its length, and each texture
// is held exactly once per holder.
TEST(Parameter, TextureListsOfAnyLengthSurviveEveryCopy) {
    FakeTexture* a = new FakeTexture(true);
    FakeTexture* b = new FakeTexture();
    const std::vector<Texture*> lists[] = {{}, {a}, {nullptr}, {a, b}, {a, nullptr}, {b, nullptr, a}};
    for (const std::vector<Texture*>& list : lists) {
        SCOPED_TRACE(::testing::Message() << "a list of " << list.size());
        int uses = 0;
        for (Texture* t : list) uses += t == a ? 1 : 0;
        // Checks that a parameter reads back as exactly the list given, with its length as the
        // count.
        const auto holds = [&](const Parameter& p, const char* how) {
            EXPECT_EQ(p.getType(), Parameter::TEXTURE_2D) << how;
            EXPECT_EQ(p.getCount(), list.size()) << how;
            EXPECT_EQ(p.getTextureArray(), list) << how;
            // A list of one reads as that texture, as a single texture does.
            if (list.size() == 1) {
                EXPECT_EQ(p.getValue(), list[0]) << how;
            }
        };
        {
            Parameter p("tex", Parameter::TEXTURE_2D, list);
            holds(p, "made");
            EXPECT_EQ(a->getReferenceCount(), 1 + uses);
            Parameter copied(p);
            holds(copied, "copied");
            Parameter assigned("old", Parameter::TEXTURE_2D, std::vector<Texture*>{b, b});
            assigned = copied;
            holds(assigned, "assigned");
            EXPECT_EQ(a->getReferenceCount(), 1 + 3 * uses);
            Parameter moved(std::move(copied));
            holds(moved, "moved");
            Parameter moveAssigned("old", Parameter::TEXTURE_2D, b);
            moveAssigned = std::move(moved);
            holds(moveAssigned, "move-assigned");
            EXPECT_EQ(a->getReferenceCount(), 1 + 3 * uses);

            // Passes made with the list, copied by an effect copy and by a
            // variant copy; the variant's own pass holds a copy too.
            Effect* effect = makeEffect(1);
            effect->setProperty("tex", p);
            Pass* made = new Pass("p", Pass::Properties{{hashString("tex"), p}}, DefineMap{});
            EXPECT_EQ(a->getReferenceCount(), 1 + 5 * uses);
            holds(*made->getProperty("tex"), "a pass made with it");
            made->release();
            Effect* effectCopy = new Effect();
            effectCopy->copy(effect);
            effect->release();
            holds(*effectCopy->getProperty("tex"), "an effect copy");
            EffectVariant* variant = new EffectVariant(effectCopy);
            variant->setProperty("tex", p);
            EffectVariant* variantCopy = new EffectVariant();
            variantCopy->copy(variant);
            variant->release();
            effectCopy->release();
            holds(*variantCopy->getProperty("tex"), "a variant copy");
            EXPECT_EQ(a->getReferenceCount(), 1 + 5 * uses);
            variantCopy->release();
        }
        // With every holder out of scope or released, each texture is back to new's one reference.
        EXPECT_EQ(a->getReferenceCount(), 1);
        EXPECT_EQ(b->getReferenceCount(), 1);
    }
    a->release();
    b->release();
}

// Textures are held only by a texture parameter, and a texture parameter
// holds textures only: a texture given for a number type, or a typed array
// for a texture type, logs and is not held (released as a number buffer,
// or its bytes read as textures by the draw, it would break the heap).
TEST_F(TypedArrayParameter, TexturesAndTypedArraysNeverShareAParameter) {
    FakeTexture* t = new FakeTexture();
    const float data[8] = {};
    se::Object* array = se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, data, sizeof data);
    ASSERT_NE(array, nullptr);
    {
        ScopedLogCapture log;
        Parameter number("n", Parameter::FLOAT, t);
        EXPECT_EQ(number.getValue(), nullptr);
        EXPECT_EQ(t->getReferenceCount(), 1);
        Parameter numbers("n", Parameter::FLOAT4, std::vector<Texture*>{t, t});
        EXPECT_EQ(numbers.getValue(), nullptr);
        EXPECT_EQ(t->getReferenceCount(), 1);
        Parameter attached("t", Parameter::TEXTURE_2D, 2, array);
        EXPECT_EQ(attached.getTypedArray(), nullptr);
        EXPECT_EQ(attached.getData(), nullptr);
        EXPECT_EQ(attached.getCount(), 0u);
        Parameter one("t", Parameter::TEXTURE_2D, t);
        one.setTypedArray(array);
        EXPECT_EQ(one.getData(), t);
        EXPECT_EQ(one.getTextureArray(), std::vector<Texture*>{t});
        EXPECT_EQ(array->getRootCount(), 0u);
        EXPECT_NE(log.out().find("Parameter n: textures given for type 13\n"), std::string::npos) << log.out();
        EXPECT_NE(log.out().find("Parameter t: a texture takes no typed array\n"), std::string::npos) << log.out();
    }
    EXPECT_EQ(t->getReferenceCount(), 1);
    t->release();
    array->decRef();
}
