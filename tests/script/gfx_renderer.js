// The renderer namespace class by class: effects from their script
// description and the EffectBase setters, variants, stages, the program
// library, cameras (projections screen <-> world, nodes), views, scenes,
// lights (defaults and uniforms), assemblers and the class checks of every
// object argument.

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }
function near(a, b, what) { assert(Math.abs(a - b) < 1e-4, (what || '') + ': ' + a + ' is not ' + b); }

var FLOAT4 = 16, FLOAT = 13, INT = 5, MAT4 = 26;

// An effect of one technique with two passes; the second has no "color".
function twoPassEffect() {
  var e = new renderer.EffectNative();
  e.init([{_name: 'two', _passes: [
    {_programName: 'a', _stage: 'opaque', _defines: {USE_X: true},
     _properties: {color: {name: 'color', type: FLOAT4, value: new Float32Array([1, 2, 3, 4])},
                   alpha: {name: 'alpha', type: FLOAT, value: 0.5},
                   count: {name: 'count', type: INT, value: 3.7}}},
    {_programName: 'b', _stage: 'transparent', _cullMode: 1029, _blend: true, _blendSrc: 770,
     _properties: {alpha: {name: 'alpha', type: FLOAT, value: 0.25}}},
  ]}]);
  return e;
}

test('every class is in the namespace with its parent', function() {
  var parents = {
    ProgramLib: null, EffectBase: null, Camera: null, AssemblerBase: null, Assembler: 'AssemblerBase',
    AssemblerSprite: 'Assembler', SimpleSprite3D: 'AssemblerSprite', MemPool: null, NodeProxy: null,
    SimpleSprite2D: 'AssemblerSprite', SlicedSprite3D: 'AssemblerSprite', EffectNative: 'EffectBase',
    CustomAssembler: 'AssemblerBase', MeshAssembler: 'CustomAssembler', MaskAssembler: 'SimpleSprite2D',
    Light: null, NodeMemPool: 'MemPool', TiledMapAssembler: 'Assembler', Particle3DAssembler: 'Assembler',
    Base: null, ForwardRenderer: 'Base', View: null, RenderFlow: null, SlicedSprite2D: 'AssemblerSprite',
    EffectVariant: 'EffectBase', Scene: null, RenderDataList: null, Config: null,
  };
  var assemblers = 0;
  Object.keys(parents).forEach(function(name) {
    assertEqual(typeof renderer[name], 'function', name);
    if (parents[name]) {
      assert(renderer[name].prototype instanceof renderer[parents[name]], name + ' extends ' + parents[name]);
    }
    if (typeof renderer[name].prototype.ctor === 'function') assemblers++;
  });
  assertEqual(assemblers, 12, 'only the twelve assemblers have ctor');
  assert(new renderer.MaskAssembler() instanceof renderer.AssemblerBase);
});

test('EffectNative.init reads techniques, passes, state and parameters', function() {
  var e = twoPassEffect();
  var passes = e.getPasses();
  assertEqual(passes.length, 2);
  assertEqual(passes[0].programName, 'a');
  assertEqual(passes[0].stage, 'opaque');
  assertEqual(passes[0].defines.USE_X, true);
  assertEqual(passes[1].states[0], 1029, 'cull mode');
  assertEqual(passes[1].states[1], 1, 'blend on');
  assertEqual(passes[1].states[3], 770, 'blend source');
  var color = e.getProperty('color');
  assertEqual(color.type, FLOAT4);
  assertEqual(__describe(color.value), '{"x":1,"y":2,"z":3,"w":4}');
  assertEqual(e.getProperty('count').value, 3, 'INT from 3.7');
  near(e.getProperty('alpha', 1).value, 0.25, 'second pass alpha');
  assertEqual(e.getProperty('nothing'), null);
  assertEqual(e.getDefine('USE_X'), true);
  assertEqual(e.getDefine('NOPE'), null);
  // only _programName: a pass with an empty stage; _passes []: no passes
  var f = new renderer.EffectNative();
  f.init([{_passes: [{_programName: 'only'}]}]);
  assertEqual(f.getPasses()[0].stage, '');
  f.init([{_name: 'empty', _passes: []}]);
  assertEqual(f.getPasses().length, 0);
});

