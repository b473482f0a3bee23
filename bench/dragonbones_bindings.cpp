// Cost of a dragonBones binding call from script: 1e6 calls of
// armature.getBone("b10") (class-checked `this`, one string argument, the
// name lookup, the rooted result conversion that finds the bone's existing
// script object) against 1e6 calls of an empty native binding taking the
// same string (the framework's call path and nothing else). Both loops run
// in script, on the same armature object (the empty binding is added to the
// Armature prototype here), so both pay the same lookup and call path.
// Ratio: getBone / empty.
#include "BenchRatio.h"
#include "support/EngineSupport.h"

#include "editor-support/dragonbones/parser/JSONDataParser.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_dragonbones_auto.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_conversions.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_manual.h"
#include "unit/dragonbones/ArmatureTestSupport.h"

#include <memory>
#include <string>

namespace {

using namespace dragonBones;

constexpr int kCalls = 1000000;

// Twelve bones b0..b11 in a chain, no slots.
std::string skeleton() {
    std::string bones = "{\"name\":\"b0\"}";
    for (int i = 1; i < 12; ++i) {
        bones += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string(i - 1) +
                 "\",\"transform\":{\"x\":10}}";
    }
    return "{\"version\":\"5.5\",\"name\":\"bench\",\"frameRate\":24,\"armature\":[{\"name\":\"chain\",\"bone\":[" +
           bones + "]}]}";
}

bool js_bench_empty(se::CallState& s) {
    (void)s;
    return true;
}

const se::bind::Member kBenchFunctions[] = {
    SE_ROW_FUNC("emptyCall", js_bench_empty),
};

bool registerBench(se::Object*) {
    se::bind::extendPrototype(js_tarvo2dx_dragonbones_Armature_class, kBenchFunctions);
    return true;
}

std::unique_ptr<dbtest::Scene> s_scene;
DragonBonesData* s_data = nullptr;

void setup() {
    enginetest::start({register_all_tarvo2dx_dragonbones, register_all_dragonbones_manual, registerBench});
    JSONDataParser parser;
    s_data = parser.parseDragonBonesData(skeleton().c_str());
    s_scene = std::make_unique<dbtest::Scene>();
    Armature* armature = s_scene->build(s_data, "chain");
    se::Value wrapped;
    dbjs::nativePtrToRootedScriptValue(armature, &wrapped);
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("armature", wrapped);
    enginetest::eval(
        "function getBoneLoop(n) { var b; for (var i = 0; i < n; ++i) b = armature.getBone('b10'); return b; }\n"
        "function emptyLoop(n) { var b; for (var i = 0; i < n; ++i) b = armature.emptyCall('b10'); return b; }\n");
    if (!enginetest::eval("getBoneLoop(1) instanceof dragonBones.Bone").toBoolean()) {
        fprintf(stderr, "the armature has no bone b10\n");
    }
}

void runLoop(benchmark::State& state, const char* function) {
    const std::string call = std::string(function) + "(" + std::to_string(kCalls) + ")";
    for (auto _ : state) {
        enginetest::eval(call);
    }
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kCalls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DragonBonesGetBone(benchmark::State& state) { runLoop(state, "getBoneLoop"); }
void BM_EmptyBinding(benchmark::State& state) { runLoop(state, "emptyLoop"); }

BENCHMARK(BM_DragonBonesGetBone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyBinding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({{"BM_DragonBonesGetBone", "BM_EmptyBinding"}});
    const int status = tarvo2d::bench::runWithRatios(argc, argv, reporter, [] { setup(); });
    // The armature and its script objects go before the engine does.
    s_scene.reset();
    if (s_data != nullptr) {
        s_data->returnToPool();
    }
    se::ScriptEngine::getInstance()->cleanup();
    se::ScriptEngine::destroyInstance();
    return status;
}
