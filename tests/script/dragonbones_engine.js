// The engine classes of the dragonBones namespace: the factory singleton and
// script-made factories, parsing data and atlases, the armature display with
// its event callback driven by the middleware manager, the cache manager and
// cached displays, attach utilities, and what their destruction leaves to
// script. Each run ends with armatures, caches and listeners left live for
// the engine clean-up (the file also runs three times in a row). The
// namespace, logOf, assertLogs, texture, loadKnight and step come from
// dragonbones/helpers.js.

test('[Factory] the singleton: one script object, destroyFactory detaches it', function () {
  assertEqual(db.QZFactory.isInit(), false, 'no factory before the first getInstance');
  var f = db.QZFactory.getInstance();
  assert(f instanceof db.QZFactory && f instanceof db.BaseFactory);
  assertEqual(db.QZFactory.getInstance(), f, 'same object');
  assertEqual(db.QZFactory.isInit(), true);
  assert(db.QZFactory.getClock() instanceof db.WorldClock, 'static clock');
  assertEqual(f.getClock(), db.QZFactory.getClock(), 'the factory clock is the shared one');
  assertEqual(f.getDragonBones(), null, 'the shared instance has no script class');
  db.QZFactory.destroyFactory();
  assertEqual(db.QZFactory.isInit(), false);
  assertLogs(function () { return f.getTimeScale(); }, 'js_tarvo2dx_dragonbones_QZFactory_getTimeScale : Invalid Native Object');
  assertLogs(function () { return f.parseDragonBonesData('{}'); }, ' : Invalid Native Object');
  db.QZFactory.destroyFactory();  // twice: nothing
  var again = db.QZFactory.getInstance();
  assert(again !== f, 'a new factory gets a new object');
  assertEqual(db.QZFactory.getInstance(), again);
});

test('[Factory] a script-made factory shares the runtime and is deleted when collected', function () {
  var shared = db.QZFactory.getInstance();
  shared.setTimeScale(0.5);
  var own = new db.QZFactory();
  assert(own !== shared);
  assertEqual(own.getTimeScale(), 0.5, 'the shared clock time scale');
  var k = loadKnight(own);
  assertEqual(own.getDragonBonesData('knight'), k.data);
  assertEqual(shared.getDragonBonesData('knight'), null, 'registries are per factory');
  // Data and atlases a registry holds do not go back to the pool from script.
  assertLogs(function () { return k.data.returnToPool(); }, ' : Error processing arguments', 'registered data');
  assertLogs(function () { return k.atlas.returnToPool(); }, ' : Error processing arguments', 'registered atlas');
  assertEqual(k.data.armatureNames.join(','), 'knight,sword', 'data still whole');
  own.removeDragonBonesData('knight');
  own.removeTextureAtlasData('knight');
  assertLogs(function () { return k.data.armatureNames; }, ' : Invalid Native Object', 'disposed data detached');
  shared.setTimeScale(1);
  own = null;
  collectGarbage();
  var other = new db.QZFactory();
  db.QZFactory.destroyFactory();  // the singleton goes; nothing of the collected factory is reached
  assertEqual(db.QZFactory.isInit(), false);
  assertEqual(other.getClock(), null, 'a script-made factory outlives the shared runtime without reaching it');
  assertEqual(other.getTimeScale(), 1);
  other = null;
  collectGarbage();
});

