// Unbatched script GL against the same GL calls made from native C.
//
// Quads: 2,000 quads a frame, each one uniform2f and one drawArrays, from
// script through __gl and from C straight to GL, in alternating rounds (so
// both see the same load); per round the speed ratio native time / script
// time (process CPU time, 10 frames a round), and the median of the rounds
// (1.0: script as fast as C).
//
// Mix: a realistic frame of the command stream (per quad uniformMatrix4fv,
// bindTexture and drawElements, after one bufferSubData of the vertices)
// replayed by __gl._flushCommands against the same calls made one by one
// from script; ratio stream time / one-by-one time, median of the rounds.
//
// Run under xvfb-run -a.
#include "support/HiddenGLWindow.h"
#include "support/EngineSupport.h"

#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kQuads = 2000;
constexpr int kRounds = 6;
constexpr int kFramesPerRound = 10;

struct Scene {
    GLuint program = 0;
    GLint offset = -1;
    GLint matrix = -1;
    GLuint texture = 0;
};

Scene s_scene;

// The scene is built from script; C reads back the names it needs.
se::ScriptEngine* engine() {
    static se::ScriptEngine* e = [] {
        gltest::requireHiddenGLWindow(16, 16, "bench");
        se::ScriptEngine* instance = se::ScriptEngine::getInstance();
        enginetest::start({registerGlobalBindings, register_all_webgl});
        const std::string setup =
            "var gl = __gl; var N = " + std::to_string(kQuads) + ";"
            "function sh(t, src) { var s = gl.createShader(t); gl.shaderSource(s, src); gl.compileShader(s); return s; }"
            "var p = gl.createProgram();"
            "gl.attachShader(p, sh(0x8B31, 'attribute vec2 a_pos; uniform vec2 u_off; uniform mat4 u_m;\\n"
            "varying vec2 v_uv; void main() { v_uv = a_pos; gl_Position = u_m * vec4(a_pos * 0.05 + u_off, 0.0, 1.0); }'));"
            "gl.attachShader(p, sh(0x8B30, 'uniform sampler2D u_tex; varying vec2 v_uv;\\n"
            "void main() { gl_FragColor = texture2D(u_tex, v_uv); }'));"
            "gl.linkProgram(p); gl.useProgram(p);"
            "var uOff = gl.getUniformLocation(p, 'u_off'), uM = gl.getUniformLocation(p, 'u_m');"
            "var aPos = gl.getAttribLocation(p, 'a_pos');"
            "var verts = new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]);"
            "var vb = gl.createBuffer(); gl.bindBuffer(0x8892, vb); gl.bufferData(0x8892, verts, 0x88E8);"
            "var ib = gl.createBuffer(); gl.bindBuffer(0x8893, ib);"
            "gl.bufferData(0x8893, new Uint16Array([0, 1, 2, 2, 1, 3]), 0x88E4);"
            "gl.enableVertexAttribArray(aPos); gl.vertexAttribPointer(aPos, 2, 0x1406, false, 8, 0);"
            "var tex = gl.createTexture(); gl.bindTexture(0x0DE1, tex);"
            "gl.texImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908, 0x1401, new Uint8Array([255, 255, 255, 255]));"
            "gl.texParameteri(0x0DE1, 0x2801, 0x2600); gl.texParameteri(0x0DE1, 0x2800, 0x2600);"
            "var m = new Float32Array([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]);"
            "gl.uniformMatrix4fv(uM, false, m);"
            "function quads() { for (var i = 0; i < N; ++i) {"
            "  gl.uniform2f(uOff, (i % 40) / 20 - 1, ((i / 40) | 0) / 25 - 1); gl.drawArrays(5, 0, 4); } }"
            // The mix: 20 + 3 + 5 words per quad.
            "var mix = new Float32Array(N * 28);"
            "for (var i = 0, w = 0; i < N; ++i) {"
            "  mix[w++] = 85; mix[w++] = uM; mix[w++] = 0; mix[w++] = 16;"
            "  for (var k = 0; k < 16; ++k) mix[w++] = m[k];"
            "  mix[w + 12 - 16] = (i % 40) / 20 - 1;"
            "  mix[w++] = 6; mix[w++] = 0x0DE1; mix[w++] = tex._id;"
            "  mix[w++] = 39; mix[w++] = 4; mix[w++] = 6; mix[w++] = 0x1403; mix[w++] = 0; }"
            "function mixStream() { gl.bufferSubData(0x8892, 0, verts); gl._flushCommands(mix.length, mix, 0); }"
            "function mixCalls() { gl.bufferSubData(0x8892, 0, verts);"
            "  for (var i = 0, w = 0; i < N; ++i, w += 28) {"
            "    gl.uniformMatrix4fv(uM, false, mix.subarray(w + 4, w + 20));"
            "    gl.bindTexture(0x0DE1, tex); gl.drawElements(4, 6, 0x1403, 0); } }"
            "var names = [p, uOff, uM, tex];";
        bool ok = false;
        enginetest::eval(setup, &ok, "bench_setup.js");
        if (!ok) {
            std::fprintf(stderr, "bench set-up failed\n");
        }
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        s_scene.program = static_cast<GLuint>(program);
        s_scene.offset = glGetUniformLocation(s_scene.program, "u_off");
        s_scene.matrix = glGetUniformLocation(s_scene.program, "u_m");
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        s_scene.texture = static_cast<GLuint>(texture);
        return instance;
    }();
    return e;
}

// Process CPU time (the driver's threads included): on a shared, loaded
// machine wall time mostly measures the other processes.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double secondsOfEval(const char* code) {
    const double start = cpuSeconds();
    for (int frame = 0; frame < kFramesPerRound; ++frame) {
        enginetest::eval(code);
        glFinish();
    }
    return cpuSeconds() - start;
}

double secondsOfNativeQuads() {
    const double start = cpuSeconds();
    for (int frame = 0; frame < kFramesPerRound; ++frame) {
        for (int i = 0; i < kQuads; ++i) {
            glUniform2f(s_scene.offset, static_cast<float>(i % 40) / 20.0f - 1.0f,
                        static_cast<float>(i / 40) / 25.0f - 1.0f);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    }
    return cpuSeconds() - start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

void BM_UnbatchedQuads_ScriptVsNative(benchmark::State& state) {
    engine();
    secondsOfEval("quads()");  // warm up both paths
    secondsOfNativeQuads();
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            const double script = secondsOfEval("quads()");
            const double native = secondsOfNativeQuads();
            ratios.push_back(native / script);
        }
    }
    const double mid = median(ratios);
    state.counters["speed_native_over_script_median"] = mid;
    state.counters["min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["max"] = *std::max_element(ratios.begin(), ratios.end());
    std::printf("unbatched quads: script speed / native speed, median of %zu rounds %.3f (min %.3f, max %.3f)\n",
                ratios.size(), mid, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
}

void BM_CommandStreamMix_StreamVsCalls(benchmark::State& state) {
    engine();
    secondsOfEval("mixStream()");
    secondsOfEval("mixCalls()");
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            const double stream = secondsOfEval("mixStream()");
            const double calls = secondsOfEval("mixCalls()");
            ratios.push_back(stream / calls);
        }
    }
    const double mid = median(ratios);
    state.counters["stream_over_calls_median"] = mid;
    std::printf("command stream mix: stream time / one-by-one time, median of %zu rounds %.3f (min %.3f, max %.3f)\n",
                ratios.size(), mid, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
}

}  // namespace

BENCHMARK(BM_UnbatchedQuads_ScriptVsNative)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandStreamMix_StreamVsCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
