// The engine classes of the `spine` module: the skeleton node (the shadowed
// `Skeleton` class) and SkeletonAnimation with its listeners, the cached
// animation, the cache and data managers, the attach utilities, and the
// hand-written skeleton-data functions. Skeleton data comes from the "hero"
// fixture through spine.initSkeletonData ("all": 1 s with events hit 0.25,
// sound 0.75, hit 1; "short": 0.5 s with hit 0.4).

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }
function hasNot(log, text) { assert(log.indexOf(text) < 0, 'unexpected "' + text + '" in: ' + log); }
var NodeClass = Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor;
var uuidCount = 0;
function heroData() {
  var uuid = 'hero-' + (++uuidCount);
  var data = spine.initSkeletonData(uuid, spineTest.fixture('hero.json'), spineTest.fixture('hero.atlas'), {}, 1);
  assert(data instanceof spine.SkeletonData, 'hero data');
  return uuid;
}
function heroNode(uuid) {
  var node = new spine.SkeletonAnimation();
  spine.initSkeletonRenderer(node, uuid || heroData());
  return node;
}
function name(entry) { var a = entry.getAnimation(); return a ? a.getName() : '-'; }
function recordAll(node, log, prefix) {
  prefix = prefix || '';
  node.setStartListener(function (e) { log.push(prefix + 'start:' + name(e)); });
  node.setInterruptListener(function (e) { log.push(prefix + 'interrupt:' + name(e)); });
  node.setEndListener(function (e) { log.push(prefix + 'end:' + name(e)); });
  node.setDisposeListener(function (e) { log.push(prefix + 'dispose:' + name(e)); });
  node.setCompleteListenerNative(function (e) { log.push(prefix + 'complete:' + name(e)); });
  node.setEventListener(function (e, ev) { log.push(prefix + 'event:' + name(e) + ':' + ev.getData().getName()); });
}

test('[module] constructors and statics of the engine classes', function () {
  // Classes with a constructor make native objects; the others do not.
  [[NodeClass, 'getTimeScale'], [spine.SkeletonAnimation, 'getTimeScale'],
   [spine.SkeletonCacheAnimation, 'getTimeScale'], [spine.RealTimeAttachUtil, 'associateAttachedNode'],
   [spine.CacheModeAttachUtil, 'associateAttachedNode']].forEach(function (row) {
    var log = captureLog(function () { new row[0](1, 2)[row[1]](null, null); });
    hasNot(log, 'Invalid Native Object');
  });
  var log = captureLog(function () {
    new spine.SkeletonCacheMgr().buildSkeletonCache('x');
    new spine.AttachUtilBase().associateAttachedNode(null, null);
  });
  has(log, 'js_tarvo2dx_spine_SkeletonCacheMgr_buildSkeletonCache : Invalid Native Object');
  has(log, 'js_tarvo2dx_spine_AttachUtilBase_associateAttachedNode : Invalid Native Object');
  ['create', 'createWithBinaryFile', 'createWithJsonFile', 'setGlobalTimeScale'].forEach(function (n) {
    assertEqual(typeof spine.SkeletonAnimation[n], 'function', n);
  });
  ['getInstance', 'destroyInstance'].forEach(function (n) { assertEqual(typeof spine.SkeletonCacheMgr[n], 'function'); });
  assertEqual(typeof spine.SkeletonDataMgr.getInstance, 'function');
  assertEqual(spine.SkeletonAnimation.prototype.setCompleteListener, undefined);
  assertEqual(spine.SkeletonAnimation.prototype.setTrackCompleteListener, undefined);
  assertEqual(typeof spine.SkeletonAnimation.prototype.ctor, 'function');
  assert(new spine.SkeletonAnimation() instanceof NodeClass);
});