test('[Road] factory, data and atlas, display, listeners, play: start with the next middleware update', function () {
  var factory = db.QZFactory.getInstance();
  var k = loadKnight(factory);
  assertEqual(factory.getDragonBonesData('knight'), k.data);
  assertEqual(k.atlas.getRenderTexture(), k.texture, 'the atlas keeps the middleware texture');
  assertEqual(factory.getTextureAtlasDataByIndex('knight', 0), k.atlas);
  var display = factory.buildArmatureDisplay('knight', 'knight');
  assert(display instanceof db.QZArmatureDisplay, 'display');
  var armature = display.armature();
  assert(armature instanceof db.Armature);
  assertEqual(display.armature(), armature, 'same armature object');
  factory.add(armature);
  assertEqual(factory.getClock().contains(armature), true, 'on the shared clock');
  assertEqual(armature.getDisplay(), display, 'the armature shows through its display');
  assertEqual(display.getRootDisplay(), display);
  var slots = armature.getSlots();
  assertEqual(slots.length, 5);
  slots.forEach(function (slot) { assert(slot instanceof db.QZSlot, 'engine slot'); });
  assertEqual(slots[0].getDisplay(), slots[0], 'an image slot is its own display');

  var seen = [];
  var self = null;
  display.setDBEventCallback(function (event) {
    self = this;
    seen.push(event.type);
  });
  display.addDBEventListener('start', function () {});
  display.addDBEventListener('complete', function () {});
  assertEqual(display.hasDBEventListener('start'), true);
  assertEqual(display.hasDBEventListener('loopComplete'), false);
  var state = display.getAnimation().play('idle', 1);
  assert(state instanceof db.AnimationState, 'state');
  assertEqual(seen.length, 0, 'nothing before the next update');
  step(1 / 60);
  assertEqual(seen[0], 'start', 'start with the next update');
  assertEqual(self, display, 'the callback runs with the display as this');
  for (var i = 0; i < 240 && seen.indexOf('complete') < 0; ++i) {
    step(1 / 60);
  }
  assert(seen.indexOf('complete') >= 0, 'complete once the animation ends: ' + seen.join(','));
  assert(seen.indexOf('loopComplete') < 0, 'unsubscribed types are not delivered');
  display.removeDBEventListener('complete', null);
  assertEqual(display.hasDBEventListener('complete'), false);

  display.dispose();
  step(1 / 60);
  assertLogs(function () { return armature.getBone('body'); }, ' : Invalid Native Object', 'disposed armature');
  assertEqual(display.armature(), null, 'a disposed display has no armature');
});

test('[Messages] counts, classes of arguments, defaults', function () {
  var factory = db.QZFactory.getInstance();
  var k = loadKnight(factory);
  assertLogs(function () { return factory.changeSkin(null, null); }, 'wrong number of arguments: 2, was expecting 3');
  assertLogs(function () { return factory.buildArmatureDisplay(); }, 'wrong number of arguments: 0, was expecting 4');
  assertLogs(function () { return factory.replaceSlotDisplay('a', 'b', 'c'); },
    'wrong number of arguments: 3, was expecting 6');
  assertLogs(function () { return db.QZFactory.getInstance(1); }, 'wrong number of arguments: 1, was expecting 0');
  assertEqual(factory.buildArmatureDisplay(''), null, 'no armature of that name');
  assertEqual(factory.buildArmature('nobody', 'knight'), null);
  assertLogs(function () { return factory.parseTextureAtlasData('{}'); },
    'wrong number of arguments: 1, was expecting 4');
  assertLogs(function () { return factory.parseTextureAtlasData('{}', texture(), 'n', '2'); },
    'js_tarvo2dx_dragonbones_BaseFactory_parseTextureAtlasData : Error processing arguments');
  // The texture is a middleware Texture2D: other wrapped objects are refused.
  assertLogs(function () { return factory.parseTextureAtlasData(dbtest.fixture('knight_tex.json'), k.data); },
    ' : Error processing arguments', 'data as texture');
  assertLogs(function () { return factory.parseTextureAtlasData(dbtest.fixture('knight_tex.json'), {}); },
    ' : Error processing arguments', 'plain object as texture');
  assertLogs(function () { return k.atlas.setRenderTexture(k.atlas); }, ' : Error processing arguments');
  var plain = factory.parseTextureAtlasData(dbtest.fixture('knight_tex.json'), null);
  assert(plain instanceof db.QZTextureAtlasData, 'no texture: an atlas without one');
  assertEqual(plain.getRenderTexture(), null);
  assertEqual(plain.name, 'knight', 'the name from the JSON when none is given');

  var display = factory.buildArmatureDisplay('knight', 'knight');
  assertLogs(function () { return display.dispose(true, 1); }, 'wrong number of arguments: 2, was expecting 1');
  assertLogs(function () { return display.setAttachUtil(new db.CacheModeAttachUtil()); },
    ' : Error processing arguments', 'a cache-mode utility on a real-time display');
  assertLogs(function () { return display.addDBEventListener('start'); },
    'wrong number of arguments: 1, was expecting 2');
  assertLogs(function () { return db.QZArmatureDisplay.prototype.armature.call({}); }, ' : Invalid Native Object');
  var child = display.armature().getSlot('weapon').getChildArmature();
  assert(child instanceof db.Armature, 'the weapon slot shows the sword armature');
  var shown = display.armature().getSlot('weapon').getDisplay();
  assert(shown instanceof db.QZArmatureDisplay, 'a child armature shows through its display');
  assertEqual(shown, child.getDisplay(), 'the child display\'s own object');
  assertEqual(shown.armature(), child);
  assertLogs(function () { return factory.add(child); }, ' : Error processing arguments',
    'a child armature does not join the clock');
  assertEqual(factory.getClock().contains(child), false);
  display.setAttachUtil(new db.RealTimeAttachUtil());
  display.setColor({r: 255, g: 128, b: 0, a: 255});
  display.setBatchEnabled(true);
  display.setOpacityModifyRGB(true);
  assertEqual(display.getDebugData(), null, 'no debug drawing yet');
  var p = display.convertToRootSpace({x: 3, y: 4});
  assertEqual(typeof p.x, 'number');
  assertLogs(function () { return new db.QZArmatureCacheDisplay('knight'); },
    'wrong number of arguments: 1, was expecting 4');
  display.dispose();
  step(0);
});

