// The engine classes seen from script: canvas context and gradient, label
// renderer, device, property-list parser, file access on a temporary
// folder, fonts, the local store and the uncaught-error handler.

var FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

function has(log, text) {
  return log.indexOf(text) >= 0;
}

// ---- CanvasRenderingContext2D and CanvasGradient ----

test('canvas properties read back what was set; composite stays source-over', function() {
  var ctx = new jsb.CanvasRenderingContext2D(32, 16);
  assertEqual(ctx._width, 32);
  assertEqual(ctx._height, 16);
  ctx.font = 'bold 12px Arial';
  ctx.fillStyle = '#ff0000';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.lineWidth = 3;
  ctx.lineCap = 'round';
  ctx.globalCompositeOperation = 'copy';
  assertEqual(ctx.font, 'bold 12px Arial');
  assertEqual(ctx.fillStyle, '#ff0000');
  assertEqual(ctx.textAlign, 'center');
  assertEqual(ctx.textBaseline, 'middle');
  assertEqual(ctx.lineWidth, 3);
  assertEqual(ctx.lineCap, 'round');
  assertEqual(ctx.globalCompositeOperation, 'source-over');
  ctx.fillStyle = 42;  // display text
  assertEqual(ctx.fillStyle, '42');
  var log = captureLog(function() { ctx.lineWidth = 'wide'; });
  // The message names the property binding as "js_#cls_set_#property",
  // written so; the location and failure lines name the binding itself.
  assert(has(log, 'js_#cls_set_#property : Error processing arguments'), log);
  assert(has(log, 'Function: js_cls_set_lineWidth\n'), log);
  assert(has(log, 'Failed to invoke js_cls_set_lineWidth,'), log);
  assert(!has(log, 'js_cls_set_lineWidth : '), log);
  assertEqual(ctx.lineWidth, 3);
});

test('canvas draws through the buffer callback with its object as this', function() {
  var ctx = new jsb.CanvasRenderingContext2D(8, 4);
  var calls = [];
  ctx._setCanvasBufferUpdatedCallback(function(data) { calls.push([this, data]); });
  ctx.fillStyle = '#00ff00';
  ctx.fillRect(0, 0, 8, 4);
  assertEqual(calls.length, 1);
  assert(calls[0][0] === ctx, 'this is the context');
  var px = calls[0][1];
  assert(px instanceof Uint8Array, 'a Uint8Array copy');
  assertEqual(px.length, 8 * 4 * 4);
  assertEqual(px[0], 0); assertEqual(px[1], 255); assertEqual(px[2], 0); assertEqual(px[3], 255);
  // Another value clears the callback.
  ctx._setCanvasBufferUpdatedCallback(null);
  ctx.fillRect(0, 0, 1, 1);
  assertEqual(calls.length, 1);
  var log = captureLog(function() { ctx._setCanvasBufferUpdatedCallback(); ctx._setPremultiply(1, 2); });
  assert(has(log, 'wrong number of arguments: 0, was expecting 1'), log);
  assert(has(log, 'wrong number of arguments: 2, was expecting 1'), log);
});

test('canvas function counts, defaults and results', function() {
  var ctx = new jsb.CanvasRenderingContext2D(64, 32);
  var size = ctx.measureText('Hello');
  assert(size.width > 0 && size.height > 0, JSON.stringify(size));
  var drawn = 0;
  ctx._setCanvasBufferUpdatedCallback(function() { ++drawn; });
  ctx.font = '20px Arial';
  ctx.fillText('A', 0, 20);  // three arguments: maximum width -1
  assertEqual(drawn, 1);
  var log = captureLog(function() {
    ctx.fillText('A', 0);
    ctx.fillText('A', 0, 0, 10, 5);
    ctx.save(1);
  });
  assertEqual(drawn, 1);
  assert(has(log, 'wrong number of arguments: 2, was expecting 4'), log);
  assert(has(log, 'wrong number of arguments: 5, was expecting 4'), log);
  assert(has(log, 'wrong number of arguments: 1, was expecting 0'), log);
  assertEqual(ctx.createLinearGradient(0, 0, 1, 1), null);
  var g = new jsb.CanvasGradient();
  g.addColorStop(0.5, '#fff');
});

