// WebGL-style binding costs: a 1M-word command stream replayed by
// __gl._flushCommands against the same calls made one by one from script and
// against direct native GL calls; __gl.uniform1f, uniform4fv and
// uniformMatrix4fv against raw V8 callbacks making the same GL calls; a
// 1024 x 1024 RGBA texImage2D with flip-Y, and with flip-Y and premultiplied
// alpha, against the same upload with both off; pixel pre-processing (flip-Y
// and premultiply into the copy GL reads) against memcpy of the same bytes;
// the shader source rewrite of a 1 MB text (a shader's lines, and one line
// of precision statements that never end) against a loop copying the same
// text character by character. Run under xvfb-run -a.
#include "BenchRatio.h"
#include "ScriptTiming.h"
#include "support/HiddenGLWindow.h"
#include "support/EngineSupport.h"

#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The setup script fills a Float32Array of this many words with back-to-back five-word records,
// and stream() hands all of it to one _flushCommands call.
constexpr int kWords = 1000000;
constexpr int kRecordWords = 5;  // clearColor: opcode + 4 floats
// 1000000 / 5 = 200000 records. The same count is used by calls() from script and by the loop in
// BM_NativeCalls, so all three ns_per_call figures divide equal work.
constexpr int kCalls = kWords / kRecordWords;
// Each uniform row makes 100000 calls per timed eval, for both the engine binding and the raw
// callback.
constexpr int kUniformCalls = 100000;
// Gives a 1024 * 1024 * 4 = 4194304-byte RGBA array for upload().
constexpr int kUploadSide = 1024;

// Set by the first engine() call to the hidden window that the GL rows draw in.
GLFWwindow* s_window = nullptr;

// A raw V8 callback: the same GL call as __gl.uniform1f without the binding
// layer (no count, conversion or wrapper checks).
void rawUniform1f(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    // FromMaybe(0) turns a failed conversion into location 0 or value 0, so the callback never
    // throws.
    const GLint location = info[0]->Int32Value(context).FromMaybe(0);
    const double value = info[1]->NumberValue(context).FromMaybe(0);
    glUniform1f(location, static_cast<GLfloat>(value));
}

// The floats of a Float32Array argument, or null (the raw callbacks check
// no more than that).
const GLfloat* rawFloats(v8::Local<v8::Value> value, size_t* count) {
    // Any argument other than a Float32Array, including a plain array, yields null, and the caller
    // then makes no GL call.
    if (!value->IsFloat32Array()) {
        return nullptr;
    }
    const v8::Local<v8::Float32Array> array = value.As<v8::Float32Array>();
    *count = array->Length();
    // Adds the view's byte offset to the backing store's start, so a subarray is read from its own
    // first element. The count is the element count, not the byte count.
    return reinterpret_cast<const GLfloat*>(static_cast<const uint8_t*>(array->Buffer()->Data()) +
                                            array->ByteOffset());
}

void rawUniform4fv(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    const GLint location = info[0]->Int32Value(context).FromMaybe(0);
    size_t count = 0;
    const GLfloat* values = rawFloats(info[1], &count);
    if (values != nullptr) {
        // Integer division turns floats into vectors: the four-element vec gives 1, and a
        // six-element array would also give 1, leaving two floats unused.
        glUniform4fv(location, static_cast<GLsizei>(count / 4), values);
    }
}

void rawUniformMatrix4fv(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    const GLint location = info[0]->Int32Value(context).FromMaybe(0);
    // Follows JavaScript truthiness, so the scripts' literal false becomes GL_FALSE.
    const GLboolean transpose = info[1]->BooleanValue(info.GetIsolate()) ? GL_TRUE : GL_FALSE;
    size_t count = 0;
    const GLfloat* values = rawFloats(info[2], &count);
    if (values != nullptr) {
        // The 16-element mat gives a count of 1 matrix.
        glUniformMatrix4fv(location, static_cast<GLsizei>(count / 16), transpose, values);
    }
}

// Defines the three raw callbacks as script globals, which the setup script's uniformRaw,
// vectorRaw and matrixRaw call by name. It is passed to enginetest::start with the engine's own
// registrars.
bool registerRaw(se::Object* global) {
    global->defineFunction("rawUniform1f", rawUniform1f);
    global->defineFunction("rawUniform4fv", rawUniform4fv);
    global->defineFunction("rawUniformMatrix4fv", rawUniformMatrix4fv);
    return true;
}

