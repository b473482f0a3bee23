// The gfx namespace against hostile scripts: lists claiming 2^32-1
// elements, getters and valueOf that destroy the device in the middle of a
// call, detached buffers, unchecked draw ranges and streams. Each call is
// refused cleanly (one log line or the binding's failure) and the device
// still draws afterwards.

var GL = {FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401, UNSIGNED_SHORT: 0x1403, STATIC_DRAW: 0x88E4,
          RGBA: 0x1908, TRIANGLES: 4};

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }
function count(log, text) { return log.split(text).length - 1; }
function device() { return gfx.Device.getInstance(); }

function hugeSparse() {
  var a = [];
  a.length = 4294967295;
  return a;
}

// A buffer whose array buffer is detached (a WebAssembly memory that grew
// hands out a new buffer and detaches the old one).
function detachedBytes() {
  var memory = new WebAssembly.Memory({initial: 1});
  var view = new Uint8Array(memory.buffer, 0, 16);
  memory.grow(1);
  return view;
}

function quad(dev) {
  var vf = new gfx.VertexFormatNative([{name: 'a_position', type: GL.FLOAT, num: 2}]);
  var vb = new gfx.VertexBuffer();
  vb.init(dev, vf, GL.STATIC_DRAW, new Float32Array([-1, -1, 1, -1, 1, 1, -1, 1]), 4);
  var ib = new gfx.IndexBuffer();
  ib.init(dev, GL.UNSIGNED_SHORT, GL.STATIC_DRAW, new Uint16Array([0, 1, 2, 0, 2, 3]), 6);
  var program = new gfx.Program();
  program.init(dev, 'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
               'void main() { gl_FragColor = vec4(1.0); }');
  program.link();
  return {vf: vf, vb: vb, ib: ib, program: program};
}

test('lists claiming 2^32-1 elements are read only as far as the call can use', function() {
  var dev = device();
  var log = captureLog(function() {
    var a = hugeSparse();
    a[0] = {name: 'a_position', type: GL.FLOAT, num: 2};
    var vf = new gfx.VertexFormatNative(a);
    assert(vf instanceof gfx.VertexFormatNative);
  });
  has(log, 'only the first 64 are read');
  log = captureLog(function() {
    var fb = new gfx.FrameBuffer();
    assertEqual(fb.init(dev, 4, 4, {colors: hugeSparse()}), true);
  });
  has(log, 'colour buffers: only the first');
  log = captureLog(function() {
    var t = new gfx.Texture2D();
    t.init(dev, {width: 2, height: 2, glInternalFormat: GL.RGBA, glFormat: GL.RGBA, glType: GL.UNSIGNED_BYTE,
                 images: hugeSparse()});
  });
  has(log, 'only the first 16 are read');
  assertEqual(count(log, "Texture image isn't a typed array object or null!"), 1, 'one line for the bad list');
});

test('draws with buffers that have no GL buffer are skipped', function() {
  var dev = device();
  var q = quad(dev);
  var bare = new gfx.VertexBuffer();
  bare._format = {_nativeObj: q.vf};
  var log = captureLog(function() {
    dev.setVertexBuffer(0, bare);
    dev.setProgram(q.program);
    dev.draw(0, 3);
  });
  has(log, 'vertex buffer without GL buffer');
  var noIndices = new gfx.IndexBuffer();
  noIndices._bytesPerIndex = 2;
  log = captureLog(function() {
    dev.setVertexBuffer(0, q.vb);
    dev.setIndexBuffer(noIndices);
    dev.setProgram(q.program);
    dev.draw(4096, 3);
  });
  has(log, 'index buffer without GL buffer');
  q.ib.destroy();
  log = captureLog(function() {
    dev.setVertexBuffer(0, q.vb);
    dev.setIndexBuffer(q.ib);
    dev.setProgram(q.program);
    dev.draw(0, 6);
  });
  has(log, 'index buffer without GL buffer');
});

