// Graphics device draw cost against a naive set-everything-per-draw path.
//
// Two scenes, each on two back ends:
//   identical state: the same blend, depth, cull, buffer, program and texture
//     every draw (the device issues only the draw and the texture-slot uniform);
//   alternating materials: two programs with 10 vec4 uniforms each, switched
//     every draw with their own values.
// Back ends: the GL call recorder with a fake GL (pure CPU cost of the state
// tracking), and Mesa's llvmpipe through GLEW (needs a display: run under
// `xvfb-run -a`; skipped without one). Each run reports GL calls per draw; the
// time per iteration is the time per draw. Engine / baseline ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "../tests/unit/gfx/GLRecorder.h"

#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/NameHash.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

#include "support/HiddenGLWindow.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using tarvo2d::renderer::testing::FakeVariable;
using tarvo2d::renderer::testing::GLRecorder;

namespace {

// Number of vec4 uniforms per material; the shader source, the hash table and the fake program
// shape all rely on it.
constexpr int kUniforms = 10;
// Set in main before any benchmark runs; llvmpipe runs are skipped when it is false.
bool s_haveContext = false;

const char* kVert = R"(
attribute vec2 a_position;
attribute vec4 a_color;
varying vec4 v_color;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); v_color = a_color; }
)";

// Each uniform is added into the output color, so the GLSL compiler keeps every one of them active
// and the real program exposes all kUniforms of them plus u_texture.
std::string fragmentSource() {
    std::string s = "varying vec4 v_color;\nuniform sampler2D u_texture;\n";
    for (int i = 0; i < kUniforms; ++i) s += "uniform vec4 u_v" + std::to_string(i) + ";\n";
    s += "void main() {\n    vec4 c = v_color * texture2D(u_texture, vec2(0.5));\n";
    for (int i = 0; i < kUniforms; ++i) s += "    c += u_v" + std::to_string(i) + ";\n";
    s += "    gl_FragColor = c;\n}\n";
    return s;
}

struct Material {
    Program* program = nullptr;
    std::array<std::array<float, 4>, kUniforms> values{};
};

