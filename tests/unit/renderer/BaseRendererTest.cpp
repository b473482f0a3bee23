// Program library and base renderer on the GL call recorder: template
// definition and program caching, stage collection and order, per-pass
// draws, parameter uploads and skipped passes.
#include "RendererFixture.h"

#include "renderer/core/Config.h"
#include "renderer/gfx/Texture2D.h"

#include <cstring>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;
using Parameter = Technique::Parameter;

namespace {

// Exposes stage registration. Each added stage records "name:" followed by the pass count of every
// item it receives, then draws every item. So "second:11" means two items of one pass each.
class RecordingRenderer : public BaseRenderer {
public:
    std::vector<std::string> calls;
    void add(const std::string& stage) {
        registerStage(stage, [this, stage](const View&, std::vector<StageItem>& items) {
            std::string line = stage + ":";
            for (const StageItem& item : items) line += std::to_string(item.passes.size());
            calls.push_back(line);
            for (const StageItem& item : items) _draw(item);
        });
    }
    // Writes the renderer's own define map and key directly, so a test can set a renderer-level
    // define.
    void setRendererDefine(const std::string& name, const Value& value, uint32_t key) {
        _defines[name] = value;
        _definesKey = key;
    }
};

}  // namespace

// Defining a name that already exists logs a warning and keeps the original template. Template ids
// follow list order, so "other" is one past "sprite", and defines given as maps get an _offset of
// 1, then 2. An unknown template gives no program. A program is built once per template and key:
// key 11 again returns the cached one and key 12 builds a second, for two CreateProgram calls and
// two cached programs.
TEST_F(RendererTest, ProgramLibDefinesOnceCachesAndTakesTheFastPath) {
    std::vector<ProgramLib::Template> list = templates();
    ProgramLib lib(device, list);
    ScopedLogCapture log;
    ValueVector none;
    lib.define("sprite", "changed", "changed", none);
    EXPECT_EQ(log.out(), "W/renderer (194): Failed to define shader sprite: already exists.\n");
    const ProgramLib::Template* t = lib.getTemplate(hashString("sprite"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->vert, "\nuniform mat4 qz_matWorld;\nvoid main() {}\n");
    EXPECT_EQ(lib.getTemplate(hashString("other"))->id, t->id + 1);

    ValueVector described{Value(ValueMap{{"name", Value("A")}}), Value(ValueMap{{"name", Value("B")}})};
    lib.define("described", "", "", described);
    const ValueVector& kept = lib.getTemplate(hashString("described"))->defines;
    EXPECT_EQ(kept[0].asValueMap().at("_offset").asInt(), 1);
    EXPECT_EQ(kept[1].asValueMap().at("_offset").asInt(), 2);

    EXPECT_EQ(lib.getProgram(hashString("missing"), 0, {}), nullptr);

    DefineMap defines{{"QZ_NUM_LIGHTS", Value(3)}, {"FLAG", Value(true)}};
    rec.clear();
    Program* p = lib.getProgram(hashString("sprite"), 11, {&defines});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rec.callsStartingWith("CreateProgram").size(), 1u);
    const std::vector<std::string> sources = shaderTexts();
    ASSERT_EQ(sources.size(), 2u);
    // The define lines come first, FLAG before QZ_NUM_LIGHTS. QZ_NUM_LIGHTS 3 then expands the
    // light line three times, as light0 to light2.
    EXPECT_EQ(sources[1],
              "#define FLAG 1\n#define QZ_NUM_LIGHTS 3\n\n\nlight0;\n\nlight1;\n\nlight2;\n\nvoid main() {}\n");
    // Same key: the same program without building; another key: a new one.
    EXPECT_EQ(lib.getProgram(hashString("sprite"), 11, {&defines}), p);
    Program* q = lib.getProgram(hashString("sprite"), 12, {&defines});
    EXPECT_NE(q, p);
    EXPECT_EQ(lib.getProgram(hashString("sprite"), 11, {&defines}), p);  // from the cache
    EXPECT_EQ(rec.callsStartingWith("CreateProgram").size(), 2u);
    EXPECT_EQ(lib.getCacheSize(), 2u);
}

