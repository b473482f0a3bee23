// Cost of one script-to-native call through the se layer and the binding
// helpers (class-checked `this`, argument count, conversions, result), against
// a raw v8::FunctionTemplate callback doing the same conversions by hand:
// 0 arguments, 3 numbers, one wrapped object, one plain script object (the
// binding sees it as an se::Object), and one that makes and returns an
// event object with a payload and an array. Also the throughput of
// creating wrapped native objects and collecting them, against raw weak
// handles with a finalizer. Each benchmark reports se_ns, raw_ns and
// ratio = se / raw (target: within 1.5 for calls).
#include <benchmark/benchmark.h>

#include "ScriptTiming.h"
#include "support/EngineSupport.h"
#include "base/Ref.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <chrono>
#include <cstring>
#include <string>

namespace {

// Target's methods do almost no work, so the timings measure the call path itself. s_alive goes up
// in every constructor and down in every destructor, whether the object was made through the se
// layer or through RawTarget.
class Target : public tarvo2d::Ref {
public:
    void noop() {}
    double add3(double a, double b, double c) { return a + b + c; }
    int32_t take(Target* other) { return other != nullptr ? 1 : 0; }
    int32_t touch(se::Object* object) { return object != nullptr ? 1 : 0; }
    // Counts the Target instances alive right now. BM_CreateAndCollect reports it as "alive" after
    // its last forced collection.
    static int s_alive;
    Target() { ++s_alive; }
    ~Target() override { --s_alive; }
};
int Target::s_alive = 0;

// Stays null until defineClass in registerBench writes the class through the pointer it is given.
// The constructor row in kTargetMembers names this variable.
se::ScriptClass* js_bench_Target_class = nullptr;

// What an event or a conversion builds: {type, data: ArrayBuffer(16),
// values: [4 numbers]}, made by native code and handed back.
bool js_bench_Target_make(se::CallState& s) {
    // These are the same 16 bytes that rawMake writes, so both paths hand back identical payloads.
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    se::Object* event = se::Object::createPlainObject();
    se::Object* buffer = se::Object::createArrayBufferObject(bytes, sizeof(bytes));
    se::Object* values = se::Object::createArrayObject(4);
    for (uint32_t i = 0; i < 4; ++i) {
        values->setArrayElement(i, se::Value(static_cast<int32_t>(i)));
    }
    event->setProperty("type", se::Value("message"));
    event->setProperty("data", se::Value(buffer));
    event->setProperty("values", se::Value(values));
    // buffer and values are released only after setProperty has stored them on event, and event
    // only after rval holds it. The result object keeps them reachable throughout.
    buffer->decRef();
    values->decRef();
    s.rval().setObject(event);
    event->decRef();
    return true;
}

// These rows are handed to defineClass in registerBench. Each method row pairs a script name with
// a Target member, and the script's loop calls those names on a. "make" is the hand-written
// function above rather than a member row.
const se::bind::Member kTargetMembers[] = {
    SE_ROW_FUNC("make", js_bench_Target_make),
    SE_ROW_CONSTRUCTOR(js_bench_Target_constructor, js_bench_Target_class, Target),
    SE_ROW_METHOD("noop", js_bench_Target_noop, &Target::noop),
    SE_ROW_METHOD("add3", js_bench_Target_add3, &Target::add3),
    SE_ROW_METHOD("take", js_bench_Target_take, &Target::take),
    SE_ROW_METHOD("touch", js_bench_Target_touch, &Target::touch),
    SE_ROW_FINALIZER(js_bench_Target_finalize, Target),
};

// ---- the raw baseline --------------------------------------------------------

v8::Persistent<v8::FunctionTemplate> s_rawTemplate;

// This is the baseline's class check. HasInstance rejects any receiver that was not made from
// s_rawTemplate, so internal field 0 is read only from objects whose field rawConstruct set. For
// any other receiver it returns nullptr, and each raw callback then returns undefined.
Target* rawThis(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Object> self = info.This();
    if (!s_rawTemplate.Get(info.GetIsolate())->HasInstance(self)) {
        return nullptr;
    }
    return static_cast<Target*>(self->GetAlignedPointerFromInternalField(0));
}

void rawNoop(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Target* self = rawThis(info);
    if (self != nullptr) {
        self->noop();
    }
}

// Mirrors the binding's checks: exactly three arguments, each a number. If any check fails, no
// return value is set and script sees undefined. For example, loop kind 1 calls add3(i, 2, 3),
// which gives 10 at i = 5.
void rawAdd3(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Target* self = rawThis(info);
    if (self == nullptr || info.Length() != 3 || !info[0]->IsNumber() || !info[1]->IsNumber() ||
        !info[2]->IsNumber()) {
        return;
    }
    const double r = self->add3(info[0].As<v8::Number>()->Value(), info[1].As<v8::Number>()->Value(),
                                info[2].As<v8::Number>()->Value());
    info.GetReturnValue().Set(r);
}

// The argument gets the same template check as this. A plain object therefore yields undefined
// instead of having a foreign internal field read.
void rawTake(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Target* self = rawThis(info);
    if (self == nullptr || info.Length() != 1 || !info[0]->IsObject()) {
        return;
    }
    v8::Local<v8::Object> arg = info[0].As<v8::Object>();
    if (!s_rawTemplate.Get(info.GetIsolate())->HasInstance(arg)) {
        return;
    }
    Target* other = static_cast<Target*>(arg->GetAlignedPointerFromInternalField(0));
    info.GetReturnValue().Set(self->take(other));
}

// Only requires an object. There is no native lookup, since the plain object p has no internal
// field, and it returns 1 directly without calling Target::touch.
void rawTouch(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Target* self = rawThis(info);
    if (self == nullptr || info.Length() != 1 || !info[0]->IsObject()) {
        return;
    }
    info.GetReturnValue().Set(1);
}

// Builds the same {type, data, values} shape as js_bench_Target_make, by hand. Check() aborts the
// process if a Set fails. values has length 4, so loop kind 4 with n = 10000 returns 40000.
void rawMake(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (rawThis(info) == nullptr) {
        return;
    }
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    v8::Local<v8::Object> event = v8::Object::New(isolate);
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate, sizeof(bytes));
    memcpy(buffer->GetBackingStore()->Data(), bytes, sizeof(bytes));
    v8::Local<v8::Array> values = v8::Array::New(isolate, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        values->Set(context, i, v8::Integer::New(isolate, static_cast<int32_t>(i))).Check();
    }
    event
        ->Set(context, v8::String::NewFromUtf8Literal(isolate, "type"),
              v8::String::NewFromUtf8Literal(isolate, "message"))
        .Check();
    event->Set(context, v8::String::NewFromUtf8Literal(isolate, "data"), buffer).Check();
    event->Set(context, v8::String::NewFromUtf8Literal(isolate, "values"), values).Check();
    info.GetReturnValue().Set(event);
}

