// The graphics device destroyed and made again while renderers, render
// flows and GL objects made with the old one are still held by script: the
// old device lives on for its holders, which draw nothing, a new device
// serves new renderers, and dropping the old renderers in any order frees
// everything (the sanitizer build checks that nothing freed is touched).

var GL = {FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401, RGBA: 0x1908, DEPTH24_STENCIL8: 0x88F0};
var SIZE = 64;
var RED = '[255,0,0,255]';

var VERT = [
  'attribute vec2 a_position;', 'attribute vec4 a_color;', 'uniform mat4 qz_matWorld;',
  'uniform mat4 qz_matViewProj;', 'varying vec4 v_color;',
  'void main() { v_color = a_color; gl_Position = qz_matViewProj * qz_matWorld * vec4(a_position, 0.0, 1.0); }'
].join('\n');
var FRAG = 'precision mediump float;\nvarying vec4 v_color;\nuniform vec4 tint;\n' +
           'void main() { gl_FragColor = v_color * tint; }';
var TEMPLATES = [{id: 0, name: 'sprite', vert: VERT, frag: FRAG, defines: []}];

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }
function count(log, text) { return log.split(text).length - 1; }

function nodeUnit(n) {
  var u = {dirty: new Uint32Array(n).fill(0x80 | 0x4 | 0x20), trs: new Float32Array(n * 10),
           local: new Float32Array(n * 16), world: new Float32Array(n * 16), parent: new Int32Array(n * 2),
           z: new Int32Array(n), mask: new Int32Array(n).fill(1), opacity: new Uint8Array(n).fill(255),
           is3D: new Uint8Array(n), node: new Float64Array(n), skew: new Float32Array(n * 2),
           data: new Uint16Array([0, n]), sign: new Uint16Array(n * 2).fill(1)};
  for (var i = 0; i < n; ++i) u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
  u.list = [u.dirty, u.trs, u.local, u.world, u.parent, u.z, u.mask, u.opacity, u.is3D, u.node, u.skew];
  return u;
}

function forwardRenderer(dev) {
  var forward = new renderer.ForwardRenderer();
  assertEqual(forward.init(dev, TEMPLATES, null, SIZE, SIZE), true);
  rendererViewSize(forward, SIZE, SIZE);  // the window's size, for cameras without a frame buffer
  return forward;
}

// A scene with a camera drawing into a frame buffer and one red sprite on
// node 0 covering local (0, 0) .. (8, 8), drawn by a forward renderer and a
// render flow made with the device of now.
function world() {
  var w = {dev: gfx.Device.getInstance()};
  w.target = new gfx.Texture2D();
  w.target.init(w.dev, {width: SIZE, height: SIZE, glInternalFormat: GL.RGBA, glFormat: GL.RGBA,
                        glType: GL.UNSIGNED_BYTE, images: [null]});
  var ds = new gfx.RenderBuffer();
  ds.init(w.dev, GL.DEPTH24_STENCIL8, SIZE, SIZE);
  w.fb = new gfx.FrameBuffer();
  w.fb.init(w.dev, SIZE, SIZE, {colors: [w.target], depthStencil: ds});
  w.forward = forwardRenderer(w.dev);
  w.format = new gfx.VertexFormatNative([{name: 'a_position', type: GL.FLOAT, num: 2},
                                         {name: 'a_uv0', type: GL.FLOAT, num: 2},
                                         {name: 'a_color', type: GL.UNSIGNED_BYTE, num: 4, normalize: true}]);
  w.scene = new renderer.Scene();
  w.pool = new renderer.NodeMemPool();
  w.flow = new renderer.RenderFlow(w.dev, w.scene, w.forward);
  w.u = nodeUnit(2);
  w.pool.updateNodeData.apply(w.pool, [0].concat(w.u.list));
  w.pool.updateCommonData(0, w.u.data, w.u.sign);
  w.effect = new renderer.EffectNative();
  w.effect.init([{_name: 'sprite', _passes: [{_programName: 'sprite', _stage: 'opaque',
                  _properties: {tint: {name: 'tint', type: 16, value: new Float32Array([1, 1, 1, 1])}}}]}]);
  w.u.trs[1 * 10 + 2] = 10;
  w.cameraNode = {_proxy: new renderer.NodeProxy(0, 1, 'camera', 'camera')};
  w.cameraNode._proxy._owner = w.cameraNode;
  w.cameraNode._proxy.notifyUpdateParent();
  w.camera = new renderer.Camera();
  w.camera.setNode(w.cameraNode);
  w.camera.setType(1);
  w.camera.setOrthoHeight(SIZE / 2);
  w.camera.setColor(0, 0, 0, 1);
  w.camera.setStages(['opaque']);
  w.camera.setFrameBuffer(w.fb);
  w.scene.addCamera(w.camera);

  w.root = new renderer.NodeProxy(0, 0, 'n0', 'n0');
  var list = new renderer.RenderDataList();
  var v = new Float32Array(20), c = new Uint32Array(v.buffer);
  for (var i = 0; i < 4; ++i) c[i * 5 + 4] = 0xff0000ff;
  list.updateMesh(0, v, new Uint16Array([0, 1, 2, 1, 3, 2]));
  w.sprite = new renderer.SimpleSprite2D();
  w.sprite.setRenderDataList(list);
  w.sprite.setVertexFormat(w.format);
  w.sprite.updateEffect(0, new renderer.EffectVariant(w.effect));
  w.sprite.setLocalData(new Float32Array([0, 0, 8, 8]));
  w.root.setAssembler(w.sprite);
  w.root.notifyUpdateParent();
  w.keep = [list, v];
  return w;
}

