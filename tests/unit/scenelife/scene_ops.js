// The operations of the seeded scene lifetime test (SceneLifetimeTest.cpp),
// as a game script makes them through the `gfx`, `renderer`, `middleware`
// and `jsb` namespaces: node proxies over the shared node arrays made,
// re-parented (one parent gathers many children), moved, destroyed and
// made again at the same index; assemblers of every kind (sprites, custom,
// mesh, mask with its sub-handles, tiled map) put on nodes and taken off;
// render data, effects, textures, frame buffers, cameras, lights, particle
// simulators, canvases and labels made, changed and dropped; new node pools
// over the same arrays, units grown (copies of their arrays given to the
// newest pool), units handed on to new pools (copies, the arrays, both in
// either order; the old pools dropped), new render flows, and the graphics device destroyed
// and taken again (also while a frame buffer the script made through `__gl`
// is bound); renders before the root's in a frame (another root, a camera's
// capture, another flow, a root every other frame); sprites' effects and
// render data lists taken away and given back around moves and opacity
// changes. Particle, canvas and label callbacks run operations of their own
// while the frame is drawn.
//
// Each operation takes small numbers and picks what it works on from the
// lists the script holds (index modulo length), so the list of calls a
// failure prints replays the run. The script keeps a model of the node tree
// (which proxy is live, who is whose parent): `check()` compares what the
// engine computed with it (every node's world matrix is its parent chain's
// product, every drawn sprite's written corners are its world matrix times
// its local rectangle, and its colours, once judged, its real opacity) and reads back every link the script can follow
// (alive or null).

var GL = {FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401, RGBA: 0x1908, DEPTH24_STENCIL8: 0x88F0};
var N = 24;  // nodes per unit
var SIZE = 64;
var VERT = 'attribute vec2 a_position; attribute vec4 a_color; uniform mat4 qz_matWorld; uniform mat4 qz_matViewProj;' +
           ' varying vec4 v_color; void main() { v_color = a_color; gl_Position = qz_matViewProj * qz_matWorld *' +
           ' vec4(a_position, 0.0, 1.0); }';
var FRAG = 'varying vec4 v_color; uniform sampler2D texture; void main() { gl_FragColor = v_color; }';
var TEMPLATES = [{id: 0, name: 'sprite', vert: VERT, frag: FRAG, defines: []}];
var FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

var W = {
  on: {}, seq: 0, budget: 0, depth: 0, problems: [],
  units: [], pools: [], nodes: [], assemblers: [], lists: [], effects: [], variants: [], textures: [], fbs: [],
  cameras: [], lights: [], sims: [], canvases: [], labels: [], oldDevices: [], loads: 0,
  // What the runs went through.
  stats: {inner: 0, crowd: 0, pools: 0, devices: 0, masks: 0, checkedSprites: 0, checkedNodes: 0, takeOver: 0}
};

function at(list, i) { return list && list.length ? list[i % list.length] : null; }
// An operation a callback ran: kept with the calls a failure prints.
function note(text) { lifetest.note(text); }
function problem(text) { W.problems.push(text); }
// A small seeded generator for the callbacks' operations.
function generator(seed) {
  var s = seed >>> 0;
  return function () {
    s = (s + 0x6D2B79F5) >>> 0;
    var t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) % 1000;
  };
}

// ---- the shared arrays ----------------------------------------------------

function nodeUnit(n) {
  var u = {dirty: new Uint32Array(n), trs: new Float32Array(n * 10), local: new Float32Array(n * 16),
           world: new Float32Array(n * 16), parent: new Int32Array(n * 2).fill(-1), z: new Int32Array(n),
           mask: new Int32Array(n).fill(1), opacity: new Uint8Array(n).fill(255), is3D: new Uint8Array(n),
           node: new Float64Array(n), skew: new Float32Array(n * 2), data: new Uint16Array([0, n]),
           sign: new Uint16Array(n * 2).fill(1)};
  for (var i = 0; i < n; ++i) u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
  u.list = [u.dirty, u.trs, u.local, u.world, u.parent, u.z, u.mask, u.opacity, u.is3D, u.node, u.skew];
  return u;
}
// A unit grown as a game grows one: the newest pool is given copies of the
// unit's node arrays (the same content) and the script writes the copies
// from here on. Nodes bound by older pools, in the old arrays, follow.
function growUnit(u) {
  var old = W.units[u], copy = {};
  Object.keys(old).forEach(function (k) { if (k !== 'list') copy[k] = old[k].slice(); });
  copy.list = [copy.dirty, copy.trs, copy.local, copy.world, copy.parent, copy.z, copy.mask, copy.opacity, copy.is3D,
               copy.node, copy.skew];
  W.units[u] = copy;
  var pool = W.pools[W.pools.length - 1];
  pool.updateNodeData.apply(pool, [u].concat(copy.list));
  if (W.stats.pools > 0) W.stats.grownAfterPool = (W.stats.grownAfterPool || 0) + 1;
}
function giveUnits(pool) {
  W.units.forEach(function (u, id) {
    pool.updateNodeData.apply(pool, [id].concat(u.list));
    pool.updateCommonData(id, u.data, u.sign);
  });
}

// ---- the drawing side -----------------------------------------------------

function newFlow() {
  W.forward = new renderer.ForwardRenderer();
  W.forward.init(W.dev, TEMPLATES, null, SIZE, SIZE);
  W.flow = new renderer.RenderFlow(W.dev, W.scene, W.forward);
  W.flowDev = W.dev;
  // Nothing is placed again: the new flow moves every node made before it.
  if (W.root) W.flows = (W.flows || 0) + 1;
}

function newEffect(stage) {
  var e = new renderer.EffectNative();
  e.init([{_name: 'sprite', _passes: [{_programName: 'sprite', _stage: stage || 'opaque',
          _properties: {texture: {name: 'texture', type: 29, value: null}}}]}]);
  W.effects.push(e);
  return e;
}
function newVariant(e) {
  var v = new renderer.EffectVariant(e || at(W.effects, W.seq) || newEffect());
  W.variants.push(v);
  return v;
}

// A quad of render data: 4 vertices of 5 floats (x, y, u, v, colour); a
// quad with an id has a colour of its own (see quadColor).
function quad(id) {
  var v = new Float32Array(20), c = new Uint32Array(v.buffer);
  for (var i = 0; i < 4; ++i) c[i * 5 + 4] = id ? quadColor(id) : 0xff00ff00;
  return {v: v, i: new Uint16Array([0, 1, 2, 1, 3, 2])};
}

// ---- the node model -------------------------------------------------------

// A node: its proxy, unit and index, whether the script believes it valid,
// its parent and children, the flow whose levels it joined, its assembler
// record, and whether checks may judge it.
function record(u, i, p, id) {
  return {p: p, u: u, i: i, id: id, live: true, parent: null, kids: [], flows: W.flows || 0, a: null, orphan: false,
          tiled: false, name: id, holder: null};
}
function newProxy(u, i) {
  var id = 'n' + (++W.seq);
  return record(u, i, new renderer.NodeProxy(u, i, id, 'node'), id);
}
function liveNodes() { return W.nodes.filter(function (n) { return n.live; }); }
function nonRoot() { return W.nodes.filter(function (n) { return n.live && n !== W.root; }); }
function holding(u, i) {
  for (var k = 0; k < W.nodes.length; ++k) {
    var n = W.nodes[k];
    if (n.live && n.u === u && n.i === i) return n;
  }
  return null;
}
function inSubtree(n, top) {
  for (var x = n; x; x = x.parent) if (x === top) return true;
  return false;
}
function detachModel(n) {
  if (n.parent) {
    var k = n.parent.kids.indexOf(n);
    if (k >= 0) n.parent.kids.splice(k, 1);
  }
  n.parent = null;
}
function setTrs(n, x, y, angle, scale) {
  var u = W.units[n.u], o = n.i * 10;
  var h = angle * 0.5;
  u.trs.set([x, y, 0, 0, 0, Math.sin(h), Math.cos(h), scale, scale, 1], o);
  u.dirty[n.i] |= 0x4;
  stale(n);
}
// A change made while the frame is drawn (by a callback) shows in the
// matrices and vertices of the next frame: the checks leave it out once.
function stale(x) { if (W.inFrame) x.stale = true; }
// The node proxy in a script node, as cameras and lights take it.
function scriptNode(n) {
  if (!n.holder) { n.holder = {_proxy: n.p}; n.p._owner = n.holder; }
  return n.holder;
}

