// The operations of the seeded Spine lifetime test (LifetimeTest.cpp), as a
// game script makes them: skeleton data registered, retained, disposed and
// registered again through the data functions; skeleton nodes made, shown
// and dropped; animations set, added and cleared, with listeners that run
// operations themselves; attachments gathered, copied, linked across data,
// put into skins and shown; skins merged and copied across data; deform
// keys and links pointed at attachments of other data; mixes and state data
// handed across skeleton data and nodes; collections.
//
// Each operation takes small numbers and picks what it works on from the
// lists the script holds (index modulo length), so a list of calls replays
// the same run. `check()` reads back everything the script holds and every
// link it can follow: each is alive (its object answers) or null.

var W = {
  uuids: [], holds: {}, data: [], nodes: [], atts: [], skins: [], entries: [], timelines: [],
  seq: 0, budget: 0, inner: [], depth: 0,
  // What the runs went through: operations run by listeners, data
  // registered again after the script let go of it, links to a parent
  // seen alive and later null; mixes and state data handed across skeleton
  // data, and tables of another node held.
  stats: {inner: 0, registeredAgain: 0, parentsGone: 0, mixesOfOtherData: 0, tablesOfOtherData: 0, tablesHeld: 0}
};
var FIXTURES = [['hero.json', 'hero.atlas'], ['kite.json', 'kite.atlas']];
var PAGES = lifeTest.pages();
var LIMIT = 24;

function at(list, i) { return list && list.length ? list[i % list.length] : null; }
function keep(list, item) {
  if (item === null || item === undefined) return;
  list.push(item);
  if (list.length > LIMIT) list.splice(0, list.length - LIMIT);
}
function isMesh(a) { return a instanceof spine.MeshAttachment; }
function meshes() { return W.atts.filter(isMesh); }
function held() { return Object.keys(W.holds); }
function skeletonOf(n) { return n ? n.getSkeleton() : null; }
function dataOf(n) { var sk = skeletonOf(n); return sk ? sk.getData() : null; }
// A small seeded generator for the listeners' operations.
function generator(seed) {
  var s = seed >>> 0;
  return function () {
    s = (s + 0x6D2B79F5) >>> 0;
    var t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) % 1000;
  };
}

// Runs `check` with the listeners' operations held back, so what it reads
// is what the calls before it did.
function quietly(check) {
  var budget = W.budget;
  W.budget = 0;
  try {
    check();
  } finally {
    W.budget = budget;
  }
}