function pixel(w, x, y) {
  var bytes = readTexture(w.target);
  var at = (y * SIZE + x) * 4;
  return __describe([bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]]);
}

// Clears the target to `rgb` through `flow` and tells what the sprite's and
// a background pixel are afterwards.
function frame(w, flow, rgb) {
  w.camera.setColor(rgb[0], rgb[1], rgb[2], 1);
  flow.render(w.root, 0.016, w.camera);
  return {sprite: pixel(w, 36, 36), background: pixel(w, 10, 50)};
}

test('a renderer and flow of a destroyed device are collected without touching it', function() {
  var w = world();
  assertEqual(frame(w, w.flow, [0, 0, 0]).sprite, RED);
  gfx.Device.destroy();
  var dev = gfx.Device.getInstance();
  w.forward = null;
  w.flow = null;
  collectGarbage();
  var forward = forwardRenderer(dev);
  var flow = new renderer.RenderFlow(dev, w.scene, forward);
  var drawn = frame(w, flow, [0, 1, 0]);
  assertEqual(drawn.background, '[0,255,0,255]');
  assertEqual(drawn.sprite, RED);
});

test('the same flow after destroy and getInstance draws nothing through every camera of its scene', function() {
  var w = world();
  w.flow.render(w.root, 0.016);
  assertEqual(pixel(w, 36, 36), RED);
  gfx.Device.destroy();
  gfx.Device.getInstance();
  w.camera.setColor(0, 0, 1, 1);
  var log = captureLog(function() { w.flow.render(w.root, 0.016); });
  has(log, 'draws nothing');
  assertEqual(pixel(w, 10, 50), '[0,0,0,255]', 'nothing cleared');
  // The renderer alone, as scripts may call it: nothing drawn either.
  log = captureLog(function() { w.forward.render(w.scene, 0.016); });
  has(log, 'draws nothing');
  assertEqual(pixel(w, 10, 50), '[0,0,0,255]');
});

