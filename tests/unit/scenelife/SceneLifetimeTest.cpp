// A game script's life with the native renderer, seeded: random operations
// (scene_ops.js) through the `gfx`, `renderer`, `middleware` and `jsb` script
// namespaces on the fake-GL device: node proxies over shared node arrays
// made, re-parented below a parent with many children (the traversal's kept
// children), moved, destroyed and made again at the same index; assemblers
// of every kind, render data, effects, textures, frame buffers, cameras,
// lights, particle simulators, masks and their sub-handles, canvases,
// labels and loaded images made, changed, dropped and collected; new node
// pools over the same arrays, units grown (the newest pool given copies of
// their arrays), units handed on to new pools (copies alone or with the
// arrays, the old pools dropped), new render flows (no node placed again for them), and the graphics device
// destroyed and taken again, also while a frame buffer the script made
// through `__gl` is bound; sprites' effects and render data lists taken
// away and given back around moves and opacity changes. Particle, canvas,
// label and image-load callbacks run operations while the frame is drawn.
// Every step is followed by a frame through RenderFlow.render and a
// read-back: each node's world
// matrix is what its parent chain gives, each drawn sprite wrote its corners
// where its node puts them (and, once judged, its colours with its node's
// real opacity), no draw goes to a frame buffer of the script
// (FramebufferWatch.h), every effect texture given as a list reads back as
// the list's textures (from copies and variants too), every object a getter
// hands back is alive or null, no request is lost ("has no proxy") and
// nothing trips a sanitizer.
// The engine is cleaned up with the scene drawn after each seed: no node
// pool or render flow may outlive it (LeakSanitizer reads the rest at exit).
//
// A failure prints the seed, the step and the calls so far (a script that
// replays the run), also when a sanitizer ends the process. Each kind of
// operation has its switch in kKinds.
#include "unit/gfx/GLRecorder.h"
#include "unit/scenelife/FramebufferWatch.h"
#include "unit/scenelife/StencilWatch.h"