var O = {
  load: function (f) {
    var fx = FIXTURES[f % FIXTURES.length];
    var uuid = 'd' + (++W.seq) + ':' + fx[0];
    W.uuids.push({uuid: uuid, fixture: fx});
    O.register(W.uuids.length - 1);
  },
  // Registers a known uuid again (a new load once it has been let go of;
  // else one more hold on the registered data).
  register: function (i) {
    var known = at(W.uuids, i);
    if (!known) return;
    var data = spine.initSkeletonData(known.uuid, lifeTest.fixture(known.fixture[0]),
                                      lifeTest.fixture(known.fixture[1]), PAGES, 1);
    if (!data) return;
    if (W.holds[known.uuid] === undefined && known.loaded) W.stats.registeredAgain++;
    known.loaded = true;
    W.holds[known.uuid] = (W.holds[known.uuid] || 0) + 1;
    keep(W.data, data);
  },
  retain: function (i) {
    var uuid = at(held(), i);
    if (!uuid) return;
    var data = spine.retainSkeletonData(uuid);
    if (!data) return;
    W.holds[uuid]++;
    keep(W.data, data);
  },
  dispose: function (i) {
    var uuid = at(held(), i);
    if (!uuid) return;
    spine.disposeSkeletonData(uuid);
    if (--W.holds[uuid] <= 0) delete W.holds[uuid];
  },
  node: function (i) {
    var uuid = at(held(), i);
    if (!uuid) return;
    var node = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(node, uuid);
    lifeTest.show(node);
    keep(W.nodes, node);
  },
  dropNode: function (i) { if (W.nodes.length) W.nodes.splice(i % W.nodes.length, 1); },
  anim: function (i, a, flags) {
    var node = at(W.nodes, i), data = dataOf(node);
    if (!data) return;
    var animation = at(data.getAnimations(), a);
    if (!animation) return;
    var track = (flags >> 1) & 3, loop = (flags & 8) !== 0;
    keep(W.entries, (flags & 1) ? node.addAnimation(track, animation.getName(), loop, ((flags >> 4) & 3) * 0.1)
                                : node.setAnimation(track, animation.getName(), loop));
  },
  clear: function (i, how) {
    var node = at(W.nodes, i);
    if (!skeletonOf(node)) return;
    switch (how % 4) {
      case 0: node.clearTracks(); break;
      case 1: node.clearTrack(how % 3); break;
      case 2: keep(W.entries, node.setEmptyAnimation(how % 3, 0.1)); break;
      default: node.setEmptyAnimations(0.05);
    }
  },
  listen: function (i, seed) {
    var node = at(W.nodes, i);
    if (!skeletonOf(node)) return;
    var next = generator(seed);
    var run = function (what) {
      if (W.budget-- > 0) inner(next, what);
    };
    node.setStartListener(function (e) { e.getAnimation(); run('start'); });
    node.setCompleteListenerNative(function () { run('complete'); });
    node.setEndListener(function () { run('end'); });
    node.setDisposeListener(function () { run('dispose'); });
    node.setInterruptListener(function () { run('interrupt'); });
    node.setEventListener(function (e, ev) { ev.getData().getName(); run('event'); });
  },
  // The skins, attachments and deform timelines of some data the script holds.
  grab: function (i, from) {
    var data = (from & 1) ? dataOf(at(W.nodes, i)) : at(W.data, i);
    if (!data || data.getName() === undefined) return;
    data.getSkins().forEach(function (skin) {
      keep(W.skins, skin);
      for (var k = 0; k < 7; ++k) {
        skin.findAttachmentsForSlot(k, []).forEach(function (a) { if ((from + k) % 3 !== 0) keep(W.atts, a); });
      }
    });
    data.getAnimations().forEach(function (animation) {
      animation.getTimelines().forEach(function (t) { if (t instanceof spine.DeformTimeline) keep(W.timelines, t); });
    });
  },
  link: function (i, j) {
    var list = meshes(), mesh = at(list, i), parent = at(list, j);
    if (mesh && parent) mesh.setParentMesh(parent);
  },
  linked: function (i) {
    var mesh = at(meshes(), i);
    if (mesh) keep(W.atts, mesh.newLinkedMesh());
  },
  copy: function (i) {
    var a = at(W.atts, i);
    if (a) keep(W.atts, a.copy());
  },
  mergeSkin: function (i, j, copy) {
    var skin = at(W.skins, i), other = at(W.skins, j);
    if (!skin || !other) return;
    if (copy & 1) skin.copySkin(other); else skin.addSkin(other);
  },
  put: function (i, j, slot) {
    var skin = at(W.skins, i), a = at(W.atts, j);
    if (skin && a) skin.setAttachment(slot % 7, a.getName(), a);
  },
  take: function (i, slot) {
    var skin = at(W.skins, i);
    if (!skin) return;
    var names = skin.findNamesForSlot(slot % 7, []);
    if (names && names.length) skin.removeAttachment(slot % 7, at(names, slot));
  },
  show: function (i, j, k) {
    var sk = skeletonOf(at(W.nodes, i));
    if (!sk) return;
    var slot = at(sk.getSlots(), j);
    if (slot) slot.setAttachment(k % 5 === 0 ? null : at(W.atts, k));
  },
  showByName: function (i, j, k) {
    var node = at(W.nodes, i), sk = skeletonOf(node), a = at(W.atts, k);
    if (!sk || !a) return;
    var slot = at(sk.getSlots(), j);
    if (slot) node.setAttachment(slot.getData().getName(), a.getName());
  },
  skin: function (i, j) {
    var node = at(W.nodes, i), sk = skeletonOf(node), skin = at(W.skins, j);
    if (!sk || !skin) return;
    if (j & 1) sk.setSkin(skin); else node.setSkin(skin.getName());
    sk.setSlotsToSetupPose();
  },
  deform: function (i, j) {
    var t = at(W.timelines, i), a = at(W.atts, j);
    if (t && a instanceof spine.VertexAttachment) t.setAttachment(a);
  },
  // Constraints of one data given targets of another (or the same).
  retarget: function (i, j, k) {
    var mine = at(W.data, i), other = at(W.data, j);
    if (!mine || !other || mine.getName() === undefined || other.getName() === undefined) return;
    var ik = at(mine.getIkConstraints(), k), bone = at(other.getBones(), k);
    if (ik && bone) ik.setTarget(bone);
    var path = at(mine.getPathConstraints(), k), slot = at(other.getSlots(), k);
    if (path && slot) path.setTarget(slot);
  },
  deformLink: function (i, j) {
    var a = at(W.atts, i), b = at(W.atts, j);
    if (a instanceof spine.VertexAttachment && b instanceof spine.VertexAttachment) a.setDeformAttachment(b);
  },
  ref: function (i, down) {
    var a = at(W.atts, i);
    if (!a) return;
    if (down & 1) a.dereference(); else a.reference();
  },
  forget: function (i, which) {
    var list = [W.atts, W.skins, W.data, W.entries, W.timelines][which % 5];
    if (list.length) list.splice(i % list.length, 1);
  },
  // A mix between an animation of any data the script holds and one of the
  // node's own: a table takes only animations of its own skeleton data, and
  // then the node plays the pair with that mix.
  mix: function (i, j, k) {
    var node = at(W.nodes, i), data = dataOf(node);
    if (!data) return;
    var table = node.getState().getData();
    var source = (j & 1) ? data : at(W.data, j);
    if (!source || source.getName() === undefined) return;
    var from = at(source.getAnimations(), k), to = at(data.getAnimations(), j + k);
    if (!from || !to) return;
    var before = table.getMix(from, to), duration = 0.05 * (1 + k % 5);
    table.setMix(from, to, duration);
    var own = source === data;
    if (!own) W.stats.mixesOfOtherData++;
    var now = table.getMix(from, to);
    if (own ? Math.abs(now - duration) > 1e-6 : now !== before) {
      throw new Error('setMix of ' + (own ? 'its own' : 'other') + ' data left the mix at ' + now);
    }
    if (!own || W.depth > 0) return;
    quietly(function () {
      node.setAnimation(0, from.getName(), false);
      var e = node.setAnimation(0, to.getName(), true);
      if (!e || e.getAnimation().getName() !== to.getName() || Math.abs(e.getMixDuration() - duration) > 1e-6) {
        throw new Error('the node does not play ' + to.getName() + ' with its mix');
      }
    });
  },
  // One node given another's (or its own) state data: held when it is over
  // the node's skeleton data, else refused; the node plays its own
  // animations over whatever table it keeps.
  stateData: function (i, j) {
    var node = at(W.nodes, i), other = at(W.nodes, j), data = dataOf(node);
    if (!data || !dataOf(other)) return;
    var table = other.getState().getData(), mine = node.getState().getData();
    if (dataOf(other) !== data) W.stats.tablesOfOtherData++;
    else if (other !== node) W.stats.tablesHeld++;
    node.setAnimationStateData(table);
    if (W.depth > 0) return;  // a node delivering its events changes its state afterwards
    var expected = dataOf(other) === data ? table : mine;
    if (node.getState().getData() !== expected) {
      throw new Error('setAnimationStateData ' + (expected === table ? 'refused a table of its own data'
                                                                       : 'took a table of other data'));
    }
    var animation = at(data.getAnimations(), i + j);
    if (!animation) return;
    quietly(function () {
      var e = node.setAnimation(0, animation.getName(), true);
      if (!e || e.getAnimation().getName() !== animation.getName()) {
        throw new Error('the node does not play ' + animation.getName() + ' over the table it keeps');
      }
    });
  },
  gc: function () { lifeTest.gc(); }
};

