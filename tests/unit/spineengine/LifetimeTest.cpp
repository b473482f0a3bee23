// The seeded Spine lifetime test: random operations as a game script makes
// them (lifetime_ops.js) over skeleton data of two fixture files registered,
// disposed and registered again, skeleton nodes, linked meshes and skins
// across data, attachments, animations with listeners that run operations
// themselves, and collections; every step is followed by a frame (the
// nodes' update, which runs the listeners, and their render) and a read-back
// of everything the script holds. Nothing may crash or trip a sanitizer,
// and every link read back is alive or null. Mixes and state data are
// handed across skeleton data and nodes: each call is checked by what the
// node plays afterwards.
//
// A failure prints the seed, the step and the calls made so far (a script
// that replays the run); under the sanitizers a report prints them too.
#include "SpineEngineSupport.h"

#include "editor-support/spine/engine/SkeletonRenderer.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_editor_support_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_spine_auto.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_spine_manual.h"
#include "support/EngineSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace spinetest {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One operation: its name, how often it is drawn, how many numbers it takes.
struct Op {
    const char* name;
    int weight;
    int arity;
};
const Op kOps[] = {
    {"load", 3, 1},     {"register", 2, 1}, {"retain", 2, 1},    {"dispose", 5, 1},    {"node", 5, 1},
    {"dropNode", 3, 1}, {"anim", 6, 3},     {"clear", 2, 2},     {"listen", 3, 2},     {"grab", 5, 2},
    {"link", 6, 2},     {"linked", 4, 1},   {"copy", 4, 1},      {"mergeSkin", 4, 3},  {"put", 5, 3},
    {"take", 2, 2},     {"show", 5, 3},     {"showByName", 2, 3}, {"skin", 3, 2},      {"deform", 3, 2},      {"retarget", 4, 3},
    {"deformLink", 2, 2}, {"ref", 1, 2},    {"forget", 4, 2},    {"mix", 3, 3},        {"stateData", 3, 2},
    {"gc", 3, 0},
};

// The run going on: what a failure prints.
struct Run {
    uint32_t seed = 0;
    int step = 0;
    std::string calls;
};
Run s_run;

class SpineLifetimeTest : public SpineEngineTest {
protected:
    void SetUp() override {
        SpineEngineTest::SetUp();
        makeTexture("hero.png", 64, 64, 3);
        // The engine again, with the script modules a game has.
        engine->cleanup();
        s_test = this;
        ASSERT_TRUE(enginetest::start({register_all_tarvo2dx_editor_support, js_register_tarvo2dx_spine_all,
                                       js_register_spine_manual, registerLifeTest}));
        bool ok = false;
        tarvo2d::ScopedLogCapture capture;
        enginetest::eval(readText(std::string(TARVO_SOURCE_DIR) + "/tests/unit/spineengine/lifetime_ops.js"), &ok,
                         "lifetime_ops.js");
        ASSERT_TRUE(ok) << capture.all();
    }
    void TearDown() override {
        engine->cleanup();
        s_test = nullptr;
        SpineEngineTest::TearDown();
    }

    // Runs `steps` random operations from `seed`.
    void run(uint32_t seed, int steps) {
        std::mt19937 random(seed);
        int total = 0;
        for (const Op& op : kOps) total += op.weight;
        s_run.seed = seed;
        s_run.calls.clear();
        for (int step = 0; step < steps; ++step) {
            s_run.step = step;
            int pick = static_cast<int>(random() % static_cast<uint32_t>(total));
            const Op* op = kOps;
            while (pick >= op->weight) {
                pick -= op->weight;
                ++op;
            }
            std::string call = std::string("O.") + op->name + "(";
            for (int a = 0; a < op->arity; ++a) {
                call += (a > 0 ? ", " : "") + std::to_string(random() % 1000);
            }
            call += ");";
            s_run.calls += call + "\n";
            tarvo2d::ScopedLogCapture capture;  // refusals and detached objects log
            bool ok = false;
            enginetest::eval("W.budget = 12; " + call, &ok, "step.js");
            ASSERT_TRUE(ok) << failure("the call threw", capture.all());
            frame(0.2f);
            enginetest::eval("check();", &ok, "check.js");
            ASSERT_TRUE(ok) << failure("the read-back failed", capture.all());
        }
    }

    static std::string failure(const char* what, const std::string& log) {
        se::Value inner;
        bool ok = false;
        std::string innerCalls;
        inner = enginetest::eval("W.inner.join('\\n')", &ok);
        if (ok && inner.isString()) innerCalls = inner.toString();
        std::ostringstream out;
        out << what << " at seed " << s_run.seed << ", step " << s_run.step << "\n--- calls:\n"
            << s_run.calls << "--- last listener calls:\n" << innerCalls << "\n--- log:\n" << log;
        return out.str();
    }

