// Every function, constructor and property setter the game's scripts can
// reach (gfx, __gl, jsb, the window functions and the game's own modules,
// found from the live objects so new modules are covered without edits)
// called with hostile values: no arguments, too many, each hostile value in
// each position (rotated, to bound the cross product), a wrong `this`, and
// after the owners were destroyed. Nothing may crash; the game goes on
// drawing. Runs as the game's main.js (tests/gl/hostile/HostileArgumentsTest.cpp);
// `say` (the adapter) writes the game log.

// Calls that end or replace the process, or start other programs, are left
// out: close ends the game, __restartVM restarts the script engine (the test
// would lose its own state), openSystemBrowser and jsb.openURL start the
// system's browser. forceGC and __jsb_gc__ are harmless but slow in the
// sanitizer build: they are called once each at the end.
(function () {
var kExcluded = {
  'close': 1, '__restartVM': 1, 'openSystemBrowser': 1, 'jsb.openURL': 1,
  'forceGC': 1, '__jsb_gc__': 1, 'jsb.garbageCollect': 1, 'say': 1,
};

var detached = (function () {
  var memory = new WebAssembly.Memory({initial: 1});
  var view = new Float32Array(memory.buffer, 0, 4);
  memory.grow(1);
  return view;
})();
var sparse = [];
sparse.length = 4294967295;
var bigString = 'x'.repeat(1 << 20);
var throwing = {};
Object.defineProperty(throwing, 'length', {get: function () { throw new Error('getter throws'); }});
['x', 'y', 'width', 'height', 'name', 'images', 'image', 'colors', 'type', 'num', '0', '1'].forEach(function (k) {
  Object.defineProperty(throwing, k, {get: function () { throw new Error('getter throws'); }});
});
var destroying = {};
['width', 'height', 'images', 'image', 'colors', 'depth', 'stencil', 'color', 'length', '0', 'x', 'y', 'name',
 'valueOf', 'toString'].forEach(function (k) {
  Object.defineProperty(destroying, k, {get: function () {
    gfx.Device.destroy();
    return k === 'valueOf' || k === 'toString' ? function () { return 1; } : 1;
  }});
});
var otherNative = new gfx.Program();
var valueOfDestroys = {valueOf: function () { gfx.Device.destroy(); return 1; },
                       toString: function () { gfx.Device.destroy(); return 'a'; }};

var hostile = [
  undefined, null, NaN, Infinity, -Infinity, -0, -1, 2147483648, 9007199254740992, 4294967295,
  bigString, 'a\u0000b', '\ud800', '\udfffx\ud800', '', {}, [], [1, 2, 3], sparse,
  otherNative, new Uint8Array(0), new Uint8Array(new ArrayBuffer(17), 1, 15), detached,
  function () { return 1; }, Symbol('s'), BigInt(2) ** BigInt(64), throwing, destroying, valueOfDestroys,
  new Proxy({}, {get: function () { throw new Error('proxy'); }}), new Proxy([1, 2], {}),
  true, 1.5, new Float32Array(16), new Int32Array(4),
];
var normal = [0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2];

// name -> {fn, self, kind}: every function of the namespaces and classes.
var targets = [];
var seen = new Set();
function addFunction(name, fn, self, kind) {
  if (kExcluded[name] || seen.has(fn)) return;
  seen.add(fn);
  targets.push({name: name, fn: fn, self: self, kind: kind});
}
function addObject(prefix, object, depth) {
  if (!object || depth > 2) return;
  Object.getOwnPropertyNames(object).forEach(function (key) {
    var name = prefix ? prefix + '.' + key : key;
    if (kExcluded[name]) return;
    var descriptor = Object.getOwnPropertyDescriptor(object, key);
    if (!descriptor) return;
    if (descriptor.set) {
      targets.push({name: name + ' (setter)', fn: descriptor.set, self: object, kind: 'setter'});
    }
    var value = descriptor.value;
    if (typeof value === 'function') {
      if (value.prototype && Object.getOwnPropertyNames(value.prototype).length > 1) {
        addFunction(name, value, object, 'class');
        addObject(name + '.prototype', value.prototype, depth + 1);
        addObject(name, value, depth + 1);  // static members
      } else {
        addFunction(name, value, object, 'function');
      }
    } else if (value && typeof value === 'object' && key !== 'prototype') {
      addObject(name, value, depth + 1);
    }
  });
}

// The game's modules: everything on the global object that the engine
// itself does not define.
var standard = new Set(['globalThis', 'window', 'say', 'Object', 'Function', 'Array', 'Number', 'Boolean',
  'String', 'Symbol', 'Date', 'Promise', 'RegExp', 'JSON', 'Math', 'Intl', 'ArrayBuffer', 'DataView', 'Map',
  'BigInt', 'Set', 'WeakMap', 'WeakSet', 'Proxy', 'Reflect', 'FinalizationRegistry', 'WeakRef', 'console',
  'SharedArrayBuffer', 'Atomics', 'WebAssembly', 'eval', 'escape', 'unescape', 'isFinite', 'isNaN',
  'parseFloat', 'parseInt', 'decodeURI', 'decodeURIComponent', 'encodeURI', 'encodeURIComponent']);
var globalNames = Object.getOwnPropertyNames(globalThis).filter(function (k) {
  return !standard.has(k) && !/Error$|Array$/.test(k);
});
globalNames.forEach(function (k) {
  var holder = {};
  holder[k] = globalThis[k];
  addObject('', holder, 0);
});

var calls = 0;
function attempt(fn, self, args, construct) {
  ++calls;
  try {
    if (construct) {
      Reflect.construct(fn, args);
    } else {
      fn.apply(self, args);
    }
  } catch (e) {
    // Script-level exceptions (the argument's own getters, proxies, BigInt
    // mixing) are the script's business.
  }
}

function argsWith(arity, position, value) {
  var args = normal.slice(0, Math.max(arity, 1));
  args[position] = value;
  return args;
}

function exercise(target) {
  var fn = target.fn;
  var arity = Math.min(fn.length || 0, 10);
  var construct = target.kind === 'class';
  var instance = null;
  if (construct) {
    try {
      // A singleton's methods are tried on the instance itself.
      instance = typeof fn.getInstance === 'function' ? fn.getInstance() : new fn();
    } catch (e) {}
  }
  // No arguments and too many.
  attempt(fn, target.self, [], construct);
  attempt(fn, target.self, normal.concat(normal), construct);
  for (var j = 0; j < hostile.length; ++j) {
    var v = hostile[j];
    attempt(fn, target.self, [v], construct);
    attempt(fn, target.self, argsWith(Math.max(arity, 1), j % Math.max(arity, 1), v), construct);
    // `this` bound to a wrong object.
    if (j % 4 === 0) attempt(fn, v, argsWith(arity, 0, 1), false);
  }
  // The class's methods on a fresh instance and on one whose owner (the
  // device) is gone.
  if (instance) {
    var proto = Object.getPrototypeOf(instance);
    Object.getOwnPropertyNames(proto).forEach(function (key) {
      var d = Object.getOwnPropertyDescriptor(proto, key);
      if (!d || key === 'constructor') return;
      var method = d.value;
      for (var j = 0; j < hostile.length; j += 3) {
        if (typeof method === 'function') {
          attempt(method, instance, [hostile[j]], false);
          attempt(method, instance, argsWith(Math.max(method.length, 1), j % Math.max(method.length, 1), hostile[j]), false);
        }
        if (d.set) attempt(d.set, instance, [hostile[j]], false);
      }
    });
  }
}

function deviceStillDraws() {
  var dev = gfx.Device.getInstance();
  var vf = new gfx.VertexFormatNative([{name: 'a_position', type: 0x1406, num: 2}]);
  var vb = new gfx.VertexBuffer();
  vb.init(dev, vf, 0x88E4, new Float32Array([-1, -1, 1, -1, 0, 1]), 3);
  var program = new gfx.Program();
  program.init(dev, 'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
               'void main() { gl_FragColor = vec4(1.0); }');
  program.link();
  var before = dev.getDrawCalls();
  dev.setVertexBuffer(0, vb);
  dev.setProgram(program);
  dev.draw(0, 3);
  return dev.getDrawCalls() === before + 1;
}

// The native objects' owners destroyed: buffers, textures and programs made
// on a device that is then destroyed, used afterwards.
function afterOwnersDestroyed() {
  var dev = gfx.Device.getInstance();
  var ib = new gfx.IndexBuffer();
  ib.init(dev, 0x1403, 0x88E4, new Uint16Array([0, 1, 2]), 3);
  var texture = new gfx.Texture2D();
  texture.init(dev, {width: 2, height: 2, images: [null]});
  var frameBuffer = new gfx.FrameBuffer();
  frameBuffer.init(dev, 2, 2, {colors: [texture]});
  gfx.Device.destroy();
  var objects = [ib, texture, frameBuffer, dev];
  objects.forEach(function (object) {
    var proto = Object.getPrototypeOf(object);
    while (proto && proto !== Object.prototype) {
      Object.getOwnPropertyNames(proto).forEach(function (key) {
        var d = Object.getOwnPropertyDescriptor(proto, key);
        if (key === 'constructor' || !d) return;
        if (typeof d.value === 'function') {
          attempt(d.value, object, [], false);
          attempt(d.value, object, [0, new Uint16Array([0, 1, 2])], false);
          attempt(d.value, object, [{image: new Uint8Array(16), width: 2, height: 2}], false);
        }
        if (d.set) attempt(d.set, object, [1], false);
      });
      proto = Object.getPrototypeOf(proto);
    }
  });
  // GL objects used after their deletion.
  var t = __gl.createTexture();
  __gl.deleteTexture(t);
  attempt(__gl.bindTexture, __gl, [0x0DE1, t], false);
  attempt(__gl.texImage2D, __gl, [0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, new Uint8Array(16), 4], false);
  __gl.bindTexture(0x0DE1, null);
}

// ---- Callbacks replaced inside their own delivery ----
// Every module that takes callbacks gets listeners that, at each delivery,
// replace themselves (every third time: clear, then install again) and run
// more calls of their module, while the hostile calls above go on. The test
// hands over its local peers in __hostilePeers (WebSocket echo and close
// paths, Socket.IO), so message, error and close callbacks fire for real;
// module fixtures lie in fixtures/ beside the game.
var reentry = {counts: {}, live: [], frames: 0, waited: 0};
function heard(name) { reentry.counts[name] = (reentry.counts[name] || 0) + 1; }
function cycle(name, set, extra) {
  var n = 0;
  function make() {
    return function () {
      heard(name);
      ++n;
      try {
        set(n % 3 === 0 ? null : make());
        if (n % 3 === 0) set(make());
        if (extra) extra.apply(this, arguments);
      } catch (e) {}
      var junk = [];
      for (var i = 0; i < 40; ++i) junk.push({i: i});
    };
  }
  try { set(make()); } catch (e) {}
}
var small = hostile.filter(function (v) { return v !== bigString && v !== sparse; });
function pick(k) { return small[k % small.length]; }
function readFixture(name) {
  try { return jsb.FileUtils.getInstance().getStringFromFile('fixtures/' + name); } catch (e) { return ''; }
}

function startWebSocket(url, label) {
  var ws;
  try { ws = new WebSocket(url); } catch (e) { return; }
  reentry.live.push(ws);
  var k = 0;
  // An echo first: a hostile text (a lone surrogate) may make the peer close.
  cycle(label + ' open', function (f) { ws.onopen = f; }, function () { ws.send('start'); });
  cycle(label + ' message', function (f) { ws.onmessage = f; }, function () {
    if (++k < 30) ws.send(k % 2 ? pick(k) : new Uint8Array([k, 0, 255])); else if (k === 30) ws.close();
  });
  cycle(label + ' error', function (f) { ws.onerror = f; });
  cycle(label + ' close', function (f) { ws.onclose = f; });
}

function startSocketIO(url, label) {
  var c;
  try { c = SocketIO.connect(url); } catch (e) { return; }
  if (!c) return;
  reentry.live.push(c);
  var k = 0;
  ['connect', 'welcome', 'message-back', 'disconnect', 'error'].forEach(function (name) {
    cycle(label + ' ' + name, function (f) { c.on(name, f || function () {}); }, function () {
      if (name === 'welcome') { c.emit('echo', 'x'); c.send(pick(k)); }
    });
  });
  cycle(label + ' echo', function (f) { c.on('echo', f || function () {}); }, function () {
    if (++k < 20) c.emit('echo', pick(k)); else if (k === 20) c.emit('bye');
  });
}

function startXhr(url, label) {
  var x;
  try { x = new XMLHttpRequest(); x.open('GET', url); } catch (e) { return; }
  reentry.live.push(x);
  ['onreadystatechange', 'onload', 'onerror', 'onloadend', 'ontimeout'].forEach(function (slot) {
    cycle(label + ' ' + slot, function (f) { x[slot] = f; });
  });
  try { x.send(); } catch (e) {}
}

function startDownloads(base) {
  var d;
  try { d = new jsb.Downloader(); } catch (e) { return; }
  reentry.live.push(d);
  var dir = jsb.FileUtils.getInstance().getWritablePath();
  cycle('download error', function (f) { d.setOnTaskError(f); });
  cycle('download success', function (f) { d.setOnFileTaskSuccess(f); });
  cycle('download progress', function (f) { d.setOnTaskProgress(f); });
  ['http://127.0.0.1:1/none', base + '/echo', base + '/nothing-here'].forEach(function (url, i) {
    try { d.createDownloadFileTask(url, dir + 'hostile-download-' + i + '.bin', 'task' + i); } catch (e) {}
  });
}

// Hot update: managers and manifests, the event callbacks fed by missing
// manifests and by checks without a local one. Run before the hostile calls
// and again after them, when the file-access instance was replaced
// (jsb.FileUtils.setDelegate(null)) and made anew (getInstance): the second
// run feeds the first run's manager and manifest as well as new ones.
var kManifestText = JSON.stringify({
  version: '1.0.0', packageUrl: 'http://127.0.0.1:1/', remoteManifestUrl: 'http://127.0.0.1:1/project.manifest',
  remoteVersionUrl: 'http://127.0.0.1:1/version.manifest', assets: {}, searchPaths: []});
function hotUpdate(label, earlier) {
  var made = {am: new jsb.AssetsManager('', 'hostile-hot-update'), missing: new jsb.Manifest('no-such.manifest')};
  [made].concat(earlier ? [earlier] : []).forEach(function (run) {
    var am = run.am;
    cycle(label, function (f) { am.setEventCallback(f); }, function () { am.getState(); am.getLocalManifest(); });
    for (var m = 0; m < 6; ++m) am.loadLocalManifest('no-such-' + m + '.manifest');
    am.checkUpdate();
    am.update();
    run.missing.parseFile('no-such-either.manifest');
    run.missing.getSearchPaths();
  });
  // A loaded manifest taken as the local one (by a manager of its own: the
  // ones above stay uninitialised, for the next run to feed).
  var loaded = new jsb.AssetsManager('', 'hostile-hot-update');
  loaded.loadLocalManifest(new jsb.Manifest(kManifestText, jsb.FileUtils.getInstance().getWritablePath()), '');
  loaded.getLocalManifest().getSearchPaths();
  return made;
}

var earlyHotUpdate = null;
var ticking = [];
function startLocalModules() {
  // Canvas: its buffer callback, and jsb.onError fed by a throwing one.
  var ctx = new jsb.CanvasRenderingContext2D(4, 4);
  cycle('canvas', function (f) { ctx._setCanvasBufferUpdatedCallback(f); });
  var thrower = new jsb.CanvasRenderingContext2D(2, 2);
  thrower._setCanvasBufferUpdatedCallback(function () { throw new Error('hostile canvas callback'); });
  cycle('onError', function (f) { jsb.onError(f || function () {}); });
  ticking.push(function (t) { ctx.fillRect(0, 0, 1 + t % 3, 1); if (t % 10 === 0) thrower.fillRect(0, 0, 1, 1); });
  try { earlyHotUpdate = hotUpdate('hot update'); } catch (e) { say('hot update: ' + e); }
  // Audio: finish and preload callbacks.
  var AE = jsb.AudioEngine;
  ticking.push(function (t) {
    if (t % 40 !== 0) return;
    var id = AE.play2d('fixtures/short_mono.ogg');
    cycle('audio finish', function (f) { AE.setFinishCallback(id, f); });
    AE.preload('fixtures/short_mono.ogg', function () {
      heard('audio preload');
      AE.preload('fixtures/short_mono.ogg', function () { heard('audio preload again'); });
    });
  });
  // Spine: every listener of a skeleton node.
  var spineJson = readFixture('hero.json');
  if (spineJson && typeof spine !== 'undefined') {
    spine.initSkeletonData('hostile-hero', spineJson, readFixture('hero.atlas'), {}, 1);
    var node = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(node, 'hostile-hero');
    // A start listener that starts another animation once a frame (every
    // time would be an endless chain of starts, as a script may well make).
    var restarted = false;
    ['setStartListener', 'setInterruptListener', 'setEndListener', 'setDisposeListener',
     'setCompleteListenerNative', 'setEventListener'].forEach(function (setter) {
      cycle('spine ' + setter, function (f) { node[setter](f); }, function () {
        if (setter === 'setStartListener' && !restarted) {
          restarted = true;
          node.setAnimation(1, 'short', false);
        }
      });
    });
    ticking.push(function (t) {
      if (t % 3 !== 0) return;
      restarted = false;
      var entry = node.setAnimation(0, t % 2 ? 'short' : 'all', false);
      cycle('spine track', function (f) { node.setTrackEndListener(entry, f); });
      node.update(0.3);
      if (t % 5 === 0) node.clearTracks();
    });
  }
  // DragonBones: the display's event callback.
  var dbJson = readFixture('knight_ske.json');
  if (dbJson && typeof dragonBones !== 'undefined') {
    var factory = dragonBones.QZFactory.getInstance();
    factory.parseDragonBonesData(dbJson, 'hostile-knight');
    var texture = new middleware.Texture2D();
    texture.setPixelsWide(64);
    texture.setPixelsHigh(64);
    factory.parseTextureAtlasData(readFixture('knight_tex.json'), texture, 'hostile-knight');
    var display = factory.buildArmatureDisplay('knight', 'hostile-knight');
    if (display) {
      factory.add(display.armature());
      cycle('dragonbones', function (f) { display.setDBEventCallback(f); });
      display.addDBEventListener('start', function () {});
      display.addDBEventListener('complete', function () {});
      ticking.push(function (t) {
        if (t % 3 !== 0) return;
        display.getAnimation().play('idle', 1);
        middleware.MiddlewareManager.getInstance().update(1 / 60);
      });
    }
  }
}

var peers = typeof __hostilePeers === 'object' ? __hostilePeers : null;
try { startLocalModules(); } catch (e) { say('local modules: ' + e); }
if (peers) {
  startWebSocket(peers.ws + '/echo', 'ws');
  startWebSocket(peers.ws + '/close/4000', 'ws closed');
  startWebSocket('ws://127.0.0.1:1/', 'ws refused');
  startSocketIO(peers.sio + '/', 'sio');
  startSocketIO('http://127.0.0.1:1/', 'sio refused');
  var httpBase = peers.ws.replace('ws:', 'http:');  // the WebSocket peer answers plain HTTP too
  startXhr(httpBase + '/echo', 'xhr');
  startXhr('http://127.0.0.1:1/', 'xhr refused');
  startDownloads(httpBase);
}
// What the network part waits for before the game ends.
var kNetworkEvents = ['ws message', 'ws closed close', 'ws refused error', 'sio echo', 'sio disconnect',
                      'sio refused error'];
function reentryTick() {
  ++reentry.frames;
  ticking.forEach(function (tick) { try { tick(reentry.frames); } catch (e) {} });
}
function networkHeard() {
  return !peers || kNetworkEvents.every(function (name) { return reentry.counts[name] > 0; });
}

say('targets ' + targets.length);
var next = 0;
var ticks = 0;
var finalTicks = -1;
var hotUpdatedAfter = false;
var started = Date.now();
// The engine keeps the gameTick it found at start: one function, in stages.
window.gameTick = function () {
  ++ticks;
  reentryTick();
  if (finalTicks >= 0) {
    if (ticks === finalTicks) {
      say('done after ' + Math.round((Date.now() - started) / 1000) + ' s');
      close();
    }
    return;
  }
  // A few targets per frame, so the game loop turns between them.
  var end = Math.min(next + 6, targets.length);
  for (; next < end; ++next) {
    exercise(targets[next]);
  }
  if (next === targets.length && !hotUpdatedAfter) {
    hotUpdatedAfter = true;
    try { hotUpdate('hot update after', earlyHotUpdate); } catch (e) { say('hot update after: ' + e); }
  }
  // A frame rate of 1 or 2 is a legitimate request; the test wants its
  // frames back.
  jsb.setPreferredFramesPerSecond(60);
  // The network callbacks (bounded by frames: a peer that never answers
  // shows as missing events in the report below).
  if (next === targets.length && !networkHeard() && ++reentry.waited < 900) {
    // The Socket.IO peer drops a client that misses its heartbeats, as one
    // may while a frame of hostile calls runs for seconds: a second client
    // connects once the frames are short again.
    if (reentry.waited === 1 && peers) startSocketIO(peers.sio + '/', 'sio');
    return;
  }
  if (next === targets.length) {
    say('reentrant callbacks ' + JSON.stringify(reentry.counts));
    reentry.live.forEach(function (o) { try { o.close ? o.close() : o.disconnect && o.disconnect(); } catch (e) {} });
    afterOwnersDestroyed();
    jsb.hideInputBox();
    forceGC();
    say('\ncalls ' + calls + ' in ' + ticks + ' frames');
    say('device draws: ' + deviceStillDraws());
    finalTicks = ticks + 3;
  }
};
})();