// Sets the parent pair and asks the proxy to follow it; the model follows
// when the parent is one the script believes live and not below the node.
function attach(n, parent) {
  var u = W.units[n.u];
  if (parent) {
    u.parent[n.i * 2] = parent.u;
    u.parent[n.i * 2 + 1] = parent.i;
  } else {
    u.parent[n.i * 2] = -1;
    u.parent[n.i * 2 + 1] = -1;
  }
  // A new parent: its transform and its opacity are taken again.
  u.dirty[n.i] |= 0x4 | 0x20;
  n.p.notifyUpdateParent();
  detachModel(n);
  n.orphan = false;
  stale(n);
  if (parent) {
    n.parent = parent;
    parent.kids.push(n);
    if (parent.kids.length >= 8) W.stats.crowd++;
  }
}

// A parent for a new or moved node: the crowd (a parent that gathers many
// children, so the traversal keeps them) half the time.
function pickParent(n, k) {
  // A crowd destroyed (or cut off) is followed by another.
  if (W.crowd && (!W.crowd.live || W.crowd.orphan) && k % 4 === 0) {
    W.crowd = at(liveNodes().filter(function (c) { return !c.orphan && c !== W.root; }), k) || W.crowd;
  }
  if (W.crowd && W.crowd.live && !W.crowd.orphan && k % 2 === 0 && !inSubtree(W.crowd, n)) return W.crowd;
  var choices = liveNodes().filter(function (c) { return !c.orphan && !inSubtree(c, n); });
  return at(choices, k) || W.root;
}

// Below `parent` when given, else a parent picked from k.
function makeNode(unit, start, k, parent) {
  var u = unit % W.units.length;
  for (var step = 0; step < N; ++step) {
    var i = (start + step) % N;
    if (u === 0 && i === 0) continue;  // the root's
    if (holding(u, i)) continue;
    var n = newProxy(u, i);
    W.nodes.push(n);
    var arrays = W.units[u];
    arrays.dirty[i] = 0x80 | 0x4 | 0x20;
    arrays.opacity[i] = 255;
    setTrs(n, (k % 17) - 8, (k % 11) - 5, (k % 7) * 0.3, 0.5 + (k % 3) * 0.5);
    attach(n, parent || pickParent(n, k));
    return n;
  }
  return null;
}

// ---- assemblers -----------------------------------------------------------

var KINDS = ['SimpleSprite2D', 'SlicedSprite2D', 'CustomAssembler', 'MeshAssembler', 'TiledMapAssembler',
             'MaskAssembler'];
function spriteRecord(kind) {
  var a = {kind: kind, o: new renderer[kind](), node: null, id: ++W.quadIds, subOf: 0, variant: null};
  a.q = quad(a.id);
  if (kind === 'SlicedSprite2D') a.q = {v: new Float32Array(16 * 5), i: new Uint16Array(54)};
  a.list = new renderer.RenderDataList();
  a.list.updateMesh(0, a.q.v, a.q.i);
  a.o.setRenderDataList(a.list);
  a.o.setVertexFormat(W.format);
  a.variant = newVariant();
  a.o.updateEffect(0, a.variant);
  a.local = kind === 'SlicedSprite2D' ? new Float32Array([0, 0, 1, 1, 2, 2, 3, 3]) : new Float32Array([-2, -1, 3, 4]);
  a.o.setLocalData(a.local);
  a.dirty = new Uint32Array([0x2]);
  a.o.setDirty(a.dirty);
  return a;
}
function makeAssembler(kind, k) {
  var a;
  switch (kind) {
    case 'SimpleSprite2D': case 'SlicedSprite2D': case 'MaskAssembler':
      a = spriteRecord(kind);
      if (kind === 'MaskAssembler') {
        a.o.setMaskInverted((k & 1) !== 0);
        a.o.setImageStencil((k & 2) !== 0);
        a.clear = spriteRecord('SimpleSprite2D');
        a.o.setClearSubHandle(a.clear.o);
        a.sub = spriteRecord('SimpleSprite2D');
        a.o.setRenderSubHandle(a.sub.o);
        maskMade(a, k);
        W.stats.masks++;
      }
      break;
    case 'TiledMapAssembler':
      a = {kind: kind, o: new renderer.TiledMapAssembler(), node: null, q: quad(), subOf: 0};
      a.list = new renderer.RenderDataList();
      a.list.updateMesh(0, a.q.v, a.q.i);
      a.o.setRenderDataList(a.list);
      a.o.setVertexFormat(W.format);
      a.o.updateEffect(0, newVariant());
      break;
    case 'MeshAssembler':
      a = {kind: kind, o: new renderer.MeshAssembler(), node: null, subOf: 0};
      var q = quad();
      a.o.updateIAData(0, W.format, q.v, q.i);
      a.o.updateEffect(0, newVariant());
      break;
    default:
      a = {kind: kind, o: new renderer.CustomAssembler(), node: null, subOf: 0};
      a.o.updateEffect(0, newVariant());
  }
  W.assemblers.push(a);
  return a;
}
// Puts an assembler on a node (the node's old one comes off).
function place(a, n) {
  if (a.node && a.node.a === a) { if (a.node.live) a.node.p.clearAssembler(); a.node.a = null; }
  if (n.a) n.a.node = null;
  n.p.setAssembler(a.o);
  n.a = a;
  a.node = n;
  var u = W.units[n.u];
  if (a.kind === 'MaskAssembler') u.dirty[n.i] |= 0x200; else u.dirty[n.i] &= ~0x200;
  if (a.dirty) a.dirty[0] |= 0x2;
  stale(a);
}

// ---- operations ------------------------------------------------------------