test('[initSkeletonData] once per uuid; retain, dispose and the failure lines', function () {
  var uuid = heroData();
  var again = spine.initSkeletonData(uuid, 1, 2, 3, 4);  // a known uuid ignores the rest
  assert(again === spine.retainSkeletonData(uuid), 'one script object');
  assertEqual(again.getAnimations().length, 2);
  var log = captureLog(function () {
    assertEqual(spine.initSkeletonData('bad', '{}', '', {page: 3}, 1), undefined);
    assertEqual(spine.initSkeletonData('bad', '{}', '', {}, 'x'), undefined);
    assertEqual(spine.initSkeletonData('bad', '{}', ''), undefined);
    assertEqual(spine.disposeSkeletonData(uuid, 2), undefined);
    assertEqual(spine.initSkeletonRenderer(5, uuid), undefined);
  });
  has(log, 'js_register_spine_initSkeletonData: Invalid textures!');
  has(log, 'js_register_spine_initSkeletonData: Invalid scale!');
  has(log, 'wrong number of arguments: 3, was expecting 5');
  has(log, 'wrong number of arguments: 2, was expecting 1');
  has(log, 'js_register_spine_initSkeletonRenderer: Converting SpineRenderer failed!');
  has(log, '[ERROR] Failed to invoke js_register_spine_initSkeletonData');
  // A missing binary file and unparsable JSON are no errors: undefined, no entry.
  log = captureLog(function () {
    assertEqual(spine.initSkeletonData('missing', '/no/such/file.skel', '', {}, 1), undefined);
    assertEqual(spine.initSkeletonData('broken', '{not json', '', {}, 1), undefined);
  });
  hasNot(log, 'Failed to invoke');
  assertEqual(spine.retainSkeletonData('missing'), undefined);
  assertEqual(spine.retainSkeletonData('broken'), undefined);
  assertEqual(spine.disposeSkeletonData('never registered'), undefined);
  for (var i = 0; i < 3; ++i) spine.disposeSkeletonData(uuid);  // init, init again, retain
  assertEqual(spine.retainSkeletonData(uuid), undefined);
  // Data the registry freed is detached from its script object.
  log = captureLog(function () { again.getAnimations(); });
  has(log, 'Invalid Native Object');
});

test('[SkeletonAnimation] listener order: per-track before global, end then dispose', function () {
  var node = heroNode();
  var log = [];
  recordAll(node, log);
  var entry = node.setAnimation(0, 'short', false);
  assertEqual(log.join(' '), 'start:short');
  node.setTrackCompleteListenerNative(entry, function (e) { log.push('track-complete:' + name(e)); });
  node.setTrackEndListener(entry, function (e) { log.push('track-end:' + name(e)); });
  node.setTrackDisposeListener(entry, function (e) { log.push('track-dispose:' + name(e)); });
  node.setTrackEventListener(entry, function (e, ev) { log.push('track-event:' + ev.getData().getName()); });
  log.length = 0;
  node.update(0.45);
  assertEqual(log.join(' '), 'track-event:hit event:short:hit');
  log.length = 0;
  node.update(0.1);
  assertEqual(log.join(' '), 'track-complete:short complete:short');
  log.length = 0;
  node.setAnimation(0, 'all', false);
  assertEqual(log.join(' '), 'interrupt:short start:all');
  log.length = 0;
  node.update(0.01);  // the interrupted entry mixes out, then ends
  node.update(0.01);
  assertEqual(log.join(' '), 'track-end:short end:short track-dispose:short dispose:short');
  assert(node.getCurrent() === node.getCurrent(0));
  assertEqual(node.getCurrent(5), null);
  // Any int32 index reads: at or beyond the tracks (negative ones taken unsigned) is null, with no failure.
  var quiet = captureLog(function () {
    [-1, -2147483648, 2147483647, 4294967295, 1e6].forEach(function (i) {
      assertEqual(node.getCurrent(i), null, 'index ' + i);
    });
  });
  assertEqual(quiet, '');
  assert(node.getCurrent(4294967296) === node.getCurrent(0), 'int32 conversion wraps');
});

test('[SkeletonAnimation] listeners set through a disposed track entry never fire', function () {
  var node = heroNode();
  var disposed = node.setAnimation(0, 'short', true);
  node.clearTracks();
  var calls = [];
  node.setTrackStartListener(disposed, function () { calls.push('start'); });
  node.setTrackEventListener(disposed, function () { calls.push('event'); });
  node.setTrackCompleteListenerNative(disposed, function () { calls.push('complete'); });
  // The runtime reuses the disposed entry for the next animation: the
  // listeners set through it stay off that animation.
  node.setAnimation(0, 'short', false);
  node.update(0.45);
  node.update(0.1);
  assertEqual(calls.join(' '), '');
});

