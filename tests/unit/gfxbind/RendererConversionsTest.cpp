// The renderer's record conversions from and to script values: shader
// templates (with the precision qualifiers stripped), define templates,
// parameter lists and maps, texture lists, and the parameter map keyed by
// the renderer's one name hash (FNV-1a).
#include <gtest/gtest.h>

#include "platform/Log.h"
#include "renderer/gfx/NameHash.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/Texture2D.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_renderer_conversions.h"
#include "support/EngineSupport.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

using tarvo2d::renderer::ProgramLib;
using tarvo2d::renderer::TechniqueParameter;

// The fixture starts the script engine with a registration callback that registers nothing, so
// only plain script values reach the conversions.
class RendererRecords : public ::testing::Test {
protected:
    void SetUp() override {
        _engine = se::ScriptEngine::getInstance();
        ASSERT_TRUE(enginetest::start({[](se::Object*) { return true; }}));
    }
    void TearDown() override { _engine->cleanup(); }
    // Evaluates code and returns its result; a failed evaluation fails the test and prints the
    // code.
    se::Value eval(const std::string& code) {
        se::Value result;
        EXPECT_TRUE(_engine->evalString(code.c_str(), static_cast<ssize_t>(code.size()), &result, "test.js")) << code;
        return result;
    }
    // Serialises a script value to a comparable string by storing it in the global __v and calling
    // JSON.stringify on it.
    std::string describe(const se::Value& v) {
        _engine->getGlobalObject()->setProperty("__v", v);
        return eval("JSON.stringify(__v)").toString();
    }
    se::ScriptEngine* _engine = nullptr;
};

TEST_F(RendererRecords, ShaderTemplatesLoseTheirPrecisionAndCheckEveryKey) {
    ProgramLib::Template t;
    ASSERT_TRUE(seval_to_ProgramLib_Template(
        eval("({id: 7, name: 'sprite', vert: 'precision highp float;\\nuniform lowp vec4 c;', frag: 'x', "
             "defines: [{name: 'A'}]})"),
        &t));
    EXPECT_EQ(t.id, 7);
    EXPECT_EQ(t.name, "sprite");
    // Precision statements and qualifiers are stripped from the shader source while the rest of
    // each declaration stays.
    EXPECT_EQ(t.vert.find("precision"), std::string::npos) << t.vert;
    EXPECT_EQ(t.vert.find("lowp"), std::string::npos) << t.vert;
    EXPECT_NE(t.vert.find("uniform vec4 c;"), std::string::npos) << t.vert;
    EXPECT_EQ(t.defines.size(), 1u);
    struct Case {
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"5", "Convert parameter to ProgramLib Template failed!"},
        {"({id: 'x'})", "Convert id failed!"},
        {"({defines: 5})", "Convert defines failed!"},
    };
    for (const Case& c : cases) {
        tarvo2d::ScopedLogCapture log;
        ProgramLib::Template bad;
        EXPECT_FALSE(seval_to_ProgramLib_Template(eval(c.value), &bad)) << c.value;
        // Each bad value fails to convert and logs a message naming the field that failed.
        EXPECT_NE(log.all().find(c.message), std::string::npos) << c.value << ": " << log.all();
    }
    // a list keeps the templates that convert
    std::vector<ProgramLib::Template> list;
    // A list conversion succeeds but drops elements that fail, here 3 and {id: 'x'}, keeping a and
    // b.
    EXPECT_TRUE(seval_to_std_vector_ProgramLib_Template(eval("[{name: 'a'}, 3, {id: 'x'}, {name: 'b'}]"), &list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, "b");
    // A value that is not an array fails.
    EXPECT_FALSE(seval_to_std_vector_ProgramLib_Template(eval("'no'"), &list));
}