se::ScriptEngine* engine() {
    // The static lambda runs once, on the first call; every later call returns the same instance.
    // The order matters: the GL window comes first, then the engine starts with the bindings
    // registered, and only then is the setup evaluated, because that script calls __gl and the raw
    // functions.
    static se::ScriptEngine* e = [] {
        s_window = gltest::requireHiddenGLWindow(16, 16, "bench");
        se::ScriptEngine* instance = se::ScriptEngine::getInstance();
        enginetest::start({registerGlobalBindings, register_all_webgl, registerRaw});
        // Defines every function the rows call by name and builds the shaders, program, uniform
        // locations and upload texture that they need. upload() sets both pixel-store flags back
        // to 0 after each texImage2D, so each call starts from its own arguments.
        const std::string setup =
            "var gl = __gl;"
            "var words = new Float32Array(" + std::to_string(kWords) + ");"
            "for (var i = 0; i < words.length; i += 5) { words[i] = 15; words[i + 1] = (i % 7) / 7;"
            "  words[i + 2] = 0.5; words[i + 3] = 0.25; words[i + 4] = 1; }"
            "function stream() { gl._flushCommands(words.length, words, 0); }"
            "function calls(n) { for (var i = 0; i < n; ++i) gl.clearColor((i % 7) / 7, 0.5, 0.25, 1); }"
            "var vs = gl.createShader(0x8B31); gl.shaderSource(vs, 'uniform float u;\\n"
            "uniform vec4 v;\\nuniform mat4 m;\\n"
            "void main() { gl_Position = m * v + vec4(u); }'); gl.compileShader(vs);"
            "var fs = gl.createShader(0x8B30); gl.shaderSource(fs, 'void main() { gl_FragColor = vec4(1.0); }');"
            "gl.compileShader(fs); var p = gl.createProgram(); gl.attachShader(p, vs); gl.attachShader(p, fs);"
            "gl.linkProgram(p); gl.useProgram(p); var loc = gl.getUniformLocation(p, 'u');"
            "function uniformEngine(n) { for (var i = 0; i < n; ++i) gl.uniform1f(loc, i); }"
            "function uniformRaw(n) { for (var i = 0; i < n; ++i) rawUniform1f(loc, i); }"
            "var locV = gl.getUniformLocation(p, 'v'), locM = gl.getUniformLocation(p, 'm');"
            "var vec = new Float32Array([1, 2, 3, 4]), mat = new Float32Array(16);"
            "function vectorEngine(n) { for (var i = 0; i < n; ++i) { vec[0] = i; gl.uniform4fv(locV, vec); } }"
            "function vectorRaw(n) { for (var i = 0; i < n; ++i) { vec[0] = i; rawUniform4fv(locV, vec); } }"
            "function matrixEngine(n) {"
            "  for (var i = 0; i < n; ++i) { mat[0] = i; gl.uniformMatrix4fv(locM, false, mat); } }"
            "function matrixRaw(n) {"
            "  for (var i = 0; i < n; ++i) { mat[0] = i; rawUniformMatrix4fv(locM, false, mat); } }"
            "var uploadTexture = gl.createTexture(), uploadPixels = new Uint8Array(" +
            std::to_string(kUploadSide * kUploadSide * 4) + ");"
            "for (var i = 0; i < uploadPixels.length; ++i) uploadPixels[i] = (i * 7) & 255;"
            "function upload(flip, premultiply) {"
            "  gl.bindTexture(0x0DE1, uploadTexture);"
            "  gl.pixelStorei(0x9240, flip); gl.pixelStorei(0x9241, premultiply);"
            "  gl.texImage2D(0x0DE1, 0, 0x1908, " + std::to_string(kUploadSide) + ", " +
            std::to_string(kUploadSide) + ", 0, 0x1908, 0x1401, uploadPixels, 0);"
            "  gl.pixelStorei(0x9240, 0); gl.pixelStorei(0x9241, 0); }";
        // Neither the script's result nor any failure is checked here.
        instance->evalString(setup.c_str(), static_cast<ssize_t>(setup.size()), nullptr, "bench_setup.js");
        return instance;
    }();
    return e;
}