test('renderers of a destroyed device draw nothing, a new device serves new ones, dropping the old frees it', function() {
  var w = world();
  var drawn = frame(w, w.flow, [0, 0, 0]);
  assertEqual(drawn.sprite, RED, 'first frame');
  assertEqual(drawn.background, '[0,0,0,255]');

  gfx.Device.destroy();
  var dev = gfx.Device.getInstance();
  assert(dev !== w.dev, 'a new device');
  has(captureLog(function() { w.dev.getDrawCalls(); }), 'Invalid Native Object');

  // The same render flow: its device is gone from service, it draws nothing
  // (the target keeps the first frame) and says so once.
  var log = captureLog(function() { drawn = frame(w, w.flow, [0, 0, 1]); });
  assertEqual(drawn.background, '[0,0,0,255]', 'the old flow cleared nothing');
  assertEqual(drawn.sprite, RED);
  assertEqual(count(log, 'draws nothing'), 1, log);
  assertEqual(captureLog(function() { frame(w, w.flow, [0, 0, 1]); }), '', 'said once');

  // A new flow with the new device but the old forward renderer: the
  // renderer still draws with the old device, so nothing is drawn.
  var mixed = new renderer.RenderFlow(dev, w.scene, w.forward);
  log = captureLog(function() { drawn = frame(w, mixed, [0, 0, 1]); });
  assertEqual(drawn.background, '[0,0,0,255]', 'the old renderer cleared nothing');
  assertEqual(count(log, 'draws nothing'), 1, log);

  // A new renderer and flow with the new device draw the same scene, its
  // GL objects (frame buffer, texture) made with the old device.
  var forward = forwardRenderer(dev);
  var flow = new renderer.RenderFlow(dev, w.scene, forward);
  drawn = frame(w, flow, [0, 0, 1]);
  assertEqual(drawn.background, '[0,0,255,255]', 'the new flow cleared');
  assertEqual(drawn.sprite, RED, 'the new flow drew the sprite');

  // The old renderer and flows dropped and collected; the new ones draw on.
  w.forward = null;
  w.flow = null;
  mixed = null;
  collectGarbage();
  drawn = frame(w, flow, [0, 1, 0]);
  assertEqual(drawn.background, '[0,255,0,255]');
  assertEqual(drawn.sprite, RED);

  // The old renderer made again with the new device draws again.
  var again = forwardRenderer(gfx.Device.getInstance());
  var old = new renderer.RenderFlow(dev, w.scene, again);
  drawn = frame(w, old, [1, 1, 0]);
  assertEqual(drawn.background, '[255,255,0,255]');
  forward = null;
  flow = null;
  collectGarbage();
  drawn = frame(w, old, [0, 0, 1]);
  assertEqual(drawn.background, '[0,0,255,255]');
  assertEqual(drawn.sprite, RED);
});

test('a renderer initialised again with the device in service draws again', function() {
  var w = world();
  assertEqual(frame(w, w.flow, [0, 0, 0]).sprite, RED);
  gfx.Device.destroy();
  var dev = gfx.Device.getInstance();
  captureLog(function() { frame(w, w.flow, [0, 0, 1]); });
  assertEqual(w.forward.init(dev, TEMPLATES, null, SIZE, SIZE), true);
  var flow = new renderer.RenderFlow(dev, w.scene, w.forward);
  var drawn = frame(w, flow, [0, 0, 1]);
  assertEqual(drawn.background, '[0,0,255,255]');
  assertEqual(drawn.sprite, RED);
});

// The root sprite moved to (x, y) through the shared arrays, as a game
// script moves a node.
function moveRoot(w, x, y) {
  w.u.trs[0] = x;
  w.u.trs[1] = y;
  w.u.dirty[0] |= 0x4;
}

// What a flow drew of the 8 x 8 sprite: whether it covers the pixel only
// its new place covers, and whether the pixel only its old place covered
// was cleared; with the world translation the flow computed.
function placed(w, flow, newOnly, oldOnly) {
  w.camera.setColor(0, 0, 0, 1);
  flow.render(w.root, 0.016, w.camera);
  return {there: pixel(w, newOnly[0], newOnly[1]), left: pixel(w, oldOnly[0], oldOnly[1]),
          at: [w.u.world[12], w.u.world[13]]};
}

test('a new flow moves the nodes made before it, on the same device and after the device is destroyed', function() {
  var w = world();
  moveRoot(w, 1, 1);
  var drawn = placed(w, w.flow, [35, 35], [30, 30]);
  assertEqual(drawn.there, RED, 'flow A draws the sprite at (1, 1)');
  assertEqual(__describe(drawn.at), '[1,1]');

  // A new flow on the same device, scene and renderer replaces A.
  var b = new renderer.RenderFlow(w.dev, w.scene, w.forward);
  moveRoot(w, 4, 4);
  placed(w, b, [43, 43], [34, 34]);
  drawn = placed(w, b, [43, 43], [34, 34]);
  assertEqual(__describe(drawn.at), '[4,4]', 'the world translation flow B computed');
  assertEqual(drawn.there, RED, 'flow B draws the sprite at (4, 4)');
  assertEqual(drawn.left, '[0,0,0,255]', 'nothing left at (1, 1)');

  // The device destroyed: B says what to do, and a new renderer and flow C
  // made as it says draw the node where the script moves it.
  gfx.Device.destroy();
  var dev = gfx.Device.getInstance();
  has(captureLog(function() { b.render(w.root, 0.016, w.camera); }),
      'the flow draws nothing (make a new flow with gfx.Device.getInstance())');
  var forward = forwardRenderer(dev);
  var c = new renderer.RenderFlow(dev, w.scene, forward);
  moveRoot(w, 7, 7);
  drawn = placed(w, c, [46, 46], [37, 37]);
  assertEqual(__describe(drawn.at), '[7,7]', 'the world translation flow C computed');
  assertEqual(drawn.there, RED, 'flow C draws the sprite at (7, 7)');
  assertEqual(drawn.left, '[0,0,0,255]', 'nothing left at (4, 4)');
  // A, B and C dropped: a flow made later still moves the node.
  w.flow = null;
  b = null;
  c = null;
  collectGarbage();
  var d = new renderer.RenderFlow(dev, w.scene, forward);
  moveRoot(w, -8, -8);
  drawn = placed(w, d, [26, 26], [46, 46]);
  assertEqual(__describe(drawn.at), '[-8,-8]');
  assertEqual(drawn.there, RED);
  assertEqual(drawn.left, '[0,0,0,255]');
});