// The view runs stages in its own order, skips "unregistered" and runs "first" twice. "second"
// gets twoFirst's "other" pass and secondOnly as two items of one pass each. "first" gets
// twoFirst's two passes as one item, both times. The third model, with culling mask 2, is not seen
// by a view with mask 1.
TEST_F(RendererTest, StagesCollectPassesByStageInViewOrder) {
    RecordingRenderer* r = keep(new RecordingRenderer());
    std::vector<ProgramLib::Template> list = templates();
    r->init(device, list);
    r->add("first");
    r->add("second");
    Scene scene;
    Effect* twoFirst = effect({{"sprite", "first"}, {"other", "second"}, {"other", "first"}});
    Effect* secondOnly = effect({{"sprite", "second"}});
    scene.addModel(model(twoFirst));
    scene.addModel(model(secondOnly));
    scene.addModel(model(secondOnly, 2));  // not seen by a view with mask 1
    View view;
    view.stages = {"second", "first", "unregistered", "first"};
    view.cullingMask = 1;
    rec.clear();
    r->_render(view, &scene);
    EXPECT_EQ(r->calls, (std::vector<std::string>{"second:11", "first:2", "first:2"}));
    // second: 1 + 1 passes; first: 2 passes twice.
    EXPECT_EQ(rec.callsStartingWith("DrawArrays").size(), 2u + 2u + 2u);
    EXPECT_TRUE(rec.has(C("Viewport", 0, 0, 1, 1)));
}

