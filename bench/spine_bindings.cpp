// Cost of the Spine script bindings' hottest calls, `bone.getWorldX()` (a
// float result) and `slot.getBone()` (an object result found again through
// the native-object map), 1e6 calls per run, against an empty native
// binding called the same way (a row whose body does nothing: the floor of
// any bound call). Each benchmark reports spine_ns, empty_ns and
// ratio = spine / empty.
//
// BM_AnimatedNodesWithListeners: 60 frames of 200 animated skeleton nodes
// (the "hero" fixture's looping "all", three events and a completion per
// second) whose six node-wide listeners call a script function, against the
// same 200 nodes without listeners; reports listened_ms, plain_ms and
// ratio = listened / plain.
#include <benchmark/benchmark.h>

#include "ScriptTiming.h"
#include "support/EngineSupport.h"
#include "base/Ref.h"
#include "editor-support/spine/Spine.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_spine_auto.h"
#include "scripting/js-bindings/manual/jsb_spine_manual.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// An atlas loader that loads nothing, so the atlas parses without a renderer and its pages get no
// texture.
class NoTextures : public spine::TextureLoader {
public:
    void loadPageTexture(spine::AtlasPage&, const spine::String&) override {}
    void releasePageTexture(void*) override {}
};

// A missing file makes the stream insertion copy nothing, so the result is an empty string rather
// than an error.
std::string readFixture(const char* name) {
    std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/tests/fixtures/spine/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The baseline: a bound class whose one method does nothing.
class Empty : public tarvo2d::Ref {
public:
    void empty() {}
};
se::ScriptClass* js_bench_Empty_class = nullptr;
const se::bind::Member kEmptyMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_bench_Empty_constructor, js_bench_Empty_class, Empty),
    SE_ROW_METHOD("empty", js_bench_Empty_empty, &Empty::empty),
    SE_ROW_FINALIZER(js_bench_Empty_finalize, Empty),
};

// Passed to enginetest::start after the two spine registration functions.
bool registerBench(se::Object* global) {
    se::bind::defineClass<Empty>("Empty", global, nullptr, kEmptyMembers, &js_bench_Empty_class, nullptr);
    return true;
}

// engine() holds one static instance, so the native bone and slot exposed to script stay alive for
// the whole process.
struct Fixture {
    NoTextures textures;
    spine::Atlas* atlas = nullptr;
    spine::SkeletonData* data = nullptr;
    spine::Skeleton* skeleton = nullptr;
};

