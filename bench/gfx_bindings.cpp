// Cost of the generated gfx bindings per call, against raw
// v8::FunctionTemplate callbacks doing the same work by hand (class check of
// `this`, argument count and kind, conversion, native call, result): a
// getter (IndexBuffer.getCount), a setter (IndexBuffer.setCount, one number)
// and a method taking a typed array (Device.setUniform with a Float32Array).
// Each benchmark reports ns_per_call; the engine's also allocs_per_call
// (heap allocations per call, from a counting operator new; the target for
// number arguments is 0). Ratios: engine / raw.
//
// Needs a display for the GL context: run under `xvfb-run -a`.
#include "BenchRatio.h"
#include "ScriptTiming.h"
#include "support/HiddenGLWindow.h"
#include "support/EngineSupport.h"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/NameHash.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_gfx_manual.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

// The counting operator new below pairs with the free() in operator delete;
// GCC cannot see that pairing once it inlines both.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Process-wide count of calls to the global operator new; it is only read as a difference taken
// before and after one eval, so relaxed ordering is enough.
std::atomic<uint64_t> s_allocations{0};
}  // namespace

// Every heap allocation made through the global operator new, by the bindings or by the benchmark
// itself, increments the counter before allocating. A size of 0 is passed to malloc as 1 so each
// call still yields a distinct pointer, and a failed malloc throws bad_alloc as new must.
void* operator new(size_t size) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// Both the plain and the sized form release with free to match the malloc in operator new; the
// sized form ignores the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using tarvo2d::renderer::DeviceGraphics;
using tarvo2d::renderer::IndexBuffer;
using tarvo2d::renderer::UniformElementType;

// ---- the raw baseline --------------------------------------------------------

v8::Persistent<v8::FunctionTemplate> s_rawBuffer;
// Kept as Persistent handles so rawThis can check the receiver's class on every call; a Local
// would die with the HandleScope in registerRaw.
v8::Persistent<v8::FunctionTemplate> s_rawDevice;

// Returns the native pointer from internal field 0 only when `this` was created from the given
// template; for any other receiver it returns nullptr, and the callbacks then return without
// setting a result.
template <typename T>
T* rawThis(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Persistent<v8::FunctionTemplate>& tmpl) {
    v8::Local<v8::Object> self = info.This();
    if (!tmpl.Get(info.GetIsolate())->HasInstance(self)) {
        return nullptr;
    }
    return static_cast<T*>(self->GetAlignedPointerFromInternalField(0));
}

// Rejects a foreign receiver or any argument; otherwise the result is the buffer's count.
void rawGetCount(const v8::FunctionCallbackInfo<v8::Value>& info) {
    IndexBuffer* self = rawThis<IndexBuffer>(info, s_rawBuffer);
    if (self == nullptr || info.Length() != 0) {
        return;
    }
    info.GetReturnValue().Set(self->getCount());
}

// Needs exactly one number. Uint32Value truncates and wraps, so 3.7 becomes 3 and -1 becomes
// 4294967295; a conversion that fails yields 0.
void rawSetCount(const v8::FunctionCallbackInfo<v8::Value>& info) {
    IndexBuffer* self = rawThis<IndexBuffer>(info, s_rawBuffer);
    if (self == nullptr || info.Length() != 1 || !info[0]->IsNumber()) {
        return;
    }
    self->setCount(info[0]->Uint32Value(info.GetIsolate()->GetCurrentContext()).FromMaybe(0));
}

