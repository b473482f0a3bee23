// A sprite scene built and drawn entirely from script through the renderer
// bindings: node arrays shared with the native node pool, sprites with
// render data, an effect from its script description, a camera on a scene
// node, and RenderFlow.render; pixels are read back from the camera's frame
// buffer.

var GL = {FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401, RGBA: 0x1908, DEPTH24_STENCIL8: 0x88F0};
var SIZE = 64;

var VERT = [
  'attribute vec2 a_position;', 'attribute vec4 a_color;', 'uniform mat4 qz_matWorld;',
  'uniform mat4 qz_matViewProj;', 'varying vec4 v_color;',
  'void main() { v_color = a_color; gl_Position = qz_matViewProj * qz_matWorld * vec4(a_position, 0.0, 1.0); }'
].join('\n');
var FRAG = 'precision mediump float;\nvarying vec4 v_color;\nuniform vec4 tint;\n' +
           'void main() { gl_FragColor = v_color * tint; }';

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }

// The eleven node arrays of one unit of n nodes, every node a 2D root at
// the origin, rendering, visible.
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

function quad(color) {
  var v = new Float32Array(20), c = new Uint32Array(v.buffer);
  for (var i = 0; i < 4; ++i) c[i * 5 + 4] = color;
  return {v: v, i: new Uint16Array([0, 1, 2, 1, 3, 2])};
}

// Everything one frame needs; `n` nodes in unit 0, the last one the camera's;
// the forward renderer's programs are `templates` when given.
function world(n, templates) {
  var w = {dev: gfx.Device.getInstance()};
  w.target = new gfx.Texture2D();
  w.target.init(w.dev, {width: SIZE, height: SIZE, glInternalFormat: GL.RGBA, glFormat: GL.RGBA,
                        glType: GL.UNSIGNED_BYTE, images: [null]});
  var ds = new gfx.RenderBuffer();
  ds.init(w.dev, GL.DEPTH24_STENCIL8, SIZE, SIZE);
  w.fb = new gfx.FrameBuffer();
  w.fb.init(w.dev, SIZE, SIZE, {colors: [w.target], depthStencil: ds});
  w.forward = new renderer.ForwardRenderer();
  assertEqual(w.forward.init(w.dev, templates || [{id: 0, name: 'sprite', vert: VERT, frag: FRAG, defines: []}], null,
                             SIZE, SIZE),
              true);
  w.format = new gfx.VertexFormatNative([{name: 'a_position', type: GL.FLOAT, num: 2},
                                         {name: 'a_uv0', type: GL.FLOAT, num: 2},
                                         {name: 'a_color', type: GL.UNSIGNED_BYTE, num: 4, normalize: true}]);
  w.scene = new renderer.Scene();
  w.pool = new renderer.NodeMemPool();
  w.flow = new renderer.RenderFlow(w.dev, w.scene, w.forward);
  w.u = nodeUnit(n);
  w.pool.updateNodeData.apply(w.pool, [0].concat(w.u.list));
  w.pool.updateCommonData(0, w.u.data, w.u.sign);
  w.effect = new renderer.EffectNative();
  w.effect.init([{_name: 'sprite', _passes: [{_programName: 'sprite', _stage: 'opaque',
                  _properties: {tint: {name: 'tint', type: 16, value: new Float32Array([1, 1, 1, 1])}}}]}]);
  // The camera: the last node, at z 10, looking down -z.
  var c = n - 1;
  w.u.trs[c * 10 + 2] = 10;
  w.cameraNode = {_proxy: new renderer.NodeProxy(0, c, 'camera', 'camera')};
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
  w.nodes = [];
  return w;
}

// A sprite on node i covering local (l, b, r, t) in `color` (an ABGR word).
function sprite(w, i, rect, color, Kind) {
  var node = new renderer.NodeProxy(0, i, 'n' + i, 'n' + i);
  var list = new renderer.RenderDataList();
  var q = quad(color);
  list.updateMesh(0, q.v, q.i);
  var s = new (Kind || renderer.SimpleSprite2D)();
  s.setRenderDataList(list);
  s.setVertexFormat(w.format);
  var variant = new renderer.EffectVariant(w.effect);
  s.updateEffect(0, variant);
  s.setLocalData(new Float32Array(rect));
  node.setAssembler(s);
  node.notifyUpdateParent();
  var entry = {node: node, assembler: s, list: list, q: q, variant: variant};
  w.nodes.push(entry);
  return entry;
}