var O = {
  node: function (unit, start, k) { makeNode(unit, start, k); },
  reparent: function (i, k) {
    var n = at(nonRoot(), i);
    if (!n) return;
    if (k % 9 === 0) { attach(n, null); return; }
    attach(n, pickParent(n, k));
  },
  move: function (i, x, y) {
    var n = at(liveNodes(), i);
    if (!n) return;
    setTrs(n, (x % 21) - 10, (y % 13) - 6, (x % 5) * 0.4, 0.5 + (y % 4) * 0.25);
    var u = W.units[n.u];
    u.z[n.i] = x % 5;
    if (n.parent) W.units[n.parent.u].dirty[n.parent.i] |= 0x20000000;
  },
  destroy: function (i) {
    var n = at(nonRoot(), i);
    if (!n) return;
    n.p.destroyImmediately();
    n.live = false;
    detachModel(n);
    n.kids.forEach(function (c) { c.orphan = true; });
    if (n.a) { n.a.node = null; n.a = null; }
  },
  // A new proxy at an index another live proxy holds: the old one is let go.
  takeOver: function (i) {
    var old = at(nonRoot(), i);
    if (!old) return;
    var n = newProxy(old.u, old.i);
    // The old proxy stays below its parent with its children, which lose
    // their place (the checks leave them out). Whether it is let go of its
    // arrays is the engine's choice: while it answers valid, the new
    // proxy's node is not judged either (both would write it).
    old.live = false;
    old.takenBy = n;
    n.shares = old;
    old.kids.forEach(function (c) { c.orphan = true; });
    if (old.a) maskTaken(old);
    if (old.a) { old.a.node = null; old.a = null; }
    W.nodes.push(n);
    W.units[n.u].dirty[n.i] = 0x80 | 0x4 | 0x20;
    attach(n, pickParent(n, i));
    W.stats.takeOver++;
  },
  assembler: function (kind, i, k) {
    var a = makeAssembler(KINDS[kind % KINDS.length], k);
    var n = at(liveNodes(), i);
    if (!n || n === W.root) return;
    place(a, n);
    if (a.kind === 'TiledMapAssembler' && n.kids.length) {
      // Some children are drawn by the map between its ranges (and their
      // traversal switched off): the checks leave them out.
      var listed = n.kids.filter(function (c, j) { return (j + k) % 2 === 0; });
      listed.forEach(function (c) { c.tiled = true; });
      a.o.updateNodes(k % 2, listed.map(function (c) { return c.id; }));
    }
    if (a.kind === 'MeshAssembler') {
      // The node it draws at: any node, its own or one above it too (the
      // node holds the assembler, the assembler the node: a counted cycle).
      if (W.on.meshNode) a.o.setNode(k % 2 === 0 ? n.p : at(liveNodes(), k).p);
    }
  },
  swap: function (i, j) {
    var a = at(W.assemblers, i), n = at(liveNodes(), j);
    if (!a || !n || n === W.root || a.subOf > 0) return;
    if (j % 4 === 0 && n.a) { n.p.clearAssembler(); n.a.node = null; n.a = null; return; }
    place(a, n);
    if (a.kind === 'MeshAssembler' && W.on.meshNode) a.o.setNode(n.p);
  },
  renderData: function (i, how) {
    var a = at(W.assemblers.filter(function (x) { return x.list; }), i);
    if (!a) return;
    switch (how % 4) {
      case 0: a.q = a.kind === 'SlicedSprite2D' ? {v: new Float32Array(80), i: new Uint16Array(54)} : quad(a.id);
        a.list.updateMesh(0, a.q.v, a.q.i); break;
      case 1: a.list.clear(); a.q = null; break;
      case 2: a.list = new renderer.RenderDataList(); a.q = quad(a.id); a.list.updateMesh(0, a.q.v, a.q.i);
        a.o.setRenderDataList(a.list); W.lists.push(a.list); break;
      default: if (a.local) { a.local.set([-(how % 5), -1, how % 7 + 1, 2]); }
    }
    if (a.dirty) a.dirty[0] |= 0x2;
    stale(a);
  },
  effect: function (i, j, how) {
    var a = at(W.assemblers, i);
    if (a) stale(a);
    switch (how % 6) {
      case 0: newEffect(how & 8 ? 'transparent' : 'opaque'); break;
      case 1: if (a) {
        // A sprite drawn again asks for its vertices (its node may have
        // moved while it was not drawn), as the game's script does.
        var v = newVariant(at(W.effects, j));
        a.o.updateEffect(0, v);
        if (a.variant !== undefined) a.variant = v;
        if (a.dirty) a.dirty[0] |= 0x2;
      } break;
      case 2: { var v2 = at(W.variants, j), e = at(W.effects, i); if (v2 && e) v2.setEffect(e); } break;
      case 3: { var v3 = at(W.variants, j), w3 = at(W.variants, i); if (v3 && w3) v3.copy(w3); } break;
      case 4: { var e4 = at(W.effects, j), t = at(W.textures, i); if (e4) e4.setProperty('texture', t || null, -1, false); } break;
      default: if (a && a.o.clearEffect) a.o.clearEffect(); else if (a && a.kind !== 'MaskAssembler') { a.o.updateEffect(0, null); if (a.variant !== undefined) a.variant = null; }
    }
  },
  texture: function (how, i) {
    switch (how % 5) {
      case 0: case 1: {
        var t = new gfx.Texture2D();
        t.init(W.dev, {width: 8, height: 8, glInternalFormat: GL.RGBA, glFormat: GL.RGBA, glType: GL.UNSIGNED_BYTE,
                       images: [null]});
        W.textures.push(t);
        break;
      }
      case 2: {
        var target = at(W.textures, i);
        if (!target) return;
        var rb = new gfx.RenderBuffer();
        rb.init(W.dev, GL.DEPTH24_STENCIL8, 8, 8);
        var fb = new gfx.FrameBuffer();
        fb.init(W.dev, 8, 8, {colors: [target], depthStencil: rb});
        W.fbs.push(fb);
        break;
      }
      case 3: {  // made again on the device of now
        var d = at(W.textures, i);
        if (d) d.init(W.dev, {width: 4, height: 4, glInternalFormat: GL.RGBA, glFormat: GL.RGBA, glType: GL.UNSIGNED_BYTE,
                              images: [null]});
        break;
      }
      default: { var f = at(W.fbs, i); if (f) f.destroy(); }
    }
  },
  camera: function (how, i, k) {
    switch (how % 4) {
      case 0: {
        var n = at(liveNodes(), i);
        if (!n) return;
        var c = new renderer.Camera();
        c.setNode(scriptNode(n));
        c.setType(1);
        c.setOrthoHeight(SIZE / 2);
        c.setStages(['opaque', 'transparent']);
        c.setPriority(k % 3);
        c.setClearFlags(k % 8);
        W.scene.addCamera(c);
        W.cameras.push(c);
        break;
      }
      case 1: { var r = at(W.cameras, i); if (r) W.scene.removeCamera(r); break; }
      case 2: { var f = at(W.cameras, i); if (f) f.setFrameBuffer(k % 3 ? at(W.fbs, k) : null); break; }
      default: { var m = at(W.cameras, i), nn = at(liveNodes(), k); if (m && nn) m.setNode(scriptNode(nn)); }
    }
  },
  light: function (how, i, k) {
    switch (how % 3) {
      case 0: {
        var n = at(liveNodes(), i);
        if (!n) return;
        var l = new renderer.Light();
        l.setNode(scriptNode(n));
        l.setType(k % 3);
        if (k % 4 === 0) { l.setShadowType(1); l.setShadowResolution(16); }
        W.scene.addLight(l);
        W.lights.push(l);
        break;
      }
      case 1: { var r = at(W.lights, i); if (r) W.scene.removeLight(r); break; }
      default: { var m = at(W.lights, i), nn = at(liveNodes(), k); if (m && nn) m.setNode(scriptNode(nn)); }
    }
  },
  particle: function (how, i, seed) {
    switch (how % 4) {
      case 0: {
        var n = at(nonRoot(), i);
        if (!n) return;
        var a = makeAssembler('CustomAssembler', 0);
        place(a, n);
        var sim = new middleware.ParticleSimulator();
        sim.bindNodeProxy(n.p);
        sim.setEffect(newVariant());
        sim.updateUVs([0, 0, 1, 0, 0, 1, 1, 1]);
        sim.totalParticles = 6;
        sim.emissionRate = 60;
        sim.life = 0.05;
        sim.duration = 0.1;
        sim.startSize = 2;
        var next = generator(seed);
        sim.setStopCallback(function () { sim.stop(); during(next, 'particle stop'); });
        sim.setFinishedCallback(function () { during(next, 'particle finished'); if (next() % 2) sim.reset(); });
        sim.onEnable();
        sim.reset();
        W.sims.push(sim);
        break;
      }
      case 1: { var s = at(W.sims, i); if (s) s.reset(); break; }
      case 2: { var d = at(W.sims, i); if (d) d.onDisable(); break; }
      default: { var b = at(W.sims, i), nn = at(nonRoot(), seed); if (b && nn) b.bindNodeProxy(nn.p); }
    }
  },
  mask: function (i, j, how) {
    var masks = W.assemblers.filter(function (a) { return a.kind === 'MaskAssembler'; });
    var m = at(masks, i);
    if (!m) return;
    if (how % 3 === 0) { m.o.setImageStencil((how & 4) !== 0); m.image = (how & 4) !== 0; return; }
    var sub;
    if (W.on.maskAny) sub = j % 3 === 0 ? m : at(W.assemblers, j);  // any assembler, the mask itself too
    else sub = spriteRecord('SimpleSprite2D');
    if (!sub) return;
    if (how % 3 === 1) { m.o.setRenderSubHandle(sub.o); } else if (sub.list) { m.o.setClearSubHandle(sub.o); }
    maskSubSet(m, sub, how % 3 === 1);
    if (W.on.maskAny) { sub.subOf++; if (sub.node) sub.node.tiled = true; }
  },
  canvas: function (how, seed) {
    if (how % 3 === 0 || !W.canvases.length) {
      var c = new jsb.CanvasRenderingContext2D(16, 16);
      var next = generator(seed);
      c._setCanvasBufferUpdatedCallback(function (data) {
        if (data) W.lastPixels = data;
        during(next, 'canvas buffer');
      });
      W.canvases.push(c);
      return;
    }
    var d = at(W.canvases, seed);
    d.fillStyle = '#ff0000';
    d.fillRect(0, 0, 4 + how % 8, 4);
  },
  label: function (how, i, seed) {
    if (how % 3 !== 0 && W.labels.length) {
      var old = at(W.labels, i);
      old.r.string = 'L' + (seed % 100);
      old.cfg.setInt32(old.C.updateFlags.offset, 1, true);
      return;
    }
    var n = at(nonRoot(), i);
    if (!n) return;
    var a = makeAssembler('CustomAssembler', 0);
    place(a, n);
    var next = generator(seed);
    var comp = {node: {setContentSize: function (w, h) { this.size = [w, h]; during(next, 'label size'); }}};
    var r = new jsb.LabelRenderer();
    r.init(comp);
    var F = jsb.LabelRenderer._layoutFields, C = jsb.LabelRenderer._cfgFields;
    var cfg = new DataView(r._cfg), lay = new DataView(r._layout);
    cfg.setFloat32(C.fontSize.offset, 12, true);
    lay.setFloat32(F.lineHeight.offset, 14, true);
    for (var c = 0; c < 4; ++c) lay.setUint8(F.color.offset + c, 255);
    r.fontPath = FONT;
    r.string = 'Hi';
    r.bindNodeProxy(n.p);
    r.setEffect(newVariant());
    W.labels.push({r: r, comp: comp, cfg: cfg, C: C});
  },
  // An image loaded; its callback (in the next frame) makes a texture of
  // it, gives it to an effect, and runs an operation.
  image: function (which, i, seed) {
    var next = generator(seed);
    jsb.loadImage(lifetest.fixture(['images/rgba.png', 'images/grey.png', 'images/palette.png'][which % 3]),
                  function (info) {
      lifetest.delivered();
      if (info && info.data) {
        var t = new gfx.Texture2D();
        t.init(W.dev, {width: info.width, height: info.height, glInternalFormat: info.glInternalFormat,
                       glFormat: info.glFormat, glType: info.glType, images: [info.data]});
        W.textures.push(t);
        var e = at(W.effects, i);
        if (e) e.setProperty('texture', t, -1, false);
      }
      during(next, 'image load');
    });
    W.loads++;
  },
  // A new node pool given the same arrays; the old one stays with its proxies.
  pool: function () {
    var pool = new renderer.NodeMemPool();
    giveUnits(pool);
    W.pools.push(pool);
    if (W.pools.length > 3) W.pools.shift();
    W.stats.pools++;
  },
  maskShare: function (i, j, how) { maskShare(i, j, how); },
  texList: function (i, j, how) { texList(i, j, how); },
  flow: function () { newFlow(); },
  second: function (mode, i, k) { secondMode(mode, i, k); },
  grow: function (unit) { growUnit(unit % W.units.length); },
  // The graphics device destroyed and taken again; the renderers the scene
  // draws with stay (or new ones are made) as a game restarting its view does.
  device: function (how) {
    W.oldDevices.push(W.dev);
    gfx.Device.destroy();
    W.dev = gfx.Device.getInstance();
    W.stats.devices++;
    if (how % 2) newFlow();
  },
  drop: function (which, i) {
    var lists = [W.assemblers, W.lists, W.effects, W.variants, W.textures, W.fbs, W.cameras, W.lights, W.sims,
                 W.canvases, W.labels, W.oldDevices];
    var list = lists[which % lists.length];
    if (list.length) {
      var gone = list.splice(i % list.length, 1)[0];
    }
    // Records of destroyed nodes go too (their proxies are dropped).
    W.nodes = W.nodes.filter(function (n) { return n.live || (i % 2 === 0); });
  },
  gc: function () { lifetest.gc(); }
};