test('canvas refuses a bad constructor and a missing native object', function() {
  var bad;
  var log = captureLog(function() { bad = new jsb.CanvasRenderingContext2D('wide', 10); });
  assert(has(log, 'js_engine_CanvasRenderingContext2D_constructor : Error processing arguments'), log);
  log = captureLog(function() {
    bad.fillRect(0, 0, 1, 1);
    jsb.CanvasRenderingContext2D.prototype.stroke();
    var w = bad._width;
    bad.font = '10px Arial';
  });
  assert(has(log, 'js_engine_CanvasRenderingContext2D_fillRect : Invalid Native Object'), log);
  assert(has(log, 'js_engine_CanvasRenderingContext2D_stroke : Invalid Native Object'), log);
  assert(has(log, 'js_#cls_get_#property : Invalid Native Object'), log);
  assert(has(log, 'js_#cls_set_#property : Invalid Native Object'), log);
  assert(has(log, 'Failed to invoke js_cls_get__width,'), log);
  assert(has(log, 'Failed to invoke js_cls_set_font,'), log);
  assert(!has(log, 'js_cls_get__width : '), log);
});

// ---- Device ----

test('device functions are static', function() {
  assertEqual(typeof jsb.Device.getDPI(), 'number');
  assert(jsb.Device.getDPI() > 0);
  assertEqual(jsb.Device.getDevicePixelRatio(), 1);
  assertEqual(jsb.Device.getDeviceModel(), 'Windows');
  var edge = jsb.Device.getSafeAreaEdge();
  assertEqual(edge.x + edge.y + edge.z + edge.w, 0);
  jsb.Device.vibrate(0.1);
  jsb.Device.setKeepScreenOn(true);
  var m = jsb.Device.getDeviceMotionValue();
  assertEqual(m.length, 9);
  assertEqual(m.join(','), '0,0,0,0,0,0,0,0,0');
  assert(jsb.Device.getDeviceMotionValue() === m, 'the same array every call');
  assertEqual(jsb.Device.prototype.getDPI, undefined);
  var log = captureLog(function() { jsb.Device.getDPI(1); });
  assert(has(log, 'wrong number of arguments: 1, was expecting 0'), log);
});

// ---- PlistParser ----

function plist(body) {
  return '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">' + body + '</plist>';
}

test('property lists parse to script objects (table)', function() {
  var parser = jsb.PlistParser.getInstance();
  assert(parser === jsb.PlistParser.getInstance(), 'one parser object');
  assert(parser.init('UTF-8'));
  var cases = [
    ['<dict><key>s</key><string>text</string><key>i</key><integer>42</integer><key>r</key><real>1.5</real>' +
     '<key>t</key><true/><key>f</key><false/><key>a</key><array><integer>1</integer><string>x</string></array></dict>',
     {s: 'text', i: 42, r: 1.5, t: true, f: false, a: [1, 'x']}],
    // Quotes, backslashes and control characters are escaped.
    ['<dict><key>q"k</key><string>say "hi" \\ back</string></dict>', {'q"k': 'say "hi" \\ back'}],
    // Line breaks and tabs arrive whole.
    ['<dict><key>m</key><string>two\nlines\n\nand\ta tab\n</string></dict>', {m: 'two\nlines\n\nand\ta tab\n'}],
    // Dates and data are strings.
    ['<dict><key>d</key><date>2020-01-02T03:04:05Z</date><key>b</key><data>AAEC</data></dict>',
     {d: '2020-01-02T03:04:05Z', b: 'AAEC'}],
    ['<array><dict><key>n</key><dict/></dict><array/></array>', [{n: {}}, []]],
    ['<dict><key>neg</key><integer>-7</integer><key>e</key><real>2.5e3</real></dict>', {neg: -7, e: 2500}],
  ];
  cases.forEach(function(c) {
    var got = parser.parse(plist(c[0]));
    assertEqual(JSON.stringify(got), JSON.stringify(c[1]));
  });
});