function pixel(w, x, y) {
  var bytes = readTexture(w.target);
  var at = (y * SIZE + x) * 4;
  return [bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]];
}

test('without a node pool no node proxy is made', function() {
  var made;
  var log = captureLog(function() { made = new renderer.NodeProxy(0, 0, 'a', 'a'); });
  has(log, 'there is no node pool');
  has(log, 'Failed to invoke');
  has(captureLog(function() { made.isValid(); }), 'js_renderer_NodeProxy_isValid : Invalid Native Object');
});

test('a scripted sprite scene drawn through RenderFlow.render', function() {
  var w = world(4);
  var root = new renderer.NodeProxy(0, 0, 'root', 'root');
  root.notifyUpdateParent();
  var red = sprite(w, 1, [0, 0, 8, 8], 0xff0000ff);
  var green = sprite(w, 2, [-16, -16, -8, -8], 0xff00ff00);
  // red and green below the root
  w.u.parent.set([0, 0, 0, 0], 2);
  red.node.notifyUpdateParent();
  green.node.notifyUpdateParent();
  w.flow.render(root, 0.016, w.camera);
  assertEqual(__describe(pixel(w, 36, 36)), '[255,0,0,255]', 'red sprite at 0..8');
  assertEqual(__describe(pixel(w, 20, 20)), '[0,255,0,255]', 'green sprite at -16..-8');
  assertEqual(__describe(pixel(w, 50, 10)), '[0,0,0,255]', 'clear colour elsewhere');
  // Script moves the root through the shared array: no call but render.
  w.u.trs[0] = -16;
  w.u.dirty[0] |= 0x4;
  w.flow.render(root, 0.016, w.camera);
  assertEqual(__describe(pixel(w, 20, 36)), '[255,0,0,255]', 'red follows its parent');
  assertEqual(__describe(pixel(w, 36, 36)), '[0,0,0,255]', 'old place cleared');
  // A property set on the effect reaches every variant that does not set it.
  w.effect.setProperty('tint', new Float32Array([0, 0, 1, 1]), -1, false);
  w.flow.render(root, 0.016, w.camera);
  assertEqual(__describe(pixel(w, 20, 36)), '[0,0,0,255]', 'red times blue tint is black');
  // ...and a variant may override it for its own sprite.
  green.variant.setProperty('tint', new Float32Array([1, 1, 1, 0.5]), -1, false);
  w.effect.setProperty('tint', new Float32Array([1, 1, 1, 1]), -1, false);
  w.flow.render(root, 0.016, w.camera);
  assertEqual(__describe(pixel(w, 20, 36)), '[255,0,0,255]');
});

test('render counts and the two-argument form through ForwardRenderer.render', function() {
  var w = world(3);
  var root = sprite(w, 0, [0, 0, 8, 8], 0xffff0000);
  var cases = [[[root.node], 1], [[root.node, 0, w.camera, 1], 4], [[], 0]];
  cases.forEach(function(c) {
    var log = captureLog(function() { w.flow.render.apply(w.flow, c[0]); });
    has(log, 'wrong number of arguments: ' + c[1] + ', was expecting 3');
  });
  // Two arguments: every camera of the scene through ForwardRenderer.render.
  w.flow.render(root.node, 0.016);
  assertEqual(__describe(pixel(w, 36, 36)), '[0,0,255,255]');
  // A null root renders nothing and says nothing.
  var log = captureLog(function() { w.flow.render(null, 0.016); });
  assertEqual(log, '');
});