// The name is converted to UTF-8 and hashed with the same hashName the engine uses. The data
// pointer is the backing store's start plus the view's ByteOffset, so a view that starts 16 bytes
// into a larger buffer points at its own first element. The script's 4-float color gives a
// ByteLength of 16.
void rawSetUniform(const v8::FunctionCallbackInfo<v8::Value>& info) {
    DeviceGraphics* self = rawThis<DeviceGraphics>(info, s_rawDevice);
    if (self == nullptr || info.Length() != 2 || !info[1]->IsTypedArray()) {
        return;
    }
    v8::String::Utf8Value name(info.GetIsolate(), info[0]);
    if (*name == nullptr) {
        return;
    }
    v8::Local<v8::TypedArray> array = info[1].As<v8::TypedArray>();
    const uint8_t* data = static_cast<const uint8_t*>(array->Buffer()->GetBackingStore()->Data()) + array->ByteOffset();
    self->setUniform(tarvo2d::renderer::hashName(*name, static_cast<size_t>(name.length())), data,
                     array->ByteLength(), UniformElementType::FLOAT, 1);
}

// Does nothing: instances are made in registerRaw and have their native pointer set there
// afterwards.
void rawNoConstructor(const v8::FunctionCallbackInfo<v8::Value>&) {}

// Owned here and deleted in main after every benchmark has run, since rawBuffer's internal field
// points at it the whole time.
IndexBuffer* s_rawIndexBuffer = nullptr;

// Passed to enginetest::start together with the gfx registrars. It builds one template per class
// with a single internal field, creates one instance of each, stores the native pointer in it and
// exposes the instances as the globals rawBuffer and rawDevice.
bool registerRaw(se::Object* global) {
    v8::Isolate* isolate = se::ScriptEngine::getInstance()->getIsolate();
    // Frees the Locals on return; the Persistent templates and the global properties keep the
    // objects alive.
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();

    v8::Local<v8::FunctionTemplate> buffer = v8::FunctionTemplate::New(isolate, rawNoConstructor);
    buffer->InstanceTemplate()->SetInternalFieldCount(1);
    buffer->PrototypeTemplate()->Set(isolate, "getCount", v8::FunctionTemplate::New(isolate, rawGetCount));
    buffer->PrototypeTemplate()->Set(isolate, "setCount", v8::FunctionTemplate::New(isolate, rawSetCount));
    s_rawBuffer.Reset(isolate, buffer);
    v8::Local<v8::Object> rawBuffer = buffer->GetFunction(context).ToLocalChecked()->NewInstance(context).ToLocalChecked();
    s_rawIndexBuffer = new IndexBuffer();
    rawBuffer->SetAlignedPointerInInternalField(0, s_rawIndexBuffer);

    v8::Local<v8::FunctionTemplate> device = v8::FunctionTemplate::New(isolate, rawNoConstructor);
    device->InstanceTemplate()->SetInternalFieldCount(1);
    device->PrototypeTemplate()->Set(isolate, "setUniform", v8::FunctionTemplate::New(isolate, rawSetUniform));
    s_rawDevice.Reset(isolate, device);
    v8::Local<v8::Object> rawDevice = device->GetFunction(context).ToLocalChecked()->NewInstance(context).ToLocalChecked();
    // rawDevice wraps the DeviceGraphics singleton.
    rawDevice->SetAlignedPointerInInternalField(0, DeviceGraphics::getInstance());

    v8::Local<v8::Object> g = global->getHandle();
    g->Set(context, v8::String::NewFromUtf8Literal(isolate, "rawBuffer"), rawBuffer).Check();
    g->Set(context, v8::String::NewFromUtf8Literal(isolate, "rawDevice"), rawDevice).Check();
    return true;
}

// ---- engine set-up -------------------------------------------------------------

GLFWwindow* s_window = nullptr;

// Built once, on the first call, by a function-local static. The hidden GL window is opened before
// the engine starts so a GL context exists for the gfx objects. The script defines loop: kind 0
// sums getCount, kind 1 calls setCount(i) and kind 2 calls setUniform('u_color', color). The
// getter's sum is returned so its results are used.
se::ScriptEngine* engine() {
    static se::ScriptEngine* e = [] {
        s_window = gltest::requireHiddenGLWindow(16, 16, "bench");
        se::ScriptEngine* instance = se::ScriptEngine::getInstance();
        enginetest::start({register_all_gfx, register_all_gfx_manual, registerRaw});
        instance->evalString(
            "var dev = gfx.Device.getInstance(), ib = new gfx.IndexBuffer();"
            "var color = new Float32Array([0, 1, 0, 1]);"
            "function loop(o, kind, n) {"
            "  var s = 0;"
            "  if (kind === 0) for (var i = 0; i < n; ++i) s += o.getCount();"
            "  else if (kind === 1) for (var i = 0; i < n; ++i) o.setCount(i);"
            "  else for (var i = 0; i < n; ++i) o.setUniform('u_color', color);"
            "  return s;"
            "}");
        return instance;
    }();
    return e;
}