test('[Displays] create gives new displays; collected displays are released', function () {
  var a = db.QZArmatureDisplay.create();
  var b = db.QZArmatureDisplay.create();
  assert(a instanceof db.QZArmatureDisplay && a !== b, 'two displays');
  assertEqual(a.armature(), null);
  var made = new db.QZArmatureDisplay();
  assertEqual(made.getAnimation(), null);
  a = b = made = null;
  collectGarbage();
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var display = factory.buildArmatureDisplay('knight', 'knight');
  var armature = display.armature();
  display = null;
  collectGarbage();
  // The armature still holds its display.
  assert(armature.getDisplay() instanceof db.QZArmatureDisplay, 'display kept by its armature');
  armature.getDisplay().dispose();
  step(0);
});

test('[Armature] a replaced texture with no script reference left survives a collection', function () {
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var display = factory.buildArmatureDisplay('knight', 'knight');
  var armature = display.armature();
  var child = armature.getSlot('weapon').getChildArmature();
  (function () {
    var t = texture();
    t.setPixelsWide(48);
    armature.setReplacedTexture(t);
    var c = texture();
    c.setPixelsHigh(24);
    child.setReplacedTexture(c);
  })();
  collectGarbage();
  var held = armature.getReplacedTexture();
  assert(held instanceof middleware.Texture2D, 'the texture that was set');
  assertEqual(held.getPixelsWide(), 48, 'still whole after the collection');
  assertEqual(child.getReplacedTexture().getPixelsHigh(), 24, 'a child armature holds its own');
  // Replaced by another one: the new one is held in turn.
  (function () {
    var t = texture();
    t.setPixelsWide(32);
    armature.setReplacedTexture(t);
  })();
  held = null;
  collectGarbage();
  assertEqual(armature.getReplacedTexture().getPixelsWide(), 32, 'the replacement');
  armature.setReplacedTexture(null);
  assertEqual(armature.getReplacedTexture(), null);
  display.dispose();
  step(1 / 60);
  collectGarbage();
});

test('[Cache] manager singleton, caches with a class of their own, cached displays', function () {
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var mgr = db.ArmatureCacheMgr.getInstance();
  assert(mgr instanceof db.ArmatureCacheMgr);
  assertEqual(db.ArmatureCacheMgr.getInstance(), mgr);
  var cache = mgr.buildArmatureCache('knight', 'knight', 'knight');
  assert(cache instanceof db.ArmatureCache, 'a cache object');
  assertEqual(mgr.buildArmatureCache('knight', 'knight', 'knight'), cache, 'the stored cache');
  db.ArmatureCacheMgr.destroyInstance();
  assertLogs(function () { return mgr.removeArmatureCache('knight'); }, ' : Invalid Native Object',
    'destroyed manager');
  var fresh = db.ArmatureCacheMgr.getInstance();
  assert(fresh !== mgr, 'a new manager');
  assert(fresh.buildArmatureCache('knight', 'knight', 'knight') !== cache, 'the new manager starts empty');
  cache = null;
  collectGarbage();

  var cached = new db.QZArmatureCacheDisplay('knight', 'knight', 'knight', true);
  var seen = [];
  cached.setDBEventCallback(function (event) { seen.push(event.type); });
  cached.addDBEventListener('start');
  cached.playAnimation('walk', 0);
  assert(cached.armature() instanceof db.Armature);
  assertEqual(cached.getTimeScale(), 1);
  cached.setTimeScale(2);
  assertEqual(cached.getTimeScale(), 2);
  step(1 / 60);
  assertEqual(seen[0], 'start', 'start with the next update: ' + seen.join(','));
  cached.setAttachUtil(new db.CacheModeAttachUtil());
  assertLogs(function () { return cached.setAttachUtil(new db.RealTimeAttachUtil()); },
    ' : Error processing arguments');
  cached.dispose();
  step(1 / 60);
});

