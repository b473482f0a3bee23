// One frame of a 10 000-node scene through RenderFlow.render called from
// script (a script function doing what a game's tick does: mark some nodes
// moved, call flow.render) against the same frame with the render flow
// called natively (the same marks written from native code). The scene is
// built entirely through the renderer bindings: ten units of 1000 nodes in
// a wide tree, every tenth node a sprite. The ratio is the binding's cost
// per frame; it should be within noise of 1.
//
// Needs a display for the GL context: run under `xvfb-run -a`.
#include "BenchRatio.h"
#include "support/HiddenGLWindow.h"
#include "support/EngineSupport.h"

#include "editor-support/middleware/MiddlewareManager.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_gfx_manual.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

using namespace tarvo2d::renderer;

namespace {

// Script run once by setUp that builds the whole scene through the bindings: a 256x256
// framebuffer, a forward renderer with one sprite program, and ten pool units of 1000 nodes. The
// parent of node k is (k - 1) >> 3, stored as a unit and index pair; for example node 8001 gets
// parent 1000, written as unit 1, index 0. Nodes with k % 10 === 1 get a sprite, 1000 in all, and
// `keep` holds their lists and assemblers from script. markMoved sets bit 0x4 on every tenth node
// from tick % 10, 1000 nodes a frame.
const char* const kScene = R"(
var GL = {FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401, RGBA: 0x1908};
var UNITS = 10, PER_UNIT = 1000, SIZE = 256;
var dev = gfx.Device.getInstance();
var target = new gfx.Texture2D();
target.init(dev, {width: SIZE, height: SIZE, glInternalFormat: GL.RGBA, glFormat: GL.RGBA,
                  glType: GL.UNSIGNED_BYTE, images: [null]});
var fb = new gfx.FrameBuffer();
fb.init(dev, SIZE, SIZE, {colors: [target]});
var forward = new renderer.ForwardRenderer();
forward.init(dev, [{id: 0, name: 'sprite', defines: [],
  vert: 'attribute vec2 a_position; attribute vec4 a_color; uniform mat4 qz_matWorld; uniform mat4 qz_matViewProj;' +
        'varying vec4 v_color; void main() { v_color = a_color; gl_Position = qz_matViewProj * qz_matWorld * vec4(a_position, 0.0, 1.0); }',
  frag: 'varying vec4 v_color; void main() { gl_FragColor = v_color; }'}], null, SIZE, SIZE);
var format = new gfx.VertexFormatNative([{name: 'a_position', type: GL.FLOAT, num: 2},
  {name: 'a_uv0', type: GL.FLOAT, num: 2}, {name: 'a_color', type: GL.UNSIGNED_BYTE, num: 4, normalize: true}]);
var scene = new renderer.Scene();
var pool = new renderer.NodeMemPool();
var flow = new renderer.RenderFlow(dev, scene, forward);
var effect = new renderer.EffectNative();
effect.init([{_name: 'sprite', _passes: [{_programName: 'sprite', _stage: 'opaque'}]}]);
var units = [], nodes = [], keep = [];
for (var u = 0; u < UNITS; ++u) {
  var n = PER_UNIT;
  var a = {dirty: new Uint32Array(n).fill(0x80 | 0x4 | 0x20), trs: new Float32Array(n * 10),
           local: new Float32Array(n * 16), world: new Float32Array(n * 16), parent: new Int32Array(n * 2).fill(-1),
           z: new Int32Array(n), mask: new Int32Array(n).fill(1), opacity: new Uint8Array(n).fill(255),
           is3D: new Uint8Array(n), node: new Float64Array(n), skew: new Float32Array(n * 2),
           data: new Uint16Array([0, n]), sign: new Uint16Array(n * 2).fill(1)};
  for (var i = 0; i < n; ++i) a.trs.set([(i % 50) - 25, (i % 37) - 18, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
  pool.updateNodeData(u, a.dirty, a.trs, a.local, a.world, a.parent, a.z, a.mask, a.opacity, a.is3D, a.node, a.skew);
  pool.updateCommonData(u, a.data, a.sign);
  units.push(a);
}
for (var u = 0; u < UNITS; ++u) {
  for (var i = 0; i < PER_UNIT; ++i) {
    var k = nodes.length;
    var p = new renderer.NodeProxy(u, i, 'n' + k, 'n' + k);
    if (k > 0) {
      var parent = (k - 1) >> 3;  // a wide tree: eight children per node
      units[u].parent.set([Math.floor(parent / PER_UNIT), parent % PER_UNIT], i * 2);
    }
    p.notifyUpdateParent();
    if (k % 10 === 1) {
      var v = new Float32Array(20), c = new Uint32Array(v.buffer);
      for (var q = 0; q < 4; ++q) c[q * 5 + 4] = 0xff0000ff;
      var list = new renderer.RenderDataList();
      list.updateMesh(0, v, new Uint16Array([0, 1, 2, 1, 3, 2]));
      var s = new renderer.SimpleSprite2D();
      s.setRenderDataList(list);
      s.setVertexFormat(format);
      s.updateEffect(0, new renderer.EffectVariant(effect));
      s.setLocalData(new Float32Array([0, 0, 2, 2]));
      p.setAssembler(s);
      keep.push(list, s);
    }
    nodes.push(p);
  }
}
var cameraNode = {_proxy: nodes[nodes.length - 1]};
var camera = new renderer.Camera();
camera.setNode(cameraNode);
camera.setType(1);
camera.setOrthoHeight(SIZE / 2);
camera.setStages(['opaque']);
camera.setFrameBuffer(fb);
scene.addCamera(camera);
var root = nodes[0];
var tick = 0;
// What a game's tick does each frame: move a few nodes, render.
function markMoved() {
  tick++;
  for (var u = 0; u < UNITS; ++u) {
    var a = units[u];
    for (var i = tick % 10; i < PER_UNIT; i += 10) a.dirty[i] |= 0x4;
  }
}
function frame() { markMoved(); flow.render(root, 0.016, camera); }
)";

// Set only by setUp, so main also uses it to tell whether the engine was started and needs tearing
// down.
GLFWwindow* s_window = nullptr;
// The script's `frame` and `markMoved` functions, held here so that each iteration calls them
// without a property lookup.
se::Value s_frame;
se::Value s_markMoved;
// Native objects behind the script's `flow`, `root` and `camera` globals; they stay alive because
// the globals reference them.
RenderFlow* s_flow = nullptr;
NodeProxy* s_root = nullptr;
Camera* s_camera = nullptr;

// Builds the scene once per process; both benchmarks share it, so `tick` keeps advancing from one
// benchmark into the next.
void setUp() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    // The GL context must exist before the engine starts and the script creates its device,
    // textures and framebuffer.
    s_window = gltest::requireHiddenGLWindow(16, 16, "bench");
    // Registers the gfx and renderer bindings, automatic and manual, so the scene script can
    // construct gfx.* and renderer.* objects.
    enginetest::start({register_all_gfx, register_all_gfx_manual, register_all_renderer, register_all_renderer_manual});
    bool ok = false;
    enginetest::eval(kScene, &ok, "scene.js");
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    se::Value flow, root, camera;
    global->getProperty("frame", &s_frame);
    global->getProperty("markMoved", &s_markMoved);
    global->getProperty("flow", &flow);
    global->getProperty("root", &root);
    global->getProperty("camera", &camera);
    // If evaluation failed, a global is missing or a wrapped pointer can't be read, the process
    // exits with status 1 before any timing starts.
    if (!ok || !s_frame.isObject() || !scriptValueToNativePtr(flow, &s_flow) || !scriptValueToNativePtr(root, &s_root) ||
        !scriptValueToNativePtr(camera, &s_camera) || s_flow == nullptr || s_root == nullptr) {
        fprintf(stderr, "the scene script failed\n");
        std::exit(1);
    }
    // The values are held by the globals; these are only borrowed.
}

// From script: the whole tick, marks and render, in one call of the
// script function.
void BM_RenderFlow_Script(benchmark::State& state) {
    // Called inside the benchmark, so the scene is built only when one of these benchmarks is
    // selected to run.
    setUp();
    se::Object* frame = s_frame.toObject();
    for (auto _ : state) {
        // One call does the whole tick. It takes no arguments and ignores the result, and each
        // call shifts which tenth of the nodes gets marked.
        frame->call(se::EmptyValueArray, nullptr);
    }
}
// Times are reported in microseconds, matching the native benchmark, so the reporter compares like
// units.
BENCHMARK(BM_RenderFlow_Script)->Unit(benchmark::kMicrosecond);

// Natively: the same marks (through the same script function), then the
// render flow called directly.
void BM_RenderFlow_Native(benchmark::State& state) {
    setUp();
    se::Object* mark = s_markMoved.toObject();
    for (auto _ : state) {
        // The marks still go through script, so both benchmarks pay the same marking cost and the
        // ratio isolates the render call.
        mark->call(se::EmptyValueArray, nullptr);
        // Same delta time and camera as the script's `frame`, so both sides render identical work.
        s_flow->render(s_root, 0.016f, s_camera);
    }
}
BENCHMARK(BM_RenderFlow_Native)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Pairs the script benchmark with the native one; the reporter prints their ratio under this
    // label.
    tarvo2d::bench::RatioReporter reporter({{"BM_RenderFlow_Script", "BM_RenderFlow_Native"}},
                                           "ratio (RenderFlow.render from script / called natively), 10k nodes");
    const int code = tarvo2d::bench::runWithRatios(argc, argv, reporter);
    // Tear down only if setUp ran. The script function values are released first, then the script
    // engine, the middleware and the device, in that order.
    if (s_window != nullptr) {
        s_frame.setUndefined();
        s_markMoved.setUndefined();
        se::ScriptEngine::getInstance()->cleanup();
        tarvo2d::middleware::MiddlewareManager::destroyInstance();
        DeviceGraphics::destroy();
    }
    return code;
}