test('property lists that cannot be JSON give null', function() {
  var parser = jsb.PlistParser.getInstance();
  var bad = [
    '<dict><key>x</key><integer>1,"y":2</integer></dict>',  // no injection through numbers
    '<dict><key>x</key><real>nan</real></dict>',
    '<dict><key>x</key></dict>',
    'not xml at all',
    '',
  ];
  bad.forEach(function(text) { assertEqual(parser.parse(plist(text)), null, text); });
  assertEqual(parser.parse(12), null);
  var log = captureLog(function() { parser.parse(); });
  assert(has(log, 'js_PlistParser_parse : wrong number of arguments: 0, was expecting 1'), log);
});

// ---- LabelRenderer ----

test('label renderer init shares its records and their description', function() {
  assertEqual(jsb.__isLittleEndian__, true);
  assertEqual(jsb.LabelRenderer.extend, undefined);
  var cfg = jsb.LabelRenderer._cfgFields;
  assertEqual(JSON.stringify(cfg.updateFlags), '{"type":"int32","offset":0,"size":4}');
  assertEqual(cfg.fontSizeRetina.offset, 8);
  var lf = jsb.LabelRenderer._layoutFields;
  assertEqual(Object.keys(lf).join(','),
              'lineHeight,outlineSize,spaceX,width,height,anchorX,anchorY,shadowX,shadowY,shadowBlur,' +
              'shadowColor,color,outlineColor,wrap,bold,italic,underline,valign,halign,overflow');
  assertEqual(JSON.stringify(lf.shadowColor), '{"type":"Color4B","offset":40,"size":4}');
  assertEqual(JSON.stringify(lf.overflow), '{"type":"int8","offset":58,"size":1}');
  assertEqual(lf.wrap.type, 'bool');

  var r = new jsb.LabelRenderer();
  var component = {node: {}};
  r.init(component);
  assertEqual(r._cfg.byteLength, 12);
  assertEqual(r._layout.byteLength, 60);
  var c = new DataView(r._cfg);
  assertEqual(c.getInt32(0, true), -1);
  assertEqual(c.getFloat32(4, true), 20);
  assertEqual(c.getFloat32(8, true), 0);
  var l = new DataView(r._layout);
  assertEqual(l.getFloat32(lf.anchorX.offset, true), 0.5);
  assertEqual(l.getFloat32(lf.anchorY.offset, true), 0.5);
  assertEqual(l.getInt32(lf.shadowBlur.offset, true), -1);
  assertEqual(l.getInt8(lf.valign.offset), 1);
  assertEqual(l.getInt8(lf.halign.offset), 1);
  assertEqual(l.getFloat32(lf.width.offset, true), 0);
  assert(r.getJsComponent() === component, 'init keeps the component');
  var log = captureLog(function() { r.init(); r.init(5); });
  assert(has(log, 'wrong number of arguments: 0, was expecting 1'), log);
  assert(has(log, 'wrong number of arguments: 1, was expecting 1'), log);
});

// init makes both records before it stores either: a collection while the
// first is stored (here a setter of this object's "_cfg") must not take the
// second.
test('label renderer init survives a collection while it stores its records', function() {
  var r = new jsb.LabelRenderer();
  var stored = [];
  Object.defineProperty(r, '_cfg', {
    configurable: true,
    set: function(v) {
      stored.push(v);
      __jsb_gc__();
      Object.defineProperty(this, '_cfg', {value: v, writable: true, configurable: true});
    }
  });
  var log = captureLog(function() { r.init({node: {}}); });
  assertEqual(log.indexOf('the records must be'), -1, log);
  assertEqual(stored.length, 1);
  assertEqual(r._cfg.byteLength, 12);
  assert(r._layout instanceof ArrayBuffer, '_layout is ' + r._layout);
  assertEqual(r._layout.byteLength, 60);
  assertEqual(new DataView(r._layout).getFloat32(jsb.LabelRenderer._layoutFields.anchorX.offset, true), 0.5);
  r.render();
});