// Device, buffers, textures and two materials on the installed GL table.
class Scene {
public:
    // Invalidates the GL state cache first, so that state left by an earlier Scene or back end is
    // not assumed to be set. The uniform hashes are computed once here, so neither draw path
    // hashes strings per draw.
    Scene() {
        ScopedLogCapture quiet;
        GLStateCache::invalidate();
        for (int i = 0; i < kUniforms; ++i) {
            _hashes[i] = hashName("u_v" + std::to_string(i));
        }
        _textureHash = hashName(std::string("u_texture"));
        device = DeviceGraphics::getInstance();
        auto* format = new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false},
                                         {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}});
        struct V {
            float x, y;
            uint8_t c[4];
        };
        // A triangle 0.01 wide in the corner of clip space, so llvmpipe has almost no pixels to
        // fill and the cost measured is state and call overhead.
        const V v[] = {{-1, -1, {255, 0, 0, 255}}, {-0.99f, -1, {255, 0, 0, 255}}, {-1, -0.99f, {255, 0, 0, 255}}};
        vb = new VertexBuffer();
        vb->init(device, format, GL_STATIC_DRAW, v, sizeof v, 3);
        format->release();
        texture = new Texture2D();
        // A 1×1 white RGBA texture: one 4-byte image.
        std::vector<uint8_t> texel = {255, 255, 255, 255};
        Texture::Options options;
        options.width = options.height = 1;
        options.glFormat = GL_RGBA;
        options.images = {{texel.data(), 4}};
        texture->init(device, options);
        const std::string frag = fragmentSource();
        // Both programs come from the same sources. Their values differ only in the second
        // component, 0.02 × m: for example, material 1's u_v3 is {0.03, 0.02, 0, 0}.
        for (int m = 0; m < 2; ++m) {
            materials[m].program = new Program();
            materials[m].program->init(device, kVert, frag.c_str());
            materials[m].program->link();
            for (int i = 0; i < kUniforms; ++i) {
                materials[m].values[i] = {0.01f * i, 0.02f * m, 0, 0};
            }
        }
    }
    // Destroys the device singleton and invalidates the state cache, so the next Scene, possibly
    // on another GL table, starts fresh.
    ~Scene() {
        for (Material& m : materials) m.program->release();
        texture->release();
        vb->release();
        DeviceGraphics::destroy();
        GLStateCache::invalidate();
    }

    // Writes all kUniforms values to the device by their precomputed hashes.
    void storeUniforms(const Material& m) {
        for (int i = 0; i < kUniforms; ++i) {
            const auto& v = m.values[i];
            device->setUniformf4(_hashes[i], v[0], v[1], v[2], v[3]);
        }
    }

    // Both draw paths stay out of line, so a profiler can count the cost of
    // one draw (callgrind --toggle-collect='*deviceDraw*').
    [[gnu::noinline]] void deviceDraw(const Material& m, bool storeValues) {
        // With storeValues false, the draw relies on values stored earlier; the identical scene
        // uses this so that only the draw and the texture-slot uniform are issued.
        if (storeValues) storeUniforms(m);
        device->enableBlend();
        device->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        device->setCullMode(0);
        device->setTexture(_textureHash, texture, 0);
        device->setVertexBuffer(0, vb);
        device->setProgram(m.program);
        device->draw(0, 3);
    }

    // Every piece of state written every draw, straight to GL.
    [[gnu::noinline]] void naiveDraw(const Material& m) {
        // Issues every piece of state unconditionally each draw, with no cache.
        const GLApi& g = gl();
        g.Enable(GL_BLEND);
        g.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        g.BlendEquation(GL_FUNC_ADD);
        g.Disable(GL_DEPTH_TEST);
        g.DepthMask(GL_FALSE);
        g.DepthFunc(GL_LESS);
        g.Disable(GL_STENCIL_TEST);
        g.StencilFunc(GL_ALWAYS, 0, 0xFF);
        g.StencilMask(0xFF);
        g.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        g.Disable(GL_CULL_FACE);
        g.BindBuffer(GL_ARRAY_BUFFER, vb->getHandle());
        const Program& p = *m.program;
        // Matches each program attribute to a vertex format element by hash, skipping attributes
        // with no element and inactive ones (location < 0).
        for (const Program::Attribute& a : p.getAttributes()) {
            const VertexFormat::Element* e = vb->getFormat()->getElement(a.hashName);
            if (!e || a.location < 0) continue;
            g.EnableVertexAttribArray(static_cast<GLuint>(a.location));
            g.VertexAttribPointer(static_cast<GLuint>(a.location), static_cast<GLint>(e->num), e->type,
                                  e->normalize, static_cast<GLsizei>(e->stride),
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(e->offset)));
        }
        g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        g.UseProgram(p.getHandle());
        g.ActiveTexture(GL_TEXTURE0);
        g.BindTexture(GL_TEXTURE_2D, texture->getHandle());
        // The sampler is pointed at unit 0; every other uniform is found by a linear scan of
        // _hashes and uploaded from the material.
        for (const Program::Uniform& u : p.getUniforms()) {
            if (u.hashName == _textureHash) {
                g.Uniform1i(u.location, 0);
                continue;
            }
            for (int i = 0; i < kUniforms; ++i) {
                if (_hashes[i] == u.hashName) g.Uniform4fv(u.location, 1, m.values[i].data());
            }
        }
        g.DrawArrays(GL_TRIANGLES, 0, 3);
    }

    DeviceGraphics* device = nullptr;
    VertexBuffer* vb = nullptr;
    Texture2D* texture = nullptr;
    Material materials[2];

private:
    // Entry i is the hash of "u_v" followed by i.
    std::array<size_t, kUniforms> _hashes{};
    size_t _textureHash = 0;
};

enum class Backend { Recorder, Llvmpipe };
enum class Path { Device, Naive };