// What a listener may do while the state is being applied.
var INNER = ['anim', 'anim', 'clear', 'link', 'linked', 'copy', 'mergeSkin', 'put', 'take', 'show', 'skin',
             'deform', 'dispose', 'node', 'dropNode', 'forget', 'mix', 'stateData', 'gc'];
function inner(next, what) {
  var name = INNER[next() % INNER.length];
  var args = [next(), next(), next()];
  W.inner.push(what + ': O.' + name + '(' + args.join(', ') + ')');
  W.stats.inner++;
  if (W.inner.length > 64) W.inner.shift();
  W.depth++;
  try {
    O[name].apply(null, args);
  } finally {
    W.depth--;
  }
}

// A destroyed object's script object answers undefined: a link or list
// that hands one back points at something gone.
function expectLive(o, what) {
  if (o.getName() === undefined) throw new Error(what + ' answered a destroyed object');
}
function check() {
  W.atts.forEach(function (a) {
    if (a.getName() === undefined) return;  // let go of by everything: detached
    if (a instanceof spine.VertexAttachment) {
      var d = a.getDeformAttachment();
      if (d) expectLive(d, 'getDeformAttachment');
      a.getVertices();
    }
    if (isMesh(a)) {
      var p = a.getParentMesh();
      if (p) {
        expectLive(p, 'getParentMesh');
        p.getTriangles();
        a.hadParent = p;
      } else if (a.hadParent) {
        if (a.hadParent.getName() === undefined) W.stats.parentsGone++;  // gone, not unlinked
        a.hadParent = null;
      }
      a.getTriangles();
      a.getUVs();
    }
    if (a instanceof spine.ClippingAttachment) {
      var end = a.getEndSlot();
      if (end) expectLive(end, 'getEndSlot');
    }
  });
  W.skins.forEach(function (skin) {
    if (skin.getName() === undefined) return;
    skin.getBones().forEach(function (b) { expectLive(b, 'Skin.getBones'); });
    skin.getConstraints().forEach(function (c) { expectLive(c, 'Skin.getConstraints'); });
    for (var k = 0; k < 7; ++k) {
      skin.findAttachmentsForSlot(k, []).forEach(function (a) { if (a) expectLive(a, 'findAttachmentsForSlot'); });
    }
  });
  W.data.forEach(function (data) {
    if (data.getName() === undefined) return;
    data.getIkConstraints().forEach(function (ik) { if (ik.getTarget()) expectLive(ik.getTarget(), 'ik target'); });
    data.getPathConstraints().forEach(function (p) { if (p.getTarget()) expectLive(p.getTarget(), 'path target'); });
  });
  W.timelines.forEach(function (t) {
    if (t.getSlotIndex() === undefined) return;
    var a = t.getAttachment();
    if (a) expectLive(a, 'DeformTimeline.getAttachment');
    t.getPropertyId();
  });
  W.nodes.forEach(function (node) {
    var sk = skeletonOf(node);
    if (!sk) return;
    sk.getSlots().forEach(function (slot) {
      var a = slot.getAttachment();
      if (!a) return;
      expectLive(a, 'Slot.getAttachment');
      if (isMesh(a) && a.getParentMesh()) expectLive(a.getParentMesh(), 'getParentMesh of a shown mesh');
    });
    for (var t = 0; t < 3; ++t) {
      var e = node.getCurrent(t);
      if (e && e.getAnimation()) expectLive(e.getAnimation(), 'TrackEntry.getAnimation');
    }
    // A node plays over a mix table of its own skeleton data.
    var state = node.getState();
    if (state && state.getData().getSkeletonData() !== sk.getData()) {
      throw new Error('a node plays over the mix table of other skeleton data');
    }
  });
}