test('draw ranges and streams beyond the device are refused', function() {
  var dev = device();
  var q = quad(dev);
  var before = dev.getDrawCalls();
  var log = captureLog(function() {
    dev.setVertexBuffer(0, q.vb);
    dev.setProgram(q.program);
    dev.draw(0, 2147483647);
    dev.setVertexBuffer(0, q.vb);
    dev.setIndexBuffer(q.ib);
    dev.setProgram(q.program);
    dev.draw(0, 2147483647);
    dev.setVertexBuffer(2147483647, q.vb);
  });
  has(log, 'refused: stream 0 holds 32 bytes');
  has(log, 'refused: the index buffer holds 12 bytes');
  has(log, 'Vertex stream 2147483647 refused');
  assertEqual(dev.getDrawCalls(), before);
  dev.setVertexBuffer(0, q.vb);
  dev.setIndexBuffer(q.ib);
  dev.setProgram(q.program);
  dev.draw(0, 6);
  assertEqual(dev.getDrawCalls(), before + 1);
});

test('updates with a detached buffer say so', function() {
  var dev = device();
  var q = quad(dev);
  [q.vb, q.ib].forEach(function(buffer) {
    var result = 0;
    var log = captureLog(function() { result = buffer.update(0, detachedBytes()); });
    assertEqual(result, undefined);
    has(log, 'get typed array data failed!');
  });
});

test('a getter that destroys the device during init leaves nothing pointing at it', function() {
  var dev = device();
  var t = new gfx.Texture2D();
  var log = captureLog(function() {
    var options = {width: 2, height: 2, glInternalFormat: GL.RGBA, glFormat: GL.RGBA, glType: GL.UNSIGNED_BYTE};
    Object.defineProperty(options, 'images', {get: function() { gfx.Device.destroy(); return [null]; }});
    t.init(dev, options);
  });
  has(log, 'Invalid Native Object');
  // The old device object is detached; a new one is made on request.
  log = captureLog(function() { dev.draw(0, 3); });
  has(log, 'Invalid Native Object');
  var fresh = device();
  assert(fresh !== dev);
  assertEqual(t.init(fresh, {width: 2, height: 2, glInternalFormat: GL.RGBA, glFormat: GL.RGBA,
                             glType: GL.UNSIGNED_BYTE, images: [null]}), true);
});

test('a device made again while a frame buffer reads its options is not the one it was made with', function() {
  // The getter destroys the device and makes the next one, which the
  // allocator tends to place where the old one was: the colour limit is
  // then no device's (the default), never the newcomer's.
  var dev = device();
  var fb = new gfx.FrameBuffer();
  var colors = [];
  colors.length = 12;
  var options = {};
  Object.defineProperty(options, 'colors', {get: function() { gfx.Device.destroy(); device(); return colors; }});
  var log = captureLog(function() { assertEqual(fb.init(dev, 4, 4, options), true); });
  assertEqual(count(log, 'colour buffers: only the first'), 0, log);
  log = captureLog(function() {
    var again = new gfx.FrameBuffer();
    colors.length = 17;
    assertEqual(again.init(device(), 4, 4, {colors: colors}), true);
  });
  has(log, '17 colour buffers: only the first');
});

test('valueOf that would destroy the device during a device call fails the call', function() {
  var dev = device();
  var q = quad(dev);
  var log = captureLog(function() {
    dev.setVertexBuffer(0, q.vb, {valueOf: function() { gfx.Device.destroy(); return 0; }});
  });
  has(log, 'Failed to invoke js_gfx_DeviceGraphics_setVertexBuffer');
  device().setVertexBuffer(0, q.vb);
});

test('buffers and textures made before the device was destroyed stay usable', function() {
  var dev = device();
  var q = quad(dev);
  var t = new gfx.Texture2D();
  assertEqual(t.init(dev, {width: 2, height: 2, glInternalFormat: GL.RGBA, glFormat: GL.RGBA,
                           glType: GL.UNSIGNED_BYTE, images: [null]}), true);
  gfx.Device.destroy();
  q.ib.update(0, new Uint16Array([0, 1, 2]));
  t.updateImage({image: new Uint8Array(16), width: 2, height: 2, level: 0});
  var fresh = device();
  fresh.setVertexBuffer(0, q.vb);
  fresh.setIndexBuffer(q.ib);
  fresh.setProgram(q.program);
  fresh.draw(0, 6);
  assertEqual(fresh.getDrawCalls(), 1);
});