// What a callback may do while the frame is drawn.
var INNER = ['node', 'reparent', 'move', 'destroy', 'assembler', 'swap', 'renderData', 'effect', 'texture', 'camera',
             'particle', 'mask', 'drop', 'gc', 'device', 'pool', 'takeOver', 'grow'];
function during(next, what) {
  if (W.depth > 0 || W.budget-- <= 0) return;
  var name = INNER[next() % INNER.length];
  if (!W.on[name]) return;
  var args = [next(), next(), next()];
  note(what + ': O.' + name + '(' + args.join(', ') + ')');
  W.stats.inner++;
  W.depth++;
  try { O[name].apply(null, args); } finally { W.depth--; }
}

// ---- the frame ---------------------------------------------------------------

function frame(dt, withCamera) {
  W.nodes.forEach(function (n) { n.stale = false; });
  W.assemblers.forEach(function (a) { a.stale = false; });
  if (!lifetest.deliver(W.loads)) throw new Error('image loads were not delivered');
  W.labels.forEach(function (l) { l.r.render(); });
  var camera = withCamera ? at(W.cameras, W.seq) : null;
  secondRenders(dt);
  stencilPlan();
  W.inFrame = true;
  try {
    if (camera) W.flow.render(W.root.p, dt, camera); else W.flow.render(W.root.p, dt);
  } finally {
    W.inFrame = false;
  }
  stencilDone();
}

// ---- the read-back ------------------------------------------------------------