test('EffectNative.init failures leave the effect as it was', function() {
  var e = twoPassEffect();
  var cases = [
    [[{_name: 'no passes'}], 'Effect Technique Create Failed!'],
    [[{_name: 'x', _passes: 5}], 'Effect Technique Create Failed!'],
    [{}, 'Convert Effect Asset Failed!'],
    [7, 'Convert Effect Asset Failed!'],
  ];
  cases.forEach(function(c) {
    var log = captureLog(function() { e.init(c[0]); });
    has(log, c[1]);
    has(log, 'js_renderer_Effect_init : Error processing arguments');
    assertEqual(e.getPasses().length, 2);
  });
  has(captureLog(function() { e.init(); }), 'js_renderer_Effect_init : Error processing arguments');
  has(captureLog(function() { renderer.EffectNative.prototype.init.call({}, []); }), 'Invalid Native Object');
});

test('technique parameters: counts, sizes and types', function() {
  var e = new renderer.EffectNative();
  e.init([{_passes: [{_programName: 'p', _properties: {
    two: {name: 'two', type: FLOAT4, value: new Float32Array(8)},
    single: {name: 'single', type: FLOAT4, size: 1, value: new Float32Array([5, 6, 7, 8])},
    big: {name: 'big', type: FLOAT, value: new Float32Array(256)},
    ok: {name: 'ok', type: FLOAT, value: new Float32Array(255)},
    badType: {name: 'badType', type: 'x', value: 1},
    arr: {name: 'arr', type: FLOAT4, value: [1, 2, 3, 4]},
    m: {name: 'm', type: MAT4, value: new Float32Array(16).fill(2)},
  }}]}]);
  assertEqual(e.getProperty('two').count, 2, 'FLOAT4 from 8 floats');
  assertEqual(__describe(e.getProperty('single').value), '{"x":0,"y":0,"z":0,"w":0}', 'size 1: not a number gives 0');
  assertEqual(e.getProperty('ok').count, 255);
  assertEqual(e.getProperty('big').type, 0, 'more than 255 elements: stored empty');
  assertEqual(e.getProperty('badType').type, 0);
  assertEqual(e.getProperty('arr').type, 0, 'a plain array for a vector type');
  assertEqual(Object.keys(e.getProperty('m').value).length, 16);
  var log = captureLog(function() {
    new renderer.EffectNative().init([{_passes: [{_properties: {x: {name: 'x', type: FLOAT, value: new Float32Array(300)}}}]}]);
  });
  has(log, 'Parameter of 300 elements refused: at most 255');
});

test('setProperty converts by the stored type, pass by pass', function() {
  var e = twoPassEffect();
  // FLOAT4 on the first pass only; the second has no "color" and is skipped
  e.setProperty('color', new Float32Array([9, 8, 7, 6]), -1, false);
  assertEqual(__describe(e.getProperty('color').value), '{"x":9,"y":8,"z":7,"w":6}');
  var log = captureLog(function() { e.setProperty('color', [1, 2, 3, 4], -1, false); });
  has(log, 'Convert parameter to float array failed!');
  has(log, 'js_renderer_EffectBase_setProperty : Error processing arguments');
  // directly: later writes into the array reach the pass
  var shared = new Float32Array([1, 1, 1, 1]);
  e.setProperty('color', shared, 0, true);
  shared[0] = 42;
  assertEqual(e.getProperty('color').value.x, 42);
  var copied = new Float32Array([1, 1, 1, 1]);
  e.setProperty('color', copied, 0, false);
  copied[0] = 42;
  assertEqual(e.getProperty('color').value.x, 1);
  e.setProperty('alpha', 0.75, 1, false);
  near(e.getProperty('alpha', 1).value, 0.75);
  near(e.getProperty('alpha', 0).value, 0.5);
  assertEqual(captureLog(function() { e.setProperty('alpha', 1, 9, false); }), '', 'index past the passes: nothing');
  has(captureLog(function() { e.setProperty('alpha', 1, 'x', false); }), 'js_renderer_EffectBase_setProperty : passIdx Error');
  has(captureLog(function() { e.setProperty('alpha', 1, 0); }), 'wrong number of arguments: 3, was expecting 4');
  has(captureLog(function() { e.setProperty('color', new Float32Array(1024), 0, false); }), 'refused: at most 255');
});