#include "2d/TTFLabelAtlasCache.h"
#include "base/AutoreleasePool.h"
#include "base/Scheduler.h"
#include "base/ThreadPool.h"
#include "base/Log.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_editor_support_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_particle_auto.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_gfx_manual.h"
#include "scripting/js-bindings/manual/jsb_image.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual.h"
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"
#include "support/EngineSupport.h"
#include "support/RunTrail.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace scenelife {
namespace {

using tarvo2d::renderer::NodeProxy;
using tarvo2d::renderer::testing::GLRecorder;

// The kinds of operations: the name scene_ops.js knows, how often one is
// drawn (0: a switch that changes how other operations choose), and
// whether it is on.
struct Kind {
    const char* name;
    int weight;
    bool on;
};
const Kind kKinds[] = {
    {"node", 6, true},        // a proxy made at a free index, below the crowd or any live node
    {"reparent", 6, true},    // the parent pair changed and notifyUpdateParent
    {"move", 6, true},        // position, rotation, scale, z order
    {"destroy", 3, true},     // destroyImmediately (its children lose their parent)
    {"takeOver", 1, true},    // a new proxy at an index a live proxy holds
    {"assembler", 5, true},   // sprite, sliced, custom, mesh, tiled map, mask made and put on a node
    {"swap", 3, true},        // an assembler moved to another node, or taken off
    {"renderData", 3, true},  // render data replaced, cleared, a new list; local rectangles
    {"effect", 4, true},      // effects and variants made, given, copied; texture properties
    {"texture", 3, true},     // textures made and made again, frame buffers made and destroyed
    {"camera", 2, true},      // cameras added, removed, given nodes and frame buffers
    {"light", 2, true},       // lights (some casting shadows) added, removed, given nodes
    {"particle", 3, true},    // simulators with stop and finished callbacks that run operations
    {"mask", 3, true},        // mask stencil mode and sub-handles
    {"maskShare", 3, true},   // a mask, a sprite below it and one after it, sharing effects (StencilWatch.h)
    {"canvas", 2, true},      // canvases whose buffer callback runs operations
    {"label", 2, true},       // labels whose layout callback runs operations
    {"image", 2, true},       // images loaded (jsb.loadImage) whose callback makes textures and runs operations
    {"flow", 1, true},        // a new forward renderer and render flow
    {"drop", 4, true},        // script references dropped
    {"gc", 2, true},          // a full collection
    {"pool", 1, true},       // a new node pool given the same arrays (see below)
    {"grow", 1, true},       // the newest pool given copies of a unit's arrays (see below)
    {"handOn", 1, true},     // a new pool given copies of units' arrays, or the arrays, in either order (see below)
    {"device", 1, true},     // gfx.Device.destroy() and getInstance() (see below)
    {"deviceBound", 1, true},  // the same while a frame buffer the script made through __gl is bound (see below)
    {"texList", 2, true},    // effect textures given as lists of 0, 1, 2 (see below)
    {"second", 2, true},     // a render before the root's in each frame from here on (see below)
    {"refill", 4, true},     // effects and render data lists taken away and given back around moves (see below)
    {"maskAny", 0, true},    // a mask's sub-handle may be any assembler, itself or another mask
    {"meshNode", 0, true},   // mesh assemblers given a node to draw at: any node, their own too
    {"gcInFrame", 0, true},   // a collection a callback asks for runs at once, inside the frame
    {"programLib", 0, true},  // the read-back asks the forward renderer for its program library
};
// What the last kinds reach, each a fault the renderer once had:
// - pool: a child made after a new node pool must reach a parent made
//   before it (it was never attached: "names parent (u, i), which has no
//   proxy", its world matrix not its parent chain's);
// - grow after pool: copies of a unit's arrays given to the newest pool
//   must reach the nodes an older pool bound (they stayed in the old arrays:
//   never moved again, and a new child's parent "has no proxy");
// - handOn: copies of a unit's arrays given to a new pool without the
//   arrays themselves must reach the nodes an older pool bound (they stayed
//   in the old arrays: never moved again, their sprites drawn at the old
//   place, and a new child's parent "has no proxy");
// - flow, device: a new flow must move every node made before it (only
//   nodes placed again joined the new flow's levels; the rest froze);
// - device: gfx.Device.destroy() must not free the device under the forward
//   renderer and the program library that hold it (it was a
//   heap-use-after-free in DeviceGraphics from ForwardRenderer's drawing);
// - deviceBound: a device made while the script's frame buffer is bound
//   must draw cameras without a frame buffer to the window's (it took the
//   script's for the window's: every later frame drew into it, deleted or
//   not, and so did the devices after it);
// - maskAny: a mask that would be its own sub-handle (or two masks naming
//   each other) must be refused, not recurse in MaskAssembler::handle until
//   the stack runs out, and sub-handle cycles must not leak;
// - meshNode: a mesh assembler drawing at the node that holds it (or one
//   below) must not keep that node alive past the engine;
// - second: a sprite moved since its node was last drawn must be filled
//   again by the next render that draws it, whatever renders ran in
//   between: another root before the root, a camera's capture of a subtree,
//   another flow, a root drawn every other frame (the frame's first pass
//   marked the moves, the next cleared the marks before its traversal, and
//   the sprite stayed at its old corners);
// - refill: a sprite whose node (or a node above it) moved or changed its
//   opacity while its effect was null or its render data list removed must
//   stand at its new place, in its new colour, once given back (the frame
//   that filled nothing took the change: it stayed at its old corners);
// - programLib: the program library's script object must never be handed to
//   a later library at the same address (release build: SIGSEGV in
//   v8::Object::SetPrivate from keepScriptObject, now and then in long runs).
// - texList: a texture list that yields one texture (nulls skipped), given
//   by setProperty or in an effect's description, and the copies of its
//   passes, must hold that texture (it was an own array of one pointer
//   taken for the texture itself: heap-buffer-overflow in Ref::retain from
//   the parameter's copy, SIGSEGV in the release build).

// The run going on: what a failure prints.
runtrail::Trail s_trail;
bool s_wantCollection = false;
bool s_inFrame = false;

// Image loads: decoded on a worker, delivered by the scheduler's update
// when the script's frame asks (lifetest.deliver), so a run replays alike.
struct Images {
    std::shared_ptr<tarvo2d::Scheduler> scheduler;
    std::shared_ptr<tarvo2d::ThreadPool> pool;
    std::atomic<int> posts{0};
    int delivered = 0;
};
Images* s_images = nullptr;

// ---- the `lifetest` script namespace ----------------------------------------

// lifetest.gc(): a full collection; one asked for while a frame is drawn
// runs after the frame unless the kind "gcInFrame" is on.
bool s_gcInFrame = false;
bool js_lifetest_gc(se::CallState&) {
    if (s_inFrame && !s_gcInFrame) {
        s_wantCollection = true;
    } else {
        enginetest::collectGarbage();
    }
    return true;
}

// lifetest.native(object): whether the script object still carries its
// native object.
bool js_lifetest_native(se::CallState& s) {
    const bool has = !s.args().empty() && s.args()[0].isObject() && s.args()[0].toObject()->getPrivateData() != nullptr;
    s.rval().setBoolean(has);
    return true;
}

// lifetest.fixture(name): the path of a test fixture file.
bool js_lifetest_fixture(se::CallState& s) {
    s.rval().setString(std::string(TARVO_TEST_FIXTURES) + "/" +
                       (s.args().empty() ? std::string() : s.args()[0].toDisplayString()));
    return true;
}

// lifetest.delivered(): an image callback ran.
bool js_lifetest_delivered(se::CallState&) {
    if (s_images != nullptr) ++s_images->delivered;
    return true;
}

// lifetest.deliver(loads): waits until the workers posted `loads` results
// in all, then runs the scheduler until their callbacks ran.
bool js_lifetest_deliver(se::CallState& s) {
    const int loads = s.args().empty() ? 0 : s.args()[0].toInt32();
    if (s_images == nullptr) return true;
    for (int i = 0; i < 10000 && s_images->delivered < loads; ++i) {
        if (s_images->posts.load() < loads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s_images->scheduler->update(0.0f);
    }
    s.rval().setBoolean(s_images->delivered >= loads);
    return true;
}

// lifetest.note(text): an operation a callback ran, into the calls so far.
bool js_lifetest_note(se::CallState& s) {
    const std::string text = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    s_trail.calls += "  // " + text + "\n";
    return true;
}

bool registerLifeTest(se::Object* global) {
    static const se::bind::Member kFunctions[] = {
        SE_ROW_FUNC("gc", js_lifetest_gc),
        SE_ROW_FUNC("native", js_lifetest_native),
        SE_ROW_FUNC("note", js_lifetest_note),
        SE_ROW_FUNC("fixture", js_lifetest_fixture),
        SE_ROW_FUNC("delivered", js_lifetest_delivered),
        SE_ROW_FUNC("deliver", js_lifetest_deliver),
    };
    se::Object* obj = se::bind::namespaceObject(global, "lifetest");
    se::bind::defineFunctions(obj, kFunctions);
    StencilWatch::registerFunctions(obj);
    FramebufferWatch::registerFunctions(obj);
    obj->decRef();
    // The script GL context (`__gl`), as the game has it beside the renderer.
    se::Object* glContext = se::Object::createPlainObject();
    global->setProperty("__gl", se::Value(glContext));
    glContext->decRef();
    // jsb.loadImage
    se::Object* jsb = se::bind::namespaceObject(global, "jsb");
    registerImageFunctions(jsb);
    jsb->decRef();
    return true;
}

// What in a step's log tells of a fault: a parent request lost, a native
// object gone under a script object the script never let go of.
const char* const kFaultLines[] = {"which has no proxy", "cannot be placed below itself", "Invalid Native Object"};

class SceneLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        tarvo2d::GLStateCache::invalidate();
        rec.keepText = false;
        rec.attributes = {{"a_position", 1, GL_FLOAT_VEC2, 0}, {"a_uv0", 1, GL_FLOAT_VEC2, 1},
                          {"a_color", 1, GL_FLOAT_VEC4, 2}};
        rec.uniforms = {{"qz_matWorld", 1, GL_FLOAT_MAT4, 0},
                        {"qz_matViewProj", 1, GL_FLOAT_MAT4, 1},
                        {"texture", 1, GL_SAMPLER_2D, 2}};
        runtrail::printOnDeath("Scene lifetime", &s_trail);
        images.scheduler = std::make_shared<tarvo2d::Scheduler>();
        images.pool = std::shared_ptr<tarvo2d::ThreadPool>(tarvo2d::ThreadPool::createFixedPool(1));
        s_images = &images;
        // Workers ask for the scheduler right before they post a result.
        std::shared_ptr<tarvo2d::Scheduler> scheduler = images.scheduler;
        setImageSchedulerSource([scheduler] {
            ++s_images->posts;
            return scheduler;
        });
        std::shared_ptr<tarvo2d::ThreadPool> pool = images.pool;
        setImagePoolSource([pool] { return pool; });
    }
    void TearDown() override {
        runtrail::stopPrinting();
        stopEngine();
        images.pool.reset();  // joins the worker: nothing posts after this
        setImageSchedulerSource(nullptr);
        setImagePoolSource(nullptr);
        images.scheduler.reset();
        s_images = nullptr;
    }