test('label renderer component, effect and node arguments', function() {
  var r = new jsb.LabelRenderer();
  assertEqual(r.getJsComponent(), null);
  var comp = {};
  r.setJsComponent(comp);
  assert(r.getJsComponent() === comp);
  r.setJsComponent(null);
  assertEqual(r.getJsComponent(), null);
  r.setEffect(null);
  r.bindNodeProxy(undefined);
  r.render();  // nothing to draw: no records yet
  var log = captureLog(function() {
    r.setEffect(3);
    r.bindNodeProxy({});
    r.setJsComponent(7);
    jsb.LabelRenderer.prototype.render();
  });
  assert(has(log, 'js_engine_LabelRenderer_setEffect : Error processing arguments'), log);
  assert(has(log, 'js_engine_LabelRenderer_bindNodeProxy : Error processing arguments'), log);
  assert(has(log, 'js_engine_LabelRenderer_setJsComponent : Error processing arguments'), log);
  assert(has(log, 'js_engine_LabelRenderer_render : Invalid Native Object'), log);
});

test('label renderer ctor on an object that has a renderer replaces it', function() {
  var ctorCalls = 0;
  var o = new jsb.LabelRenderer();
  o._ctor = function(a) { ctorCalls += a; };
  o.init({});
  var before = aliveWrappers();
  var log = captureLog(function() { o.ctor(2); o.ctor(3); });
  assertEqual(log.indexOf('already holds'), -1, log);
  assertEqual(ctorCalls, 5);
  assertEqual(o.getJsComponent(), null);  // a fresh renderer
  o.init({});
  o.render();
  // A plain object becomes a label renderer through ctor.
  var p = Object.create(jsb.LabelRenderer.prototype);
  p.ctor();
  assertEqual(p.getJsComponent(), null);
  collectGarbage();
  assert(aliveWrappers() <= before + 2, 'no wrapper left behind: ' + aliveWrappers() + ' vs ' + before);
});

test('the renderer keeps its component alive', function() {
  var r = new jsb.LabelRenderer();
  (function() { r.init({node: {}}); r.setJsComponent({a: 1}); })();
  collectGarbage();
  assertEqual(r.getJsComponent().a, 1);
  r.render();
});

test('a text getter that replaces the renderer during render is survived', function() {
  var r = new jsb.LabelRenderer();
  r.init({});
  var calls = 0;
  Object.defineProperty(r, 'string', {get: function() { ++calls; this.ctor(); collectGarbage(); return 'x'; }});
  r.fontPath = 'missing.ttf';
  r.render();
  r.render();
  assertEqual(calls, 2);
});

// ---- FileUtils on a temporary folder ----