TEST_F(RendererRecords, ParameterMapIsKeyedByTheNameHash) {
    std::unordered_map<uint32_t, TechniqueParameter> map;
    ASSERT_TRUE(seval_to_EffectProperty(
        eval("({tint: {name: 'tint', type: 16, value: new Float32Array([1, 2, 3, 4])}, skipped: 5})"), &map));
    // Only the entry shaped like a parameter is kept; `skipped: 5` is dropped.
    ASSERT_EQ(map.size(), 1u);
    // FNV-1a of "tint": basis 2166136261, prime 16777619
    uint32_t h = 2166136261u;
    for (char c : std::string("tint")) {
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    ASSERT_EQ(map.count(h), 1u);
    EXPECT_EQ(map.at(h).getCount(), 1u);
    EXPECT_EQ(map.at(h).getType(), TechniqueParameter::FLOAT4);
    // null converts successfully to an empty map and clears the earlier entries.
    EXPECT_TRUE(seval_to_EffectProperty(eval("null"), &map));
    EXPECT_TRUE(map.empty());
    tarvo2d::ScopedLogCapture log;
    // A number is not a map, so conversion fails and logs.
    EXPECT_FALSE(seval_to_EffectProperty(eval("7"), &map));
    EXPECT_NE(log.all().find("Convert parameter to EffectProperty failed!"), std::string::npos);
}

TEST_F(RendererRecords, ParametersBackToScript) {
    struct Case {
        const char* parameter;
        const char* script;
    };
    // Vector values come back as x/y/z objects, 3.7 comes back as 3 for type 5, and a parameter
    // without a value comes back as null.
    const Case cases[] = {
        {"({name: 'a', type: 15, value: new Float32Array([1, 2, 3])})", "{\"x\":1,\"y\":2,\"z\":3}"},
        {"({name: 'a', type: 6, value: new Int32Array([4, 5])})", "{\"x\":4,\"y\":5}"},
        {"({name: 'a', type: 5, value: 3.7})", "3"},
        {"({name: 'a', type: 13, value: 0.5})", "0.5"},
        {"({name: 'a', type: 18, value: new Float32Array([1, 2, 3, 4])})", nullptr},
        {"({name: 'a', type: 29})", "null"},
    };
    for (const Case& c : cases) {
        TechniqueParameter p;
        ASSERT_TRUE(seval_to_TechniqueParameter(eval(c.parameter), &p)) << c.parameter;
        se::Value out;
        ASSERT_TRUE(TechniqueParameter_to_seval(p, &out));
        // A case with a null expectation only checks that an object comes back.
        if (c.script != nullptr) {
            EXPECT_EQ(describe(out), c.script) << c.parameter;
        } else {
            EXPECT_TRUE(out.isObject()) << c.parameter;
        }
    }
    // lists and maps
    std::vector<TechniqueParameter> list;
    ASSERT_TRUE(seval_to_std_vector_TechniqueParameter(eval("[{name: 'x', type: 13, value: 1}, {name: 'y', type: 5}]"),
                                                       &list));
    se::Value out;
    ASSERT_TRUE(std_vector_TechniqueParameter_to_seval(list, &out));
    // Parameters in a list are written back with their type and name only.
    EXPECT_EQ(describe(out), "[{\"type\":13,\"name\":\"x\"},{\"type\":5,\"name\":\"y\"}]");
    std::unordered_map<std::string, TechniqueParameter> named{{"x", list[0]}, {"", list[1]}};
    // The entry with an empty key is left out of the written map.
    ASSERT_TRUE(TechniqueParameterMap_to_seval(named, &out));
    EXPECT_EQ(describe(out), "{\"x\":1}");
    std::vector<tarvo2d::ValueMap> defines;
    // Entries that are not objects are skipped, so 5 is dropped and two maps remain.
    ASSERT_TRUE(seval_to_EffectDefineTemplate(eval("[{A: 1}, 5, {B: true}]"), &defines));
    ASSERT_EQ(defines.size(), 2u);
    ASSERT_TRUE(std_vector_qzvaluemap_to_seval(defines, &out));
    EXPECT_EQ(describe(out), "[{\"A\":1},{\"B\":true}]");
    tarvo2d::ScopedLogCapture log;
    // An object that is not an array fails to convert.
    EXPECT_FALSE(seval_to_EffectDefineTemplate(eval("({})"), &defines));
    EXPECT_NE(log.all().find("Convert parameter to EffectDefineTemplate failed!"), std::string::npos);
}

TEST_F(RendererRecords, TextureListsTakeOnlyTextureObjects) {
    se::HeldList<tarvo2d::renderer::Texture> textures;
    // no gfx classes here: objects without a texture give null, others are skipped
    ASSERT_TRUE(seval_to_std_vector_Texture(eval("[{}, 5, null, {}]"), &textures));
    EXPECT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0], nullptr);
    tarvo2d::ScopedLogCapture log;
    // An array-like object with a length is still not an array, so it fails.
    EXPECT_FALSE(seval_to_std_vector_Texture(eval("({length: 3})"), &textures));
    EXPECT_NE(log.all().find("Convert parameter to vector of Texture failed!"), std::string::npos);
}