test('node proxies are made only for nodes the pool holds arrays for', function() {
  var w = world(2);
  var refused = [
    [[0, 2, 'a', 'a'], 'the index lies past the unit\'s arrays'],
    [[5, 0, 'a', 'a'], 'the unit has no node data'],
    [['x', 0, 'a', 'a'], 'js_renderer_NodeProxy_constructor : Error processing arguments'],
    [[0, 0, 'a'], 'js_renderer_NodeProxy_constructor : Error processing arguments'],
    [[-1, 0, 'a', 'a'], 'the unit has no node data'],
  ];
  refused.forEach(function(c) {
    var made;
    var log = captureLog(function() { made = new (Function.prototype.bind.apply(renderer.NodeProxy, [null].concat(c[0])))(); });
    has(log, c[1]);
    has(captureLog(function() { made.isValid(); }), 'Invalid Native Object');
  });
  var p = new renderer.NodeProxy(0, 0, 'a', 'a', 'ignored fifth');
  assertEqual(p.isValid(), true);
  p.destroyImmediately();
  assertEqual(p.isValid(), false);
});

test('updateNodeData takes eleven typed arrays that hold the unit', function() {
  var w = world(2);
  var u = nodeUnit(4);
  var bad = [
    [u.list.slice(0, 10), 'wrong number of arguments: 11, was expecting 12'],
    [u.list.slice(0, 10).concat([{}]), 'js_renderer_NodeMemPool_updateNodeData : Error processing arguments'],
    [u.list.slice(0, 10).concat([null]), 'js_renderer_NodeMemPool_updateNodeData : Error processing arguments'],
    [u.list.slice(0, 10).concat([new Float32Array(2)]), 'array 11 holds 1 nodes, the unit 4'],
  ];
  bad.forEach(function(c) {
    var log = captureLog(function() { w.pool.updateNodeData.apply(w.pool, [1].concat(c[0])); });
    has(log, c[1]);
    // nothing was made for unit 1
    has(captureLog(function() { new renderer.NodeProxy(1, 0, 'a', 'a'); }), 'the unit has no node data');
  });
  w.pool.updateNodeData.apply(w.pool, [1].concat(u.list));
  assertEqual(new renderer.NodeProxy(1, 3, 'a', 'a').isValid(), true);
  assert(w.pool instanceof renderer.MemPool);
});

test('pointers written into the node array are never trusted', function() {
  var w = world(3);
  var root = sprite(w, 0, [0, 0, 8, 8], 0xff0000ff);
  var child = sprite(w, 1, [8, 8, 16, 16], 0xff00ff00);
  // Script scribbles over the node slots (where proxies store themselves)
  // and names a parent that has no proxy, then one of itself.
  var bytes = new Uint8Array(w.u.node.buffer);
  for (var i = 0; i < bytes.length; ++i) bytes[i] = 0x41;
  w.u.parent.set([0, 7], 2);
  var log = captureLog(function() { child.node.notifyUpdateParent(); });
  has(log, 'which has no proxy');
  w.u.parent.set([0, 0], 2);
  child.node.notifyUpdateParent();
  w.u.parent.set([0, 1], 0);
  has(captureLog(function() { root.node.notifyUpdateParent(); }), 'cannot be placed below itself');
  w.flow.render(root.node, 0.016, w.camera);
  assertEqual(__describe(pixel(w, 36, 36)), '[255,0,0,255]');
  assertEqual(__describe(pixel(w, 44, 44)), '[0,255,0,255]');
});

test('proxies stay with the pool they joined, not the newest one, and two flows draw in one frame', function() {
  var a = world(3);
  var red = sprite(a, 0, [0, 0, 8, 8], 0xff0000ff);
  var b = world(3);  // now the current pool and flow
  var green = sprite(b, 0, [0, 0, 8, 8], 0xff00ff00);
  // (a's flow draws a's tree first in the frame: only b's frame is checked)
  a.flow.render(red.node, 0.016, a.camera);
  b.flow.render(green.node, 0.016, b.camera);
  assertEqual(__describe(pixel(b, 36, 36)), '[0,255,0,255]');
  // a's proxy leaves the levels and a's unit; b's stay
  red.node.destroyImmediately();
  a.flow.render(a.cameraNode._proxy, 0.016, a.camera);
  b.flow.render(green.node, 0.016, b.camera);
  assertEqual(__describe(pixel(b, 36, 36)), '[0,255,0,255]');
  // a's pool object collected while its proxies live: they keep the pool
  var kept = sprite(a, 1, [0, 0, 8, 8], 0xffff0000);
  a.pool = null;
  a.flow = null;
  collectGarbage();
  assertEqual(kept.node.isValid(), true);
  kept.node.notifyUpdateParent();
  kept = null;
  a = null;
  red = null;
  collectGarbage();
  b.flow.render(green.node, 0.016, b.camera);
  assertEqual(__describe(pixel(b, 36, 36)), '[0,255,0,255]');
});