test('file access on a temporary folder', function() {
  var fu = jsb.FileUtils.getInstance();
  assert(fu === jsb.FileUtils.getInstance(), 'one object while alive');
  var dir = tempPath('files/');
  assert(fu.createDirectory(dir));
  assert(fu.isDirectoryExist(dir));
  assert(fu.writeStringToFile('hello', dir + 'a.txt'));
  assertEqual(fu.getStringFromFile(dir + 'a.txt'), 'hello');
  assertEqual(fu.getFileSize(dir + 'a.txt'), 5);
  assert(fu.isFileExist(dir + 'a.txt'));
  assert(fu.isAbsolutePath(dir));
  assertEqual(fu.getFileExtension(dir + 'a.TXT'), '.txt');
  var bytes = new Uint8Array([0, 1, 2, 255]);
  assert(fu.writeDataToFile(bytes, dir + 'b.bin'));
  var back = fu.getDataFromFile(dir + 'b.bin');
  assertEqual(Array.prototype.join.call(new Uint8Array(back.buffer || back), ','), '0,1,2,255');
  // renameFile: two paths, or a directory and two names.
  assert(fu.renameFile(dir + 'a.txt', dir + 'c.txt'));
  assert(fu.renameFile(dir, 'c.txt', 'd.txt'));
  assert(fu.isFileExist(dir + 'd.txt'));
  var log = captureLog(function() { fu.renameFile(dir + 'd.txt'); fu.renameFile(1, 2, 3, 4); });
  assert(has(log, 'wrong number of arguments: 1\n'), log);
  assert(has(log, 'wrong number of arguments: 4\n'), log);
  assert(fu.isFileExist(dir + 'd.txt'), 'nothing renamed');
  // Value maps and vectors.
  assert(fu.writeValueMapToFile({k: 'v', n: 3, list: ['a', 'b']}, dir + 'm.plist'));
  var map = fu.getValueMapFromFile(dir + 'm.plist');
  assertEqual(map.k, 'v');
  assertEqual(String(map.n), '3');
  assertEqual(map.list.join(','), 'a,b');
  assert(fu.writeValueVectorToFile(['x', 'y'], dir + 'v.plist'));
  assertEqual(fu.getValueVectorFromFile(dir + 'v.plist').join(','), 'x,y');
  // Listing, recursively into an array that is cut to length.
  fu.createDirectory(dir + 'sub/');
  fu.writeStringToFile('z', dir + 'sub/z.txt');
  var list = fu.listFiles(dir);
  assert(list.some(function(p) { return /d\.txt$/.test(p); }), list.join(' '));
  var all = ['old', 'old', 'old', 'old', 'old', 'old', 'old', 'old', 'old', 'old'];
  fu.listFilesRecursively(dir, all);
  assert(all.some(function(p) { return /sub\/z\.txt$/.test(p); }), all.join(' '));
  assert(all.indexOf('old') < 0, all.join(' '));
  fu.listFilesRecursively(dir + 'missing/', all);
  assertEqual(all.length, 0);
  log = captureLog(function() { fu.listFilesRecursively(dir, 'x'); fu.listFilesRecursively(dir); });
  assert(has(log, 'js_engine_FileUtils_listFilesRecursively : 2nd argument should be an Array'), log);
  assert(has(log, 'wrong number of arguments: 1, was expecting 2'), log);
  // Removing.
  assert(fu.removeFile(dir + 'd.txt'));
  assert(!fu.isFileExist(dir + 'd.txt'));
  assertEqual(fu.getFileSize(dir + 'gone.txt'), 0);  // the native answer for a missing file
  assert(fu.removeDirectory(dir));
  assert(!fu.isDirectoryExist(dir));
  assertEqual(fu.isFileExist(undefined), false);
});

test('file access search paths and defaults', function() {
  var fu = jsb.FileUtils.getInstance();
  var saved = fu.getSearchPaths();
  fu.addSearchPath(tempPath('one/'));
  var paths = fu.getSearchPaths();
  assert(/one\/$/.test(paths[paths.length - 1]), paths.join(' '));
  fu.addSearchPath(tempPath('two/'), true);
  assert(/two\/$/.test(fu.getSearchPaths()[0]), fu.getSearchPaths().join(' '));
  var log = captureLog(function() { fu.addSearchPath('a', true, 3); });
  assert(has(log, 'wrong number of arguments: 3, was expecting 2'), log);
  fu.setSearchPaths(saved);
  assertEqual(fu.getSearchPaths().length, saved.length);
  fu.addSearchResolutionsOrder('hd');
  assert(fu.getSearchResolutionsOrder().indexOf('hd/') >= 0, fu.getSearchResolutionsOrder().join(' '));
  fu.setSearchResolutionsOrder(['']);
  assertEqual(fu.normalizePath('a/./b/../c'), 'a/c');
  assertEqual(fu.getFileDir('a/b/c.txt'), 'a/b');
  fu.setPopupNotify(false);
  assertEqual(fu.isPopupNotify(), false);
  fu.setPopupNotify(true);
  assert(fu.getWritablePath().length > 0);
  log = captureLog(function() { jsb.FileUtils.prototype.getWritablePath(); });
  assert(has(log, 'js_engine_FileUtils_getWritablePath : Invalid Native Object'), log);
});