// With the gfx classes: texture values are wrapped as gfx.Texture2D.
class TextureRecords : public RendererRecords {
protected:
    // Registers the gfx classes so texture values are wrapped as gfx.Texture2D; the engine lookup
    // is repeated here instead of calling the base SetUp.
    void SetUp() override {
        _engine = se::ScriptEngine::getInstance();
        ASSERT_TRUE(enginetest::start({register_all_gfx}));
    }
};

// A texture parameter read back while script no longer reaches the textures'
// script objects (an effect holding textures the game has dropped): a
// collection at every Nth make and set of the conversion (so at each element
// in turn), and one more before the result is stored, leaves every texture of
// the value whole.
TEST_F(TextureRecords, TexturesReadBackAcrossCollectionsStayTextures) {
    using tarvo2d::renderer::Texture;
    using tarvo2d::renderer::Texture2D;
    // Loops over 1 to 3 textures and a forced collection every 1 to 4 points, so that collections
    // fall at every element in turn.
    for (size_t count = 1; count <= 3; ++count) {
        for (uint32_t every = 1; every <= 4; ++every) {
            tarvo2d::ScopedLogCapture log;  // textures never made on a device say so when they go
            std::vector<Texture*> textures;
            for (size_t i = 0; i < count; ++i) {
                textures.push_back(new Texture2D());
                se::Value made;  // the script object, dropped at once
                // The script object is made and then dropped at once, so only native references
                // keep the texture alive.
                ASSERT_TRUE(nativePtrToScriptValue(textures.back(), &made));
            }
            const TechniqueParameter parameter("tex", TechniqueParameter::Type::TEXTURE_2D, textures);
            // The stress setting is saved and restored, so later code runs without forced
            // collections.
            const uint32_t saved = se::Object::getCollectionStress();
            se::Object::setCollectionStress(every);
            se::Value out;
            const bool ok = TechniqueParameter_to_seval(parameter, &out);
            se::Object::setCollectionStress(saved);
            ASSERT_TRUE(ok);
            // One more collection after the conversion and before the result is stored in a global
            // checks that the result alone keeps its elements reachable.
            enginetest::collectGarbage();
            _engine->getGlobalObject()->setProperty("__v", out);
            std::string expected = "true";
            for (size_t i = 1; i < count; ++i) expected += ",true";
            EXPECT_EQ(eval("(Array.isArray(__v) ? __v : [__v]).map(function(t) { return t instanceof gfx.Texture2D; })"
                           ".join()")
                          .toString(),
                      expected)
                << count << " textures, a collection at every " << every << " points";
            // Both the native and the script holds on the result are dropped and collected, so
            // that only the parameter's and the test's references remain.
            out.setUndefined();
            eval("__v = null;");
            enginetest::collectGarbage();
            for (Texture* texture : textures) {
                EXPECT_EQ(texture->getReferenceCount(), 2u) << "the parameter's and the test's";
                texture->release();
            }
        }
    }
}