double timeEval(const std::string& code) {
    // Passes a callback that runs glFinish, matching BM_NativeCalls, which runs glFinish before it
    // reads its clock.
    return tarvo2d::bench::timeEval(engine(), code, [] { glFinish(); });
}

void evalBenchmark(benchmark::State& state, const std::string& code, int calls) {
    // Runs the one-time setup before the timed loop, so the first iteration does not include it.
    engine();
    timeEval(code);  // warm up
    double total = 0;
    for (auto _ : state) {
        const double ns = timeEval(code);
        total += ns;
        // These rows are registered with UseManualTime, so this value, not the framework's own
        // clock, is the reported iteration time.
        state.SetIterationTime(ns * 1e-9);
    }
    // Example: 3 iterations totalling 60 ms over 200000 calls give 60e6 / (3 * 200000) = 100 ns
    // per call.
    state.counters["ns_per_call"] = total / (static_cast<double>(state.iterations()) * calls);
}

// A single flush replays all 200000 records, so this row is divided by kCalls like the one-by-one
// rows.
void BM_Stream(benchmark::State& state) { evalBenchmark(state, "stream()", kCalls); }
void BM_ScriptCalls(benchmark::State& state) {
    evalBenchmark(state, "calls(" + std::to_string(kCalls) + ")", kCalls);
}
void BM_NativeCalls(benchmark::State& state) {
    // Called only for its side effect of creating the GL window and engine; the result is not
    // used.
    engine();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            // Produces the same (i % 7) / 7 sequence that the stream records and calls() use.
            glClearColor(static_cast<float>(i % 7) / 7.0f, 0.5f, 0.25f, 1.0f);
        }
        glFinish();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        total += ns;
        state.SetIterationTime(ns * 1e-9);
    }
    state.counters["ns_per_call"] = total / (static_cast<double>(state.iterations()) * kCalls);
}

void BM_Uniform1f_Engine(benchmark::State& state) {
    evalBenchmark(state, "uniformEngine(" + std::to_string(kUniformCalls) + ")", kUniformCalls);
}
void BM_Uniform1f_Raw(benchmark::State& state) {
    evalBenchmark(state, "uniformRaw(" + std::to_string(kUniformCalls) + ")", kUniformCalls);
}

void BM_Uniform4fv_Engine(benchmark::State& state) {
    evalBenchmark(state, "vectorEngine(" + std::to_string(kUniformCalls) + ")", kUniformCalls);
}
void BM_Uniform4fv_Raw(benchmark::State& state) {
    evalBenchmark(state, "vectorRaw(" + std::to_string(kUniformCalls) + ")", kUniformCalls);
}
void BM_UniformMatrix4fv_Engine(benchmark::State& state) {
    evalBenchmark(state, "matrixEngine(" + std::to_string(kUniformCalls) + ")", kUniformCalls);
}
void BM_UniformMatrix4fv_Raw(benchmark::State& state) {
    evalBenchmark(state, "matrixRaw(" + std::to_string(kUniformCalls) + ")", kUniformCalls);
}

// Has the same value as kUploadSide; it sizes the buffers of the rows that need no GL.
constexpr int kSide = 1024;

void BM_Preprocess(benchmark::State& state) {
    const std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4, 0x80);
    // Turns on both unpack flags before the loop, so each preprocessPixels call both flips and
    // premultiplies.
    tarvo2d::GLStateCache::pixelStorei(tarvo2d::GLStateCache::kUnpackFlipYWebGL, 1);
    tarvo2d::GLStateCache::pixelStorei(tarvo2d::GLStateCache::kUnpackPremultiplyAlphaWebGL, 1);
    for (auto _ : state) {
        const tarvo2d::GLStateCache::UploadPixels upload = tarvo2d::GLStateCache::preprocessPixels(
            GL_RGBA, GL_UNSIGNED_BYTE, kSide, kSide, 4, pixels.size(), pixels.data());
        // DoNotOptimize and ClobberMemory stop the compiler from dropping the unused copy.
        benchmark::DoNotOptimize(upload.data());
        benchmark::ClobberMemory();
    }
    // Turns both flags back off, so rows that run later start with pre-processing off.
    tarvo2d::GLStateCache::pixelStorei(tarvo2d::GLStateCache::kUnpackFlipYWebGL, 0);
    tarvo2d::GLStateCache::pixelStorei(tarvo2d::GLStateCache::kUnpackPremultiplyAlphaWebGL, 0);
    // Reports 4194304 bytes per iteration, so the bytes-per-second figure can be compared directly
    // with BM_Memcpy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}

