// A game script's life with `__gl`, seeded: random operations (gl_ops.js)
// on buffers, textures, renderbuffers, framebuffers, shaders and programs
// in a hidden GL window: created, bound, attached, filled, drawn with and
// deleted in any order, used after their delete, their script objects
// dropped and collected; uploads of random sizes; shaders given the other
// stage's source and recompiled; programs linked with good and bad shaders
// and queried; buffers bound to both targets and deleted; attribute arrays
// enabled and pointed anywhere, drawn from; the engine restarted. Every
// `__gl` call is checked against the script's model of GL (getError gives
// the expected code, then 0), and every step is followed by a read-back of
// the bindings, the `is*` answers, compile and link status, attached
// shaders and framebuffer status; draws read back their pixel. After a
// restart no GL name the old engine held may be alive.
//
// A failure prints the seed, the step and the calls so far (a script that
// replays the run), also when a sanitizer or a signal ends the process.
// Each kind of operation has its switch in kKinds.
#include "base/AutoreleasePool.h"
#include "platform/Log.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"
#include "support/EngineSupport.h"
#include "support/RunTrail.h"
#include "support/TestFiles.h"
#include "support/HiddenGLWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace gllife {
namespace {

// The kinds of operations: the name gl_ops.js knows (or "restart"), how
// often one is drawn, and whether it is on.
struct Kind {
    const char* name;
    int weight;
    bool on;
};
const Kind kKinds[] = {
    {"create", 6, true},    // an object of any kind, half of them bound at once
    {"bind", 6, true},      // bound (or used): a live object, a deleted one or null
    {"both", 1, true},      // a buffer bound to both targets, then deleted
    {"fill", 6, true},      // bufferData / bufferSubData, texImage2D / texSubImage2D, renderbufferStorage
    {"attach", 5, true},    // shaders to programs; textures and renderbuffers to the bound framebuffer
    {"shader", 4, true},    // a source (often the other stage's) given and compiled, or a recompile
    {"link", 3, true},      // bindAttribLocation, linkProgram with what is attached, the program queries
    {"draw", 3, true},      // a quad of one colour into a framebuffer or the canvas, read back
    {"elements", 2, true},  // drawElements with whatever is bound
    {"arrays", 3, true},    // an attribute array disabled, enabled or pointed anywhere; points drawn
    {"delete", 4, true},    // deleted: a live object, a deleted one or null
    {"drop", 3, true},      // the script lets go of an object
    {"gc", 1, true},        // a full collection and the autorelease pool drained
    {"restart", 1, true},   // the engine cleaned up and started again
};
// What the runs reach, each a fault `__gl` once had:
// - shader + link: a vertex shader given a fragment source compiled, and
//   linking its program ended the process inside the driver's linker; so
//   did a text compiled for one stage and then for the other (the driver
//   took it from its cache of compiled texts, whatever the stage);
// - shader + link + draw: a program relinked after a failed compile
//   answered its uniform and attribute queries from its former link;
// - both + elements: a buffer bound to both targets and deleted left its
//   element binding in the state cache (drawElements then left a GL error
//   behind its own);
// - fill: texImage2D with an empty array answered success (and
//   texSubImage2D gave the wrong code);
// - arrays + draw + link: drawArrays added up the bytes of every enabled
//   array, so two arrays reading the same bytes were refused, and it
//   refused arrays the program in use does not read.

runtrail::Trail s_trail;

// ---- the script helpers -----------------------------------------------------

// gltest.collect(): a full collection, then the autorelease pool drained
// (where the GL names of collected objects are deleted).
bool js_gltest_collect(se::CallState&) {
    enginetest::collectGarbage();
    tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    return true;
}

// gltest.collectOnly(): a full collection without running the platform
// tasks: the script objects it took are not finalized yet.
bool js_gltest_collectOnly(se::CallState&) {
    // A collection the heap asks for itself (a forced one finalizes at once).
    v8::Isolate* isolate = se::ScriptEngine::getInstance()->getIsolate();
    isolate->MemoryPressureNotification(v8::MemoryPressureLevel::kModerate);
    return true;
}

// glNameExists(kind, name): asks GL directly.
bool js_gltest_glNameExists(se::CallState& s) {
    if (s.args().size() != 2) {
        return false;
    }
    s.rval().setBoolean(gltest::glNameExists(s.args()[0].toDisplayString(), s.args()[1].toUint32()));
    return true;
}

bool registerHelpers(se::Object* global) {
    static const se::bind::Member kGlobalFunctions[] = {
        SE_ROW_FUNC("glNameExists", js_gltest_glNameExists),
    };
    se::bind::defineFunctions(global, kGlobalFunctions);
    static const se::bind::Member kFunctions[] = {
        SE_ROW_FUNC("collect", js_gltest_collect),
        SE_ROW_FUNC("collectOnly", js_gltest_collectOnly),
    };
    se::Object* obj = se::bind::namespaceObject(global, "gltest");
    se::bind::defineFunctions(obj, kFunctions);
    obj->decRef();
    return true;
}

// What in a step's log tells of a fault.
const char* const kFaultLines[] = {"Invalid Native Object", "Uncaught"};

class GLLifetimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_window = gltest::openHiddenGLWindow(64, 64, "gl lifetime"); }
    // GLFW stays up until the process ends (see HiddenGLWindow.h).
    static void TearDownTestSuite() { se::ScriptEngine::destroyInstance(); }

    void SetUp() override {
        runtrail::printOnDeath("GL lifetime", &s_trail);
    }
    void TearDown() override {
        runtrail::stopPrinting();
        stopEngine();
    }

    // A GL test fails without a display (CI runs it under xvfb-run -a).
    void startEngine() {
        ASSERT_NE(s_window, nullptr) << "no display or GL context (run under xvfb-run -a)";
        ASSERT_TRUE(enginetest::start({registerHelpers, registerGlobalBindings, register_all_webgl}));
        tarvo2d::ScopedLogCapture capture;
        bool ok = false;
        enginetest::eval(testfiles::readFile(std::string(TARVO_SOURCE_DIR) + "/tests/unit/gllife/gl_ops.js"), &ok, "gl_ops.js");
        ASSERT_TRUE(ok) << capture.all();
    }

    // The clean-up deletes what the script held; the state cache forgets
    // what it knew (as the application does on a restart).
    // `log` (may be null) receives what the clean-up logged.
    static void stopEngine(std::string* log = nullptr) {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        tarvo2d::ScopedLogCapture capture;
        if (engine->isValid()) {
            engine->cleanup();
        }
        tarvo2d::GLStateCache::invalidate();
        tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
        if (log != nullptr) *log = capture.all();
        tarvo2d::webgl::setPendingError(0);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // The model starts anew (after a restart: with a program GL keeps in
    // use, and what carry() kept).
    void startModel(const std::string& kindsOn, bool staleProgram, const std::string& carried = "null") {
        tarvo2d::ScopedLogCapture capture;
        bool ok = false;
        const std::string code =
            "start(" + kindsOn + ", " + (staleProgram ? "true" : "false") + ", " + carried + ");";
        s_trail.calls += code + "\n";
        enginetest::eval(code, &ok, "start.js");
        ASSERT_TRUE(ok) << capture.all();
    }

    // Runs `steps` steps from `seed` with the kinds switched on.
    void run(uint32_t seed, int steps) {
        s_trail = runtrail::Trail{};
        s_trail.seed = seed;
        // TARVO_GL_LIFETIME_ON / _OFF="kind,kind" switch kinds for one run.
        const char* onEnv = std::getenv("TARVO_GL_LIFETIME_ON");
        const char* offEnv = std::getenv("TARVO_GL_LIFETIME_OFF");
        const std::string onList = "," + std::string(onEnv != nullptr ? onEnv : "") + ",";
        const std::string offList = "," + std::string(offEnv != nullptr ? offEnv : "") + ",";
        std::vector<const Kind*> kinds;
        std::string kindsOn = "[";
        int total = 0;
        for (const Kind& kind : kKinds) {
            const std::string key = "," + std::string(kind.name) + ",";
            const bool on = (kind.on || onList.find(key) != std::string::npos) && offList.find(key) == std::string::npos;
            if (!on) continue;
            kindsOn += std::string(kindsOn.size() > 1 ? "," : "") + "'" + kind.name + "'";
            kinds.push_back(&kind);
            total += kind.weight;
        }
        kindsOn += "]";
        ASSERT_GT(total, 0) << "every kind is switched off";
        startModel(kindsOn, false);
        if (HasFatalFailure()) return;
        std::mt19937 random(seed);
        for (int step = 0; step < steps; ++step) {
            s_trail.step = step;
            int pick = static_cast<int>(random() % static_cast<uint32_t>(total));
            size_t k = 0;
            while (pick >= kinds[k]->weight) {
                pick -= kinds[k]->weight;
                ++k;
            }
            std::string args;
            for (int a = 0; a < 3; ++a) {
                args += (a > 0 ? ", " : "") + std::to_string(random() % 1000);
            }
            if (std::string(kinds[k]->name) == "restart") {
                restart(kindsOn);
            } else {
                runStep(std::string("O.") + kinds[k]->name + "(" + args + ");");
            }
            if (HasFatalFailure()) return;
        }
    }

    // One step: the call, then the read-back; a failure prints the run.
    void runStep(const std::string& call) {
        s_trail.calls += call + "\n";
        tarvo2d::ScopedLogCapture capture;
        bool ok = false;
        enginetest::eval(call, &ok, "step.js");
        ASSERT_TRUE(ok) << failure("the call threw", capture.all());
        const se::Value problems = enginetest::eval("check().join('\\n')", &ok, "check.js");
        ASSERT_TRUE(ok) << failure("the read-back threw", capture.all());
        const std::string log = capture.all();
        const std::string found =
            runtrail::stepFaults(problems.isString() ? problems.toString() : std::string(), log, kFaultLines);
        ASSERT_TRUE(found.empty()) << failure(found.c_str(), log);
    }

    // The engine cleaned up and started again: every GL name the old one
    // held is gone (but the program GL keeps in use and its shaders).
    void restart(const std::string& kindsOn) {
        s_trail.calls += "// restart\n";
        bool ok = false;
        const std::string held = enginetest::eval("heldNames()", &ok).toString();
        ASSERT_TRUE(ok);
        const bool inUse = enginetest::eval("!!(W.bound.prog || W.staleProgram)", &ok).toBoolean();
        const std::string carried = enginetest::eval("carry()", &ok).toString();
        const std::string before = enginetest::eval("dump()", &ok).toString();
        std::string cleanupLog;
        stopEngine(&cleanupLog);
        startEngine();
        if (HasFatalFailure()) return;
        std::istringstream lines(held);
        std::string kind;
        GLuint name = 0;
        std::string alive;
        while (lines >> kind >> name) {
            if (gltest::glNameExists(kind, name)) alive += " " + kind + " " + std::to_string(name);
        }
        {
            GLint current = 0;
            glGetIntegerv(GL_CURRENT_PROGRAM, &current);
            if (!alive.empty()) alive += " (GL's current program: " + std::to_string(current) + ")";
        }
        ASSERT_TRUE(alive.empty()) << failure(("GL names alive after the restart:" + alive).c_str(), "")
                                   << "--- the script's model before the restart:\n" << before
                                   << "\n--- the clean-up's log:\n" << cleanupLog;
        startModel(kindsOn, inUse, carried);
    }

    // What went wrong, the calls so far, the script's model and the log.
    static std::string failure(const char* what, const std::string& log) {
        bool dumped = false;
        const se::Value model = enginetest::eval("dump()", &dumped);
        std::ostringstream out;
        out << what << "\nat " << s_trail.text() << "--- the script's model:\n"
            << (dumped && model.isString() ? model.toString() : std::string()) << "\n--- log:\n" << log;
        return out.str();
    }

    static GLFWwindow* s_window;
};