TEST_F(RendererRecords, EffectAssetRefusesWhatIsNotItsShape) {
    tarvo2d::RefVector<tarvo2d::renderer::Technique*> techniques;
    struct Case {
        const char* value;
        const char* message;
        bool ok;
        size_t count;
    };
    // A technique keeps its object passes and skips the number 3, and the string element is
    // skipped. An array-like object, a technique without _passes, and undefined each fail with
    // their message.
    const Case cases[] = {
        {"[{_name: 't', _passes: [{_programName: 'p'}, 3]}, 'skipped']", nullptr, true, 1},
        {"({0: {_passes: []}, length: 1})", "Convert Effect Asset Failed!", false, 0},
        {"[{_name: 't'}]", "Effect Technique Create Failed!", false, 0},
        {"undefined", "Convert Effect Asset Failed!", false, 0},
    };
    for (const Case& c : cases) {
        // A fresh output for each case means the count reflects this conversion only.
        tarvo2d::RefVector<tarvo2d::renderer::Technique*> out;
        tarvo2d::ScopedLogCapture log;
        EXPECT_EQ(seval_to_EffectAsset(eval(c.value), &out), c.ok) << c.value;
        EXPECT_EQ(out.size(), c.count) << c.value;
        if (c.message != nullptr) {
            EXPECT_NE(log.all().find(c.message), std::string::npos) << c.value << ": " << log.all();
        }
    }
}

}  // namespace

namespace {

// Each side's seven stencil fields land in that side's states; a pass that
// names none keeps the defaults.
TEST_F(RendererRecords, PassStencilFieldsReachTheirSide) {
    using tarvo2d::renderer::Pass;
    tarvo2d::RefVector<tarvo2d::renderer::Technique*> techniques;
    ASSERT_TRUE(seval_to_EffectAsset(
        eval("[{_name: 't', _passes: [{_programName: 'p',"
             " _stencilFuncFront: 0x201, _stencilRefFront: 3, _stencilMaskFront: 0x0f, _stencilFailOpFront: 0x1e01,"
             " _stencilZFailOpFront: 0x1e02, _stencilZPassOpFront: 0x1e03, _stencilWriteMaskFront: 0x70,"
             " _stencilFuncBack: 0x202, _stencilRefBack: 5, _stencilMaskBack: 0x3c, _stencilFailOpBack: 0x150a,"
             " _stencilZFailOpBack: 0x8507, _stencilZPassOpBack: 0x8508, _stencilWriteMaskBack: 0x81},"
             " {_programName: 'q'}]}]"),
        &techniques));
    ASSERT_EQ(techniques.size(), 1u);
    const auto& passes = techniques.at(0)->getPasses();
    ASSERT_EQ(passes.size(), 2u);
    const std::vector<std::pair<size_t, int32_t>> expected = {
        {Pass::STENCIL_FUNC_FRONT, 0x201},         {Pass::STENCIL_REF_FRONT, 3},
        {Pass::STENCIL_MASK_FRONT, 0x0f},          {Pass::STENCIL_FAIL_OP_FRONT, 0x1e01},
        {Pass::STENCIL_ZFAIL_OP_FRONT, 0x1e02},    {Pass::STENCIL_ZPASS_OP_FRONT, 0x1e03},
        {Pass::STENCIL_WRITE_MASK_FRONT, 0x70},    {Pass::STENCIL_FUNC_BACK, 0x202},
        {Pass::STENCIL_REF_BACK, 5},               {Pass::STENCIL_MASK_BACK, 0x3c},
        {Pass::STENCIL_FAIL_OP_BACK, 0x150a},      {Pass::STENCIL_ZFAIL_OP_BACK, 0x8507},
        {Pass::STENCIL_ZPASS_OP_BACK, 0x8508},     {Pass::STENCIL_WRITE_MASK_BACK, 0x81},
    };
    for (const auto& [state, value] : expected) {
        EXPECT_EQ(passes.at(0)->getState(state), value) << "state " << state;
        // The second pass names no stencil field, so each of its states must equal the default at
        // the same index.
        EXPECT_EQ(passes.at(1)->getState(state), Pass::getDefaultStates()[state]) << "default of state " << state;
    }
}

}  // namespace