test('script GL calls between frames leave the next frame as it was', function() {
  var w = world(2);
  var root = sprite(w, 0, [0, 0, 8, 8], 0xff0000ff);
  var GLC = {CULL_FACE: 0x0B44, FRONT_AND_BACK: 0x0408, DEPTH_TEST: 0x0B71, NEVER: 0x0200, BLEND: 0x0BE2,
             ZERO: 0, SCISSOR_TEST: 0x0C11, STENCIL_TEST: 0x0B90, FRAMEBUFFER: 0x8D40};
  // Each row changes GL state the device had set (or relies on) to one
  // that would hide the sprite or send it elsewhere.
  var meddling = [
    ['no program', function() { __gl.useProgram(null); }],
    ['every face culled', function() { __gl.enable(GLC.CULL_FACE); __gl.cullFace(GLC.FRONT_AND_BACK); }],
    ['depth test that never passes', function() { __gl.enable(GLC.DEPTH_TEST); __gl.depthFunc(GLC.NEVER); }],
    ['blending to nothing', function() { __gl.enable(GLC.BLEND); __gl.blendFunc(GLC.ZERO, GLC.ZERO); }],
    ['colour writes off', function() { __gl.colorMask(false, false, false, false); }],
    ['a one-pixel scissor', function() { __gl.enable(GLC.SCISSOR_TEST); __gl.scissor(0, 0, 1, 1); }],
    ['a stencil test that never passes', function() { __gl.enable(GLC.STENCIL_TEST); __gl.stencilFunc(GLC.NEVER, 0, 0xff); }],
    ['a one-pixel viewport', function() { __gl.viewport(0, 0, 1, 1); }],
    ['attribute arrays off', function() { for (var i = 0; i < 4; ++i) __gl.disableVertexAttribArray(i); }],
    ['the window frame buffer bound', function() { __gl.bindFramebuffer(GLC.FRAMEBUFFER, null); }],
  ];
  w.flow.render(root.node, 0.016, w.camera);
  assertEqual(__describe(pixel(w, 36, 36)), '[255,0,0,255]', 'before any script GL call');
  meddling.forEach(function(c) {
    c[1]();
    // The clear of the next frame must show too: paint the target first.
    w.camera.setColor(0, 0, 1, 1);
    w.flow.render(root.node, 0.016, w.camera);
    assertEqual(__describe(pixel(w, 36, 36)), '[255,0,0,255]', c[0] + ': the sprite');
    assertEqual(__describe(pixel(w, 10, 50)), '[0,0,255,255]', c[0] + ': the clear colour');
    w.camera.setColor(0, 0, 0, 1);
    w.flow.render(root.node, 0.016, w.camera);
  });
});

test('a child made after a new node pool is placed below a parent made before it', function() {
  var w = world(5);
  var root = new renderer.NodeProxy(0, 0, 'root', 'root');
  root.notifyUpdateParent();
  var parent = new renderer.NodeProxy(0, 2, 'parent', 'parent');
  w.u.parent.set([0, 0], 4);
  parent.notifyUpdateParent();
  var first = sprite(w, 1, [0, 0, 8, 8], 0xff0000ff);
  w.u.parent.set([0, 2], 2);
  first.node.notifyUpdateParent();
  w.flow.render(root, 0.016, w.camera);
  // A new pool is given the same unit arrays; the old one stays alive.
  var newer = new renderer.NodeMemPool();
  newer.updateNodeData.apply(newer, [0].concat(w.u.list));
  newer.updateCommonData(0, w.u.data, w.u.sign);
  var child = sprite(w, 3, [8, 8, 16, 16], 0xff00ff00);
  w.u.parent.set([0, 2], 6);
  var log = captureLog(function() { child.node.notifyUpdateParent(); });
  assertEqual(log.indexOf('which has no proxy'), -1, log);
  // The parent moves: both children follow it.
  w.u.trs[2 * 10] = -16;
  w.u.dirty[2] |= 0x4;
  w.flow.render(root, 0.016, w.camera);
  assertEqual(__describe(pixel(w, 20, 36)), '[255,0,0,255]', 'the first child at -16..-8');
  assertEqual(__describe(pixel(w, 28, 44)), '[0,255,0,255]', 'the new child at -8..0, 8..16');
  assertEqual(__describe(pixel(w, 44, 44)), '[0,0,0,255]', 'not where it would stand alone');
});

