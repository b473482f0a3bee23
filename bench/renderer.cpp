// Renderer core costs against baselines doing the same job by hand, on the
// GL call recorder with a fake GL (pure CPU cost; no display needed):
//   program lookup: the last-program fast path and a cache hit, against one
//     probe of a hash map holding the programs;
//   first build of a 4-light template (defines block, substitution, loop
//     unrolling, compile and link), against compiling and linking the
//     already expanded sources;
//   draw-item cost: `BaseRenderer::_draw` of one item (defines chain, program
//     lookup, parameter uploads, state, draw) with identical and with
//     alternating materials, against setting the same program, uniforms,
//     buffers and state on the device by hand.
// Ratios compare CPU time (the machine running them may be shared).
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "../tests/unit/gfx/GLRecorder.h"

#include "platform/Log.h"
#include "renderer/core/BaseRenderer.h"
#include "renderer/core/Effect.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/NameHash.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/Model.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using tarvo2d::renderer::testing::GLRecorder;
using Parameter = Technique::Parameter;

namespace {

// The vertex stage has no loop, so building it only goes through the define steps.
const char* kVert = R"(
precision highp float;
attribute vec3 a_position;
uniform mat4 qz_matWorld;
uniform mat4 qz_matViewProj;
void main() { gl_Position = qz_matViewProj * qz_matWorld * vec4(a_position, 1.0); }
)";

// A lighting loop of a typical size, unrolled once per light.
const char* kLitFrag = R"(
precision mediump float;
uniform vec4 qz_lightDirection[4];
uniform vec4 qz_lightColor[4];
uniform vec4 qz_lightPositionAndRange[4];
uniform vec4 u_color;
varying vec3 v_normal;
varying vec3 v_position;
void main() {
    vec3 diffuse = vec3(0.0);
#pragma for i in range(0, QZ_NUM_LIGHTS)
  #if QZ_LIGHT_{i}_TYPE == 0
    diffuse += max(dot(v_normal, -qz_lightDirection[{i}].xyz), 0.0) * qz_lightColor[{i}].rgb;
  #else
    vec3 toLight{i} = qz_lightPositionAndRange[{i}].xyz - v_position;
    float attenuation{i} = max(1.0 - length(toLight{i}) / qz_lightPositionAndRange[{i}].w, 0.0);
    diffuse += attenuation{i} * max(dot(v_normal, normalize(toLight{i})), 0.0) * qz_lightColor[{i}].rgb;
  #endif
#pragma endFor
    gl_FragColor = vec4(diffuse, 1.0) * u_color;
}
)";

// Device, a program library with the lit template and the recorder.
struct Fixture {
    Fixture() {
        recorder.keepText = false;
        // These tables stand in for what a link would report. u_tint appears in them although
        // neither shader declares it.
        recorder.uniforms = {{"qz_matWorld", 1, GL_FLOAT_MAT4, 0},
                             {"qz_matViewProj", 1, GL_FLOAT_MAT4, 1},
                             {"u_color", 1, GL_FLOAT_VEC4, 2},
                             {"u_tint", 1, GL_FLOAT_VEC4, 3}};
        recorder.attributes = {{"a_position", 1, GL_FLOAT_VEC3, 0}};
        // Logging is captured during setup only.
        ScopedLogCapture quiet;
        // Clearing the state cache here and in the destructor stops values left by an earlier
        // fixture from making set calls look redundant.
        GLStateCache::invalidate();
        device = DeviceGraphics::getInstance();
        format = new VertexFormat({{ATTR_POSITION, 3, GL_FLOAT, false}});
        const float v[9] = {};
        vb = new VertexBuffer();
        // Three vertices of three zero floats each, 36 bytes in all.
        vb->init(device, format, GL_STATIC_DRAW, v, sizeof v, 3);
    }
    ~Fixture() {
        vb->release();
        format->release();
        DeviceGraphics::destroy();
        GLStateCache::invalidate();
    }
    // Both templates use the same sources under different names, so two distinct programs can
    // exist side by side.
    static std::vector<ProgramLib::Template> templates() {
        std::vector<ProgramLib::Template> list(2);
        list[0] = {0, "lit", kVert, kLitFrag, {}};
        list[1] = {0, "other", kVert, kLitFrag, {}};
        return list;
    }