    void startEngine() {
        images.posts = 0;
        images.delivered = 0;
        ASSERT_TRUE(enginetest::start({register_all_gfx, register_all_gfx_manual, register_all_renderer,
                                       register_all_renderer_manual, register_all_tarvo2dx_editor_support,
                                       register_all_tarvo2dx_particle, registerEngineClasses,
                                       registerEngineManualBindings, registerLifeTest, register_all_webgl}));
        tarvo2d::ScopedLogCapture capture;
        bool ok = false;
        enginetest::eval(testfiles::readFile(std::string(TARVO_SOURCE_DIR) + "/tests/unit/scenelife/scene_ops.js"), &ok,
                         "scene_ops.js");
        ASSERT_TRUE(ok) << capture.all();
    }
    // The engine cleaned up with the scene as it stands, then the native
    // singletons the scene used.
    void stopEngine() {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (engine->isValid()) {
            tarvo2d::ScopedLogCapture quiet;
            engine->cleanup();
        }
        tarvo2d::TTFLabelAtlasCache::getInstance()->purge(true);
        tarvo2d::middleware::MiddlewareManager::destroyInstance();
        tarvo2d::renderer::DeviceGraphics::destroy();
        tarvo2d::GLStateCache::invalidate();
        tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    }

    // Runs `steps` steps from `seed` with the kinds switched on.
    void run(uint32_t seed, int steps) {
        s_trail = runtrail::Trail{};
        s_trail.seed = seed;
        // TARVO_SCENE_LIFETIME_ON / _OFF="kind,kind" switch kinds for one run.
        const std::string onList = "," + std::string(getenv("TARVO_SCENE_LIFETIME_ON") ? getenv("TARVO_SCENE_LIFETIME_ON") : "") + ",";
        const std::string offList = "," + std::string(getenv("TARVO_SCENE_LIFETIME_OFF") ? getenv("TARVO_SCENE_LIFETIME_OFF") : "") + ",";
        std::vector<const Kind*> kinds;
        s_gcInFrame = false;
        std::string kindsOn = "[";
        int total = 0;
        for (const Kind& kind : kKinds) {
            const std::string key = "," + std::string(kind.name) + ",";
            const bool on = (kind.on || onList.find(key) != std::string::npos) && offList.find(key) == std::string::npos;
            if (!on) continue;
            kindsOn += std::string(kindsOn.size() > 1 ? "," : "") + "'" + kind.name + "'";
            if (std::string(kind.name) == "gcInFrame") s_gcInFrame = true;
            if (kind.weight > 0) {
                kinds.push_back(&kind);
                total += kind.weight;
            }
        }
        kindsOn += "]";
        {
            tarvo2d::ScopedLogCapture capture;
            bool ok = false;
            s_trail.calls = "start(" + kindsOn + ");\n";
            enginetest::eval("start(" + kindsOn + ");", &ok, "start.js");
            ASSERT_TRUE(ok) << capture.all();
        }
        std::mt19937 random(seed);
        for (int step = 0; step < steps; ++step) {
            s_trail.step = step;
            int pick = static_cast<int>(random() % static_cast<uint32_t>(total));
            size_t k = 0;
            while (pick >= kinds[k]->weight) {
                pick -= kinds[k]->weight;
                ++k;
            }
            std::string call = std::string("O.") + kinds[k]->name + "(";
            for (int a = 0; a < 3; ++a) {
                call += (a > 0 ? ", " : "") + std::to_string(random() % 1000);
            }
            call += ");";
            const std::string frame =
                "frame(" + std::to_string((random() % 4) * 0.02) + ", " + (random() % 4 == 0 ? "true" : "false") + ");";
            runStep(call, frame);
            if (HasFatalFailure()) return;
        }
    }