// Unit 0 of a new world's pool: root (0, 0), a parent (0, 2) at (1, 2) and
// its red sprite child (0, 3), drawn once. Returns {w, root, parent, red}.
function drawnParentAndChild() {
  var w = world(6);
  var root = new renderer.NodeProxy(0, 0, 'root', 'root');
  root.notifyUpdateParent();
  var parent = new renderer.NodeProxy(0, 2, 'parent', 'parent');
  w.u.parent.set([0, 0], 4);
  parent.notifyUpdateParent();
  w.u.trs.set([1, 2], 20);
  w.u.dirty[2] |= 0x4;
  var red = sprite(w, 3, [0, 0, 4, 4], 0xff0000ff);
  w.u.parent.set([0, 2], 6);
  red.node.notifyUpdateParent();
  w.flow.render(root, 0.016, w.camera);
  assertEqual(__describe(pixel(w, 34, 35)), '[255,0,0,255]', 'the child drawn at (1, 2)');
  return {w: w, root: root, parent: parent, red: red};
}

test('arrays given to a new pool after the old one goes reach the nodes the old one bound', function() {
  var made = drawnParentAndChild(), w = made.w, root = made.root;
  // Pool B is given the same arrays; A is dropped and collected.
  var b = new renderer.NodeMemPool();
  b.updateNodeData.apply(b, [0].concat(w.u.list));
  b.updateCommonData(0, w.u.data, w.u.sign);
  w.pool = null;
  collectGarbage();
  // B's unit 0 is given copies of its arrays, as a game grows a unit; the
  // script owns the copies from here on.
  var u = {data: w.u.data, sign: w.u.sign};
  ['dirty', 'trs', 'local', 'world', 'parent', 'z', 'mask', 'opacity', 'is3D', 'node', 'skew'].forEach(function(k) {
    u[k] = w.u[k].slice();
  });
  u.list = [u.dirty, u.trs, u.local, u.world, u.parent, u.z, u.mask, u.opacity, u.is3D, u.node, u.skew];
  b.updateNodeData.apply(b, [0].concat(u.list));
  w.u = u;
  // A new sprite names parent (0, 2); the script moves the parent to (5, 6).
  var green = sprite(w, 4, [4, -8, 8, -4], 0xff00ff00);
  u.parent.set([0, 2], 8);
  var log = captureLog(function() { green.node.notifyUpdateParent(); });
  assertEqual(log.indexOf('which has no proxy'), -1, log);
  u.trs.set([5, 6], 20);
  u.dirty[2] |= 0x4;
  w.flow.render(root, 0.016, w.camera);
  [2, 3, 4].forEach(function(i) {
    assertEqual(__describe([u.world[i * 16 + 12], u.world[i * 16 + 13]]), '[5,6]',
                'node ' + i + '\'s world translation in the script\'s arrays');
  });
  assertEqual(__describe(pixel(w, 39, 40)), '[255,0,0,255]', 'the old child drawn at (5, 6)');
  assertEqual(__describe(pixel(w, 43, 32)), '[0,255,0,255]', 'the new child drawn at (5, 6)');
  assertEqual(__describe(pixel(w, 34, 35)), '[0,0,0,255]', 'nothing left at (1, 2)');
  assertEqual(__describe(pixel(w, 38, 26)), '[0,0,0,255]', 'the new child not drawn as a root');
});