test('EffectBase setters take their defaults', function() {
  var e = twoPassEffect();
  e.setBlend();
  var s = e.getPasses()[1].states;
  assertEqual(__describe(s.slice(1, 9)), '[0,32774,1,0,32774,1,0,-1]', 'blend off, ADD, ONE, ZERO, colour all bits');
  e.setBlend(true, 32778, 770, 771);
  s = e.getPasses()[0].states;
  assertEqual(__describe(s.slice(1, 9)), '[1,32778,770,771,32774,1,0,-1]');
  e.setDepth(true);
  s = e.getPasses()[1].states;
  assertEqual(__describe(s.slice(9, 12)), '[1,0,513]');
  e.setStencil();
  assertEqual(__describe(e.getPasses()[0].states.slice(13, 20)), '[519,0,255,7680,7680,7680,255]');
  var cull = [e.getPasses()[0].states[0], e.getPasses()[1].states[0]];
  var log = captureLog(function() { e.setCullMode(1028, 5); });
  has(log, 'passIdx [5]');
  assertEqual(__describe([e.getPasses()[0].states[0], e.getPasses()[1].states[0]]), __describe(cull));
  e.setCullMode(1028, 0);
  assertEqual(e.getPasses()[0].states[0], 1028);
  e.define('USE_Y', 3, 1);
  assertEqual(e.getDefine('USE_Y', 1), 3);
  assertEqual(e.getDefine('USE_Y', 0), null);
  has(captureLog(function() { e.setBlend(1, 2, 3, 4, 5, 6, 7, 8, 9, 10); }), 'wrong number of arguments: 10, was expecting 9');
  // getPasses has one form only and logs the short line: the count, nothing after it.
  [[e, [1]], [e, [1, 2]], [new renderer.EffectVariant(e), [1]]].forEach(function(c) {
    var result;
    var log = captureLog(function() { result = c[0].getPasses.apply(c[0], c[1]); });
    has(log, 'wrong number of arguments: ' + c[1].length + '\n');
    assertEqual(log.indexOf('was expecting'), -1, log);
    assertEqual(result, undefined);
  });
});

test('variants: effect, copy, hash, and the effect wrapper kept alive', function() {
  var v0 = new renderer.EffectVariant();
  assertEqual(v0.getEffect(), null);
  var e = twoPassEffect();
  e.tag = 'mine';
  var v = new renderer.EffectVariant(e);
  assert(v.getEffect() === e);
  assertEqual(v.getPasses().length, 2);
  // a property of the effect shows through the variant until it sets its own
  near(v.getProperty('alpha', 0).value, 0.5);
  v.setProperty('alpha', 0.1, 0, false);
  near(v.getProperty('alpha', 0).value, 0.1);
  near(e.getProperty('alpha', 0).value, 0.5);
  var c = new renderer.EffectVariant();
  c.copy(v);
  near(c.getProperty('alpha', 0).value, 0.1);
  c.updateHash(12345.5);
  e = null;
  collectGarbage();
  assertEqual(v.getEffect().tag, 'mine', 'the variant keeps its effect\'s script object');
  assertEqual(c.getEffect().tag, 'mine');
  var log = captureLog(function() { var bad = new renderer.EffectVariant(twoPassEffect(), 1); bad.getEffect(); });
  has(log, 'wrong number of arguments: 2');
  has(log, 'js_renderer_EffectVariant_getEffect : Invalid Native Object');
  var refused = [
    [function() { new renderer.EffectVariant(null); }, 'wrong number of arguments: 1'],
    [function() { v.setEffect(null); }, 'js_renderer_EffectVariant_setEffect : Error processing arguments'],
    [function() { v.setEffect(new renderer.EffectVariant()); }, 'js_renderer_EffectVariant_setEffect : Error processing arguments'],
    [function() { v.copy(null); }, 'js_renderer_EffectVariant_copy : Error processing arguments'],
    [function() { new renderer.EffectNative().copy(new renderer.Camera()); }, 'js_renderer_Effect_copy : Error processing arguments'],
  ];
  refused.forEach(function(r) { has(captureLog(r[0]), r[1]); });
});

test('self tells native effects apart', function() {
  var a = new renderer.EffectNative(), b = new renderer.EffectNative();
  assertEqual(typeof a.self(), 'number');
  assertEqual(a.self(), a.self());
  assert(a.self() !== b.self());
  assert(a.self() > 0xffffffff || a.self() > 0, 'the whole address');
  has(captureLog(function() { renderer.EffectNative.prototype.self.call(new renderer.EffectVariant()); }),
      'js_renderer_Effect_self : Invalid Native Object');
});