GLFWwindow* GLLifetimeTest::s_window = nullptr;

// TARVO_GL_LIFETIME_SEED (added to each seed) and TARVO_GL_LIFETIME_STEPS
// try other runs without a build; TARVO_GL_LIFETIME_TRACE=1 prints what each
// run went through and its calls.
uint32_t envNumber(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST_F(GLLifetimeTest, RandomOperationsAnswerAsGLAndTheModelSayAfterEveryCall) {
    const uint32_t offset = envNumber("TARVO_GL_LIFETIME_SEED", 0);
    const int steps = static_cast<int>(envNumber("TARVO_GL_LIFETIME_STEPS", 150));
    const bool ownRuns = offset == 0 && std::getenv("TARVO_GL_LIFETIME_STEPS") == nullptr &&
                         std::getenv("TARVO_GL_LIFETIME_ON") == nullptr && std::getenv("TARVO_GL_LIFETIME_OFF") == nullptr;
    // What the seeds reach together (each seed alone may go elsewhere).
    const char* const kReached[] = {"swapped", "bothDeleted", "elementsAfterBoth", "emptyUploads", "shortUploads",
                                    "pixels", "collected", "useAfterDelete", "complete", "bothStages",
                                    "failedRelinks", "useAfterFailedRelink", "drawAfterFailedRelink", "versionLinks",
                                    "derivativeLinks",
                                    "sharedArrayDraws", "unreadShortArrayDraws", "readArrayRefused", "flaggedUploads"};
    std::vector<double> reached(sizeof kReached / sizeof kReached[0], 0);
    for (uint32_t seed : {1u, 2u, 14u, 19u}) {
        SCOPED_TRACE(seed + offset);
        // Each seed starts from the same GL: what a clean-up leaves (the
        // program in use, the storage of texture 0) is set as start() has it.
        glUseProgram(0);
        for (GLuint index = 0; index < 16; ++index) glDisableVertexAttribArray(index);
        glBindTexture(GL_TEXTURE_2D, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        startEngine();
        if (HasFatalFailure()) return;
        run(seed + offset, steps);
        if (HasFatalFailure()) return;
        for (size_t i = 0; i < reached.size(); ++i) {
            bool ok = false;
            const se::Value value = enginetest::eval(std::string("W.stats.") + kReached[i], &ok);
            if (ok && value.isNumber()) reached[i] += value.toNumber();
        }
        if (envNumber("TARVO_GL_LIFETIME_TRACE", 0) != 0) {
            const se::Value stats = enginetest::eval("JSON.stringify(W.stats)");
            std::printf("seed %u: %s\n%s", seed + offset, stats.toString().c_str(), s_trail.text().c_str());
        }
        stopEngine();
    }
    for (size_t i = 0; i < reached.size(); ++i) {
        EXPECT_TRUE(!ownRuns || reached[i] > 0) << "no run reached " << kReached[i];
    }
}

// A bound object whose script object the collector took (its finalizer
// waiting for the next task pump) is handed to script again by getParameter:
// the object it gets is of the kind's class and carries the GL name in
// `_id`, as every WebGL object does. The allocations between the drop and
// the query make the collections (as gfx_collected_wrappers.js does). One
// row per binding query.
TEST_F(GLLifetimeTest, ABoundObjectHandedBackAfterACollectionCarriesItsName) {
    startEngine();
    if (HasFatalFailure()) return;
    const char* const kRows[][4] = {
        {"createTexture", "bindTexture", "0x0DE1", "0x8069"},
        {"createBuffer", "bindBuffer", "0x8892", "0x8894"},
        {"createBuffer", "bindBuffer", "0x8893", "0x8895"},
        {"createFramebuffer", "bindFramebuffer", "0x8D40", "0x8CA6"},
        {"createRenderbuffer", "bindRenderbuffer", "0x8D41", "0x8CA7"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row[0]);
        const std::string code = std::string(R"((function () {
  function churn() {
    var junk = [];
    for (var i = 0; i < 4000; ++i) junk.push({i: i, text: 'garbage ' + i, list: [i, i + 1]});
    return junk.length;
  }
  var wrong = [], answered = 0, revived = 0;
  for (var i = 0; i < 30; ++i) {
    var id = (function () { var o = __gl.)") + row[0] + "(); o.mark = 1; __gl." + row[1] + "(" + row[2] + R"(, o); return o._id; })();
    churn();
    var got = __gl.getParameter()" + row[3] + R"();
    if (got !== null) {
      ++answered;
      if (got.mark !== 1) ++revived;  // a new script object for the same GL object
      if (got._id !== id) wrong.push(got.constructor.name + ' with _id ' + got._id + ' for ' + id);
    }
    got = null;
  }
  return [wrong.length, revived, wrong.length + ' of ' + answered + ' answers (' + revived + ' made anew) without ' +
          'their name' + (wrong.length ? ': ' + wrong[0] : '')];
})())";
        bool ok = false;
        const se::Value answer = enginetest::eval(code, &ok);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(answer.isObject());
        se::Value wrong, revived, text;
        answer.toObject()->getArrayElement(0, &wrong);
        answer.toObject()->getArrayElement(1, &revived);
        answer.toObject()->getArrayElement(2, &text);
        EXPECT_EQ(wrong.toInt32(), 0) << text.toString();
        EXPECT_GT(revived.toInt32(), 0) << "no answer came from a collected script object: " << text.toString();
        enginetest::collectGarbage();
    }
}