// A unit's arrays handed on to new pools, in the orders a game may take:
// each row's steps, in order: P a new pool, S the newest pool given the
// arrays the script holds, C the script copies its arrays (all thirteen)
// and gives the copies to the newest pool, R the script takes back the
// arrays it held before its last copy and gives them to the newest pool,
// D every pool but the newest dropped and collected. Then a new sprite names
// the parent, the script moves the parent and hides it, in the arrays it
// holds: whichever pool bound them, every node follows.
[['PCD', 'copies only, the old pool dropped'],
 ['PC', 'copies only, the old pool kept'],
 ['PSCD', 'the arrays, then copies'],
 ['PCRD', 'copies, then the arrays back'],
 ['PCPCD', 'copies of copies through two new pools']].forEach(function(row) {
  test('a unit handed on to new pools reaches every node of it: ' + row[0] + ', ' + row[1], function() {
    var made = drawnParentAndChild(), w = made.w, root = made.root;
    var pools = [w.pool], held = [];
    w.pool = null;
    function give(u) {
      var newest = pools[pools.length - 1];
      newest.updateNodeData.apply(newest, [0].concat(u.list));
      newest.updateCommonData(0, u.data, u.sign);
    }
    row[0].split('').forEach(function(step) {
      if (step === 'P') pools.push(new renderer.NodeMemPool());
      if (step === 'S') give(w.u);
      if (step === 'C') {
        var u = {};
        Object.keys(w.u).forEach(function(k) { if (k !== 'list') u[k] = w.u[k].slice(); });
        u.list = [u.dirty, u.trs, u.local, u.world, u.parent, u.z, u.mask, u.opacity, u.is3D, u.node, u.skew];
        held.push(w.u);
        w.u = u;
        give(u);
      }
      if (step === 'R') {
        w.u = held.pop();
        give(w.u);
      }
      if (step === 'D') {
        pools.splice(0, pools.length - 1);
        collectGarbage();
      }
    });
    var u = w.u;
    var green = sprite(w, 4, [4, -8, 8, -4], 0xff00ff00);
    u.parent.set([0, 2], 8);
    var log = captureLog(function() { green.node.notifyUpdateParent(); });
    u.trs.set([5, 6], 20);
    u.dirty[2] |= 0x4;
    w.flow.render(root, 0.016, w.camera);
    assertEqual(__describe(pixel(w, 39, 40)), '[255,0,0,255]', 'the old child drawn at (5, 6)');
    assertEqual(__describe(pixel(w, 43, 32)), '[0,255,0,255]', 'the new child drawn at (5, 6)');
    assertEqual(__describe(pixel(w, 34, 35)), '[0,0,0,255]', 'nothing left at (1, 2)');
    [2, 3, 4].forEach(function(i) {
      assertEqual(__describe([u.world[i * 16 + 12], u.world[i * 16 + 13]]), '[5,6]',
                  'node ' + i + '\'s world translation in the script\'s arrays');
    });
    assertEqual(log.indexOf('which has no proxy'), -1, log);
    // The parent's opacity to 0, asked for in the script's dirty word: the
    // parent and both children are no longer drawn.
    u.opacity[2] = 0;
    u.dirty[2] |= 0x20;
    w.flow.render(root, 0.016, w.camera);
    assertEqual(u.dirty[2] & 0x20, 0, 'the opacity request taken');
    assertEqual(__describe(pixel(w, 39, 40)), '[0,0,0,255]', 'the old child hidden with its parent');
    assertEqual(__describe(pixel(w, 43, 32)), '[0,0,0,255]', 'the new child hidden with its parent');
  });
});

// An effect of its own (the stencil stages write into its pass).
function ownEffect() {
  var e = new renderer.EffectNative();
  e.init([{_name: 'sprite', _passes: [{_programName: 'sprite', _stage: 'opaque',
           _properties: {tint: {name: 'tint', type: 16, value: new Float32Array([1, 1, 1, 1])}}}]}]);
  return e;
}