    // The calls so far, for a sanitizer report (which ends the process).
    static void printRun() {
        fprintf(stderr, "\nSpine lifetime run: seed %u, step %d\n--- calls:\n%s", s_run.seed, s_run.step,
                s_run.calls.c_str());
    }

    static inline SpineLifetimeTest* s_test = nullptr;

    // lifeTest.fixture(name), .pages(), .show(node), .gc()
    static bool registerLifeTest(se::Object* global) {
        static const se::bind::Member kFunctions[] = {
            SE_ROW_FUNC("fixture", js_lifeTest_fixture),
            SE_ROW_FUNC("pages", js_lifeTest_pages),
            SE_ROW_FUNC("show", js_lifeTest_show),
            SE_ROW_FUNC("gc", js_lifeTest_gc),
        };
        se::Object* obj = se::Object::createPlainObject();
        se::bind::defineFunctions(obj, kFunctions);
        global->setProperty("lifeTest", se::Value(obj));
        obj->decRef();
        return true;
    }
    static bool js_lifeTest_fixture(se::CallState& s) {
        if (s.args().size() != 1) return false;
        s.rval().setString(readText(kitePath(s.args()[0].toDisplayString())));
        return true;
    }
    // The page textures by file name, as the game hands them in.
    static bool js_lifeTest_pages(se::CallState& s) {
        se::Object* pages = se::Object::createPlainObject();
        for (const auto& entry : PageTextures::map()) {
            se::Value texture;
            se::bind::Ret<middleware::Texture2D*>::to(entry.second, &texture);
            pages->setProperty(entry.first.c_str(), texture);
        }
        s.rval().setObject(pages);
        pages->decRef();
        return true;
    }
    // Gives a skeleton node a node of the scene and the effect, so it draws.
    static bool js_lifeTest_show(se::CallState& s) {
        spine::SkeletonRenderer* renderer = nullptr;
        if (s.args().size() != 1 || !scriptValueToNativePtr(s.args()[0], &renderer) || renderer == nullptr) {
            return false;
        }
        auto* node = s_test->own(new renderer::NodeProxy());
        auto* assembler = s_test->own(new renderer::CustomAssembler());
        node->setAssembler(assembler);
        renderer->bindNodeProxy(node);
        renderer->setEffect(s_test->effect);
        return true;
    }
    static bool js_lifeTest_gc(se::CallState&) {
        enginetest::collectGarbage();
        return true;
    }
};

// TARVO_SPINE_LIFETIME_SEED (added to each seed) and TARVO_SPINE_LIFETIME_STEPS
// try other runs without a build.
uint32_t envNumber(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST_F(SpineLifetimeTest, RandomOperationsKeepEveryLinkAliveOrNull) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(&SpineLifetimeTest::printRun);
#endif
    const uint32_t offset = envNumber("TARVO_SPINE_LIFETIME_SEED", 0);
    const int steps = static_cast<int>(envNumber("TARVO_SPINE_LIFETIME_STEPS", 250));
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed + offset);
        run(seed + offset, steps);
        if (HasFatalFailure()) break;
        // The next seed starts from nothing the last one left.
        bool ok = false;
        enginetest::eval("W.nodes = []; W.atts = []; W.skins = []; W.entries = []; W.timelines = []; W.data = [];"
                         "Object.keys(W.holds).forEach(function (u) { while (W.holds[u]-- > 0) spine.disposeSkeletonData(u); });"
                         "W.holds = {}; lifeTest.gc();",
                         &ok);
        ASSERT_TRUE(ok);
        frame();
    }
    // The runs went where the faults are: listeners ran operations, data
    // came back after being let go of, meshes outlived their parents, and
    // mixes and state data were handed across data and nodes.
    for (const char* stat :
         {"inner", "registeredAgain", "parentsGone", "mixesOfOtherData", "tablesOfOtherData", "tablesHeld"}) {
        bool ok = false;
        const se::Value value = enginetest::eval(std::string("W.stats.") + stat, &ok);
        ASSERT_TRUE(ok && value.isNumber()) << stat;
        EXPECT_GT(value.toNumber(), 0) << stat;
    }
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(nullptr);
#endif
}