test('stages: ids are bits; unknown names are -1; a 33rd name is refused', function() {
  assertEqual(renderer.stageID('never-added'), -1);
  renderer.addStage('s0');
  var id = renderer.stageID('s0');
  assert(id > 0 && (id & (id - 1)) === 0, 'one bit');
  assertEqual(renderer.stageIDs(['s0', 'never-added']), id >>> 0);
  renderer.Config.addStage('s0');
  assertEqual(renderer.stageID('s0'), id, 'a known name keeps its id');
  var ids = {};
  var refused = 0;
  var log = captureLog(function() {
    for (var k = 1; k < 40; ++k) {
      renderer.addStage('s' + k);
      var got = renderer.stageID('s' + k);
      if (got === -1) { refused++; continue; }
      assert(!ids[got], 'ids are distinct');
      ids[got] = true;
    }
  });
  assert(refused >= 7, 'names past the 32nd are refused: ' + refused);
  has(log, 'all 32 stage ids are taken');
  assertEqual(renderer.stageIDs(['s39']), 0);
  has(captureLog(function() { renderer.addStage(); }), 'wrong number of arguments: 0, was expecting 1');
  var bad = captureLog(function() { renderer.stageIDs('s0'); });
  has(bad, 'Convert arg0 failed!');
});

test('the program library and the renderers', function() {
  var dev = gfx.Device.getInstance();
  var f = new renderer.ForwardRenderer();
  assertEqual(f.getProgramLib(), null);
  var templates = [{id: 1, name: 'p', vert: 'precision highp float;\nvoid main() {}', frag: 'void main() {}', defines: []}];
  assertEqual(f.init(dev, templates, null, 8, 8), true);
  var lib = f.getProgramLib();
  assert(lib === f.getProgramLib(), 'the same wrapper');
  assert(lib instanceof renderer.ProgramLib);
  has(captureLog(function() { lib.define('p', 'v', 'f', []); }), 'already exists');
  // init again: the old library goes, its wrapper lets go of it
  f.init(dev, templates, null, 8, 8);
  has(captureLog(function() { lib.define('q', 'v', 'f', []); }), 'js_renderer_ProgramLib_define : Invalid Native Object');
  var lib2 = f.getProgramLib();
  f = null;
  collectGarbage();
  lib2.define('q', 'v', 'f', []);  // the renderer lives while its library's wrapper does
  var own = new renderer.ProgramLib(dev, templates);
  own.define('z', 'v', 'f', [{name: 'X', value: 1}]);
  var refused = [
    [function() { new renderer.ProgramLib(null, templates).define('a', 'b', 'c', []); }, 'js_renderer_ProgramLib_constructor : Error processing arguments'],
    [function() { new renderer.ProgramLib(dev); }, 'js_renderer_ProgramLib_constructor : Error processing arguments'],
    [function() { new renderer.Base().init(null, templates); }, 'wrong number of arguments: 2'],
    [function() { new renderer.Base().init(dev); }, 'wrong number of arguments: 1'],
    [function() { new renderer.ForwardRenderer().init(null, templates, null, 1, 1); }, 'js_renderer_ForwardRenderer_init : Error processing arguments'],
    [function() { new renderer.ForwardRenderer().render(null); }, 'js_renderer_ForwardRenderer_render : Error processing arguments'],
    [function() { new renderer.ForwardRenderer().renderCamera(new renderer.Camera(), null); }, 'js_renderer_ForwardRenderer_renderCamera : Error processing arguments'],
    [function() { new renderer.ForwardRenderer().render(new renderer.Camera()); }, 'js_renderer_ForwardRenderer_render : Error processing arguments'],
    [function() { new renderer.RenderFlow(dev, null, new renderer.ForwardRenderer()); }, 'js_renderer_RenderFlow_constructor : Error processing arguments'],
  ];
  refused.forEach(function(r) { has(captureLog(r[0]), r[1]); });
  var base = new renderer.Base();
  assertEqual(base.init(dev, templates, null), true);
  assert(base.getProgramLib() instanceof renderer.ProgramLib);
});