    GLRecorder recorder;
    DeviceGraphics* device = nullptr;
    VertexFormat* format = nullptr;
    VertexBuffer* vb = nullptr;
};

// For example, variant 0 gives QZ_NUM_LIGHTS = 4, VARIANT = 0 and light types 0, 1, 0, 1, so the
// unrolled loop takes both branches twice.
DefineMap fourLights(uint32_t variant) {
    DefineMap defines{{"QZ_NUM_LIGHTS", Value(4)}, {"VARIANT", Value(variant)}};
    for (int i = 0; i < 4; ++i) defines["QZ_LIGHT_" + std::to_string(i) + "_TYPE"] = Value(i % 2);
    return defines;
}

// --- program lookup ----------------------------------------------------------------

void BM_ProgramLookupFastPath(benchmark::State& state) {
    Fixture f;
    std::vector<ProgramLib::Template> list = Fixture::templates();
    ProgramLib lib(f.device, list);
    const DefineMap defines = fourLights(0);
    const DefineList chain{&defines};
    const uint32_t name = hashString("lit");
    // This untimed call builds the program. The loop repeats the same name, key and chain.
    lib.getProgram(name, 1, chain);
    for (auto _ : state) {
        benchmark::DoNotOptimize(lib.getProgram(name, 1, chain));
    }
}
BENCHMARK(BM_ProgramLookupFastPath);

void BM_ProgramLookupCacheHit(benchmark::State& state) {
    Fixture f;
    std::vector<ProgramLib::Template> list = Fixture::templates();
    ProgramLib lib(f.device, list);
    const DefineMap defines = fourLights(0);
    const DefineList chain{&defines};
    const uint32_t name = hashString("lit");
    lib.getProgram(name, 1, chain);
    // Key 2 is built too, so both keys are cached before the loop starts.
    lib.getProgram(name, 2, chain);
    uint32_t key = 1;
    for (auto _ : state) {
        // Alternating keys: the last program never matches.
        benchmark::DoNotOptimize(lib.getProgram(name, key, chain));
        // 1 ^ 3 = 2 and 2 ^ 3 = 1, so the key alternates between the two built programs.
        key ^= 3;
    }
}
BENCHMARK(BM_ProgramLookupCacheHit);

void BM_BaselineHashMapProbe(benchmark::State& state) {
    // Two entries, keyed 11 and 12. 11 ^ 7 = 12 and 12 ^ 7 = 11, so every find hits and the
    // ->second dereference always has an entry.
    std::unordered_map<uint64_t, void*> cache;
    int a = 0;
    int b = 0;
    cache[11] = &a;
    cache[12] = &b;
    uint64_t key = 11;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.find(key)->second);
        key ^= 7;
    }
}
BENCHMARK(BM_BaselineHashMapProbe);

// --- first build of a 4-light template ---------------------------------------------

void BM_FirstBuildFourLights(benchmark::State& state) {
    Fixture f;
    std::vector<ProgramLib::Template> list = Fixture::templates();
    ProgramLib lib(f.device, list);
    const uint32_t name = hashString("lit");
    // variant is incremented before use, starting the keys at 1. The key passed equals the
    // variant, so no lookup matches an earlier one.
    uint32_t variant = 0;
    for (auto _ : state) {
        // A new defines key every time: always a first build.
        const DefineMap defines = fourLights(++variant);
        benchmark::DoNotOptimize(lib.getProgram(name, variant, {&defines}));
    }
}
BENCHMARK(BM_FirstBuildFourLights);