// A mask node (1) over a red child (2) that covers 0..16; the mask's render
// sub-handle draws the stencil shape 0..8.
function maskedScene(w) {
  var s = {root: new renderer.NodeProxy(0, 0, 'root', 'root')};
  s.root.notifyUpdateParent();
  s.mask = sprite(w, 1, [0, 0, 8, 8], 0xffffffff, renderer.MaskAssembler);
  s.red = sprite(w, 2, [0, 0, 16, 16], 0xff0000ff);
  s.mask.assembler.updateEffect(0, ownEffect());
  s.red.assembler.updateEffect(0, ownEffect());
  w.u.parent.set([0, 0, 0, 1], 2);
  w.u.dirty[1] |= 0x200;
  s.mask.node.notifyUpdateParent();
  s.red.node.notifyUpdateParent();
  var shapeList = new renderer.RenderDataList();
  var q = quad(0xffffffff);
  shapeList.updateMesh(0, q.v, q.i);
  s.shape = new renderer.SimpleSprite2D();
  s.shape.setRenderDataList(shapeList);
  s.shape.setVertexFormat(w.format);
  s.shape.updateEffect(0, ownEffect());
  s.shape.setLocalData(new Float32Array([0, 0, 8, 8]));
  s.mask.assembler.setRenderSubHandle(s.shape);
  s.check = function(what) {
    w.flow.render(s.root, 0.016, w.camera);
    assertEqual(__describe(pixel(w, 36, 36)), '[255,0,0,255]', what + ': red inside the shape');
    assertEqual(__describe(pixel(w, 44, 44)), '[0,0,0,255]', what + ': red clipped outside it');
  };
  return s;
}

test('a mask render sub-handle that leads back to the mask is refused and the frame draws', function() {
  var w = world(4);
  var s = maskedScene(w);
  s.check('with the shape');
  var mask = s.mask.assembler;
  has(captureLog(function() { mask.setRenderSubHandle(mask); }),
      'MaskAssembler: render sub-handle refused: it leads back to the mask');
  s.check('itself refused');
  var other = new renderer.MaskAssembler();
  assertEqual(captureLog(function() { other.setRenderSubHandle(mask); }), '');
  has(captureLog(function() { mask.setRenderSubHandle(other); }), 'leads back to the mask');
  s.check('a mask naming it refused');
});

// The script keeps only the nodes: the node holds the mask, and the mask its
// render sub-handle (the shape) and its clear sub-handle (a quad over the
// window). After a collection the mask still clips: red inside the shape,
// black outside it. The stencil is cleared every frame, so nothing of an
// earlier frame is read.
test('a mask keeps its sub-handles while it lives, whatever the script lets go', function() {
  var w = world(4);
  w.camera.setClearFlags(7);
  w.camera.setStencil(0);
  var s = maskedScene(w);
  var clear = new renderer.SimpleSprite2D();
  var clearList = new renderer.RenderDataList();
  var cq = quad(0xffffffff);
  clearList.updateMesh(0, cq.v, cq.i);
  clear.setRenderDataList(clearList);
  clear.setVertexFormat(w.format);
  clear.updateEffect(0, ownEffect());
  clear.setLocalData(new Float32Array([-32, -32, 32, 32]));
  s.mask.assembler.setClearSubHandle(clear);
  s.check('held by the script');
  var nodes = {root: s.root, mask: s.mask.node, red: s.red.node};
  s = clear = clearList = cq = null;
  w.nodes = [];
  for (var round = 0; round < 2; ++round) {
    collectGarbage();
    w.flow.render(nodes.root, 0.016, w.camera);
    var what = 'only the nodes held, collection ' + round;
    assertEqual(__describe(pixel(w, 36, 36)), '[255,0,0,255]', what + ': red inside the shape');
    assertEqual(__describe(pixel(w, 44, 44)), '[0,0,0,255]', what + ': red clipped outside it');
  }
  assertEqual(nodes.mask.isValid(), true);
});

test('masks naming each other or themselves, and a mesh naming its own node, are freed with the scene', function() {
  var w = world(5);
  var s = maskedScene(w);
  var mask = s.mask.assembler;
  var second = sprite(w, 3, [0, 0, 4, 4], 0xffffffff, renderer.MaskAssembler).assembler;
  // A mask holds its sub-handles: the links that would lead back are refused.
  has(captureLog(function() { mask.setClearSubHandle(mask); }),
      'MaskAssembler: clear sub-handle refused: it leads back to the mask');
  mask.setRenderSubHandle(second);
  has(captureLog(function() { second.setClearSubHandle(mask); }), 'clear sub-handle refused');
  second.setRenderSubHandle(s.shape);
  // A mesh drawn with the node that holds it.
  var meshNode = new renderer.NodeProxy(0, 4, 'mesh', 'mesh');
  var mesh = new renderer.MeshAssembler();
  var q = quad(0xff00ff00);
  mesh.updateIAData(0, w.format, q.v, q.i);
  mesh.updateEffect(0, new renderer.EffectVariant(w.effect));
  mesh.setNode(meshNode);
  meshNode.setAssembler(mesh);
  w.u.parent.set([0, 0], 8);
  meshNode.notifyUpdateParent();
  w.flow.render(s.root, 0.016, w.camera);
  // Dropped; a second scene and pool follow, as a restarted game makes them.
  s = mask = second = meshNode = mesh = q = null;
  w = null;
  collectGarbage();
  var again = world(2);
  var red = sprite(again, 0, [0, 0, 8, 8], 0xff0000ff);
  again.flow.render(red.node, 0.016, again.camera);
  assertEqual(__describe(pixel(again, 36, 36)), '[255,0,0,255]');
});