test('[SkeletonAnimation] replaced and cleared listeners; `this` is the node', function () {
  var node = heroNode();
  var calls = [];
  node.setEndListener(function () { calls.push('first'); });
  node.setEndListener(function () { calls.push('second'); assert(this === node, 'this'); });
  node.setAnimation(0, 'short', false);
  node.setAnimation(0, 'all', false);  // interrupts 'short', which ends after its mix
  node.update(0.01);
  node.update(0.01);
  assertEqual(calls.join(' '), 'second');
  ['a', 5, {}, null].forEach(function (v) { assertEqual(node.setEndListener(v), undefined); });
  calls.length = 0;
  node.setAnimation(0, 'short', false);
  assertEqual(calls.length, 0);
  var log = captureLog(function () {
    node.setStartListener();
    node.setTrackEndListener(5, function () {});
    node.setTrackEndListener(null, function () {});
    node.setAnimation(0, 'nope', false);
    node.setAnimation(-1, 'short', false);
    node.setAnimation(1e9, 'short', false);
    node.addAnimation(0, 'short', false, 'x');
  });
  has(log, 'js_tarvo2dx_spine_SkeletonAnimation_setStartListener');
  has(log, 'wrong number of arguments: 0, was expecting 1');
  has(log, 'js_tarvo2dx_spine_SkeletonAnimation_setTrackEndListener : Error processing arguments');
  has(log, 'Spine: Animation not found: nope');
  has(log, 'js_tarvo2dx_spine_SkeletonAnimation_setAnimation : Error processing arguments');
  has(log, 'js_tarvo2dx_spine_SkeletonAnimation_addAnimation : Error processing arguments');
});

test('[SkeletonAnimation] a listener that replaces the animation state while it is delivering', function () {
  var node = heroNode();
  var otherData = spine.retainSkeletonData(heroData());
  var entry = node.setAnimation(0, 'short', false);
  var stateData = node.getState().getData();
  var events = 0;
  node.setCompleteListenerNative(function () {
    // The state that is delivering stays until its deliveries are over.
    node.setAnimationStateData(stateData);
    node.initialize();
    node.clearTracks();
    node.setAnimation(0, 'all', true);
  });
  node.setEventListener(function () { ++events; });
  node.update(0.6);
  assert(events >= 1, 'events delivered');
  assert(node.getState() !== null, 'a state');
  assert(otherData instanceof spine.SkeletonData);
});

test('[SkeletonAnimation] node without skeleton data; ctor on a subclass object', function () {
  var node = new spine.SkeletonAnimation();
  assertEqual(node.setAnimation(0, 'short', false), null);
  assertEqual(node.getState(), null);
  assertEqual(node.findAnimation('short'), null);
  node.clearTracks();
  node.setEmptyAnimations(0.1);
  var sub = Object.create(spine.SkeletonAnimation.prototype);
  sub.ctor();
  assertEqual(sub.getState(), null);
  assertEqual(sub.getTimeScale(), 1);
  var log = captureLog(function () { sub.ctor(); });
  has(log, 'Failed to invoke js_tarvo2dx_spine_SkeletonAnimation_ctor');
});

test('[Skeleton node] constructor forms and members', function () {
  var uuid = heroData();
  var log = captureLog(function () {
    var bad = new NodeClass(5);
    assertEqual(bad.getSkeleton(), undefined);
    var bad5 = new NodeClass(null, 1, 2, 3, 4);
  });
  has(log, 'js_tarvo2dx_spine_SkeletonRenderer_constructor');
  has(log, 'wrong number of arguments: 1');
  has(log, 'wrong number of arguments: 5');
  var holder = heroNode(uuid);
  var skeleton = holder.getSkeleton();
  assert(skeleton instanceof spine.Skeleton);
  // Ownership flags from script are not taken: the skeleton stays its owner's.
  var node = new NodeClass(skeleton, true, true, true);
  assert(node.getSkeleton() === skeleton);
  node.initWithSkeleton(skeleton, true);
  assert(node.findBone('root') === skeleton.findBone('root'));
  assertEqual(node.findSlot('nope'), null);
  assertEqual(typeof node.setAttachment('nope', 'nope'), 'boolean');
  node.setTimeScale(2);
  assertEqual(node.getTimeScale(), 2);
  node.setColor({r: 255, g: 0, b: 0, a: 255});
  var box = node.getBoundingBox();
  assertEqual(typeof box.width, 'number');
  assertEqual(node.getDebugData(), null);
  log = captureLog(function () {
    node.setSkin('a', 'b');
    node.setAttachment('a');
    node.initWithSkeleton();
    node.bindNodeProxy(5);
    node.setColor(3);
  });
  has(log, 'js_tarvo2dx_spine_SkeletonRenderer_setSkin');
  has(log, 'wrong number of arguments: 2');
  has(log, 'wrong number of arguments: 0, was expecting 4');
  has(log, 'js_tarvo2dx_spine_SkeletonRenderer_bindNodeProxy : Error processing arguments');
});