// A heap record passed as the weak-callback parameter, so rawFinalize can find both the handle and
// the native Target it owns.
struct RawWeak {
    v8::Global<v8::Object> handle;
    Target* target;
};

// A kParameter weak callback must reset its handle, which is why Reset comes first. After that the
// Target's reference is released and the record itself is deleted.
void rawFinalize(const v8::WeakCallbackInfo<RawWeak>& info) {
    RawWeak* weak = info.GetParameter();
    weak->handle.Reset();
    weak->target->release();
    delete weak;
}

// Runs on `new RawTarget()`. Field 0 gets the pointer that rawThis reads later. The handle is
// weak, so objects made by churn can be collected and finalized by collect().
void rawConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Target* target = new Target();
    info.This()->SetAlignedPointerInInternalField(0, target);
    RawWeak* weak = new RawWeak{v8::Global<v8::Object>(info.GetIsolate(), info.This()), target};
    weak->handle.SetWeak(weak, rawFinalize, v8::WeakCallbackType::kParameter);
}

// Passed to enginetest::start. It puts the se-bound Target and the raw RawTarget on the same
// global object.
bool registerBench(se::Object* global) {
    se::bind::defineClass<Target>("Target", global, nullptr, kTargetMembers, &js_bench_Target_class, nullptr);

    v8::Isolate* isolate = se::ScriptEngine::getInstance()->getIsolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::FunctionTemplate> tmpl = v8::FunctionTemplate::New(isolate, rawConstruct);
    // One internal field is needed for the field-0 writes in rawConstruct.
    tmpl->InstanceTemplate()->SetInternalFieldCount(1);
    tmpl->PrototypeTemplate()->Set(isolate, "noop", v8::FunctionTemplate::New(isolate, rawNoop));
    tmpl->PrototypeTemplate()->Set(isolate, "add3", v8::FunctionTemplate::New(isolate, rawAdd3));
    tmpl->PrototypeTemplate()->Set(isolate, "take", v8::FunctionTemplate::New(isolate, rawTake));
    tmpl->PrototypeTemplate()->Set(isolate, "touch", v8::FunctionTemplate::New(isolate, rawTouch));
    tmpl->PrototypeTemplate()->Set(isolate, "make", v8::FunctionTemplate::New(isolate, rawMake));
    // A persistent copy outlives the HandleScope above, which lets rawThis and rawTake reach the
    // template for HasInstance.
    s_rawTemplate.Reset(isolate, tmpl);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    global->getHandle()->Set(context, v8::String::NewFromUtf8Literal(isolate, "RawTarget"),
                             tmpl->GetFunction(context).ToLocalChecked())
        .Check();
    return true;
}