void BM_BaselineCompileExpanded(benchmark::State& state) {
    Fixture f;
    // The sources the library builds, made once.
    const DefineMap defines = fourLights(1);
    const DefineList list{&defines};
    // The defines block is prepended to both stages after precision stripping, substitution and
    // unrolling. Only compile and link remain inside the loop.
    const std::string block = shader_template::buildDefineBlock(list) + "\n";
    const std::string vert = block + shader_template::unrollLoops(shader_template::substituteDefines(
                                         shader_template::stripPrecision(kVert), list));
    const std::string frag = block + shader_template::unrollLoops(shader_template::substituteDefines(
                                         shader_template::stripPrecision(kLitFrag), list));
    std::vector<Program*> made;
    for (auto _ : state) {
        Program* p = new Program();
        p->init(f.device, vert.c_str(), frag.c_str());
        p->link();
        // Programs stay alive until after the loop, so their release is not timed.
        made.push_back(p);
    }
    for (Program* p : made) p->release();
}
BENCHMARK(BM_BaselineCompileExpanded);

// --- draw-item cost -----------------------------------------------------------------

class DrawRenderer : public BaseRenderer {
public:
    // Renderer-level defines: zero lights with key 0.
    void setDefines() {
        _defines["QZ_NUM_LIGHTS"] = Value(0);
        _definesKey = 0;
    }
};

struct DrawScene {
    DrawScene() {
        renderer = new DrawRenderer();
        std::vector<ProgramLib::Template> list = Fixture::templates();
        renderer->init(f.device, list);
        renderer->setDefines();
        const char* names[2] = {"lit", "other"};
        for (int m = 0; m < 2; ++m) {
            Pass* pass = new Pass(names[m], nullptr);
            pass->setStage("opaque");
            // USE_TINT differs between the two passes, so their define sets differ as well as
            // their template names.
            pass->define("USE_TINT", Value(m == 1));
            const float color[4] = {0.5f, 0.25f * m, 1, 1};
            pass->setProperty("u_color", Parameter("u_color", Parameter::FLOAT4, color, 1));
            pass->setProperty("u_tint", Parameter("u_tint", Parameter::FLOAT4, color, 1));
            pass->setBlend(true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD,
                           GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0xffffffffu);
            // The pass is released right after the technique is built from it, and the technique
            // right after the effect is initialised with it.
            Technique* technique = new Technique("t", {pass});
            pass->release();
            effects[m] = new Effect();
            effects[m]->init({technique});
            technique->release();
            model[m].setEffect(effects[m]);
            model[m].getInputAssembler().setVertexBuffer(f.vb);
            items[m].model = &model[m];
            items[m].ia = &model[m].getInputAssembler();
            items[m].effect = effects[m];
            items[m].passes = {effects[m]->getPasses()[0]};
        }
        // Warm: both programs built.
        renderer->_draw(items[0]);
        renderer->_draw(items[1]);
        for (int m = 0; m < 2; ++m) {
            uint32_t key = 0;
            DefineList list;
            // Each pass's defines plus the renderer's form the chain used to fetch the program
            // that handDraw sets, so the hand path never compiles in its loop.
            items[m].passes[0]->extractDefines(key, list);
            list.push_back(&renderer->getDefines());
            programs[m] = renderer->getProgramLib()->getProgram(items[m].passes[0]->getHashName(), key, list);
            // Keeps the hand colors equal to the colors given to the passes: green is 0 for
            // material 0 and 0.25 for material 1.
            colors[m][1] = 0.25f * m;
        }
    }
    ~DrawScene() {
        for (int m = 0; m < 2; ++m) {
            // Each model is reset before its effect is released.
            model[m].reset();
            effects[m]->release();
        }
        renderer->release();
    }