// An attach call GL refuses (a texture or renderbuffer name made but never
// bound is no object yet) attaches nothing: the framebuffer does not hold
// the object, which the script may then drop and the collector delete.
// One row per attach function.
TEST_F(GLLifetimeTest, AnAttachGLRefusedKeepsNothingAlive) {
    startEngine();
    if (HasFatalFailure()) return;
    const char* const kRows[][3] = {
        {"renderbuffer", "createRenderbuffer", "framebufferRenderbuffer(0x8D40, 0x8CE0, 0x8D41, o)"},
        {"renderbuffer", "createRenderbuffer", "framebufferRenderbuffer(0x8D40, 0x821A, 0x8D41, o)"},
        {"texture", "createTexture", "framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, o, 0)"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row[2]);
        bool ok = false;
        tarvo2d::ScopedLogCapture quiet;
        const std::string code = std::string("var fb = __gl.createFramebuffer(); __gl.bindFramebuffer(0x8D40, fb);") +
                                 "var id = (function () { var o = __gl." + row[1] + "(); __gl." + row[2] +
                                 "; return o._id; })(); [__gl.getError(), __gl.getError(), id].join(' ')";
        const std::string answer = enginetest::eval(code, &ok).toString();
        ASSERT_TRUE(ok);
        EXPECT_EQ(answer.substr(0, 7), "1282 0 ") << "the attach was refused by GL";
        const GLuint name = static_cast<GLuint>(std::stoul(answer.substr(answer.rfind(' ') + 1)));
        // The name becomes an object of its own now, with nothing attached.
        if (std::string(row[0]) == "texture") {
            glBindTexture(GL_TEXTURE_2D, name);
            glBindTexture(GL_TEXTURE_2D, 0);
        } else {
            glBindRenderbuffer(GL_RENDERBUFFER, name);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
        }
        ASSERT_TRUE(gltest::glNameExists(row[0], name));
        enginetest::collectGarbage();
        tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
        EXPECT_FALSE(gltest::glNameExists(row[0], name)) << "the framebuffer kept the " << row[0] << " GL never attached";
        enginetest::eval("__gl.bindFramebuffer(0x8D40, null); __gl.deleteFramebuffer(fb); fb = null;", &ok);
    }
}