test('[Restart] armatures, caches and listeners left live for the clean-up', function () {
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var display = factory.buildArmatureDisplay('knight', 'knight');
  display.setDBEventCallback(function () { globalThis.lastDisplay = display; });
  display.addDBEventListener('start', function () {});
  factory.add(display.armature());
  display.getAnimation().play('walk');
  var cached = new db.QZArmatureCacheDisplay('knight', 'knight', 'knight', true);
  cached.setDBEventCallback(function () { globalThis.lastCached = cached; });
  cached.addDBEventListener('start');
  cached.playAnimation('walk', 0);
  var cache = db.ArmatureCacheMgr.getInstance().buildArmatureCache('knight', 'knight-2', 'knight');
  var own = new db.QZFactory();
  loadKnight(own);
  step(1 / 60);
  globalThis.keep = [display, cached, cache, own, new db.RealTimeAttachUtil(), own.buildArmature('knight', 'knight')];
});

test('[Hostile] engine members on real receivers with hostile arguments', function () {
  var seed = 777;
  function rand(n) { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; }
  var factory = db.QZFactory.getInstance();
  var k = loadKnight(factory);
  var display = factory.buildArmatureDisplay('knight', 'knight');
  factory.add(display.armature());
  display.getAnimation().play('walk');
  var cached = new db.QZArmatureCacheDisplay('knight', 'knight', 'knight', false);
  cached.playAnimation('walk', 0);
  var receivers = {
    AttachUtilBase: new db.RealTimeAttachUtil(), RealTimeAttachUtil: new db.RealTimeAttachUtil(),
    CacheModeAttachUtil: new db.CacheModeAttachUtil(), BaseFactory: new db.QZFactory(), QZFactory: new db.QZFactory(),
    QZArmatureDisplay: display, QZSlot: display.armature().getSlot('body'), ArmatureCacheMgr: db.ArmatureCacheMgr.getInstance(),
    QZArmatureCacheDisplay: cached, ArmatureCache: null,
  };
  // Members that would end the objects the sweep goes on using.
  var skip = ['dispose', 'dbClear', 'clear', 'removeDragonBonesData', 'removeTextureAtlasData',
    'removeDragonBonesDataByUUID', 'removeTextureAtlasDataByIndex', 'remove', 'stopSchedule'];
  var pool = [undefined, null, 0, -1, 1e9, NaN, 'knight', '', 'walk', true, {}, {r: 1, g: 2, b: 3, a: 4}, {x: 1, y: 2},
    [1, 2], function () {}, display, cached, k.data, k.atlas, k.texture, display.armature(),
    display.armature().getSlot('arm'), receivers.RealTimeAttachUtil, receivers.CacheModeAttachUtil, factory];
  var calls = 0;
  captureLog(function () {
    Object.keys(receivers).forEach(function (name) {
      var proto = db[name].prototype;
      Object.getOwnPropertyNames(proto).forEach(function (member) {
        if (member === 'constructor' || skip.indexOf(member) >= 0) return;
        [receivers[name], {}, proto, display, cached].forEach(function (receiver) {
          if (!receiver) return;
          for (var n = 0; n < 5; ++n) {
            var args = [];
            for (var i = rand(6); i > 0; --i) args.push(pool[rand(pool.length)]);
            try { proto[member].apply(receiver, args); } catch (e) {}
            ++calls;
          }
        });
      });
      step(1 / 60);
    });
  });
  assert(calls > 500, 'calls made: ' + calls);
  // Still playing.
  var seen = [];
  display.setDBEventCallback(function (e) { seen.push(e.type); });
  display.addDBEventListener('loopComplete', function () {});
  display.getAnimation().play('walk');
  for (var i = 0; i < 200 && seen.indexOf('loopComplete') < 0; ++i) step(1 / 60);
  assert(seen.indexOf('loopComplete') >= 0, 'the display still plays: ' + seen.join(','));
  display.dispose();
  cached.dispose();
  step(0);
});