// A node started on another node's skeleton keeps that node, and so the
// skeleton and its data, alive: the owner's script object can be collected
// while the borrowers still draw and play it.
test('[Skeleton node] borrowing a skeleton keeps its owner alive until the last borrower goes', function () {
  var uuid = heroData();
  var borrowers = {};
  (function () {
    var holder = heroNode(uuid);
    borrowers.plain = new NodeClass(holder.getSkeleton());
    borrowers.animated = new spine.SkeletonAnimation();
    borrowers.animated.initWithSkeleton(holder.getSkeleton());
    spine.disposeSkeletonData(uuid);  // from here only the holder holds the data
  })();
  for (var i = 0; i < 3; ++i) collectGarbage();
  var skeleton = borrowers.plain.getSkeleton();
  assert(skeleton === borrowers.animated.getSkeleton(), 'one skeleton');
  assertEqual(skeleton.findBone('b').getData().getName(), 'b');
  borrowers.animated.setAnimation(0, 'all', false);
  borrowers.animated.update(0.3);
  borrowers.plain.updateWorldTransform();
  assertEqual(skeleton.getData().getAnimations().length, 2);
  var data = spine.retainSkeletonData(uuid);
  assert(data === skeleton.getData(), 'the data is still registered');
  spine.disposeSkeletonData(uuid);
  skeleton = null;
  data = null;
  borrowers.plain = null;
  for (i = 0; i < 3; ++i) collectGarbage();
  assert(spine.retainSkeletonData(uuid) instanceof spine.SkeletonData, 'one borrower still holds the owner');
  spine.disposeSkeletonData(uuid);
  borrowers.animated = null;
  for (i = 0; i < 3; ++i) collectGarbage();
  assertEqual(spine.retainSkeletonData(uuid), undefined);
});

test('[SkeletonCacheMgr, SkeletonDataMgr] singletons, caches and destroy', function () {
  var mgr = spine.SkeletonCacheMgr.getInstance();
  assert(mgr === spine.SkeletonCacheMgr.getInstance(), 'same object');
  var uuid = heroData();
  var cache = mgr.buildSkeletonCache(uuid);
  assert(cache !== null && typeof cache === 'object', 'a cache object');
  assert(!(cache instanceof spine.SkeletonAnimation), 'hidden class');
  assert(mgr.buildSkeletonCache(uuid) === cache, 'one object per cache');
  mgr.removeSkeletonCache(uuid);
  var log = captureLog(function () { spine.SkeletonCacheMgr.destroyInstance(1); });
  has(log, 'wrong number of arguments: 1, was expecting 0');
  spine.SkeletonCacheMgr.destroyInstance();
  log = captureLog(function () { mgr.buildSkeletonCache(uuid); });
  has(log, 'Invalid Native Object');
  var fresh = spine.SkeletonCacheMgr.getInstance();
  assert(fresh !== mgr, 'a new manager');
  cache = null;
  collectGarbage();

  var registry = spine.SkeletonDataMgr.getInstance();
  assert(registry === spine.SkeletonDataMgr.getInstance());
  var own = new spine.SkeletonDataMgr();
  var calls = 0;
  own.setDestroyCallback(function () { ++calls; });
  registry.setDestroyCallback(null);
  assertEqual(registry.setDestroyCallback(function (i) { ++calls; }), undefined);
  spine.disposeSkeletonData(uuid);
  assertEqual(calls, 0);  // no textures were handed in
});