// A program linked once, then linked again with a shader that did not
// compile, answers LINK_STATUS false: useProgram refuses it (1282, as GL
// does after any failed link) instead of making GL's former executable
// current; also through the command stream. Another program stays current.
TEST_F(GLLifetimeTest, AProgramWhoseRelinkFailedIsNotMadeCurrent) {
    startEngine();
    if (HasFatalFailure()) return;
    bool ok = false;
    tarvo2d::ScopedLogCapture quiet;
    const se::Value answer = enginetest::eval(R"((function () {
  var gl = __gl, out = [];
  function shader(type, text) {
    var s = gl.createShader(type);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    return s;
  }
  var vs = shader(0x8B31, 'attribute vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n');
  var fs = shader(0x8B30, 'uniform vec4 u_color;\nvoid main() { gl_FragColor = u_color; }\n');
  var swapped = shader(0x8B31, 'uniform vec4 u_color;\nvoid main() { gl_FragColor = u_color; }\n');
  var other = gl.createProgram(), p = gl.createProgram();
  [other, p].forEach(function (q) { gl.attachShader(q, vs); gl.attachShader(q, fs); gl.linkProgram(q); });
  out.push(gl.getProgramParameter(p, 0x8B82), gl.getError());
  gl.detachShader(p, vs);
  gl.attachShader(p, swapped);
  gl.linkProgram(p);
  out.push(gl.getShaderParameter(swapped, 0x8B81), gl.getProgramParameter(p, 0x8B82), gl.getError());
  gl.useProgram(other);
  gl.useProgram(p);
  out.push(gl.getError(), gl.getError(), gl.getParameter(0x8B8D) === other);
  // The same through the command stream: record 86 is useProgram.
  gl._flushCommands(2, new Float32Array([86, p._id]), 0);
  out.push(gl.getError(), gl.getParameter(0x8B8D) === other);
  return out.join(' ');
})())", &ok);
    ASSERT_TRUE(ok) << quiet.all();
    EXPECT_EQ(answer.toString(), "true 0 false false 0 1282 0 true 1282 true");
}

}  // namespace
}  // namespace gllife