test('[Tables] the engine classes have exactly the members of their tables', function () {
  var members = {
    AttachUtilBase: ['associateAttachedNode'],
    RealTimeAttachUtil: [],
    CacheModeAttachUtil: [],
    BaseFactory: ['replaceSkin', 'replaceAnimation', 'getClock', 'removeDragonBonesData', 'removeTextureAtlasData',
      'parseDragonBonesData', 'clear', 'addDragonBonesData', 'buildArmature', 'addTextureAtlasData',
      'getArmatureData', 'replaceSlotDisplay', 'changeSkin', 'replaceDisplay', 'getDragonBonesData',
      'parseTextureAtlasData'],
    QZFactory: ['setTimeScale', 'getSoundEventManager', 'render', 'removeDragonBonesDataByUUID', 'update', 'remove',
      'getTextureAtlasDataByIndex', 'getDragonBones', 'parseDragonBonesDataByPath', 'add', 'buildArmatureDisplay',
      'stopSchedule', 'removeTextureAtlasDataByIndex', 'getTimeScale'],
    QZArmatureDisplay: ['dbInit', 'addDBEventListener', 'getRootDisplay', 'setAttachUtil', 'removeDBEventListener',
      'setEffect', 'dispose', 'setOpacityModifyRGB', 'dbClear', 'dispatchDBEvent', 'getDebugData',
      'hasDBEventListener', 'dbUpdate', 'setDBEventCallback', 'setDebugBonesEnabled', 'getAnimation', 'setColor',
      'bindNodeProxy', 'setBatchEnabled', 'dbRender', 'armature', 'convertToRootSpace'],
    QZSlot: ['getTexture', 'updateWorldMatrix'],
    ArmatureCacheMgr: ['removeArmatureCache', 'buildArmatureCache'],
    QZArmatureCacheDisplay: ['setTimeScale', 'render', 'addDBEventListener', 'setAttachUtil', 'removeDBEventListener',
      'onEnable', 'setEffect', 'dispose', 'setOpacityModifyRGB', 'dispatchDBEvent', 'beginSchedule',
      'updateAllAnimationCache', 'update', 'playAnimation', 'setDBEventCallback', 'updateAnimationCache',
      'getTimeScale', 'getAnimation', 'onDisable', 'setColor', 'bindNodeProxy', 'setBatchEnabled', 'armature',
      'stopSchedule'],
    ArmatureCache: [],
  };
  var statics = {QZFactory: ['isInit', 'destroyFactory', 'getClock', 'getInstance'],
    ArmatureCacheMgr: ['destroyInstance', 'getInstance'], QZArmatureDisplay: ['create']};
  Object.keys(members).forEach(function (name) {
    var own = Object.getOwnPropertyNames(db[name].prototype).filter(function (n) { return n !== 'constructor'; });
    assertEqual(own.slice().sort().join(','), members[name].slice().sort().join(','), name + ' members');
  });
  Object.keys(statics).forEach(function (name) {
    statics[name].forEach(function (fn) { assertEqual(typeof db[name][fn], 'function', name + '.' + fn); });
  });
});

test('[Cache] cached displays of missing data, and data files that are not there or not data', function () {
  var factory = db.QZFactory.getInstance();
  var missing = new db.QZArmatureCacheDisplay('nobody', 'nobody', 'x', false);
  var empty = new db.QZArmatureCacheDisplay('', '', '', true);
  [missing, empty].forEach(function (x) {
    assertEqual(x.armature(), null, 'no armature without data');
    assertEqual(x.getAnimation(), null);
    x.playAnimation('walk', 1);
    x.update(0.1);
    x.render(0.1);
    x.updateAllAnimationCache();
    x.updateAnimationCache('walk');
    x.dispatchDBEvent('start', null);
    x.onEnable();
    x.onDisable();
    x.dispose();
    x.dispose();
  });
  assertEqual(factory.buildArmature(''), null);
  captureLog(function () {
    assertEqual(factory.parseDragonBonesDataByPath('missing.dbbin'), null, 'no such binary file');
    assertEqual(factory.parseDragonBonesData('DBDT\u0001\u0002'), null, 'a binary tag without data');
    assertEqual(factory.parseDragonBonesData('{"armature": 7'), null, 'broken JSON');
  });
  step(0.1);
});