var WGL = {FRAMEBUFFER: 0x8D40, RENDERBUFFER: 0x8D41, RGBA8: 0x8058, COLOR_ATTACHMENT0: 0x8CE0,
           FRAMEBUFFER_COMPLETE: 0x8CD5, COLOR_BUFFER_BIT: 0x4000};

// A frame buffer of the script's own (one colour render buffer), made and
// left bound through `__gl`, as a game drawing an effect through WebGL has.
function scriptFrameBuffer() {
  var fb = {rb: __gl.createRenderbuffer(), fb: __gl.createFramebuffer()};
  __gl.bindRenderbuffer(WGL.RENDERBUFFER, fb.rb);
  __gl.renderbufferStorage(WGL.RENDERBUFFER, WGL.RGBA8, SIZE, SIZE);
  __gl.bindFramebuffer(WGL.FRAMEBUFFER, fb.fb);
  __gl.framebufferRenderbuffer(WGL.FRAMEBUFFER, WGL.COLOR_ATTACHMENT0, WGL.RENDERBUFFER, fb.rb);
  assertEqual(__gl.checkFramebufferStatus(WGL.FRAMEBUFFER), WGL.FRAMEBUFFER_COMPLETE);
  __gl.clearColor(1, 1, 1, 1);
  __gl.clear(WGL.COLOR_BUFFER_BIT);
  return fb;
}

function dropScriptFrameBuffer(fb) {
  __gl.bindFramebuffer(WGL.FRAMEBUFFER, null);
  __gl.deleteFramebuffer(fb.fb);
  __gl.deleteRenderbuffer(fb.rb);
}

// The window cleared to black, so that only a later draw shows there.
function clearWindow() {
  __gl.bindFramebuffer(WGL.FRAMEBUFFER, null);
  __gl.clearColor(0, 0, 0, 1);
  __gl.clear(WGL.COLOR_BUFFER_BIT);
}

// A camera of the world's scene without a frame buffer: it draws to the window.
function windowCamera(w) {
  var camera = new renderer.Camera();
  camera.setNode(w.cameraNode);
  camera.setType(1);
  camera.setOrthoHeight(SIZE / 2);
  camera.setStages(['opaque']);
  return camera;
}

// One frame of `flow` through the window camera, cleared to `rgb`; the
// window's pixels read back (the sprite's at the centre, a background one)
// with what the frame logged.
function windowFrame(w, flow, camera, rgb) {
  camera.setColor(rgb[0], rgb[1], rgb[2], 1);
  var log = captureLog(function() { flow.render(w.root, 0.016, camera); });
  __gl.bindFramebuffer(WGL.FRAMEBUFFER, null);
  return {sprite: __describe(readPixel(36, 36)), background: __describe(readPixel(10, 50)), log: log};
}