// The pass naming the unknown template "nowhere" is skipped, and only the sprite pass draws in
// both frames. The warning is logged once, not once per frame.
TEST_F(RendererTest, MissingTemplateSkipsThePassWithOneWarningAndDropsItsState) {
    RecordingRenderer* r = keep(new RecordingRenderer());
    std::vector<ProgramLib::Template> list = templates();
    r->init(device, list);
    r->add("s");
    Scene scene;
    scene.addModel(model(effect({{"nowhere", "s"}, {"sprite", "s"}})));
    View view;
    view.stages = {"s"};
    ScopedLogCapture log;
    for (int frame = 0; frame < 2; ++frame) {
        rec.clear();
        r->_render(view, &scene);
        // Only the second pass draws, and its program is the sprite's.
        EXPECT_EQ(rec.callsStartingWith("DrawArrays").size(), 1u);
    }
    const std::string out = log.out();
    const size_t at = out.find("No program for shader nowhere: pass skipped\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.find("No program", at + 1), std::string::npos);
    // A pass alone with no program leaves nothing set for the next draw.
    Scene lonely;
    lonely.addModel(model(effect({{"nowhere", "s"}})));
    r->_render(view, &lonely);
    // With only the skipped pass, the device's next state keeps no program and no vertex buffers.
    EXPECT_EQ(device->getNextState().program, nullptr);
    for (VertexBuffer* vb : device->getNextState().vertexBuffers) EXPECT_EQ(vb, nullptr);
}

// Each parameter is uploaded by its type: the INT3 array as 12 bytes of int, the FLOAT4 with no
// data as zeros, and the texture with no value as the fallback texture on unit 0. u_unused leaves
// no uniform on the device. A default-constructed Parameter handed to the renderer logs an
// unknown-type warning.
TEST_F(RendererTest, ParametersUploadByTypeWithDefaults) {
    RecordingRenderer* r = keep(new RecordingRenderer());
    std::vector<ProgramLib::Template> list = templates();
    Texture2D* fallback = keep(new Texture2D());
    Texture::Options options;
    fallback->init(device, options);
    r->init(device, list, fallback);
    r->add("s");
    Effect* e = effect({{"sprite", "s"}});
    const int ints[] = {4, -5, 6};
    e->setProperty("u_int3", Parameter("u_int3", Parameter::INT3, ints, 1));
    e->setProperty("u_color", Parameter("u_color", Parameter::FLOAT4, static_cast<const float*>(nullptr), 1));
    e->setProperty("u_tex", Parameter("u_tex", Parameter::TEXTURE_2D));
    e->setProperty("u_unused", Parameter("u_unused", Parameter::FLOAT));
    Scene scene;
    scene.addModel(model(e));
    View view;
    view.stages = {"s"};
    // Preset to 9s, so the upload of zeros can be seen replacing it.
    device->setUniformf4(hashName("u_color"), 9, 9, 9, 9);
    r->_render(view, &scene);

    const DeviceGraphics::Uniform* i3 = device->getUniform(hashName("u_int3"));
    ASSERT_NE(i3, nullptr);
    EXPECT_EQ(i3->elementType, UniformElementType::INT);
    ASSERT_EQ(i3->bytes, 12);
    EXPECT_EQ(memcmp(i3->value, ints, 12), 0);
    // No value: zeros replace what the device held.
    const DeviceGraphics::Uniform* color = device->getUniform(hashName("u_color"));
    ASSERT_EQ(color->bytes, 16);
    const float zeros[4] = {};
    EXPECT_EQ(memcmp(color->value, zeros, 16), 0);
    // No texture: the default texture on unit 0.
    ASSERT_FALSE(device->getCurrentState().textureUnits.empty());
    EXPECT_EQ(device->getCurrentState().textureUnits[0], fallback);
    EXPECT_EQ(device->getUniform(hashName("u_unused")), nullptr);

    ScopedLogCapture log;
    r->setProperty(Parameter());
    EXPECT_EQ(log.out(), "W/renderer (209): Failed to set technique property, type unknown\n");
}

// Blend, depth, stencil and cull settings on the effect's pass reach the device's current state
// after one draw. The single setStencil call is read back through both back and front entries.
TEST_F(RendererTest, PassStateReachesTheDevice) {
    RecordingRenderer* r = keep(new RecordingRenderer());
    std::vector<ProgramLib::Template> list = templates();
    r->init(device, list);
    r->add("s");
    Effect* e = effect({{"sprite", "s"}});
    e->setBlend(true, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_ONE, GL_ZERO, 0x01020304u);
    e->setDepth(true, true, GL_LEQUAL);
    e->setStencil(GL_EQUAL, 1, 0xff, GL_KEEP, GL_KEEP, GL_REPLACE, 0x0f);
    e->setCullMode(GL_NONE);
    Scene scene;
    scene.addModel(model(e));
    View view;
    view.stages = {"s"};
    r->_render(view, &scene);
    const GraphicsState& s = device->getCurrentState();
    EXPECT_TRUE(s.blend);
    EXPECT_EQ(s.blendSrc, GL_ONE);
    EXPECT_EQ(s.blendDst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(s.blendDstAlpha, GL_ZERO);
    EXPECT_EQ(s.blendColor, 0x01020304u);
    EXPECT_TRUE(s.depthTest);
    EXPECT_TRUE(s.depthWrite);
    EXPECT_EQ(s.depthFunc, GL_LEQUAL);
    EXPECT_TRUE(s.stencilTest);
    EXPECT_EQ(s.stencilFuncBack, GL_EQUAL);
    EXPECT_EQ(s.stencilZPassOpFront, GL_REPLACE);
    EXPECT_EQ(s.stencilWriteMaskBack, 0x0fu);
    EXPECT_EQ(s.cullMode, GL_NONE);
}

// The renderer's QZ_NUM_LIGHTS 2 wins over the pass's 7. Only "#define QZ_NUM_LIGHTS 2" appears,
// and the light line expands to light0 and light1 only.
TEST_F(RendererTest, RendererDefinesOverridePassDefines) {
    RecordingRenderer* r = keep(new RecordingRenderer());
    std::vector<ProgramLib::Template> list = templates();
    r->init(device, list);
    r->add("s");
    r->setRendererDefine("QZ_NUM_LIGHTS", Value(2), 99);
    Effect* e = effect({{"sprite", "s"}});
    e->define("QZ_NUM_LIGHTS", Value(7));
    Scene scene;
    scene.addModel(model(e));
    View view;
    view.stages = {"s"};
    rec.shaderSources.clear();
    r->_render(view, &scene);
    const std::vector<std::string> sources = shaderTexts();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].find("#define QZ_NUM_LIGHTS 7"), std::string::npos);
    EXPECT_NE(sources[1].find("#define QZ_NUM_LIGHTS 2\n"), std::string::npos);
    EXPECT_NE(sources[1].find("light1;"), std::string::npos);
    EXPECT_EQ(sources[1].find("light2;"), std::string::npos);
}