function near(a, b) { return Math.abs(a - b) <= 1e-3 * Math.max(1, Math.abs(a), Math.abs(b)); }
function mul(a, b) {  // column-major 4x4
  var out = new Float64Array(16);
  for (var c = 0; c < 4; ++c) {
    for (var r = 0; r < 4; ++r) {
      var s = 0;
      for (var k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = s;
    }
  }
  return out;
}
function localOf(n) {
  var t = W.units[n.u].trs, o = n.i * 10;
  var x = t[o + 3], y = t[o + 4], z = t[o + 5], w = t[o + 6], sx = t[o + 7], sy = t[o + 8];
  var m = new Float64Array(16);
  m[0] = (1 - 2 * (y * y + z * z)) * sx; m[1] = (2 * (x * y + z * w)) * sx; m[2] = (2 * (x * z - y * w)) * sx;
  m[4] = (2 * (x * y - z * w)) * sy; m[5] = (1 - 2 * (x * x + z * z)) * sy; m[6] = (2 * (y * z + x * w)) * sy;
  m[8] = 2 * (x * z + y * w); m[9] = 2 * (y * z - x * w); m[10] = 1 - 2 * (x * x + y * y);
  m[12] = t[o]; m[13] = t[o + 1]; m[15] = 1;
  return m;
}
// The world matrix the parent chain gives, or null when the node is not
// one the checks can judge (destroyed above it).
function expectedWorld(n, memo) {
  if (memo.has(n)) return memo.get(n);
  var result = null;
  var shared = n.shares && n.shares.p.isValid();
  if (n.live && !n.orphan && !n.stale && !shared) {
    if (!n.parent) result = localOf(n);
    else {
      var pw = expectedWorld(n.parent, memo);
      result = pw ? mul(pw, localOf(n)) : null;
    }
  }
  memo.set(n, result);
  return result;
}
function underRoot(n) {
  for (var x = n; x; x = x.parent) {
    if (x === W.root || (W.second && x === W.second.drawn)) return true;
    if (x.tiled) return false;
  }
  return false;
}

function check() {
  var memo = new Map();
  W.nodes.forEach(function (n) {
    var valid = n.p.isValid();
    if (n.takenBy) return;
    if (valid !== n.live) {
      problem(n.name + ' (' + n.u + ', ' + n.i + ') answers isValid() ' + valid + ' while the script ' +
              (n.live ? 'never destroyed it' : 'destroyed it'));
      return;
    }
    // A flow whose device went out of service does nothing in its frame:
    // matrices and vertices wait for a flow that draws.
    if (W.flowDev !== W.dev) return;
    var m = expectedWorld(n, memo);
    if (!m) return;
    var world = W.units[n.u].world, o = n.i * 16;
    W.stats.checkedNodes++;
    if (n.flows < (W.flows || 0)) W.stats.checkedBeforeFlow = (W.stats.checkedBeforeFlow || 0) + 1;
    if (n.handedOn) W.stats.checkedHandedOn = (W.stats.checkedHandedOn || 0) + 1;
    for (var k = 0; k < 16; ++k) {
      if (!near(world[o + k], m[k])) {
        problem(n.name + ' (' + n.u + ', ' + n.i + ') ' + (n.parent ? 'below ' + n.parent.name : 'a root') +
                ': world matrix [' + Array.prototype.slice.call(world, o, o + 16).map(function (f) { return f.toFixed(3); }) +
                '] is not its parent chain\'s [' + Array.prototype.map.call(m, function (f) { return f.toFixed(3); }) + ']');
        return;
      }
    }
    // A drawn simple sprite wrote its corners where its node is.
    var a = n.a;
    if (!a || a.kind !== 'SimpleSprite2D' || a.subOf > 0 || a.stale || !a.q || !a.variant || !underRoot(n)) return;
    if (!refillJudged(a, n)) return;
    var l = a.local, v = a.q.v;
    var corners = [[l[0], l[1]], [l[2], l[1]], [l[0], l[3]], [l[2], l[3]]];
    W.stats.checkedSprites++;
    refillCounted(a);
    if (W.second && W.second.mode) W.stats['second_' + W.second.mode] = (W.stats['second_' + W.second.mode] || 0) + 1;
    for (var c = 0; c < 4; ++c) {
      var x = m[0] * corners[c][0] + m[4] * corners[c][1] + m[12];
      var y = m[1] * corners[c][0] + m[5] * corners[c][1] + m[13];
      if (!near(v[c * 5], x) || !near(v[c * 5 + 1], y)) {
        problem('the sprite of ' + n.name + ' wrote corner ' + c + ' at (' + v[c * 5] + ', ' + v[c * 5 + 1] +
                '), its node puts it at (' + x + ', ' + y + ')');
        return;
      }
    }
  });
  // Every link the script can follow is alive or null.
  function alive(what, v) {
    if (v !== null && v !== undefined && typeof v === 'object' && !lifetest.native(v)) {
      problem(what + ' handed back a script object without its native object');
    }
  }
  W.scene.getCameras().forEach(function (c) { alive('Scene.getCameras', c); alive('Camera.getFrameBuffer', c.getFrameBuffer()); });
  W.scene.getLights().forEach(function (l) { alive('Scene.getLights', l); alive('Light.getShadowMap', l.getShadowMap()); });
  for (var k = 0; k < W.scene.getCameraCount(); ++k) alive('Scene.getCamera', W.scene.getCamera(k));
  W.cameras.forEach(function (c) {
    alive('Camera.getFrameBuffer', c.getFrameBuffer());
    var node = c.getNode();
    if (node && node._proxy) alive('Camera.getNode', node._proxy);
  });
  W.variants.forEach(function (v) { alive('EffectVariant.getEffect', v.getEffect()); });
  if (W.on.programLib) alive('ForwardRenderer.getProgramLib', W.forward.getProgramLib());
  W.sims.forEach(function (s) { s.getParticleCount(); s.active(); });
  W.assemblers.forEach(function (a) { a.o.isDirty(1); });
  W.labels.forEach(function (l) { l.r.getJsComponent(); });
  stencilProblems().forEach(problem);
  framebufferProblems().forEach(problem);
  texListProblems().forEach(problem);
  refillProblems().forEach(problem);
  var p = W.problems;
  W.problems = [];
  return p;
}

// ---- the start -----------------------------------------------------------------

function start(kindsOn) {
  kindsOn.forEach(function (k) { W.on[k] = true; });
  W.dev = gfx.Device.getInstance();
  W.format = new gfx.VertexFormatNative([{name: 'a_position', type: GL.FLOAT, num: 2},
                                         {name: 'a_uv0', type: GL.FLOAT, num: 2},
                                         {name: 'a_color', type: GL.UNSIGNED_BYTE, num: 4, normalize: true}]);
  W.scene = new renderer.Scene();
  W.units = [nodeUnit(N), nodeUnit(N)];
  var pool = new renderer.NodeMemPool();
  W.pools.push(pool);
  giveUnits(pool);
  newFlow();
  W.root = newProxy(0, 0);
  W.root.name = 'root';
  W.nodes.push(W.root);
  W.units[0].dirty[0] = 0x80 | 0x4 | 0x20;
  attach(W.root, null);
  W.crowd = makeNode(0, 1, 0);
  for (var k = 0; k < 10; ++k) makeNode(k % 2, k * 5, k * 7 + 3);
  var c = new renderer.Camera();
  var camNode = makeNode(1, 20, 0);
  c.setNode(scriptNode(camNode));
  c.setType(1);
  c.setOrthoHeight(SIZE / 2);
  c.setStages(['opaque', 'transparent']);
  W.scene.addCamera(c);
  W.cameras.push(c);
  var s = makeAssembler('SimpleSprite2D', 0);
  place(s, W.crowd.kids.length ? W.crowd.kids[0] : W.crowd);
}

// The model as the script holds it (printed with a failure).
function dump() {
  return W.nodes.map(function (n) {
    return n.name + ' (' + n.u + ', ' + n.i + ')' + (n.live ? '' : ' destroyed') + (n.orphan ? ' orphan' : '') +
           (n.tiled ? ' tiled' : '') + ' parent ' + (n.parent ? n.parent.name : '-') + (n.a ? ' ' + n.a.kind : '');
  }).join('\n');
}

// ---- masks and the stencil state of each draw --------------------------------
//
// Every quad the script can judge has a colour of its own; before a frame
// the script tells the GL watch (StencilWatch.h) the stencil state each one
// needs: a sprite below n masks draws where the bits of all n levels are set
// (none: the test off), a mask at level n clears its bit with its clear quad
// and writes it with its shape (its own quad with an image stencil, else its
// render sub-handle), the inverted flag choosing the operations. What the
// script cannot tell is left out: quads drawn by a tiled map, by an old
// proxy a new one took over, or as another assembler's sub-handle; nodes
// cut off from the root; and whole frames while a mask that may be drawn
// has a mask or a tiled map as its render sub-handle (its handle opens
// levels of its own) or sits on an old proxy, and frames in which a
// callback changed the scene while it was drawn.

W.quadIds = 0;
W.wildMasks = [];
W.stencilProblems = [];
W.stats.maskShares = 0;
W.stats.stencilMasked = 0;

// The colour word of quad `id` (opacity rewrites only the top byte).
function quadColor(id) { return (0xff800000 | id) >>> 0; }

var GLS = {NEVER: 0x200, EQUAL: 0x202, KEEP: 0x1E00, REPLACE: 0x1E01, ZERO: 0};
// [mode, func, ref, mask, failOp, writeMask] of a stage at mask level n.
function maskStage(stage, n, inverted) {
  var bit = 1 << (n - 1);
  if (stage === 'enabled') return [2, GLS.EQUAL, (1 << n) - 1, (1 << n) - 1, GLS.KEEP, bit];
  var replace = (stage === 'clear') === inverted;
  return [2, GLS.NEVER, bit, bit, replace ? GLS.REPLACE : GLS.ZERO, bit];
}

// A mask made by makeAssembler: its flags and the records of its sub-handles.
function maskMade(a, k) {
  a.inverted = (k & 1) !== 0;
  a.image = (k & 2) !== 0;
  a.clearRec = a.clear;
  a.subRec = a.sub;
}
// A sub-handle given by O.mask; any assembler (maskAny) leaves it unknown.
function maskSubSet(m, sub, render) {
  var known = W.on.maskAny ? null : sub;
  if (render) m.subRec = known; else m.clearRec = known;
  if (render && W.on.maskAny && (sub.kind === 'MaskAssembler' || sub.kind === 'TiledMapAssembler')) W.wildMasks.push(m);
}
// A proxy taken over keeps drawing its assembler where it stands.
function maskTaken(old) {
  old.a.tainted = true;
  old.a.oldHolder = old;
  if (old.a.kind === 'MaskAssembler') W.wildMasks.push(old.a);
}

// The masks open where node n draws, outermost first; null when the script
// cannot tell.
function masksAbove(n) {
  var masks = [];
  for (var x = n; x; x = x.parent) {
    if (!x.live || x.orphan || x.tiled || (x.shares && x.shares.p.isValid())) return null;
    if (x === W.root) return masks.length <= 8 ? masks : null;
    if (x !== n && x.a && x.a.kind === 'MaskAssembler') masks.unshift(x.a);
  }
  return null;
}

function stencilPlan() {
  W.stencilInner = W.stats.inner;
  var plan = [];
  var wild = W.wildMasks.some(function (m) {
    return (m.node && m.node.live) || m.subOf > 0 || (m.oldHolder && m.oldHolder.p.isValid());
  });
  if (!wild) W.nodes.forEach(function (n) {
    var a = n.a;
    if (!a || a.node !== n || !a.id || a.tainted) return;
    var masks = masksAbove(n);
    if (!masks) return;
    var level = masks.length;
    if (a.kind === 'SimpleSprite2D') {
      if (a.subOf === 0) plan.push([a.id].concat(level ? maskStage('enabled', level) : [1, 0, 0, 0, 0, 0]));
      return;
    }
    if (a.kind !== 'MaskAssembler' || level >= 8) return;
    if (a.clearRec) plan.push([a.clearRec.id].concat(maskStage('clear', level + 1, a.inverted)));
    var shape = a.image ? (a.subOf === 0 ? a : null) : a.subRec;
    if (shape) plan.push([shape.id].concat(maskStage('enter', level + 1, a.inverted)));
  });
  lifetest.stencilPlan(plan);
}
function stencilDone() {
  var text = lifetest.stencilDone();
  W.stats.stencilMasked = lifetest.stencilJudged();
  // A callback that changed the scene while it was drawn: the plan is old.
  if (!text || W.stats.inner !== W.stencilInner) return;
  W.stencilProblems = text.split('\n').map(function (line) {
    return line.replace(/#(\d+)/, function (all, id) { return all + ' (' + quadName(+id) + ')'; });
  });
}
function stencilProblems() {
  var p = W.stencilProblems;
  W.stencilProblems = [];
  return p;
}
function quadName(id) {
  var named = '?';
  W.nodes.forEach(function (n) {
    var a = n.a;
    if (!a || a.node !== n) return;
    var where = ' of ' + n.name + ' below ' + (masksAbove(n) || []).length + ' masks';
    if (a.id === id) named = a.kind + where;
    if (a.clearRec && a.clearRec.id === id) named = 'the clear quad of the mask' + where;
    if (a.subRec && a.subRec.id === id) named = 'the shape of the mask' + where;
  });
  return named;
}

// A mask made on a node with a sprite below it and a sprite after it (a new
// child of the node's parent, drawn after the mask's subtree), their quads
// sharing effects as a game's do: one variant object, one effect object, or
// variants of one effect (of equal hash).
var SHARES = [[0, 2], [2, 3], [0, 1], [0, 1, 2, 3], [0, 2, 3], [1, 2], [0, 3]];
function maskShare(i, j, how) {
  var host = at(nonRoot().filter(function (n) { return masksAbove(n) !== null; }), i);
  if (!host) return;
  var mask = makeAssembler('MaskAssembler', how);
  place(mask, host);
  var content = makeAssembler('SimpleSprite2D', 0), inside = makeNode(host.u, j, j, host);
  if (inside) place(content, inside);
  var later = makeAssembler('SimpleSprite2D', 0), after = makeNode(j % W.units.length, j + 7, j, host.parent || W.root);
  if (after) place(later, after);
  var parts = [mask.image ? mask : mask.subRec, mask.clearRec, content, later];
  var e = at(W.effects, j) || newEffect();
  var one = how & 8 ? newVariant(e) : how & 16 ? e : null;
  SHARES[how % SHARES.length].forEach(function (p) {
    var v = one || newVariant(e);
    parts[p].o.updateEffect(0, v);
    parts[p].variant = v;
    if (parts[p].dirty) parts[p].dirty[0] |= 0x2;
  });
  W.stats.maskShares++;
}

// ---- a device made while a frame buffer of the script is bound ---------------
// As a game drawing an effect through WebGL: it makes a frame buffer through
// `__gl` and leaves it bound, destroys the device, takes the new one and
// makes a renderer and flow with it as the engine's message asks; then it
// unbinds and deletes its frame buffer, deletes it while bound, or keeps it
// bound (deleted by a later call). The retired device must have bound the
// window's frame buffer again, and no draw or clear of any later frame may
// go to a frame buffer of the script (FramebufferWatch.h): a camera without
// one draws to the window's.

var WGL = {FRAMEBUFFER: 0x8D40};
W.scriptFbs = [];
W.stats.devicesBound = 0;
W.stats.windowAfterBound = 0;

O.deviceBound = function (how) {
  lifetest.scriptFramebuffers(true);
  var fb = __gl.createFramebuffer();
  lifetest.scriptFramebuffers(false);
  __gl.bindFramebuffer(WGL.FRAMEBUFFER, fb);
  W.oldDevices.push(W.dev);
  gfx.Device.destroy();
  var bound = lifetest.boundFramebuffer();
  if (bound !== 0) problem('the retired device left frame buffer ' + bound + ' bound, not the window\'s (0)');
  W.dev = gfx.Device.getInstance();
  W.stats.devices++;
  W.stats.devicesBound++;
  newFlow();
  switch (how % 3) {
    case 0: __gl.bindFramebuffer(WGL.FRAMEBUFFER, null); __gl.deleteFramebuffer(fb); break;
    case 1: __gl.deleteFramebuffer(fb); break;
    default: W.scriptFbs.push(fb);
  }
  while (W.scriptFbs.length > 2) __gl.deleteFramebuffer(W.scriptFbs.shift());
  W.windowDrawsBefore = lifetest.windowDraws();
};

// The draws that went to a frame buffer of the script; whether the frame
// after a device made while one was bound drew to the window.
function framebufferProblems() {
  if (W.windowDrawsBefore !== undefined) {
    if (lifetest.windowDraws() > W.windowDrawsBefore) W.stats.windowAfterBound++;
    W.windowDrawsBefore = undefined;
  }
  var text = lifetest.framebufferDone();
  return text ? text.split('\n') : [];
}

// ---- texture lists --------------------------------------------------------------

// An effect's "texture" given as a list of 0, 1 or 2 textures (nulls and
// numbers among them are skipped), by setProperty or by init, on effects
// and variants, then copied (effect copy, variant copy) and put on a sprite
// to be drawn. Each holder reads back the list's textures at once; every
// effect and variant reads back a count that fits its textures, all alive,
// at each check.
function texListOf(i, how) {
  var t1 = at(W.textures, i), t2 = at(W.textures, i + 1);
  switch (how % 8) {
    case 0: return [];
    case 1: return [null];
    case 2: return [t1];
    case 3: return [t1, null];
    case 4: return [null, 5, t2];
    case 5: return [t1, t2];
    case 6: return [t2, null, t1, 7];
    default: return [null, t1, null, t2, null];
  }
}
// What a holder's "texture" reads back: its textures (a list), or a text
// telling what is wrong with the read-back.
function heldTextures(holder) {
  var p = holder.getProperty('texture', 0);
  if (!p) return 'no "texture" property';
  var v = p.value, list = v === null ? [] : Array.isArray(v) ? v : [v];
  var fits = Array.isArray(v) ? v.length >= 2 && p.count === v.length : v === null ? p.count <= 1 : p.count === 1;
  if (!fits) return 'count ' + p.count + ' with ' + list.length + ' textures';
  for (var k = 0; k < list.length; ++k) {
    if (list[k] === null || typeof list[k] !== 'object' || !lifetest.native(list[k])) {
      return 'texture ' + k + ' is ' + (list[k] && typeof list[k] === 'object' ? 'without its native object' : list[k]);
    }
  }
  return list;
}
function texList(i, j, how) {
  var list = texListOf(i, how >> 3);
  var want = list.filter(function (t) { return t !== null && typeof t === 'object'; });
  var holders, drawn;
  switch (how % 4) {
    case 0: {  // an effect of the scene given the list, and a copy of it
      var e = at(W.effects, j) || newEffect();
      e.setProperty('texture', list, -1, false);
      var c = new renderer.EffectNative();
      c.copy(e);
      W.effects.push(c);
      holders = [e, c];
      drawn = newVariant(how & 4 ? c : e);
      break;
    }
    case 1: {  // an effect made with the list, and a copy of it
      var made = new renderer.EffectNative();
      made.init([{_name: 'sprite', _passes: [{_programName: 'sprite', _stage: how & 4 ? 'transparent' : 'opaque',
                 _properties: {texture: {name: 'texture', type: 29, value: list}}}]}]);
      W.effects.push(made);
      var copy = new renderer.EffectNative();
      copy.copy(made);
      W.effects.push(copy);
      holders = [made, copy];
      drawn = newVariant(how & 8 ? copy : made);
      break;
    }
    case 2: {  // a variant given the list, and a copy of it
      var v = newVariant(at(W.effects, j));
      v.setProperty('texture', list, -1, false);
      var vc = new renderer.EffectVariant();
      vc.copy(v);
      W.variants.push(vc);
      holders = [v, vc];
      drawn = how & 4 ? vc : v;
      break;
    }
    default: {  // a variant reading the list its effect was given
      var own = newEffect(how & 4 ? 'transparent' : 'opaque');
      own.setProperty('texture', list, -1, false);
      drawn = newVariant(own);
      holders = [own, drawn];
    }
  }
  holders.forEach(function (h, k) {
    var held = heldTextures(h);
    var same = typeof held !== 'string' && held.length === want.length &&
               held.every(function (t, n) { return t === want[n]; });
    if (!same) {
      problem('texture list of ' + want.length + ' (' + list.map(function (t) { return t === null ? 'null' : typeof t; }) +
              ') read back from holder ' + k + ': ' + (typeof held === 'string' ? held : held.length + ' textures, not the list\'s'));
    }
  });
  var key = 'texList' + want.length;
  W.stats[key] = (W.stats[key] || 0) + 1;
  // Drawn from the next frame on, as a game puts a new effect on a sprite.
  var a = at(W.assemblers, j + how);
  if (a) {
    stale(a);
    a.o.updateEffect(0, drawn);
    if (a.variant !== undefined) a.variant = drawn;
    if (a.dirty) a.dirty[0] |= 0x2;
    W.stats.texListDrawn = (W.stats.texListDrawn || 0) + 1;
  }
}
function texListProblems() {
  var out = [];
  W.effects.concat(W.variants).forEach(function (h, k) {
    var held = heldTextures(h);
    if (typeof held === 'string') out.push('effect or variant ' + k + ' reads back its "texture" with ' + held);
  });
  return out;
}

// ---- a second render in the frame ------------------------------------------
//
// From a `second` operation on, each frame draws something before the root
// (stencilPlan judges the root's render alone): another root of the flow
// (with sprites of its own), a camera's capture of a subtree of the root,
// another root drawn twice through a second flow, or another root every
// other frame.
// The root's sprites are drawn by a render that follows another, and the
// other root's by a render that follows frames without it: every sprite
// moved since its node was last drawn must stand at its new place (the
// checks judge the other root's sprites in the frames that draw it).
var SECOND = ['root', 'capture', 'flow', 'alternate'];
function secondMode(mode, i, k) {
  var s = W.second || (W.second = {mode: null, root: null, drawn: null, frames: 0});
  s.mode = SECOND[mode % SECOND.length];
  if (!s.root || !s.root.live) {
    var top = makeNode(i, k, k);
    if (!top) return;
    attach(top, null);
    top.name = 'second' + top.id;
    s.root = top;
    for (var c = 0; c < 3; ++c) {
      var n = makeNode(i + c, k + 3 * c + 1, k + c, c === 2 ? at(top.kids, k) || top : top);
      if (n) place(makeAssembler('SimpleSprite2D', 0), n);
    }
  }
  s.capture = at(liveNodes().filter(function (n) { return inSubtree(n, W.root) && !n.orphan; }), i);
  W.stats.secondModes = (W.stats.secondModes || 0) + 1;
}
function secondRenders(dt) {
  var s = W.second;
  if (!s) return;
  s.drawn = null;
  // A flow whose device is out of service draws nothing: as the root's.
  if (!s.mode || W.flowDev !== W.dev) return;
  var top = s.root && s.root.live && !s.root.orphan ? s.root : null;
  W.inFrame = true;
  try {
    if (s.mode === 'capture') {
      var camera = at(W.cameras, s.frames);
      if (s.capture && s.capture.live && camera) W.flow.render(s.capture.p, dt, camera);
    } else if (s.mode === 'flow') {
      if (!W.flow2 || W.flow2Dev !== W.dev || W.flow2Forward !== W.forward) {
        W.flow2 = new renderer.RenderFlow(W.dev, W.scene, W.forward);
        W.flow2Dev = W.dev;
        W.flow2Forward = W.forward;
      }
      // Twice (as to two targets): the root's flow follows a flow whose
      // last pass followed its own.
      if (top) { W.flow2.render(top.p, dt); W.flow2.render(top.p, dt); s.drawn = top; }
    } else if (top && (s.mode === 'root' || s.frames % 2 === 0)) {
      W.flow.render(top.p, dt);
      s.drawn = top;
    }
  } finally {
    W.inFrame = false;
  }
  s.frames++;
  W.stats.secondRenders = (W.stats.secondRenders || 0) + 1;
}

// ---- units handed on to a new node pool -----------------------------------------
//
// A new pool made and given every unit's arrays as a game hands them on,
// each unit its own way: copies only (the script writes the copies from
// here on), the arrays and then copies, copies and then the arrays back
// (the script writes them again), or the arrays alone; then the older pools
// dropped and collected, or kept. Whichever pool bound a node, the arrays
// the script writes are the node's: the checks judge every node and sprite
// in them, and a parent named in them is found.

var HAND_ON = ['copies', 'arraysThenCopies', 'copiesThenArrays', 'arrays'];
function copyUnit(u) {
  var copy = {};
  Object.keys(u).forEach(function (k) { if (k !== 'list') copy[k] = u[k].slice(); });
  copy.list = [copy.dirty, copy.trs, copy.local, copy.world, copy.parent, copy.z, copy.mask, copy.opacity, copy.is3D,
               copy.node, copy.skew];
  return copy;
}
function handUnit(pool, id, u) {
  pool.updateNodeData.apply(pool, [id].concat(u.list));
  pool.updateCommonData(id, u.data, u.sign);
}
function handOn(how, k) {
  var pool = new renderer.NodeMemPool();
  W.units.forEach(function (u, id) {
    var mode = HAND_ON[(how >> (2 * id)) % HAND_ON.length];
    var copy = copyUnit(u);
    if (mode === 'arraysThenCopies' || mode === 'arrays') handUnit(pool, id, u);
    if (mode !== 'arrays') handUnit(pool, id, copy);
    if (mode === 'copiesThenArrays') handUnit(pool, id, u);
    else if (mode !== 'arrays') W.units[id] = copy;
    W.stats['handOn_' + mode] = (W.stats['handOn_' + mode] || 0) + 1;
    // Nodes bound by an older pool whose unit the new pool only has copies
    // of: the checks count them when they judge them.
    if (mode === 'copies') W.nodes.forEach(function (n) { if (n.live && n.u === id) n.handedOn = true; });
  });
  W.pools.push(pool);
  if (k % 2 === 0) {
    W.pools = [pool];
    lifetest.gc();
    W.stats.handOnDropped = (W.stats.handOnDropped || 0) + 1;
  } else if (W.pools.length > 3) {
    W.pools.shift();
  }
}
O.handOn = function (how, k) { handOn(how, k); };

// ---- fills skipped around changes ---------------------------------------------
//
// A drawn simple sprite's effect set to null, or its render data list
// removed, and given back later (without asking for its vertices), with
// moves and opacity changes of its node and the nodes above it in between:
// the frame after it is given back must write its corners where its node
// now is (check) and its colours with its node's real opacity
// (refillProblems). The colours are judged from the time this kind first
// asked for them on the sprite's render data and node.
function refillSprites() {
  return W.assemblers.filter(function (a) {
    return a.kind === 'SimpleSprite2D' && a.subOf === 0 && a.node && a.node.live && a.node.a === a;
  });
}
// Sprites the checks can judge (drawn by the root's render).
function refillDrawn(sprites) {
  return sprites.filter(function (a) { return !a.node.orphan && underRoot(a.node); });
}
function refill(i, j, how) {
  // A sprite taken away (with a change) is given back by a later call,
  // now and then after one more change.
  var sprites = refillSprites();
  var off = sprites.filter(function (x) { return x.refill && x.refill.off; });
  var drawn = refillDrawn(sprites);
  var a = at(off.length ? off : drawn.length ? drawn : sprites, i);
  if (!a) return;
  var r = a.refill || (a.refill = {off: null, effect: null, colorQ: null, colorNode: null});
  if (r.colorQ !== a.q || r.colorNode !== a.node) {
    if (a.dirty) a.dirty[0] |= 0x1;
    r.colorQ = a.q;
    r.colorNode = a.node;
  }
  if (!r.off) {  // taken away
    if (how & 4) {
      r.off = 'effect';
      r.effect = a.variant;
      a.o.updateEffect(0, null);
    } else {
      r.off = 'list';
      a.o.setRenderDataList(null);
    }
    refillChange(a, j, how >> 4);
  } else if (how % 4 === 0) {
    refillChange(a, j, how);
  } else {  // given back
    if (r.off === 'effect') {
      a.o.updateEffect(0, r.effect);
      a.variant = r.effect;
    } else {
      a.o.setRenderDataList(a.list);
    }
    r.judge = r.off;
    r.off = null;
  }
  stale(a);
}
// The sprite's node or one above it moved, or its opacity changed.
function refillChange(a, j, how) {
  var x = a.node;
  for (var k = j % 3; k > 0 && x.parent; --k) x = x.parent;
  if (how & 8) {
    W.units[x.u].opacity[x.i] = 96 + (j % 160);
    W.units[x.u].dirty[x.i] |= 0x20;
    a.refill.opacityMoved = true;
  } else {
    setTrs(x, (j % 19) - 9, (how % 13) - 6, (j % 5) * 0.3, 0.5 + (how % 4) * 0.25);
  }
}
O.refill = function (i, j, how) { refill(i, j, how); };
// The real opacity the node's chain gives (as the world pass computes it).
function realOpacityOf(n) {
  var own = W.units[n.u].opacity[n.i];
  return n.parent ? Math.floor(own * realOpacityOf(n.parent) / 255) : own;
}
// Whether a drawn sprite is judged: not taken away by this kind, and not
// below a node whose real opacity is 0 (nothing below it is drawn).
function refillJudged(a, n) { return !(a.refill && a.refill.off) && realOpacityOf(n) > 0; }
// Called for each sprite whose corners were judged.
function refillCounted(a) {
  var r = a.refill;
  if (!r || !r.judge) return;
  W.stats['refill_' + r.judge] = (W.stats['refill_' + r.judge] || 0) + 1;
  r.judge = null;
}
function refillProblems() {
  var out = [], memo = new Map();
  W.assemblers.forEach(function (a) {
    var r = a.refill, n = a.node;
    if (!r || r.off || !n || n.a !== a || r.colorQ !== a.q || r.colorNode !== n || !a.q || !a.variant || a.stale) return;
    if (W.flowDev !== W.dev || !expectedWorld(n, memo) || !underRoot(n)) return;
    var want = realOpacityOf(n);
    if (want === 0) return;
    var bytes = new Uint8Array(a.q.v.buffer, a.q.v.byteOffset, 80);
    for (var v = 0; v < 4; ++v) {
      if (bytes[v * 20 + 19] !== want) {
        out.push('the sprite of ' + n.name + ' wrote alpha ' + bytes[v * 20 + 19] + ' into vertex ' + v +
                 ', its node\'s real opacity is ' + want);
        return;
      }
    }
    if (r.opacityMoved) W.stats.refill_colour = (W.stats.refill_colour || 0) + 1;
  });
  return out;
}