// Returns nanoseconds; callBenchmark scales the value by 1e-9 for SetIterationTime.
double timeEval(const std::string& code) { return tarvo2d::bench::timeEval(engine(), code); }

// Calls made by loop in one eval.
constexpr int kCalls = 10000;

// Runs loop(target, kind, kCalls) per iteration; reports ns per call and,
// for the engine's objects, heap allocations per call.
void callBenchmark(benchmark::State& state, const char* target, int kind) {
    // Sets up the engine before any timing, so set-up is never measured.
    engine();
    const std::string k = std::to_string(kind);
    const std::string call = std::string("loop(") + target + ", " + k + ", " + std::to_string(kCalls) + ")";
    // The same eval with n = 0 counts the allocations of the eval itself, which are then
    // subtracted. For example, 10050 allocations for the full call less 50 for the empty one gives
    // 1 allocation per call.
    const std::string empty = std::string("loop(") + target + ", " + k + ", 0)";
    // The first run's one-time work is kept out of the allocation counts.
    timeEval(call);  // warm up
    uint64_t before = s_allocations.load();
    timeEval(empty);
    const uint64_t overhead = s_allocations.load() - before;
    before = s_allocations.load();
    timeEval(call);
    const uint64_t allocations = s_allocations.load() - before;
    double total = 0;
    for (auto _ : state) {
        // With manual time, each iteration is exactly one eval; ns_per_call is the total divided
        // by iterations × 10000.
        const double ns = timeEval(call);
        total += ns;
        state.SetIterationTime(ns * 1e-9);
    }
    state.counters["ns_per_call"] = total / (static_cast<double>(state.iterations()) * kCalls);
    state.counters["allocs_per_call"] =
        static_cast<double>(allocations > overhead ? allocations - overhead : 0) / kCalls;
}

// "ib" and "dev" are the engine's bound objects; "rawBuffer" and "rawDevice" are the hand-written
// baseline.
void BM_Getter_Engine(benchmark::State& state) { callBenchmark(state, "ib", 0); }
void BM_Getter_Raw(benchmark::State& state) { callBenchmark(state, "rawBuffer", 0); }
void BM_Setter_Engine(benchmark::State& state) { callBenchmark(state, "ib", 1); }
void BM_Setter_Raw(benchmark::State& state) { callBenchmark(state, "rawBuffer", 1); }
void BM_TypedArray_Engine(benchmark::State& state) { callBenchmark(state, "dev", 2); }
void BM_TypedArray_Raw(benchmark::State& state) { callBenchmark(state, "rawDevice", 2); }

// UseManualTime makes the reported time the SetIterationTime values rather than wall time.
BENCHMARK(BM_Getter_Engine)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Getter_Raw)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Setter_Engine)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Setter_Raw)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypedArray_Engine)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypedArray_Raw)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The first name of each pair is the numerator, so the ratio is engine over raw.
    tarvo2d::bench::RatioReporter reporter({{"BM_Getter_Engine", "BM_Getter_Raw"},
                                            {"BM_Setter_Engine", "BM_Setter_Raw"},
                                            {"BM_TypedArray_Engine", "BM_TypedArray_Raw"}},
                                           "ratio (gfx binding time / raw callback time)");
    const int code = tarvo2d::bench::runWithRatios(argc, argv, reporter);
    delete s_rawIndexBuffer;
    return code;
}