// __gl.texImage2D of a 1024 x 1024 RGBA array into a bound texture, with
// flip-Y (and premultiplied alpha) on against both off; each iteration ends
// when GL has taken the pixels.
void BM_Upload_Plain(benchmark::State& state) { evalBenchmark(state, "upload(0, 0)", 1); }
// With calls = 1, ns_per_call is the time of one whole upload.
void BM_Upload_Flip(benchmark::State& state) { evalBenchmark(state, "upload(1, 0)", 1); }
void BM_Upload_FlipPremultiply(benchmark::State& state) { evalBenchmark(state, "upload(1, 1)", 1); }

void BM_Memcpy(benchmark::State& state) {
    // Same size and fill as BM_Preprocess, so the two rows copy identical bytes.
    std::vector<uint8_t> source(static_cast<size_t>(kSide) * kSide * 4, 0x80);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

// 1 MB of shader lines, and 1 MB of "precision highp " on one line: every
// statement start looks for its semicolon up to the line's end.
std::string shaderText() {
    std::string text;
    // Appends whole four-line blocks until the text reaches 1 MiB, so it ends on a block boundary
    // at or just past 1048576 bytes.
    while (text.size() < (1u << 20)) {
        text += "// light\nuniform lowp vec4 u_color;\nvarying mediump vec2 v_uv;\nprecision highp float;\n";
    }
    return text;
}
std::string unterminatedLine() {
    std::string text;
    // The 16-byte phrase divides 1 << 20 exactly: 65536 copies make 1048576 bytes, with no newline
    // or semicolon anywhere.
    while (text.size() < (1u << 20)) {
        text += "precision highp ";
    }
    return text;
}

void rewrite(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // A new string is built each iteration, so the timing includes allocating and filling the
        // output.
        std::string out = tarvo2d::webgl::rewriteShaderSource(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
// The text is built once, before the timed loop.
void BM_RewriteShaderLines(benchmark::State& state) { rewrite(state, shaderText()); }
void BM_RewriteUnterminatedLine(benchmark::State& state) { rewrite(state, unterminatedLine()); }

void BM_CopyTextByCharacter(benchmark::State& state) {
    const std::string text = shaderText();
    for (auto _ : state) {
        std::string out;
        // Reserving the full size up front means push_back never reallocates, so the baseline
        // measures only the per-character copy.
        out.reserve(text.size());
        for (char c : text) {
            out.push_back(c);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Rows with UseManualTime report the time set by SetIterationTime; rows without it are timed by
// the framework.
BENCHMARK(BM_Stream)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptCalls)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeCalls)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uniform1f_Engine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uniform1f_Raw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uniform4fv_Engine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uniform4fv_Raw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniformMatrix4fv_Engine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniformMatrix4fv_Raw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload_Plain)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Upload_Flip)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Upload_FlipPremultiply)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Preprocess)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RewriteShaderLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RewriteUnterminatedLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyTextByCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace

// Each pair names an engine row and its baseline, and the reporter prints the first row's time
// over the second's.
int main(int argc, char** argv) {
    // The pre-processing and the rewrite need no display; the GL rows start
    // the engine.
    tarvo2d::bench::RatioReporter reporter({{"BM_Stream", "BM_ScriptCalls"},
                                            {"BM_Stream", "BM_NativeCalls"},
                                            {"BM_Uniform1f_Engine", "BM_Uniform1f_Raw"},
                                            {"BM_Uniform4fv_Engine", "BM_Uniform4fv_Raw"},
                                            {"BM_UniformMatrix4fv_Engine", "BM_UniformMatrix4fv_Raw"},
                                            {"BM_Upload_Flip", "BM_Upload_Plain"},
                                            {"BM_Upload_FlipPremultiply", "BM_Upload_Plain"},
                                            {"BM_Preprocess", "BM_Memcpy"},
                                            {"BM_RewriteShaderLines", "BM_CopyTextByCharacter"},
                                            {"BM_RewriteUnterminatedLine", "BM_CopyTextByCharacter"}},
                                           "ratio (engine time / baseline time; same work)");
    // Takes the command-line arguments and returns the process exit status.
    return tarvo2d::bench::runWithRatios(argc, argv, reporter);
}