test('a device made again while a frame buffer of the script is bound draws to the window', function() {
  var w = world();
  var camera = windowCamera(w);
  var drawn = windowFrame(w, w.flow, camera, [0, 0, 1]);
  assertEqual(drawn.sprite, RED, 'the first device draws to the window');
  clearWindow();

  // Made again, as the engine's message asks, while the script's frame
  // buffer is bound; the script then unbinds and deletes it.
  var fb = scriptFrameBuffer();
  gfx.Device.destroy();
  var dev = gfx.Device.getInstance();
  var flow = new renderer.RenderFlow(dev, w.scene, forwardRenderer(dev));
  dropScriptFrameBuffer(fb);
  for (var frame = 0; frame < 2; ++frame) {
    drawn = windowFrame(w, flow, camera, [0, 1, 0]);
    assertEqual(drawn.sprite, RED, 'frame ' + frame + ': the sprite at the window centre');
    assertEqual(drawn.background, '[0,255,0,255]', 'frame ' + frame + ': the window cleared');
    assertEqual(drawn.log, '', 'frame ' + frame + ': no GL error');
  }

  // Made once more later, with nothing of the script bound.
  clearWindow();
  gfx.Device.destroy();
  dev = gfx.Device.getInstance();
  flow = new renderer.RenderFlow(dev, w.scene, forwardRenderer(dev));
  drawn = windowFrame(w, flow, camera, [1, 1, 0]);
  assertEqual(drawn.sprite, RED, 'the next device: the sprite at the window centre');
  assertEqual(drawn.background, '[255,255,0,255]', 'the next device: the window cleared');
  assertEqual(drawn.log, '', 'the next device: no GL error');

  // A device retired while the script's frame buffer is bound hands GL
  // back with the window's bound: a clear made next reaches the window.
  fb = scriptFrameBuffer();
  gfx.Device.destroy();
  __gl.clearColor(0, 1, 1, 1);
  __gl.clear(WGL.COLOR_BUFFER_BIT);
  __gl.bindFramebuffer(WGL.FRAMEBUFFER, null);
  assertEqual(__describe(readPixel(10, 50)), '[0,255,255,255]', 'the window bound after the retire');
  dropScriptFrameBuffer(fb);
});

// Destroy, get, draw, make and drop renderers and flows, and collect, in a
// seeded random order: a flow draws exactly when its device and its
// renderer's device are the device in service, and nothing freed is ever
// touched.
test('any order of destroy, getInstance, draw, make, drop and collect', function() {
  var firstSeed = 20261215;
  var seed = firstSeed;
  function random(n) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor(seed / 2147483648 * n);
  }
  var w = world();
  var current = w.dev;
  var renderers = [{forward: w.forward, dev: w.dev}];
  var flows = [{flow: w.flow, dev: w.dev, r: renderers[0]}];
  w.forward = null;
  w.flow = null;
  var colors = [[0, 0, 1], [0, 1, 0], [1, 1, 0], [0, 1, 1]];
  var colorText = ['[0,0,255,255]', '[0,255,0,255]', '[255,255,0,255]', '[0,255,255,255]'];
  var ops = [
    ['destroy', function() { gfx.Device.destroy(); current = null; }],
    ['get', function() { current = gfx.Device.getInstance(); }],
    ['renderer', function() {
      if (current) renderers.push({forward: forwardRenderer(current), dev: current});
    }],
    ['init again', function() {
      if (!current || !renderers.length) return;
      var r = renderers[random(renderers.length)];
      assertEqual(r.forward.init(current, TEMPLATES, null, SIZE, SIZE), true);
      r.dev = current;
    }],
    ['flow', function() {
      if (!current || !renderers.length) return;
      var r = renderers[random(renderers.length)];
      flows.push({flow: new renderer.RenderFlow(current, w.scene, r.forward), dev: current, r: r});
    }],
    ['drop renderer', function() { if (renderers.length) renderers.splice(random(renderers.length), 1); }],
    ['drop flow', function() { if (flows.length) flows.splice(random(flows.length), 1); }],
    ['collect', function() { collectGarbage(); }],
    ['draw', function() {
      if (!flows.length) return;
      var f = flows[random(flows.length)];
      var before = pixel(w, 10, 50);
      var k = random(colors.length);
      var drawn;
      captureLog(function() { drawn = frame(w, f.flow, colors[k]); });
      var serves = current !== null && f.dev === current && f.r.dev === current;
      if (serves) {
        assertEqual(drawn.background, colorText[k], 'a flow of the device in service clears');
        assertEqual(drawn.sprite, RED, 'a flow of the device in service draws the sprite');
      } else {
        assertEqual(drawn.background, before, 'a flow of another device draws nothing');
      }
    }],
  ];
  var done = [];
  for (var step = 0; step < 300; ++step) {
    var op = ops[random(ops.length)];
    done.push(op[0]);
    try {
      op[1]();
    } catch (e) {
      throw new Error('seed ' + firstSeed + ', step ' + step + ' (' + done.slice(-12).join(', ') + '): ' + e.message);
    }
  }
  renderers = [];
  flows = [];
  collectGarbage();
});