    // One step: the call, the frame, the read-back; a failure prints the run.
    void runStep(const std::string& call, const std::string& frame) {
        s_trail.calls += call + " " + frame + "\n";
        tarvo2d::ScopedLogCapture capture;
        bool ok = false;
        enginetest::eval("W.budget = 6; " + call, &ok, "step.js");
        ASSERT_TRUE(ok) << failure("the call threw", capture.all());
        collectIfAsked();
        s_inFrame = true;
        enginetest::eval(frame, &ok, "frame.js");
        s_inFrame = false;
        ASSERT_TRUE(ok) << failure("the frame threw", capture.all());
        collectIfAsked();
        const se::Value problems = enginetest::eval("check().join('\\n')", &ok, "check.js");
        ASSERT_TRUE(ok) << failure("the read-back threw", capture.all());
        const std::string log = capture.all();
        const std::string found =
            runtrail::stepFaults(problems.isString() ? problems.toString() : std::string(), log, kFaultLines);
        ASSERT_TRUE(found.empty()) << failure(found.c_str(), log);
    }

    static void collectIfAsked() {
        if (s_wantCollection) {
            s_wantCollection = false;
            enginetest::collectGarbage();
        }
    }

    // What went wrong, the calls so far (with the operations callbacks ran
    // as comments), the script's node model and the step's log.
    static std::string failure(const char* what, const std::string& log) {
        bool dumped = false;
        const se::Value model = enginetest::eval("dump()", &dumped);
        std::ostringstream out;
        out << what << "\nat " << s_trail.text() << "--- the script's nodes:\n"
            << (dumped && model.isString() ? model.toString() : std::string()) << "\n--- log:\n" << log;
        return out.str();
    }