test('camera accessors, stages, frame buffer and 8-bit type', function() {
  var c = new renderer.Camera();
  c.setType(257);
  assertEqual(c.getType(), 1);
  c.setStages(['opaque', 'transparent']);
  var stages = c.getStages();
  assertEqual(__describe(stages), '["opaque","transparent"]');
  stages.push('x');
  assertEqual(c.getStages().length, 2, 'a new array every call');
  has(captureLog(function() { c.setStages(['a', 1]); }), 'js_renderer_Camera_setStages : Error processing arguments');
  has(captureLog(function() { c.setColor(1, 2, 3); }), 'wrong number of arguments: 3, was expecting 4');
  c.setFrameBuffer(null);
  assertEqual(c.getFrameBuffer(), null);
  var fb = new gfx.FrameBuffer();
  c.setFrameBuffer(fb);
  assert(c.getFrameBuffer() === fb);
  has(captureLog(function() { c.setFrameBuffer(new gfx.Texture2D()); }), 'js_renderer_Camera_setFrameBuffer : Error processing arguments');
  c.setClearFlags(7); assertEqual(c.getClearFlags(), 7);
  c.setPriority(-3); assertEqual(c.getPriority(), -3);
  c.setNear(0.5); near(c.getNear(), 0.5);
  has(captureLog(function() { c.setNear(NaN); }), 'Error processing arguments');
  near(c.getNear(), 0.5);
});

test('camera projections: screen <-> world', function() {
  var pool = new renderer.NodeMemPool();
  var flow = new renderer.RenderFlow(gfx.Device.getInstance(), new renderer.Scene(), new renderer.ForwardRenderer());
  var n = 1;
  var u = [new Uint32Array(n), new Float32Array([100, 50, 10, 0, 0, 0, 1, 1, 1, 1]), new Float32Array(16), new Float32Array(16),
           new Int32Array(2), new Int32Array(1), new Int32Array(1), new Uint8Array(1), new Uint8Array(1), new Float64Array(1),
           new Float32Array(2)];
  pool.updateNodeData.apply(pool, [0].concat(u));
  var owner = {name: 'camera node'};
  owner._proxy = new renderer.NodeProxy(0, 0, 'c', 'c');
  owner._proxy._owner = owner;
  var cam = new renderer.Camera();
  cam.setNode(owner);
  assert(cam.getNode() === owner, 'getNode gives the proxy\'s owner');
  cam.setType(1);
  cam.setOrthoHeight(300);  // 600 world units over 600 pixels
  var out = {keep: 1};
  var r = cam.worldToScreen(out, {x: 100, y: 50, z: 0}, 800, 600);
  assert(r === out, 'the out object itself');
  near(out.x, 400, 'centre x');
  near(out.y, 300, 'centre y');
  cam.worldToScreen(out, {x: 200, y: 150, z: 0}, 800, 600);
  near(out.x, 500); near(out.y, 400);
  cam.screenToWorld(out, {x: 500, y: 400, z: out.z}, 800, 600);
  near(out.x, 200, 'back to world x'); near(out.y, 150, 'back to world y');
  assertEqual(out.keep, 1);
  var before = __describe(out);
  var cases = [
    [function() { cam.screenToWorld(out, {x: 1, y: 2}, 800, 600); }, 'Convert arg1 failed!'],
    [function() { cam.screenToWorld(out, {x: 1, y: 2, z: 0}, 'w', 600); }, 'Convert arg2 failed!'],
    [function() { cam.worldToScreen(out, {x: 1, y: 2, z: 0}, 800, {}); }, 'Convert arg3 failed!'],
    [function() { cam.worldToScreen(5, {x: 1, y: 2, z: 0}, 800, 600); }, 'Convert arg0 failed!'],
    [function() { cam.worldToScreen(out, {x: 1, y: 2, z: 0}, 800); }, 'wrong number of arguments: 3, was expecting 4'],
  ];
  cases.forEach(function(c) { has(captureLog(c[0]), c[1]); });
  assertEqual(__describe(out), before, 'out object unchanged');
  // nodes: missing proxy, wrong proxy, null proxy removes the node
  has(captureLog(function() { cam.setNode({}); }), 'js_renderer_Camera_setNode : Cannot find node proxy form Node');
  has(captureLog(function() { cam.setNode(5); }), 'Cannot find node proxy form Node');
  has(captureLog(function() { cam.setNode({_proxy: new renderer.Camera()}); }), 'js_renderer_Camera_setNode : Invalid Node Proxy');
  assert(cam.getNode() === owner);
  delete owner._proxy._owner;
  assertEqual(cam.getNode(), null, 'a proxy without _owner');
  cam.setNode({_proxy: null});
  assertEqual(cam.getNode(), null);
  // views
  var v = new renderer.View();
  var o = {};
  assert(v.getForward(o) === o);
  assertEqual(__describe(o), '{"x":0,"y":0,"z":1}', 'identity view: elements 2, 6, 10');
  v.getPosition(o);
  assertEqual(__describe(o), '{"x":0,"y":0,"z":0}');
  has(captureLog(function() { v.getForward(o, 1); }), 'wrong number of arguments: 2, was expecting 1');
  has(captureLog(function() { renderer.View.prototype.getPosition.call(cam, o); }), 'js_renderer_View_getPosition : Invalid Native Object');
  flow = null;
});