// The steps run in order: the atlas is parsed before SkeletonJson, which reads attachments against
// it, and updateWorldTransform runs before bone is exposed, so getWorldX returns computed values.
se::ScriptEngine* engine() {
    static se::ScriptEngine* e = [] {
        se::ScriptEngine* instance = se::ScriptEngine::getInstance();
        enginetest::start({js_register_tarvo2dx_spine_all, js_register_spine_manual, registerBench});
        static Fixture fixture;
        const std::string atlas = readFixture("hero.atlas");
        fixture.atlas = new spine::Atlas(atlas.data(), (int)atlas.size(), "", &fixture.textures, false);
        spine::SkeletonJson json(fixture.atlas);
        fixture.data = json.readSkeletonData(readFixture("hero.json").c_str());
        fixture.skeleton = new spine::Skeleton(fixture.data);
        fixture.skeleton->updateWorldTransform();
        se::Value bone;
        se::Value slot;
        spinebind::toScript(fixture.skeleton->findBone("b"), &bone);
        spinebind::toScript(fixture.skeleton->findSlot("mesh"), &slot);
        instance->getGlobalObject()->setProperty("bone", bone);
        instance->getGlobalObject()->setProperty("slot", slot);
        // getBone counts only when the call returns the very object held by bone, so a working
        // lookup through the native-object map returns n. empty tests its result the same way,
        // keeping the loop bodies alike.
        instance->evalString(
            "function worldX(n) { var s = 0; for (var i = 0; i < n; ++i) s += bone.getWorldX(); return s; }"
            "function getBone(n) { var s = 0; for (var i = 0; i < n; ++i) if (slot.getBone() === bone) ++s; return s; }"
            "var emptyBinding = new Empty();"
            "function empty(n) { var s = 0; for (var i = 0; i < n; ++i) if (emptyBinding.empty() === undefined) ++s; return s; }");
        instance->getGlobalObject()->setProperty("heroJson", se::Value(readFixture("hero.json")));
        instance->getGlobalObject()->setProperty("heroAtlas", se::Value(readFixture("hero.atlas")));
        // initSkeletonData registers 'bench-hero' for initSkeletonRenderer. update(i / 200)
        // offsets each node's start (node 100 begins half a second in), so events and completions
        // are spread over frames. Each listener call increments heard.
        instance->evalString(
            "spine.initSkeletonData('bench-hero', heroJson, heroAtlas, {}, 1);"
            "var heard = 0; function listener() { ++heard; }"
            "function makeNodes(listened) { var nodes = [];"
            "  for (var i = 0; i < 200; ++i) { var n = new spine.SkeletonAnimation();"
            "    spine.initSkeletonRenderer(n, 'bench-hero');"
            "    if (listened) { n.setStartListener(listener); n.setInterruptListener(listener); n.setEndListener(listener);"
            "      n.setDisposeListener(listener); n.setCompleteListenerNative(listener); n.setEventListener(listener); }"
            "    n.setAnimation(0, 'all', true); n.update(i / 200); nodes.push(n); }"
            "  return nodes; }"
            "var listenedNodes = makeNodes(true), plainNodes = makeNodes(false);"
            "function frames(nodes, count) { for (var k = 0; k < count; ++k)"
            "  for (var i = 0; i < nodes.length; ++i) nodes[i].update(1 / 60); }");
        return instance;
    }();
    return e;
}

double timeEval(const std::string& code) { return tarvo2d::bench::timeEval(engine(), code); }

// One million calls per timed eval; a run totalling 5,000,000 ns therefore gives 5 ns per call.
constexpr int kCalls = 1000000;

// Alternates the spine loop with the empty loop in every iteration. ratio = spineTotal /
// emptyTotal, for example 8 ns against 4 ns gives 2.
void versusEmpty(benchmark::State& state, const char* function) {
    engine();
    const std::string n = std::to_string(kCalls);
    const std::string call = std::string(function) + "(" + n + ")";
    timeEval(call + "; empty(" + n + ")");  // warm up
    double spineTotal = 0;
    double emptyTotal = 0;
    for (auto _ : state) {
        spineTotal += timeEval(call);
        emptyTotal += timeEval("empty(" + n + ")");
    }
    const double calls = static_cast<double>(state.iterations()) * kCalls;
    state.counters["spine_ns"] = spineTotal / calls;
    state.counters["empty_ns"] = emptyTotal / calls;
    state.counters["ratio"] = spineTotal / emptyTotal;
}

// Each run is 60 frames over all 200 nodes. Dividing by 1e6 turns nanoseconds into milliseconds:
// 12,000,000 ns per run gives listened_ms = 12.
void BM_AnimatedNodesWithListeners(benchmark::State& state) {
    engine();
    timeEval("frames(listenedNodes, 60); frames(plainNodes, 60)");  // warm up
    double listened = 0;
    double plain = 0;
    for (auto _ : state) {
        listened += timeEval("frames(listenedNodes, 60)");
        plain += timeEval("frames(plainNodes, 60)");
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["listened_ms"] = listened / runs / 1e6;
    state.counters["plain_ms"] = plain / runs / 1e6;
    state.counters["ratio"] = listened / plain;
}

void BM_BoneGetWorldX(benchmark::State& state) { versusEmpty(state, "worldX"); }
void BM_SlotGetBone(benchmark::State& state) { versusEmpty(state, "getBone"); }

// The time unit only changes how the measured time is shown, not the computed counters.
BENCHMARK(BM_BoneGetWorldX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlotGetBone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatedNodesWithListeners)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