    GLRecorder rec;
    StencilWatch stencil;  // over the recorder: made after it, gone before it
    FramebufferWatch framebuffers;  // over the stencil watch: made after it, gone before it
    Images images;
};

// TARVO_SCENE_LIFETIME_SEED (added to each seed) and
// TARVO_SCENE_LIFETIME_STEPS try other runs without a build;
// TARVO_SCENE_LIFETIME_TRACE=1 prints what each run went through and its calls.
uint32_t envNumber(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

// Units handed on to new pools: each way of handing a unit on, old pools
// dropped after it, and nodes an older pool bound judged after their unit
// was handed on as copies alone (unless the kind is switched off).
void addHandOnReach(std::map<std::string, double>* reached) {
    const char* offKinds = std::getenv("TARVO_SCENE_LIFETIME_OFF");
    if (offKinds != nullptr && ("," + std::string(offKinds) + ",").find(",handOn,") != std::string::npos) {
        return;
    }
    for (const char* stat : {"handOn_copies", "handOn_arraysThenCopies", "handOn_copiesThenArrays", "handOn_arrays",
                             "handOnDropped", "checkedHandedOn"}) {
        (*reached)[stat] = 0;
    }
}

TEST_F(SceneLifetimeTest, RandomOperationsKeepEveryNodeWhereItsParentsPutItAndEveryLinkAliveOrNull) {
    const uint32_t offset = envNumber("TARVO_SCENE_LIFETIME_SEED", 0);
    const int steps = static_cast<int>(envNumber("TARVO_SCENE_LIFETIME_STEPS", 350));
    // What these seeds reach in some run, not necessarily in each: nodes
    // judged after a new flow made after them, units grown after a new pool,
    // texture lists of 0, 1 and 2 textures put on drawn sprites.
    std::map<std::string, double> reachedAcrossSeeds = {{"grownAfterPool", 0}, {"checkedBeforeFlow", 0},
                                                        {"texList0", 0},       {"texList1", 0},
                                                        {"texList2", 0},       {"texListDrawn", 0}};
    addHandOnReach(&reachedAcrossSeeds);
    // Sprites judged in frames with each kind of second render (unless the
    // kind is switched off).
    const char* offKinds = std::getenv("TARVO_SCENE_LIFETIME_OFF");
    if (offKinds == nullptr || ("," + std::string(offKinds) + ",").find(",second,") == std::string::npos) {
        for (const char* mode : {"second_root", "second_capture", "second_flow", "second_alternate"}) {
            reachedAcrossSeeds[mode] = 0;
        }
    }
    // Sprites judged after their effect or render data came back over a
    // move, and colours judged after an opacity change (unless the kind is
    // switched off).
    if (offKinds == nullptr || ("," + std::string(offKinds) + ",").find(",refill,") == std::string::npos) {
        for (const char* mode : {"refill_effect", "refill_list", "refill_colour"}) reachedAcrossSeeds[mode] = 0;
    }
    // A device made while a frame buffer of the script was bound, and the
    // window drawn in the frame after.
    double windowAfterBound = 0;
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed + offset);
        startEngine();
        if (HasFatalFailure()) return;
        const uint64_t keptBefore = NodeProxy::keptChildrenMade();
        run(seed + offset, steps);
        if (HasFatalFailure()) return;
        // The runs of these seeds went where the faults live: the traversal
        // kept the children of a parent with many, callbacks ran
        // operations, sprites were checked (other runs may go elsewhere).
        const bool ownRuns = offset == 0 && std::getenv("TARVO_SCENE_LIFETIME_STEPS") == nullptr;
        EXPECT_TRUE(!ownRuns || NodeProxy::keptChildrenMade() > keptBefore) << "no kept children at seed " << seed;
        for (const char* stat : {"inner", "crowd", "checkedSprites", "checkedNodes"}) {
            if (!ownRuns) break;
            bool ok = false;
            const se::Value value = enginetest::eval(std::string("W.stats.") + stat, &ok);
            ASSERT_TRUE(ok && value.isNumber()) << stat;
            EXPECT_GT(value.toNumber(), 0) << stat << " at seed " << seed + offset;
        }
        // Draws inside masks had their stencil state judged.
        EXPECT_TRUE(!ownRuns || enginetest::eval("W.stats.stencilMasked").toNumber() > 0) << "at seed " << seed;
        windowAfterBound += enginetest::eval("W.stats.windowAfterBound").toNumber();
        for (auto& reached : reachedAcrossSeeds) {
            bool ok = false;
            const se::Value value = enginetest::eval("W.stats." + reached.first + " || 0", &ok);
            if (ok && value.isNumber()) reached.second += value.toNumber();
        }
        if (envNumber("TARVO_SCENE_LIFETIME_TRACE", 0) != 0) {
            const se::Value stats = enginetest::eval("JSON.stringify(W.stats)");
            std::printf("seed %u: %s\n%s", seed + offset, stats.toString().c_str(), s_trail.text().c_str());
        }
        // The engine goes with the whole scene drawn and takes every node
        // pool and render flow the scripts made with it (a proxy kept alive
        // by a cycle keeps its pool); the next seed starts anew.
        stopEngine();
        EXPECT_EQ(tarvo2d::renderer::NodeMemPool::getInstance(), nullptr)
            << "a node pool outlived the engine (something keeps a node proxy) at seed " << seed + offset;
        EXPECT_EQ(tarvo2d::renderer::RenderFlow::getInstance(), nullptr)
            << "a render flow outlived the engine at seed " << seed + offset;
    }
    const bool ownRuns = offset == 0 && std::getenv("TARVO_SCENE_LIFETIME_STEPS") == nullptr;
    for (const auto& reached : reachedAcrossSeeds) {
        EXPECT_TRUE(!ownRuns || reached.second > 0) << "no run reached " << reached.first;
    }
    EXPECT_TRUE(!ownRuns || windowAfterBound > 0) << "no run drew the window after a device made while bound";
}