test('scenes hold cameras and lights; index getters are bounded', function() {
  var s = new renderer.Scene();
  assertEqual(s.getCameraCount(), 0);
  assertEqual(__describe(s.getCameras()), '[]');
  var a = new renderer.Camera(), b = new renderer.Camera();
  a.setPriority(5); b.setPriority(1);
  s.addCamera(a); s.addCamera(b);
  var list = s.getCameras();
  assert(list[0] === a && list[1] === b, 'the cameras\' own objects');
  s.sortCameras();
  assert(s.getCamera(0) === b, 'lowest priority first');
  assertEqual(s.getCamera(2), null);
  assertEqual(s.getCamera(4294967295), null);
  s.removeCamera(new renderer.Camera());
  assertEqual(s.getCameraCount(), 2);
  s.removeCamera(a);
  assertEqual(s.getCameraCount(), 1);
  var l = new renderer.Light();
  s.addLight(l);
  assert(s.getLight(0) === l && s.getLights()[0] === l);
  assertEqual(s.getLight(1), null);
  s.addView(new renderer.View());
  s.setDebugCamera(a); s.setDebugCamera(null);
  s.reset();
  var refused = [
    [function() { s.addCamera(null); }, 'js_renderer_Scene_addCamera : Error processing arguments'],
    [function() { s.addCamera(l); }, 'js_renderer_Scene_addCamera : Error processing arguments'],
    [function() { s.addLight(undefined); }, 'js_renderer_Scene_addLight : Error processing arguments'],
    [function() { s.addView({}); }, 'js_renderer_Scene_addView : Error processing arguments'],
    [function() { s.getCamera('x'); }, 'js_renderer_Scene_getCamera : Error processing arguments'],
    [function() { renderer.Scene.prototype.getCameraCount.call(a); }, 'js_renderer_Scene_getCameraCount : Invalid Native Object'],
  ];
  refused.forEach(function(r) { has(captureLog(r[0]), r[1]); });
  // the scene keeps its cameras after their script objects are gone
  a = b = list = null;
  collectGarbage();
  assertEqual(s.getCamera(0).getPriority(), 1);
});

test('light defaults, uniforms and matrices', function() {
  var l = new renderer.Light();
  assertEqual(l.getType(), 0);
  assertEqual(__describe(l.getColor()), '{"r":1,"g":1,"b":1}');
  assertEqual(l.getIntensity(), 1);
  assertEqual(l.getShadowResolution(), 1024);
  near(l.getShadowBias(), 0.0005);
  assertEqual(l.getShadowMaxDepth(), 1, 'directional');
  l.setType(1);
  assertEqual(l.getShadowMaxDepth(), 1000);
  l.setIntensity(2);
  l.setColor(1, 0.5, 0);
  assertEqual(__describe(l.getColorUniform()), '{"x":2,"y":1,"z":0}');
  l.setIntensity(1);
  assertEqual(__describe(l.getColorUniform()), '{"x":1,"y":0.5,"z":0}');
  l.setSpotAngle(Math.PI);
  near(l.getSpotAngleUniform(), 0);
  assertEqual(__describe(l.getViewPorjMatrix()), __describe(l.getViewProjMatrix()));
  assertEqual(l.getShadowMap(), null);
  has(captureLog(function() { l.setColor(1, 2); }), 'wrong number of arguments: 2, was expecting 3');
  assertEqual(__describe(l.getColor()), '{"r":1,"g":0.5,"b":0}');
  has(captureLog(function() { l.setIntensity(NaN); }), 'js_renderer_Light_setIntensity : Error processing arguments');
  // without a node: the light's own world matrix
  var m = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1];
  l.setWorldMatrix(new Float32Array(m));
  assertEqual(__describe(l.getWorldMatrix()), __describe(m));
  has(captureLog(function() { l.setWorldMatrix(3); }), 'js_renderer_Light_setWorldMatrix : Error processing arguments');
  l.setFrustumEdgeFalloff(3);
  assertEqual(l.getFrustumEdgeFalloff(), 3);
  has(captureLog(function() { l.update(null); }), 'js_renderer_Light_update : Error processing arguments');
  l.update(gfx.Device.getInstance());
  // a shadow-casting spot light gets a shadow map from update
  l.setType(2);
  l.setShadowType(2);
  l.setShadowResolution(16);
  l.update(gfx.Device.getInstance());
  assert(l.getShadowMap() instanceof gfx.Texture2D, 'shadow map');
  var v = new renderer.View();
  l.extractView(v, ['shadowcast']);
  has(captureLog(function() { l.extractView(null, []); }), 'Convert arg0 failed!');
  has(captureLog(function() { l.extractView(v, 'x'); }), 'Convert arg1 failed!');
});