// The recorder's introspection reports these attributes and uniforms: u_texture at location 0 and
// u_vi at location i + 1. They match the real shader's 2 attributes and 11 uniforms, so Program
// sees the same shape on both back ends.
void fakeProgramShape(GLRecorder& rec) {
    rec.attributes = {{"a_position", 1, GL_FLOAT_VEC2, 0}, {"a_color", 1, GL_FLOAT_VEC4, 1}};
    rec.uniforms = {{"u_texture", 1, GL_SAMPLER_2D, 0}};
    for (int i = 0; i < kUniforms; ++i) {
        rec.uniforms.push_back({"u_v" + std::to_string(i), 1, GL_FLOAT_VEC4, i + 1});
    }
}

void run(benchmark::State& state, Backend backend, Path path, bool alternate) {
    if (backend == Backend::Llvmpipe && !s_haveContext) {
        state.SkipWithError("no GL context (run under xvfb-run -a)");
        return;
    }
    // Both back ends go through a GLRecorder, so rec->count gives GL calls per draw on each; the
    // llvmpipe recorder is built over defaultGLApi().
    std::unique_ptr<GLRecorder> rec = backend == Backend::Recorder
                                          ? std::make_unique<GLRecorder>()
                                          : std::make_unique<GLRecorder>(&defaultGLApi());
    rec->keepText = false;
    fakeProgramShape(*rec);
    Scene scene;
    scene.storeUniforms(scene.materials[0]);
    // Warm up both paths and both materials: llvmpipe compiles its shader
    // variants at the first draws, which must not count.
    for (int i = 0; i < 4; ++i) {
        for (const Material& m : scene.materials) {
            scene.deviceDraw(m, true);
            scene.naiveDraw(m);
        }
    }
    // Leaves the device matching material 0 with its values stored, so the first timed identical
    // draw finds nothing to change.
    scene.storeUniforms(scene.materials[0]);
    scene.deviceDraw(scene.materials[0], false);
    // glFinish drains queued warm-up rendering so it does not spill into the timed loop; the one
    // after the loop makes pending draws count in the measured time.
    if (backend == Backend::Llvmpipe) glFinish();
    // Clears the recorder so the count covers only the timed draws.
    rec->clear();
    int64_t draws = 0;
    for (auto _ : state) {
        // When alternating, draws & 1 picks 0, 1, 0, 1 …, and the values are re-stored on every
        // draw.
        const Material& m = scene.materials[alternate ? (draws & 1) : 0];
        if (path == Path::Device) {
            scene.deviceDraw(m, alternate);
        } else {
            scene.naiveDraw(m);
        }
        ++draws;
    }
    if (backend == Backend::Llvmpipe) glFinish();
    // For example, 130 recorded calls over 10 draws gives 13; with no draws the result is 0.
    state.counters["gl_calls_per_draw"] = draws ? double(rec->count) / double(draws) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter(
        {
            {"Recorder/Identical/Device", "Recorder/Identical/Naive"},
            {"Recorder/Alternating/Device", "Recorder/Alternating/Naive"},
            {"Llvmpipe/Identical/Device", "Llvmpipe/Identical/Naive"},
            {"Llvmpipe/Alternating/Device", "Llvmpipe/Alternating/Naive"},
        },
        "ratio (device time per draw / naive time per draw)");
    GLFWwindow* window = nullptr;
    // Runs before the benchmarks. It opens the context and then registers every back end × scene ×
    // path combination under names such as "Llvmpipe/Alternating/Naive", which the reporter's
    // pairs refer to.
    const int status = tarvo2d::bench::runWithRatios(argc, argv, reporter, [&] {
        window = gltest::openHiddenGLWindow(64, 64, "gfx bench");
        s_haveContext = window != nullptr;
        for (Backend backend : {Backend::Recorder, Backend::Llvmpipe}) {
            for (bool alternate : {false, true}) {
                for (Path path : {Path::Device, Path::Naive}) {
                    std::string name = std::string(backend == Backend::Recorder ? "Recorder" : "Llvmpipe") +
                                       (alternate ? "/Alternating" : "/Identical") +
                                       (path == Path::Device ? "/Device" : "/Naive");
                    // The lambda captures by value, because the loop variables go out of scope
                    // before the benchmark runs.
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
                        run(st, backend, path, alternate);
                    });
                }
            }
        }
    });
    // Closed only after every benchmark has finished; window is null when no display was
    // available.
    gltest::closeHiddenGLWindow(window);
    return status;
}