// What a mix table or a skeleton node keeps of another object's data: a mix
// table takes only animations of its own skeleton data (as setAnimation
// does), and a node given another node's state data holds it, or refuses
// it when it is over other skeleton data. Each case returns what went
// wrong ("" when nothing did); K is a kite node, the other data the hero.
const char* const kStateDataCases = R"js(
function stateNode(uuid) {
  var n = new spine.SkeletonAnimation();
  spine.initSkeletonRenderer(n, uuid);
  lifeTest.show(n);
  return n;
}
function loadPair() {
  spine.initSkeletonData('pairK', lifeTest.fixture('kite.json'), lifeTest.fixture('kite.atlas'), PAGES, 1);
  spine.initSkeletonData('pairO', lifeTest.fixture('hero.json'), lifeTest.fixture('hero.atlas'), PAGES, 1);
}
// K plays drift, then spin: what it plays and the mix it took.
function playsSpin(K, mix, out) {
  K.setAnimation(0, 'drift', false);
  var e = K.setAnimation(0, 'spin', true);
  K.update(0.05);
  var now = K.getCurrent(0);
  if (!e || !now || now.getAnimation().getName() !== 'spin') out.push('K does not play its spin');
  else if (now.getAnimation() !== K.findAnimation('spin')) out.push('K plays an animation of other data');
  else if (Math.abs(now.getMixDuration() - mix) > 1e-6) out.push('mix ' + now.getMixDuration() + ', not ' + mix);
}
var STATE_CASES = {
  mixOfOtherData: function () {
    var out = [];
    loadPair();
    var K = stateNode('pairK'), O = stateNode('pairO');
    var table = K.getState().getData();
    var other = O.findAnimation('all'), drift = K.findAnimation('drift'), spin = K.findAnimation('spin');
    table.setMix(other, spin, 0.3);
    if (table.getMix(other, spin) !== 0) out.push('an animation of other skeleton data went into the mix table');
    table.setMix(drift, spin, 0.25);
    if (Math.abs(table.getMix(drift, spin) - 0.25) > 1e-6) out.push('an own mix was not kept');
    spine.disposeSkeletonData('pairO');
    O = null; other = null;
    lifeTest.gc();
    playsSpin(K, 0.25, out);
    spine.disposeSkeletonData('pairK');
    return out.join('; ');
  },
  stateDataOfOtherData: function () {
    var out = [];
    loadPair();
    var K = stateNode('pairK'), O = stateNode('pairO');
    var own = K.getState().getData();
    own.setMix('drift', 'spin', 0.2);
    K.setAnimationStateData(O.getState().getData());
    if (K.getState().getData().getSkeletonData() !== K.getSkeleton().getData()) {
      out.push('K took state data of other skeleton data');
    }
    spine.disposeSkeletonData('pairO');
    O = null;
    lifeTest.gc();
    playsSpin(K, 0.2, out);
    spine.disposeSkeletonData('pairK');
    return out.join('; ');
  },
  stateDataOfAnotherNode: function () {
    var out = [];
    loadPair();
    var K = stateNode('pairK'), K2 = stateNode('pairK');
    K2.getState().getData().setMix('drift', 'spin', 0.4);
    K.setAnimationStateData(K2.getState().getData());
    K2 = null;
    lifeTest.gc();
    playsSpin(K, 0.4, out);
    spine.disposeSkeletonData('pairO');
    spine.disposeSkeletonData('pairK');
    return out.join('; ');
  },
  ownStateDataAgain: function () {
    var out = [];
    loadPair();
    var K = stateNode('pairK');
    K.getState().getData().setMix('drift', 'spin', 0.15);
    K.setAnimationStateData(K.getState().getData());
    lifeTest.gc();
    playsSpin(K, 0.15, out);
    spine.disposeSkeletonData('pairO');
    spine.disposeSkeletonData('pairK');
    return out.join('; ');
  },
};
)js";

class SpineStateDataTest : public SpineLifetimeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpineStateDataTest, KeepsOnlyWhatItHoldsOrRefuses) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(&SpineLifetimeTest::printRun);
#endif
    bool ok = false;
    enginetest::eval(kStateDataCases, &ok, "state_cases.js");
    ASSERT_TRUE(ok);
    s_run = spinetest::Run{};
    s_run.calls = std::string("STATE_CASES.") + GetParam() + "()\n";
    tarvo2d::ScopedLogCapture capture;  // refusals log
    const se::Value verdict = enginetest::eval(std::string("STATE_CASES.") + GetParam() + "()", &ok, "state_case.js");
    ASSERT_TRUE(ok) << capture.all();
    ASSERT_TRUE(verdict.isString());
    EXPECT_EQ(verdict.toString(), "");
    frame(0.1f);
    enginetest::collectGarbage();
    frame(0.1f);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(nullptr);
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, SpineStateDataTest,
                         ::testing::Values("mixOfOtherData", "stateDataOfOtherData", "stateDataOfAnotherNode",
                                           "ownStateDataAgain"));

}  // namespace
}  // namespace spinetest
