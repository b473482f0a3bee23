// middleware.ParticleSimulator from script: defaults, property conversions,
// argument counts, and the stop and finished callbacks stepped frame by
// frame through RenderFlow.render, including callbacks that re-enter the
// simulator, the manager and the render flow (run under the sanitizers).

var GL = {FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401};
var DT = 1 / 30;  // the simulator caps a step at 0.0333 s

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }

function nodeUnit(n) {
  var u = {dirty: new Uint32Array(n).fill(0x80 | 0x4 | 0x20), trs: new Float32Array(n * 10),
           local: new Float32Array(n * 16), world: new Float32Array(n * 16), parent: new Int32Array(n * 2),
           z: new Int32Array(n), mask: new Int32Array(n).fill(1), opacity: new Uint8Array(n).fill(255),
           is3D: new Uint8Array(n), node: new Float64Array(n), skew: new Float32Array(n * 2)};
  for (var i = 0; i < n; ++i) u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
  u.list = [u.dirty, u.trs, u.local, u.world, u.parent, u.z, u.mask, u.opacity, u.is3D, u.node, u.skew];
  return u;
}

// A render flow with one node carrying a custom assembler, and a simulator
// bound to it, ready to emit.
function stage() {
  var s = {dev: gfx.Device.getInstance()};
  s.forward = new renderer.ForwardRenderer();
  s.forward.init(s.dev, [], null, 64, 64);
  s.scene = new renderer.Scene();
  s.pool = new renderer.NodeMemPool();
  s.flow = new renderer.RenderFlow(s.dev, s.scene, s.forward);
  s.u = nodeUnit(2);
  s.pool.updateNodeData.apply(s.pool, [0].concat(s.u.list));
  s.root = new renderer.NodeProxy(0, 0, 'root', 'root');
  s.root.notifyUpdateParent();
  s.node = new renderer.NodeProxy(0, 1, 'p', 'p');
  s.u.parent.set([0, 0], 2);
  s.node.notifyUpdateParent();
  s.assembler = new renderer.CustomAssembler();
  s.node.setAssembler(s.assembler);
  s.effect = new renderer.EffectNative();
  s.effect.init([{_name: 'p', _passes: [{_programName: 'none', _stage: 'transparent'}]}]);
  s.variant = new renderer.EffectVariant(s.effect);
  var sim = new middleware.ParticleSimulator();
  sim.bindNodeProxy(s.node);
  sim.setEffect(s.variant);
  sim.updateUVs([0, 0, 1, 0, 0, 1, 1, 1]);
  sim.totalParticles = 10;
  sim.emissionRate = 100;
  sim.life = 0.05;
  sim.duration = 0.1;
  sim.startSize = 4;
  s.sim = sim;
  s.frame = function() { s.flow.render(s.root, DT); };
  return s;
}

test('a new simulator has its defaults', function() {
  var sim = new middleware.ParticleSimulator();
  var props = ['positionType', 'emissionRate', 'totalParticles', 'emitterMode', 'life', 'lifeVar', 'startSize',
               'startSizeVar', 'endSize', 'endSizeVar', 'startSpin', 'startSpinVar', 'endSpin', 'endSpinVar',
               'angle', 'angleVar', 'speed', 'speedVar', 'radialAccel', 'radialAccelVar', 'tangentialAccel',
               'tangentialAccelVar', 'startRadius', 'startRadiusVar', 'endRadius', 'endRadiusVar', 'rotatePerS',
               'rotatePerSVar'];
  props.forEach(function(p) { assertEqual(sim[p], 0, p); });
  assertEqual(sim.duration, -1);
  assertEqual(sim.aspectRatio, 1);
  assertEqual(sim.rotationIsDir, false);
  assertEqual(sim.active(), false);
  assertEqual(sim.getParticleCount(), 0);
  assertEqual(typeof middleware.ParticleSimulator.prototype.ctor, 'function');
});

test('property setters convert or refuse, leaving the field', function() {
  var sim = new middleware.ParticleSimulator();
  var cases = [
    // property, assigned, expected afterwards, message or null
    ['totalParticles', true, 0, 'js_tarvo2dx_particle_ParticleSimulator_set_totalParticles : Error processing new value'],
    ['positionType', true, 1, null],
    ['life', NaN, 0, 'js_tarvo2dx_particle_ParticleSimulator_set_life : Error processing new value'],
    ['life', 2.5, 2.5, null],
    ['rotationIsDir', 'x', true, null],
    ['emissionRate', 'fast', 0, 'Error processing new value'],
  ];
  cases.forEach(function(c) {
    var log = captureLog(function() { sim[c[0]] = c[1]; });
    assertEqual(sim[c[0]], c[2], c[0]);
    if (c[3]) has(log, c[3]); else assertEqual(log, '', c[0]);
  });
});