    // The same draw set on the device by hand: world matrix and its
    // inverse-transpose, program, two uniforms, blend state, geometry.
    [[gnu::noinline]] void handDraw(int m) {
        DeviceGraphics* d = f.device;
        d->setUniformMat4(kWorld, model[m].getWorldMatrix());
        // Inverted and transposed on every call, so the baseline pays for this matrix work each
        // draw.
        worldIT = model[m].getWorldMatrix().getInversed();
        worldIT.transpose();
        d->setUniformMat4(kWorldIT, worldIT);
        d->setVertexBuffer(0, f.vb, 0);
        d->setPrimitiveType(GL_TRIANGLES);
        d->setProgram(programs[m]);
        d->setUniformfv(kColor, 4, colors[m]);
        d->setUniformfv(kTint, 4, colors[m]);
        d->setCullMode(GL_BACK);
        d->enableBlend();
        d->setBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        d->setBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        d->setBlendColor(0xffffffffu);
        // The pass default turns the stencil test on with pass-through values.
        d->enableStencilTest();
        d->setStencilFuncFront(GL_ALWAYS, 0, 0xff);
        d->setStencilOpFront(GL_KEEP, GL_KEEP, GL_KEEP, 0xff);
        d->setStencilFuncBack(GL_ALWAYS, 0, 0xff);
        d->setStencilOpBack(GL_KEEP, GL_KEEP, GL_KEEP, 0xff);
        // Draws the three vertices of the buffer, starting at 0.
        d->draw(0, 3);
    }

    Fixture f;
    DrawRenderer* renderer = nullptr;
    Effect* effects[2] = {};
    Model model[2];
    BaseRenderer::StageItem items[2];
    Program* programs[2] = {};
    float colors[2][4] = {{0.5f, 0, 1, 1}, {0.5f, 0.25f, 1, 1}};
    Mat4 worldIT;
    // Names are hashed once at construction, so handDraw does no hashing.
    const size_t kWorld = hashName("qz_matWorld");
    const size_t kWorldIT = hashName("qz_matWorldIT");
    const size_t kColor = hashName("u_color");
    const size_t kTint = hashName("u_tint");
};

void BM_DrawItemIdentical(benchmark::State& state) {
    DrawScene s;
    // The same item every time, so the program and material stay unchanged between draws.
    for (auto _ : state) s.renderer->_draw(s.items[0]);
}
BENCHMARK(BM_DrawItemIdentical);

void BM_BaselineHandDrawIdentical(benchmark::State& state) {
    DrawScene s;
    for (auto _ : state) s.handDraw(0);
}
BENCHMARK(BM_BaselineHandDrawIdentical);

void BM_DrawItemAlternating(benchmark::State& state) {
    DrawScene s;
    int m = 0;
    for (auto _ : state) {
        s.renderer->_draw(s.items[m]);
        // m alternates 0, 1, 0, so the program, colors and USE_TINT define change on every draw.
        m ^= 1;
    }
}
BENCHMARK(BM_DrawItemAlternating);

void BM_BaselineHandDrawAlternating(benchmark::State& state) {
    DrawScene s;
    int m = 0;
    for (auto _ : state) {
        s.handDraw(m);
        m ^= 1;
    }
}
BENCHMARK(BM_BaselineHandDrawAlternating);

}  // namespace

int main(int argc, char** argv) {
    // An empty label string, with ratios taken from CPU time.
    tarvo2d::bench::RatioReporter reporter({
        {"BM_ProgramLookupFastPath", "BM_BaselineHashMapProbe"},
        {"BM_ProgramLookupCacheHit", "BM_BaselineHashMapProbe"},
        {"BM_FirstBuildFourLights", "BM_BaselineCompileExpanded"},
        {"BM_DrawItemIdentical", "BM_BaselineHandDrawIdentical"},
        {"BM_DrawItemAlternating", "BM_BaselineHandDrawAlternating"},
    }, std::string(), tarvo2d::bench::RatioTime::Cpu);
    return tarvo2d::bench::runWithRatios(argc, argv, reporter);
}