test('getValueMapFromData never reads past the string', function() {
  var fu = jsb.FileUtils.getInstance();
  var text = plist('<dict><key>a</key><string>b</string></dict>');
  assertEqual(fu.getValueMapFromData(text, text.length).a, 'b');
  assertEqual(fu.getValueMapFromData(text, 1 << 30).a, 'b');  // clamped to the length
  assertEqual(Object.keys(fu.getValueMapFromData(text, -5)).length, 0);
  assertEqual(Object.keys(fu.getValueMapFromData(text, 10)).length, 0);
});

// ---- fonts ----

test('loadFont registers a family by its url, first file kept', function() {
  var fu = jsb.FileUtils.getInstance();
  var dir = tempPath('fontdir/');
  fu.createDirectory(dir + 'fonts/');
  assert(fu.writeDataToFile(fu.getDataFromFile(FONT), dir + 'fonts/Title.ttf'));
  fu.addSearchPath(dir);
  assertEqual(jsb.loadFont('Title', "url('fonts/Title.ttf')"), 'Title');
  assertEqual(jsb.loadFont('Spaced', "url(  ' fonts/Title.ttf '  )"), 'Spaced');
  assertEqual(jsb.loadFont('Two', "url('fonts/Title.ttf'), url('fonts/none.ttf')"), 'Two');
  var log = captureLog(function() {
    assertEqual(jsb.loadFont('Dq', 'url("fonts/Title.ttf")'), null);
    assertEqual(jsb.loadFont('Missing', "url('fonts/none.ttf')"), null);
  });
  assert(has(log, "Font () doesn't exist!"), log);
  assert(has(log, "Font (fonts/none.ttf) doesn't exist!"), log);
  assert(fu.writeStringToFile('not a font', dir + 'fonts/Other.ttf'));
  assertEqual(jsb.loadFont('Title', "url('fonts/Other.ttf')"), 'Title');  // the first file stays
  log = captureLog(function() { jsb.loadFont('x'); });
  assert(has(log, 'wrong number of arguments: 1, was expecting 2'), log);
  // The canvas draws with the registered family.
  var ctx = new jsb.CanvasRenderingContext2D(40, 30);
  var inked = 0;
  ctx._setCanvasBufferUpdatedCallback(function(px) {
    inked = 0;
    for (var i = 3; i < px.length; i += 4) if (px[i] > 0) ++inked;
  });
  ctx.font = '24px Title';
  ctx.fillStyle = '#ffffff';
  ctx.fillText('W', 4, 26);
  assert(inked > 10, 'text drawn: ' + inked);
});

// ---- sys.localStorage ----

test('local store items, keys and counts', function() {
  var ls = sys.localStorage;
  ls.clear();
  assertEqual(ls.length, 0);
  assertEqual(ls.getItem('missing'), null);
  ls.setItem('a', 1);
  ls.setItem('b', {x: 1});
  ls.setItem('c', 'three');
  assertEqual(ls.getItem('a'), '1');
  assertEqual(ls.getItem('b'), '[object Object]');
  assertEqual(ls.length, 3);
  assertEqual(ls.key(0), 'a');
  assertEqual(ls.key(true), 'b');
  assertEqual(ls.key(5), '');
  var log = captureLog(function() { assertEqual(ls.key(-1), ''); });
  assert(has(log, 'Less than zero'), log);
  log = captureLog(function() { ls.clear(1); ls.key('x'); ls.getItem(); ls.setItem('k'); });
  assert(has(log, 'Invalid number of arguments'), log);
  assert(has(log, 'Error processing arguments'), log);
  assertEqual(ls.length, 3, 'clear with an argument clears nothing');
  ls.removeItem('b');
  assertEqual(ls.getItem('b'), null);
  assertEqual(ls.length, 2);
});

// ---- jsb.onError ----

test('onError takes only a function', function() {
  var log = captureLog(function() { jsb.onError(); jsb.onError(3); });
  assert(has(log, 'expect 1 arguments of Function type, 0 provided'), log);
  assert(has(log, 'expect 1 arguments of Function type, 1 provided'), log);
  jsb.onError(function() {});
});