test('argument counts and conversions of the methods', function() {
  var sim = new middleware.ParticleSimulator();
  var cases = [
    [function() { sim.setGravity(1, 2); }, 'wrong number of arguments: 2, was expecting 3'],
    [function() { sim.setStartColor(1, 2, 3); }, 'wrong number of arguments: 3, was expecting 4'],
    [function() { sim.setFinishedCallback(); }, 'wrong number of arguments: 0, was expecting 1'],
    [function() { sim.setStartColor('r', 2, 3, 4); }, 'js_tarvo2dx_particle_ParticleSimulator_setStartColor : Error processing arguments'],
    [function() { sim.emitParticle({x: 1, y: 2}); }, 'js_tarvo2dx_particle_ParticleSimulator_emitParticle : Error processing arguments'],
    [function() { sim.updateUVs([1, 'a']); }, 'js_tarvo2dx_particle_ParticleSimulator_updateUVs : Error processing arguments'],
    [function() { sim.bindNodeProxy({}); }, 'js_tarvo2dx_particle_ParticleSimulator_bindNodeProxy : Error processing arguments'],
    [function() { sim.bindNodeProxy(new renderer.Camera()); }, 'js_tarvo2dx_particle_ParticleSimulator_bindNodeProxy : Error processing arguments'],
    [function() { sim.setEffect(5); }, 'js_tarvo2dx_particle_ParticleSimulator_setEffect : Error processing arguments'],
    [function() { middleware.ParticleSimulator.prototype.stop.call(new renderer.Camera()); }, 'js_tarvo2dx_particle_ParticleSimulator_stop : Invalid Native Object'],
  ];
  cases.forEach(function(c) {
    var log = captureLog(c[0]);
    has(log, c[1]);
  });
  assertEqual(sim.getParticleCount(), 0, 'no particle from a bad emit');
  sim.emitParticle({x: 1, y: 2, z: 0});
  assertEqual(sim.getParticleCount(), 1);
  // null and non-functions clear a callback without a word
  assertEqual(captureLog(function() { sim.setStopCallback(null); sim.setStopCallback(5); sim.bindNodeProxy(null); }), '');
  // outside the manager's render pass, render draws and simulates nothing
  sim.reset();
  assertEqual(sim.active(), true);
  sim.render(0.5);
  sim.update(0.5);
  assertEqual(sim.getParticleCount(), 0);
  sim.stop();
  assertEqual(sim.active(), false);
});

test('the stop callback runs every frame past the duration until stop; finished runs once', function() {
  var s = stage();
  var stops = [];
  var finished = [];
  var frame = 0;
  s.sim.setStopCallback(function() { stops.push(frame); assert(this === s.sim, 'this is the simulator'); });
  s.sim.setFinishedCallback(function() { finished.push(frame); });
  s.sim.reset();
  s.sim.onEnable();
  for (frame = 1; frame <= 6; ++frame) s.frame();
  // elapsed passes 0.1 s in frame 4 (4 x 0.0333): frames 4, 5 and 6
  assertEqual(__describe(stops), '[4,5,6]');
  assert(s.sim.getParticleCount() > 0, 'particles alive');
  assertEqual(finished.length, 0);
  s.sim.setStopCallback(function() { stops.push(frame); this.stop(); });
  for (frame = 7; frame <= 12; ++frame) s.frame();
  assertEqual(__describe(stops), '[4,5,6,7]');
  assertEqual(s.sim.getParticleCount(), 0);
  // life 0.05 s: the particles of frame 7 age in frame 7 and die in frame 8
  assertEqual(__describe(finished), '[8]');
  // a finished simulator does nothing until reset
  for (frame = 13; frame <= 15; ++frame) s.frame();
  assertEqual(finished.length, 1);
  s.sim.onDisable();
});

test('a duration of -1 never stops; a throwing callback is dropped for that call', function() {
  var s = stage();
  var calls = 0;
  s.sim.duration = -1;
  s.sim.setStopCallback(function() { calls++; });
  s.sim.reset();
  s.sim.onEnable();
  for (var i = 0; i < 8; ++i) s.frame();
  assertEqual(calls, 0);
  s.sim.duration = 0.05;
  s.sim.setStopCallback(function() { calls++; throw new Error('boom'); });
  for (i = 0; i < 3; ++i) s.frame();
  assertEqual(calls, 3);
  // UVs of another length: the step does nothing at all
  s.sim.updateUVs([0, 0, 1, 1]);
  s.frame();
  assertEqual(calls, 3);
  s.sim.onDisable();
});

test('callbacks that re-enter the simulator, the manager and the render flow', function() {
  var s = stage();
  var manager = middleware.MiddlewareManager.getInstance();
  var log = '';
  var steps = [
    // replace the running callback, render the flow and the simulator again,
    // end and drive the manager: all from inside the render pass
    function(sim) {
      sim.setStopCallback(function() {});
      log += captureLog(function() { s.flow.render(s.root, DT); });
      sim.render(DT);
      log += captureLog(function() { middleware.MiddlewareManager.destroyInstance(); });
      log += captureLog(function() { manager.render(DT); manager.update(DT); });
    },
    // take away what the frame is drawing with
    function(sim) { sim.bindNodeProxy(null); s.node.clearAssembler(); s.node.destroyImmediately(); },
    function(sim) { sim.setEffect(null); sim.updateUVs([]); },
    // drop the simulator entirely
    function(sim) { sim.onDisable(); sim.reset(); sim.stop(); s.sim = null; collectGarbage(); },
  ];
  steps.forEach(function(step, k) {
    if (k > 0) s = stage();
    var ran = 0;
    s.sim.setStopCallback(function() { ran++; step(this); });
    s.sim.reset();
    s.sim.onEnable();
    for (var i = 0; i < 6; ++i) s.frame();
    assert(ran >= 1, 'step ' + k + ' ran');
    if (s.sim) s.sim.onDisable();
  });
  has(log, 'a frame is already being rendered');
  has(log, 'the manager is in its update or render pass');
  collectGarbage();
});

test('the simulator still works after its manager is ended between frames', function() {
  var s = stage();
  var old = middleware.MiddlewareManager.getInstance();
  s.sim.onEnable();
  middleware.MiddlewareManager.destroyInstance();
  has(captureLog(function() { old.render(DT); }), 'Invalid Native Object');
  s.sim.reset();
  s.sim.onEnable();
  for (var i = 0; i < 3; ++i) s.frame();
  assert(s.sim.getParticleCount() > 0);
  s.sim.onDisable();
});
