// jsb.loadImage and jsb.saveImageData seen from script: results arrive on
// the main thread through the scheduler, never during the call.

var FIXTURES = '../fixtures/images/';
// fixtures/images/rgba.png as a data URL.
var RGBA_PNG_URL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAYAAAC09K7GAAAABGdBTUEAALGPC/xhBQAAACBjSFJNAAB6JgAAgIQAAPoAAACA6AAAdTAAAOpgAAA6mAAAF3CculE8AAAABmJLR0QA/wD/AP+gvaeTAAAAB3RJTUUH6gwNFBkVoWPhxwAAACRJREFUCNdj5BJh/W/DwHAOhlkY3BjeMDBowDGSQMAbBoaANwBAeg12Fk9T+QAAACV0RVh0ZGF0ZTpjcmVhdGUAMjAyNi0xMi0xM1QyMDoyNToxOSswMDowMMfJjREAAAAldEVYdGRhdGU6bW9kaWZ5ADIwMjYtMTItMTNUMjA6MjU6MTkrMDA6MDC2lDWtAAAAAElFTkSuQmCC';

// The 4x3 fixture pattern: R = 10 + 60x, G = 20 + 70y, B = 5 + 40xy, A = 255 - 50x - 20y.
function pattern() {
  var out = [];
  for (var y = 0; y < 3; ++y)
    for (var x = 0; x < 4; ++x)
      out.push(10 + 60 * x, 20 + 70 * y, 5 + 40 * x * y, 255 - 50 * x - 20 * y);
  return out;
}

// Loads `path` and waits for the callback; returns its arguments.
function loadAndWait(path) {
  var got = null;
  jsb.loadImage(path, function() { got = Array.prototype.slice.call(arguments); });
  assertEqual(got, null, 'the callback runs only from the main-thread queue');
  assert(waitFor(function() { return got !== null; }, 10000), 'no callback for ' + path.slice(0, 40));
  return got;
}

test('a PNG file arrives as an image object', function() {
  var args = loadAndWait(FIXTURES + 'rgba.png');
  assertEqual(args.length, 1);
  var img = args[0];
  assertEqual([img.width, img.height, img.bpp, img.hasAlpha, img.compressed].join(), '4,3,32,true,false');
  assertEqual([img.glFormat, img.glInternalFormat, img.glType].join(), '6408,6408,5121');
  assert(img.data instanceof Uint8Array);
  assertEqual(Array.from(img.data).join(), pattern().join());
});

test('a data URL decodes like the file', function() {
  var args = loadAndWait(RGBA_PNG_URL);
  assertEqual(args.length, 1);
  assertEqual(Array.from(args[0].data).join(), pattern().join());
});

test('a grey PNG arrives as opaque RGBA with equal channels', function() {
  var img = loadAndWait(FIXTURES + 'grey.png')[0];
  assertEqual([img.bpp, img.hasAlpha, img.glFormat, img.data.length].join(), '32,true,6408,48');
  for (var i = 0; i < img.data.length; i += 4) {
    assert(img.data[i] === img.data[i + 1] && img.data[i] === img.data[i + 2] && img.data[i + 3] === 255,
           'pixel ' + i / 4);
  }
});

test('a saved PNG reads back exactly', function() {
  var path = tempPath('saved.png');
  assertEqual(jsb.saveImageData(new Uint8Array(pattern()), 4, 3, path), true);
  var args = loadAndWait(path);
  assertEqual(args.length, 1);
  assertEqual(Array.from(args[0].data).join(), pattern().join());
});

test('a saved JPEG reads back close to the pixels', function() {
  var path = tempPath('saved.jpg'), px = [];
  for (var i = 0; i < 64; ++i) px.push(30, 160, 220, 255);
  assertEqual(jsb.saveImageData(new Uint8Array(px), 8, 8, path), true);
  var img = loadAndWait(path)[0];
  assertEqual([img.width, img.height, img.hasAlpha, img.data.length].join(), '8,8,true,256');
  for (var j = 0; j < img.data.length; j += 4) {
    assert(Math.abs(img.data[j] - 30) <= 6 && Math.abs(img.data[j + 1] - 160) <= 6 &&
           Math.abs(img.data[j + 2] - 220) <= 6 && img.data[j + 3] === 255, 'pixel ' + j / 4);
  }
});

test('refused loads fail at once and never call back', function() {
  var calls = 0;
  function cb() { ++calls; }
  var log = captureLog(function() {
    assertEqual(jsb.loadImage('no/such/file.png', cb), undefined);
    assertEqual(jsb.loadImage('data:image/png;base64,', cb), undefined);
    assertEqual(jsb.loadImage('data:image/png;base64,QUJDR', cb), undefined);
  });
  assert(log.indexOf("File (no/such/file.png) doesn't exist!") >= 0, log);
  assert(log.indexOf('Decode base64 image data failed!') >= 0, log);
  waitFor(function() { return false; }, 100);
  assertEqual(calls, 0);
});

test('undecodable bytes call back without an image', function() {
  assertEqual(loadAndWait('data:image/png;base64,iVBORw0KGgo=').length, 0);  // a PNG signature alone
  assertEqual(loadAndWait(tempPath('never-written.png')).length, 0);
});

test('an empty path calls back at once without arguments', function() {
  var got = null;
  jsb.loadImage('', function() { got = arguments.length; });
  assertEqual(got, 0);
});

test('an http URL reports the failure to the callback', function() {
  var log = captureLog(function() {
    var args = loadAndWait('http://127.0.0.1:9/x.png');
    assertEqual(args.length, 1);
    assert(typeof args[0].errorMsg === 'string' && args[0].errorMsg.length > 0, JSON.stringify(args[0]));
  });
  assert(log.indexOf('Getting image from (http://127.0.0.1:9/x.png) failed!') >= 0, log);
});

test('saveImageData refuses other extensions and short buffers', function() {
  var log = captureLog(function() {
    assertEqual(jsb.saveImageData(new Uint8Array(16), 2, 2, tempPath('x.bmp')), false);
    assertEqual(jsb.saveImageData(new Uint8Array(15), 2, 2, tempPath('short.png')), false);
    assertEqual(jsb.saveImageData(new Uint8Array(16), 2, 2), undefined);
  });
  assert(log.indexOf('[ERROR] Failed to invoke js_saveImageData') >= 0, log);
  assert(log.indexOf('wrong number of arguments: 3, was expecting 4') >= 0, log);
  assertEqual(loadAndWait(tempPath('short.png')).length, 0, 'nothing was written');
});