test('assembler flags, dirty words and class-checked arguments', function() {
  var a = new renderer.MaskAssembler();
  assertEqual(a.isDirty(1), false);
  a.disableDirty(1);
  var dirty = new Uint32Array([3]);
  a.setDirty(dirty);
  assertEqual(a.isDirty(1), true);
  a.disableDirty(1);
  assertEqual(dirty[0], 2);
  dirty[0] = 1;
  assertEqual(a.isDirty(1), true, 'a script write is seen');
  a.setDirty(null);
  assertEqual(a.isDirty(1), false);
  assertEqual(a.getMaskInverted(), false);
  a.setMaskInverted(true);
  assertEqual(a.getMaskInverted(), true);
  assertEqual(a.isIgnoreOpacityFlag(), false);
  a.ignoreOpacityFlag();
  assertEqual(a.isIgnoreOpacityFlag(), true);
  var p = new renderer.Particle3DAssembler();
  p.setParticleSpace(257);
  p.setTrailSpace(2);
  var t = new renderer.TiledMapAssembler();
  t.updateNodes(0, ['a', 'b']);
  t.clearNodes(0);
  var refused = [
    [function() { t.updateNodes(0, ['a', 1]); }, 'js_renderer_TiledMapAssembler_updateNodes : Error processing arguments'],
    [function() { a.setRenderDataList(new renderer.Camera()); }, 'js_renderer_Assembler_setRenderDataList : Error processing arguments'],
    [function() { a.setClearSubHandle(new renderer.CustomAssembler()); }, 'js_renderer_MaskAssembler_setClearSubHandle : Error processing arguments'],
    [function() { a.updateEffect(0, new renderer.Camera()); }, 'js_renderer_Assembler_updateEffect : Error processing arguments'],
    [function() { a.setVertexFormat({}); }, 'js_renderer_Assembler_setVertexFormat : Error processing arguments'],
    [function() { a.setLocalData(5); }, 'js_renderer_AssemblerSprite_setLocalData : Error processing arguments'],
    [function() { renderer.MaskAssembler.prototype.getMaskInverted.call(new renderer.SimpleSprite2D()); }, 'js_renderer_MaskAssembler_getMaskInverted : Invalid Native Object'],
    [function() { new renderer.CustomAssembler().updateIABuffer(0, new gfx.IndexBuffer(), null); }, 'js_renderer_CustomAssembler_updateIABuffer : Error processing arguments'],
  ];
  refused.forEach(function(r) { has(captureLog(r[0]), r[1]); });
  // ctor runs the constructor on a receiver that has none, never twice
  var o = Object.create(renderer.SimpleSprite2D.prototype);
  renderer.SimpleSprite2D.prototype.ctor.call(o);
  assertEqual(o.isDirty(1), false);
  has(captureLog(function() { renderer.SimpleSprite2D.prototype.ctor.call(o); }), 'js_renderer_SimpleSprite2D_constructor');
  var list = new renderer.RenderDataList();
  list.updateMesh(2, new Float32Array(4), new Uint16Array(3));
  list.updateMesh(70000, new Float32Array(4), new Uint16Array(3));
  list.clear();
  var mesh = new renderer.MeshAssembler();
  mesh.setNode(null);
  var custom = new renderer.CustomAssembler();
  custom.updateEffect(0, new renderer.EffectVariant());
  custom.updateEffect(5, new renderer.EffectVariant());
  custom.clearEffect();
});