// A recorded run (seed 4 of an earlier form of the test, its first ten
// steps replayed in a fresh engine): a collection fell while the label
// renderer's class was first made, between its two field descriptions, and
// jsb.LabelRenderer._cfgFields read undefined (the first label the run made
// then threw). Whether a collection falls there depends on what the script
// allocated before: a change to scene_ops.js may move it away.
TEST_F(SceneLifetimeTest, ARecordedRunMakesItsFirstLabelAcrossACollection) {
    startEngine();
    if (HasFatalFailure()) return;
    const std::string start = "start(['node','reparent','move','destroy','takeOver','assembler','swap','renderData',"
                              "'effect','texture','camera','light','particle','mask','canvas','label','flow','drop',"
                              "'gc','gcInFrame']);";
    bool ok = false;
    enginetest::eval(start, &ok, "start.js");
    ASSERT_TRUE(ok);
    s_trail = runtrail::Trail{};
    s_trail.seed = 4;
    s_trail.calls = start + "\n";
    const char* const kSteps[][2] = {
        {"O.drop(694, 631, 773);", "frame(0.000000, false);"},   {"O.particle(976, 482, 361);", "frame(0.000000, false);"},
        {"O.drop(613, 750, 87);", "frame(0.020000, false);"},    {"O.move(812, 178, 380);", "frame(0.040000, false);"},
        {"O.effect(964, 731, 912);", "frame(0.020000, false);"}, {"O.particle(33, 982, 317);", "frame(0.000000, false);"},
        {"O.swap(702, 205, 214);", "frame(0.020000, true);"},    {"O.canvas(354, 487, 608);", "frame(0.060000, true);"},
        {"O.node(517, 729, 320);", "frame(0.020000, false);"},   {"O.label(115, 826, 683);", "frame(0.040000, false);"},
    };
    for (const auto& step : kSteps) {
        ++s_trail.step;
        runStep(step[0], step[1]);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(enginetest::eval("typeof jsb.LabelRenderer._cfgFields.fontSize.offset === 'number'").toBoolean());
}

}  // namespace
}  // namespace scenelife