test('[SkeletonCacheAnimation] players, listeners and shared skeletons', function () {
  var uuid = heroData();
  var a = new spine.SkeletonCacheAnimation(uuid, true);
  var b = new spine.SkeletonCacheAnimation(uuid, true);
  assert(a.getSkeleton() !== null, 'a skeleton');
  assert(a.getSkeleton() === b.getSkeleton(), 'shared');
  var log = [];
  a.setStartListener(function (n) { log.push('start:' + n); });
  a.setEndListener(function (n) { log.push('end:' + n); });
  a.setCompleteListener(function (n) { log.push('complete:' + n); assert(this === a); });
  a.setAnimation('short', false);
  a.update(0.1);
  a.update(0.6);
  assertEqual(log.join(' '), 'start:short end:short complete:short');
  var text = captureLog(function () {
    a.setSkin('a', 'b');
    a.setAttachment('a');
    a.update('x');
  });
  has(text, 'wrong number of arguments: 2');
  has(text, 'wrong number of arguments: 1');
  has(text, 'js_tarvo2dx_spine_SkeletonCacheAnimation_update : Error processing arguments');
  var none = new spine.SkeletonCacheAnimation();
  assertEqual(none.getSkeleton(), null);
});

test('[lifetime] nodes with listeners are collected; wrappers stay bounded', function () {
  var uuid = heroData();
  var before = spineTest.liveWrappers();
  (function () {
    for (var i = 0; i < 30; ++i) {
      var node = heroNode(uuid);
      recordAll(node, []);
      var entry = node.setAnimation(0, 'all', true);
      node.setTrackEndListener(entry, function () {});
      node.update(0.3);
      new spine.RealTimeAttachUtil();
      new spine.SkeletonCacheAnimation(uuid, false).setStartListener(function () {});
    }
  })();
  collectGarbage();
  collectGarbage();
  assert(spineTest.liveWrappers() <= before + 40, 'wrappers ' + before + ' -> ' + spineTest.liveWrappers());
});

test('[lifetime] nodes left alive at clean-up: no listener runs during it', function () {
  var node = heroNode();
  var entry = node.setAnimation(0, 'all', true);
  node.setTrackEndListener(entry, function () { throw new Error('called during clean-up'); });
  node.setEndListener(function () { throw new Error('called during clean-up'); });
  globalThis.keptNode = node;
  globalThis.keptPlayer = new spine.SkeletonCacheAnimation(heroData(), true);
  globalThis.keptCache = spine.SkeletonCacheMgr.getInstance().buildSkeletonCache(heroData());
});

test('[disposeSkeletonData] gives back only what scripts took: a node keeps its data', function () {
  var uuid = heroData();
  var node = heroNode(uuid);
  for (var i = 0; i < 4; ++i) spine.disposeSkeletonData(uuid);
  node.setAnimation(0, 'all', true);
  node.update(0.3);
  assertEqual(node.getSkeleton().getData().getAnimations().length, 2);
  assert(node.findBone('b') !== null, 'bones of the data');
  // The node's own reference keeps the entry registered.
  var again = spine.retainSkeletonData(uuid);
  assert(again === node.getSkeleton().getData(), 'the same data');
  spine.disposeSkeletonData(uuid);
});

// The registry's destroy callback, with the two-page "kite" fixture: the page
// textures are middleware textures handed in by page name, each with its
// texture index.
function kitePages(firstIndex) {
  var pages = {};
  ['kite.png', 'kite2.png'].forEach(function (name, i) {
    var texture = new middleware.Texture2D();
    texture.setRealTextureIndex(firstIndex + i);
    texture.setPixelsWide(32);
    texture.setPixelsHigh(32);
    pages[name] = texture;
  });
  return pages;
}
function kiteData(uuid, firstIndex) {
  var data = spine.initSkeletonData(uuid, spineTest.fixture('kite.json'), spineTest.fixture('kite.atlas'),
                                    kitePages(firstIndex), 1);
  assert(data instanceof spine.SkeletonData, 'kite data ' + uuid);
  return data;
}

test('[SkeletonDataMgr] destroy callback: once per page texture, when the last user lets go', function () {
  var registry = spine.SkeletonDataMgr.getInstance();
  var calls = [];
  registry.setDestroyCallback(function (index) { calls.push(index); });
  try {
    // Two script holds (the load and a retain): the first dispose frees nothing.
    kiteData('kite-held', 7);
    assert(spine.retainSkeletonData('kite-held') instanceof spine.SkeletonData, 'retained');
    spine.disposeSkeletonData('kite-held');
    assertEqual(calls.join(), '');
    spine.disposeSkeletonData('kite-held');
    assertEqual(calls.join(), '7,8');  // each page's index once, in the order handed in
    spine.disposeSkeletonData('kite-held');
    assertEqual(spine.retainSkeletonData('kite-held'), undefined);
    assertEqual(calls.join(), '7,8');

  } finally {
    registry.setDestroyCallback(null);
  }
});