// The function-local static runs the lambda once, on the first call. Every benchmark calls
// engine() before timing, so engine start and script setup stay out of the measurements.
se::ScriptEngine* engine() {
    static se::ScriptEngine* e = [] {
        se::ScriptEngine* instance = se::ScriptEngine::getInstance();
        enginetest::start({registerBench});
        // loop's kind values 0 to 4 match the kind passed to callBenchmark, and any value of 4 or
        // more means make. Kind 2 passes arg (b or rb, the same class as o), and kind 3 always
        // passes the global p.
        instance->evalString(
            "var a = new Target(), b = new Target(), ra = new RawTarget(), rb = new RawTarget(), p = {};"
            "function loop(o, kind, arg, n) {"
            "  var s = 0;"
            "  if (kind === 0) for (var i = 0; i < n; ++i) o.noop();"
            "  else if (kind === 1) for (var i = 0; i < n; ++i) s += o.add3(i, 2, 3);"
            "  else if (kind === 2) for (var i = 0; i < n; ++i) s += o.take(arg);"
            "  else if (kind === 3) for (var i = 0; i < n; ++i) s += o.touch(p);"
            "  else for (var i = 0; i < n; ++i) s += o.make().values.length;"
            "  return s;"
            "}"
            "function churn(C, n) { for (var i = 0; i < n; ++i) new C(); }");
        return instance;
    }();
    return e;
}

// Its result is added to collect()'s nanoseconds and reported as *_ns, so it is read as
// nanoseconds.
double timeEval(const std::string& code) { return tarvo2d::bench::timeEval(engine(), code); }

// The number of calls per timed eval. Per-call cost is total / (iterations × 10000): 3 iterations
// totalling 600,000 ns of se time give se_ns = 20.
constexpr int kCalls = 10000;

// Each iteration times the se loop and then the raw loop back to back. The iteration count cancels
// out of ratio, so se_ns = 15 and raw_ns = 10 give ratio = 1.5.
void callBenchmark(benchmark::State& state, int kind) {
    engine();
    const std::string n = std::to_string(kCalls);
    const std::string k = std::to_string(kind);
    timeEval("loop(a, " + k + ", b, " + n + "); loop(ra, " + k + ", rb, " + n + ")");  // warm up
    double seTotal = 0;
    double rawTotal = 0;
    for (auto _ : state) {
        seTotal += timeEval("loop(a, " + k + ", b, " + n + ")");
        rawTotal += timeEval("loop(ra, " + k + ", rb, " + n + ")");
    }
    const double calls = static_cast<double>(state.iterations()) * kCalls;
    state.counters["se_ns"] = seTotal / calls;
    state.counters["raw_ns"] = rawTotal / calls;
    state.counters["ratio"] = seTotal / rawTotal;
}

void BM_CallNoArguments(benchmark::State& state) { callBenchmark(state, 0); }
void BM_CallThreeNumbers(benchmark::State& state) { callBenchmark(state, 1); }
void BM_CallWrappedObject(benchmark::State& state) { callBenchmark(state, 2); }
void BM_CallPlainObject(benchmark::State& state) { callBenchmark(state, 3); }
// Native code makes an event with a payload and an array and returns it.
void BM_CallMakingObjects(benchmark::State& state) { callBenchmark(state, 4); }

// Each iteration creates 2000 objects of each kind and then forces a collection. The collection
// time is added to that side's total, so finalizing is measured along with construction.
void BM_CreateAndCollect(benchmark::State& state) {
    engine();
    constexpr int kObjects = 2000;
    const std::string n = std::to_string(kObjects);
    // LowMemoryNotification asks V8 for a full garbage collection, and pumpTasks then runs inside
    // the same timed span.
    auto collect = [] {
        const auto start = std::chrono::steady_clock::now();
        engine()->getIsolate()->LowMemoryNotification();
        engine()->pumpTasks();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    };
    // Clears garbage left from setup and earlier benchmarks before timing starts, so the first se
    // run does not pay for it.
    collect();
    double seTotal = 0;
    double rawTotal = 0;
    for (auto _ : state) {
        seTotal += timeEval("churn(Target, " + n + ")");
        seTotal += collect();
        rawTotal += timeEval("churn(RawTarget, " + n + ")");
        rawTotal += collect();
    }
    const double objects = static_cast<double>(state.iterations()) * kObjects;
    state.counters["se_ns"] = seTotal / objects;
    state.counters["raw_ns"] = rawTotal / objects;
    state.counters["ratio"] = seTotal / rawTotal;
    // Also counts Targets still held by globals, such as the ones behind ra and rb. A value that
    // grows across runs means churned objects were not finalized.
    state.counters["alive"] = Target::s_alive;
}

BENCHMARK(BM_CallNoArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallThreeNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallWrappedObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallPlainObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallMakingObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateAndCollect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