// ---- FileUtils.setDelegate (last: it replaces the file-access instance) ----

test('setDelegate never leaves a script object on a deleted instance', function() {
  var fu = jsb.FileUtils.getInstance();
  var searchPaths = fu.getSearchPaths();
  var writable = fu.getWritablePath();
  jsb.FileUtils.setDelegate(fu);  // the current instance: nothing changes
  assertEqual(fu.getWritablePath(), writable);
  var log = captureLog(function() { jsb.FileUtils.setDelegate(3); });
  assert(has(log, 'js_engine_FileUtils_setDelegate : Error processing arguments'), log);
  jsb.FileUtils.setDelegate(null);
  log = captureLog(function() {
    assertEqual(fu.getWritablePath(), undefined);
    jsb.FileUtils.setDelegate(fu);  // a cut-loose object is no instance
  });
  assert(has(log, 'js_engine_FileUtils_getWritablePath : Invalid Native Object'), log);
  assert(has(log, 'js_engine_FileUtils_setDelegate : Error processing arguments'), log);
  var again = jsb.FileUtils.getInstance();
  assert(again !== fu, 'a new object for the new instance');
  again.setSearchPaths(searchPaths);
  again.setWritablePath(writable);
  assertEqual(again.getWritablePath(), writable);
});

// ---- hostile values ----

test('any value to any member neither crashes nor throws', function() {
  var big = new Array(1 << 16).join('\u00e9');
  var values = [undefined, null, 0, -1, 1e308, -1e308, NaN, Infinity, true, '', 'x', big, {}, [],
                [1, 2], new Uint8Array(4), function() {}, {valueOf: function() { return 3; }}];
  function pick(i, k) { return values[(i * 7 + k * 3) % values.length]; }
  function hammer(target, names, rounds) {
    names.forEach(function(name, n) {
      var fn = target[name];
      if (typeof fn !== 'function') return;
      for (var i = 0; i < rounds; ++i) {
        var args = [];
        for (var k = 0; k < (i + n) % 7; ++k) args.push(pick(i + n, k));
        fn.apply(target, args);
      }
    });
  }
  var log = captureLog(function() {
    var ctx = new jsb.CanvasRenderingContext2D(16, 16);
    hammer(ctx, Object.getOwnPropertyNames(jsb.CanvasRenderingContext2D.prototype), 12);
    ['_width', '_height', 'lineWidth', 'font', 'fillStyle', 'textAlign'].forEach(function(p) {
      values.forEach(function(v) { ctx[p] = v; });
    });
    hammer(jsb.CanvasRenderingContext2D.prototype, ['fillText', 'measureText', 'clearRect'], 3);
    values.forEach(function(v) { new jsb.CanvasRenderingContext2D(v, v); });
    var r = new jsb.LabelRenderer();
    hammer(r, Object.getOwnPropertyNames(jsb.LabelRenderer.prototype).filter(function(n) { return n !== 'ctor'; }), 12);
    r.init({});
    r.string = big;
    r.fontPath = 'missing.ttf';
    r.render();
    hammer(jsb.Device, Object.getOwnPropertyNames(jsb.Device), 6);
    var parser = jsb.PlistParser.getInstance();
    hammer(parser, ['parse', 'init'], 12);
    parser.parse('<plist>' + new Array(2000).join('<array>') + '</plist>');
    var fu = jsb.FileUtils.getInstance();
    hammer(fu, ['fullPathForFilename', 'getStringFromFile', 'getDataFromFile', 'isAbsolutePath', 'normalizePath',
                'getValueVectorFromFile', 'getFileDir', 'getValueMapFromFile', 'getFileSize', 'getValueMapFromData',
                'isFileExist', 'fullPathFromRelativeFile', 'getSuitableFOpen', 'getFileExtension', 'isDirectoryExist',
                'listFiles'], 12);
    hammer(sys.localStorage, ['getItem', 'key'], 12);
    hammer(jsb, ['loadFont'], 12);
  });
  assert(log.length > 0);
});