// A node that the garbage collector finalises lets its data go during the
// collection, when no script may run: the indexes are told at the end of the
// frame (the runner ends one after each case), so this takes two cases.
var collectedNodeCalls = [];
test('[SkeletonDataMgr] destroy callback for data a collected node held: not during the collection', function () {
  spine.SkeletonDataMgr.getInstance().setDestroyCallback(function (index) { collectedNodeCalls.push(index); });
  kiteData('kite-node', 20);
  (function () {
    var node = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(node, 'kite-node');
    spine.disposeSkeletonData('kite-node');
    node.setAnimation(0, 'spin', true);
    node.update(0.6);
    assertEqual(node.getSkeleton().getData().getAnimations().length, 3);
  })();
  assertEqual(collectedNodeCalls.join(), '');  // the node still holds the data
  for (var i = 0; i < 3; ++i) collectGarbage();
  assertEqual(spine.retainSkeletonData('kite-node'), undefined);  // the node was collected
  assertEqual(collectedNodeCalls.join(), '');
});

test('[SkeletonDataMgr] destroy callback for data a collected node held: once each, after the frame', function () {
  var registry = spine.SkeletonDataMgr.getInstance();
  assertEqual(collectedNodeCalls.join(), '20,21');
  collectGarbage();
  assertEqual(collectedNodeCalls.join(), '20,21');
  // Told late only to the callback still set: one replaced after the
  // collection hears nothing, nor does its successor.
  var late = [];
  registry.setDestroyCallback(function (index) { late.push('old:' + index); });
  kiteData('kite-node-2', 80);
  (function () {
    var node = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(node, 'kite-node-2');
    spine.disposeSkeletonData('kite-node-2');
  })();
  for (var i = 0; i < 3; ++i) collectGarbage();
  assertEqual(spine.retainSkeletonData('kite-node-2'), undefined);
  registry.setDestroyCallback(function (index) { late.push('new:' + index); });
  globalThis.lateDestroyCalls = late;
});

test('[SkeletonDataMgr] destroy callback replaced after the collection: the late indexes go nowhere', function () {
  assertEqual(globalThis.lateDestroyCalls.join(), '');
  spine.SkeletonDataMgr.getInstance().setDestroyCallback(null);
});

test('[SkeletonDataMgr] a replaced or cleared destroy callback is never called again', function () {
  var registry = spine.SkeletonDataMgr.getInstance();
  var first = [], second = [];
  registry.setDestroyCallback(function (index) { first.push(index); });
  registry.setDestroyCallback(function (index) { second.push(index); });
  kiteData('kite-replaced', 30);
  spine.disposeSkeletonData('kite-replaced');
  assertEqual(first.join(), '');
  assertEqual(second.join(), '30,31');
  // Cleared by null and by values that are no function.
  [null, undefined, 5, 'f', {}].forEach(function (value, k) {
    registry.setDestroyCallback(function (index) { second.push(index); });
    registry.setDestroyCallback(value);
    kiteData('kite-cleared-' + k, 40 + k * 2);
    spine.disposeSkeletonData('kite-cleared-' + k);
  });
  assertEqual(first.join() + '|' + second.join(), '|30,31');

  // Replaced (or cleared) by the callback itself while it is being told:
  // the page left over goes to the new callback (or to nobody).
  var log = [];
  registry.setDestroyCallback(function (index) {
    log.push('old:' + index);
    registry.setDestroyCallback(function (later) { log.push('new:' + later); });
  });
  kiteData('kite-self-replaced', 50);
  spine.disposeSkeletonData('kite-self-replaced');
  assertEqual(log.join(), 'old:50,new:51');
  log.length = 0;
  registry.setDestroyCallback(function (index) {
    log.push('clearing:' + index);
    registry.setDestroyCallback(null);
  });
  kiteData('kite-self-cleared', 60);
  spine.disposeSkeletonData('kite-self-cleared');
  assertEqual(log.join(), 'clearing:60');
  kiteData('kite-after', 70);
  spine.disposeSkeletonData('kite-after');
  assertEqual(log.join(), 'clearing:60');
});