// Programs sampling the effect's texture list "tex": "one" draws its one
// texture, "two" the red of its first and the green of its second.
var TEXTURED = [
  {id: 0, name: 'one', vert: VERT, defines: [],
   frag: 'precision mediump float;\nuniform sampler2D tex;\nvoid main() { gl_FragColor = texture2D(tex, vec2(0.5)); }'},
  {id: 1, name: 'two', vert: VERT, defines: [],
   frag: 'precision mediump float;\nuniform sampler2D tex[2];\n' +
         'void main() { gl_FragColor = vec4(texture2D(tex[0], vec2(0.5)).r, texture2D(tex[1], vec2(0.5)).g, 0.0, 1.0); }'},
];

test('a texture list draws the textures it yields, nulls skipped, however its effect was made or copied', function() {
  var w = world(2, TEXTURED);
  function solid(rgba) {
    var t = new gfx.Texture2D();
    t.init(w.dev, {width: 1, height: 1, glInternalFormat: GL.RGBA, glFormat: GL.RGBA, glType: GL.UNSIGNED_BYTE,
                   images: [new Uint8Array(rgba)]});
    return t;
  }
  var red = solid([255, 0, 0, 255]), green = solid([0, 255, 0, 255]), blue = solid([0, 0, 255, 255]);
  function effect(program, list) {
    var e = new renderer.EffectNative();
    e.init([{_name: 't', _passes: [{_programName: program, _stage: 'opaque',
             _properties: {tex: {name: 'tex', type: 29, value: list}}}]}]);
    return e;
  }
  // The variant a sprite draws with, its effect's list given one way.
  var ways = [
    ['setProperty', function(program, list) {
      var e = effect(program, [blue, blue]);
      e.setProperty('tex', list, -1, false);
      return new renderer.EffectVariant(e);
    }],
    ['init', function(program, list) { return new renderer.EffectVariant(effect(program, list)); }],
    ['an effect copy', function(program, list) {
      var c = new renderer.EffectNative();
      c.copy(effect(program, list));
      return new renderer.EffectVariant(c);
    }],
    ['a variant copy', function(program, list) {
      var v = new renderer.EffectVariant(effect(program, blue));
      v.setProperty('tex', list, -1, false);
      var c = new renderer.EffectVariant();
      c.copy(v);
      v.setProperty('tex', [blue, blue], -1, false);
      return c;
    }],
  ];
  var cases = [
    ['one', function() { return [red]; }, '[255,0,0,255]'],
    ['one', function() { return [null, green]; }, '[0,255,0,255]'],
    ['one', function() { return [red, null, 5]; }, '[255,0,0,255]'],
    ['two', function() { return [red, green]; }, '[255,255,0,255]'],
    ['two', function() { return [green, null, red]; }, '[0,0,0,255]'],
    ['two', function() { return [null, red, 5, red]; }, '[255,0,0,255]'],
  ];
  var s = sprite(w, 0, [0, 0, 8, 8], 0xffffffff);
  cases.forEach(function(c) {
    ways.forEach(function(way) {
      s.assembler.updateEffect(0, way[1](c[0], c[1]()));
      collectGarbage();
      w.flow.render(s.node, 0.016, w.camera);
      assertEqual(__describe(pixel(w, 4 + SIZE / 2, 4 + SIZE / 2)), c[2], c[0] + ' with ' + c[1] + ' by ' + way[0]);
    });
  });
});