// A texture list reaches the draw as the textures it holds: one texture on
// one unit for a list of one (as a single texture), one unit each for
// longer lists, the default texture for an empty one; the same for an
// effect copy and for a variant of it.
TEST_F(RendererTest, TextureListsBindTheirTexturesAtTheDraw) {
    RecordingRenderer* r = keep(new RecordingRenderer());
    std::vector<ProgramLib::Template> list = templates();
    Texture::Options options;
    Texture2D* fallback = keep(new Texture2D());
    Texture2D* a = keep(new Texture2D());
    Texture2D* b = keep(new Texture2D());
    Texture2D* stale = keep(new Texture2D());
    for (Texture2D* t : {fallback, a, b, stale}) t->init(device, options);
    r->init(device, list, fallback);
    r->add("s");
    View view;
    view.stages = {"s"};
    // Each case holds the list set on the parameter, the texture expected on each unit after the
    // draw, and the unit numbers uploaded to the sampler.
    struct Case {
        std::vector<Texture*> list;
        std::vector<Texture*> bound;  // units 0, 1, ... at the draw
        std::vector<int> units;       // what the sampler reads
    } cases[] = {
        {{}, {fallback}, {0}},
        {{a}, {a}, {0}},
        {{b}, {b}, {0}},
        {{a, b}, {a, b}, {0, 1}},
        {{b, a}, {b, a}, {0, 1}},
    };
    for (const Case& c : cases) {
        Effect* e = effect({{"sprite", "s"}});
        e->setProperty("u_tex", Parameter("u_tex", Parameter::TEXTURE_2D, c.list));
        Effect* copy = keep(new Effect());
        copy->copy(e);
        EffectVariant* variant = keep(new EffectVariant(copy));
        // Each case is drawn three ways: the effect itself, a copy of it, and a variant of the
        // copy.
        for (EffectBase* drawn : std::initializer_list<EffectBase*>{e, copy, variant}) {
            SCOPED_TRACE(::testing::Message() << "a list of " << c.list.size() << ", effect "
                                              << (drawn == e ? "given" : drawn == copy ? "copied" : "variant"));
            // What the draw must replace: another texture on the units, another unit read.
            device->setTexture(hashName("stale"), stale, 0);
            device->setTexture(hashName("stale"), stale, 1);
            device->setUniformi(hashName("u_tex"), 7);
            Scene scene;
            scene.addModel(model(drawn));
            r->_render(view, &scene);
            const GraphicsState& state = device->getCurrentState();
            for (size_t unit = 0; unit < c.bound.size(); ++unit) {
                EXPECT_EQ(state.getTexture(unit), c.bound[unit]) << "unit " << unit;
            }
            const DeviceGraphics::Uniform* sampler = device->getUniform(hashName("u_tex"));
            ASSERT_NE(sampler, nullptr);
            ASSERT_EQ(sampler->elementType, UniformElementType::INT);
            // One 4-byte int is uploaded per unit: a list of two gives 8 bytes, and any shorter
            // list gives 4.
            ASSERT_EQ(sampler->bytes, static_cast<int32_t>(c.units.size() * 4));
            EXPECT_EQ(memcmp(sampler->value, c.units.data(), c.units.size() * 4), 0);
        }
    }
}

// Units are handed out from 0 up to limit - 1. Asking once more still returns the next number,
// limit, and logs a warning naming the 16 units this device supports.
TEST_F(RendererTest, TextureUnitOverflowIsReported) {
    RecordingRenderer* r = keep(new RecordingRenderer());
    std::vector<ProgramLib::Template> list = templates();
    r->init(device, list);
    const int limit = device->getCapacity().maxTextureUnits;
    for (int i = 0; i < limit; ++i) EXPECT_EQ(r->allocTextureUnit(), i);
    ScopedLogCapture log;
    EXPECT_EQ(r->allocTextureUnit(), limit);
    EXPECT_EQ(log.out(), "W/renderer (376): Trying to use 16 texture uints while this GPU only supports 16\n");
}

// The factory makes ints counting up from 1, and the pool starts with room for 2, so a third add
// doubles it to 4. After reset, add hands out the existing objects again from the start, so the
// next add returns 1. get with an index past what is in use logs a warning and returns null.
TEST(RecyclePool, GrowsByDoublingAndReportsBadIndices) {
    int made = 0;
    RecyclePool<int> pool([&made] { ++made; return new int(made); }, 2);
    EXPECT_EQ(*pool.add(), 1);
    EXPECT_EQ(*pool.add(), 2);
    EXPECT_EQ(*pool.add(), 3);
    EXPECT_EQ(pool.getCapacity(), 4u);
    pool.reset();
    EXPECT_EQ(*pool.add(), 1);
    ScopedLogCapture log;
    EXPECT_EQ(pool.get(1), nullptr);
    EXPECT_EQ(log.out(), "W/renderer (66): Failed to get data 1, index not found.\n");
}
