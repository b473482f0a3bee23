// The gfx namespace from script with a GL context: every class constructed
// and driven, the generated bindings' messages and class checks, the
// hand-written buffer, clear, uniform and frame-buffer functions, texture
// uploads and the ownership of native objects across collection.

var GL = {
  FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401, UNSIGNED_SHORT: 0x1403, UNSIGNED_INT: 0x1405,
  STATIC_DRAW: 0x88E4, DYNAMIC_DRAW: 0x88E8, TEXTURE_2D: 0x0DE1, RGBA: 0x1908,
  DEPTH24_STENCIL8: 0x88F0, DEPTH_COMPONENT16: 0x81A5, TRIANGLES: 4, LINES: 1,
  FUNC_SUBTRACT: 0x800A, FUNC_REVERSE_SUBTRACT: 0x800B, SRC_ALPHA: 0x0302,
  ONE_MINUS_SRC_ALPHA: 0x0303, EQUAL: 0x0202, LEQUAL: 0x0203, REPLACE: 0x1E01, FRONT: 0x0404,
};

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }
function device() { return gfx.Device.getInstance(); }

function positionFormat() {
  return new gfx.VertexFormatNative([{name: 'a_position', type: GL.FLOAT, num: 2}]);
}

function quadBuffers(dev) {
  var vf = positionFormat();
  var vb = new gfx.VertexBuffer();
  vb.init(dev, vf, GL.STATIC_DRAW, new Float32Array([-1, -1, 1, -1, 1, 1, -1, 1]), 4);
  var ib = new gfx.IndexBuffer();
  ib.init(dev, GL.UNSIGNED_SHORT, GL.STATIC_DRAW, new Uint16Array([0, 1, 2, 0, 2, 3]), 6);
  return {vf: vf, vb: vb, ib: ib};
}

// A 16 x 16 frame buffer: an RGBA texture and a depth-stencil render buffer.
function offscreen(dev) {
  var color = new gfx.Texture2D();
  assertEqual(color.init(dev, {width: 16, height: 16, glInternalFormat: GL.RGBA, glFormat: GL.RGBA,
                               glType: GL.UNSIGNED_BYTE, images: [null]}), true);
  var ds = new gfx.RenderBuffer();
  assertEqual(ds.init(dev, GL.DEPTH24_STENCIL8, 16, 16), true);
  var fb = new gfx.FrameBuffer();
  assertEqual(fb.init(dev, 16, 16, {colors: [color], depthStencil: ds}), true);
  dev.setFrameBuffer(fb);
  dev.setViewport(0, 0, 16, 16);
  return {fb: fb, color: color, ds: ds};
}

test('the namespace holds every class with its parents', function() {
  ['GraphicsHandle', 'RenderTarget', 'RenderBuffer', 'VertexBuffer', 'Device', 'Texture', 'Program',
   'Texture2D', 'IndexBuffer', 'FrameBuffer', 'VertexFormatNative'].forEach(function(name) {
    assertEqual(typeof gfx[name], 'function', name);
  });
  var t = new gfx.Texture2D();
  assert(t instanceof gfx.Texture && t instanceof gfx.RenderTarget && t instanceof gfx.GraphicsHandle);
  assert(new gfx.RenderBuffer() instanceof gfx.RenderTarget);
  assert(new gfx.FrameBuffer() instanceof gfx.GraphicsHandle);
  assertEqual(new gfx.GraphicsHandle().getHandle(), 0);
  assertEqual(t.getHandle(), 0);
});

test('getInstance returns one object; classes without constructor give empty objects', function() {
  var dev = device();
  assert(dev === gfx.Device.getInstance());
  var cases = [
    [function() { return new gfx.Device().draw(0, 3); }, 'js_gfx_DeviceGraphics_draw : Invalid Native Object'],
    [function() { return gfx.Device.prototype.draw.call({}, 0, 3); }, 'js_gfx_DeviceGraphics_draw : Invalid Native Object'],
    [function() { return new gfx.Texture().getWidth(); }, 'js_gfx_Texture_getWidth : Invalid Native Object'],
    [function() { return new gfx.RenderTarget().getHandle(); }, 'js_gfx_GraphicsHandle_getHandle : Invalid Native Object'],
    // a native object of another class behind `this` is refused, not trusted
    [function() { return gfx.Texture.prototype.getWidth.call(new gfx.VertexBuffer()); }, 'js_gfx_Texture_getWidth : Invalid Native Object'],
    [function() { return gfx.Device.prototype.getDrawCalls.call(new gfx.Program()); }, 'js_gfx_DeviceGraphics_getDrawCalls : Invalid Native Object'],
  ];
  cases.forEach(function(c) {
    var result = 0;
    var log = captureLog(function() { result = c[0](); });
    assertEqual(result, undefined, c[1]);
    has(log, c[1]);
    has(log, 'Failed to invoke');
  });
});

test('setBlendColor takes the four-byte form, then the packed one', function() {
  var dev = device();
  dev.setBlendColor(1, 2, 3, 4);
  assertEqual(deviceState().blendColor, 0x01020304);
  dev.setBlendColor(0xAABBCCDD);
  assertEqual(deviceState().blendColor, 0xAABBCCDD);
  var log = captureLog(function() { dev.setBlendColor(1, 2); });
  has(log, 'wrong number of arguments: 2\n');
  log = captureLog(function() { dev.setBlendColor(1, 'x', 3, 4); });
  has(log, 'wrong number of arguments: 4\n');
  assertEqual(deviceState().blendColor, 0xAABBCCDD);
});

test('state setters reach the next state', function() {
  var dev = device();
  dev.enableBlend();
  dev.enableDepthTest();
  dev.enableDepthWrite();
  dev.enableStencilTest();
  dev.setBlendEquation(GL.FUNC_SUBTRACT);
  dev.setBlendEqSep(GL.FUNC_SUBTRACT, GL.FUNC_REVERSE_SUBTRACT);
  dev.setBlendFuncSep(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA, 1, 0);
  dev.setDepthFunc(GL.LEQUAL);
  dev.setCullMode(GL.FRONT);
  dev.setPrimitiveType(GL.LINES);
  dev.setStencilFuncFront(GL.EQUAL, 3, 0x0F);
  dev.setStencilOpFront(GL.REPLACE, GL.REPLACE, GL.REPLACE, 0xFF);
  dev.setStencilFuncBack(GL.EQUAL, 1, 0xF0);
  dev.setStencilOpBack(GL.REPLACE, GL.REPLACE, GL.REPLACE, 0x3);
  var s = deviceState();
  assert(s.blend && s.depthTest && s.depthWrite && s.stencilTest);
  assertEqual(s.blendEq, GL.FUNC_SUBTRACT);
  assertEqual(s.blendAlphaEq, GL.FUNC_REVERSE_SUBTRACT);
  assertEqual(s.blendSrc, GL.SRC_ALPHA);
  assertEqual(s.blendDst, GL.ONE_MINUS_SRC_ALPHA);
  assertEqual(s.blendSrcAlpha, 1);
  assertEqual(s.depthFunc, GL.LEQUAL);
  assertEqual(s.cullMode, GL.FRONT);
  assertEqual(s.primitiveType, GL.LINES);
  assertEqual(s.stencilFuncFront, GL.EQUAL);
  assertEqual(s.stencilRefFront, 3);
  assertEqual(s.stencilMaskFront, 0x0F);
  assertEqual(s.stencilFailOpFront, GL.REPLACE);
  assertEqual(s.stencilFuncBack, GL.EQUAL);
  assertEqual(s.stencilWriteMaskBack, 0x3);
});

test('setVertexBuffer: start defaults to 0; counts outside 2..3 are refused', function() {
  var dev = device();
  var q = quadBuffers(dev);
  dev.setVertexBuffer(1, q.vb);
  var s = deviceState();
  assert(s.vertexBuffers[1] === q.vb, 'the same script object comes back');
  assertEqual(s.vertexBufferOffsets[1], 0);
  dev.setVertexBuffer(1, q.vb, 5);
  assertEqual(deviceState().vertexBufferOffsets[1], 5);
  var log = captureLog(function() { dev.setVertexBuffer(1, q.vb, 5, 6); });
  has(log, 'wrong number of arguments: 4, was expecting 3');
  log = captureLog(function() { dev.setVertexBuffer(1); });
  has(log, 'wrong number of arguments: 1, was expecting 3');
});

test('object arguments are class-checked; null passes a null pointer', function() {
  var dev = device();
  var q = quadBuffers(dev);
  var cases = [
    [function() { dev.setFrameBuffer(3); }, 'js_gfx_DeviceGraphics_setFrameBuffer : Error processing arguments'],
    [function() { dev.setFrameBuffer(new gfx.Texture2D()); }, 'js_gfx_DeviceGraphics_setFrameBuffer : Error processing arguments'],
    [function() { dev.setIndexBuffer(q.vb); }, 'js_gfx_DeviceGraphics_setIndexBuffer : Error processing arguments'],
    [function() { dev.setProgram({}); }, 'js_gfx_DeviceGraphics_setProgram : Error processing arguments'],
    [function() { dev.setVertexBuffer(0, q.ib); }, 'js_gfx_DeviceGraphics_setVertexBuffer : Error processing arguments'],
    [function() { dev.draw('x', 3); }, 'js_gfx_DeviceGraphics_draw : Error processing arguments'],
    [function() { dev.draw(true, 3); }, 'js_gfx_DeviceGraphics_draw : Error processing arguments'],
    [function() { dev.getCapacity(1); }, 'wrong number of arguments: 1, was expecting 0'],
    [function() { dev.enableBlend(1); }, 'wrong number of arguments: 1, was expecting 0'],
  ];
  cases.forEach(function(c) { has(captureLog(c[0]), c[1]); });
  dev.setIndexBuffer(q.ib);
  assert(deviceState().indexBuffer === q.ib);
  dev.setIndexBuffer(null);
  assertEqual(deviceState().indexBuffer, null);
  dev.setFrameBuffer(null);
  assertEqual(deviceState().frameBuffer, null);
  assertEqual(dev.getCapacity(), undefined);
});

test('vertex formats from script descriptions', function() {
  var vf = new gfx.VertexFormatNative([
    {name: 'a_position', type: GL.FLOAT, num: 2},
    {name: 'a_color', type: GL.UNSIGNED_BYTE, num: 4, normalize: true},
    7,
    {name: 'a_uv0', type: GL.FLOAT, num: 2},
  ]);
  var layout = vertexFormatLayout(vf);
  assertEqual(layout.bytes, 20);
  assertEqual(__describe(layout.elements.map(function(e) { return [e.name, e.offset, e.num, e.type, e.normalize]; })),
              '[["a_position",0,2,5126,false],["a_color",8,4,5121,true],["a_uv0",12,2,5126,false]]');
  assertEqual(vertexFormatLayout(new gfx.VertexFormatNative(5)).bytes, 0);
  assertEqual(vertexFormatLayout(new gfx.VertexFormatNative([])).elements.length, 0);
  var made = null;
  var log = captureLog(function() { made = new gfx.VertexFormatNative(); });
  has(log, 'wrong number of arguments: 0\n');
  has(log, 'Failed to invoke js_gfx_VertexFormat_constructor');
  assertEqual(vertexFormatLayout(made), undefined);
  // _ctor still runs after a failed constructor body
  gfx.VertexFormatNative.prototype._ctor = function() { this.ran = arguments.length; };
  try {
    captureLog(function() { made = new gfx.VertexFormatNative(1, 2); });
    assertEqual(made.ran, 2);
    assertEqual(vertexFormatLayout(made), undefined);
    assertEqual(nativeRefCount(made), -1);
  } finally {
    delete gfx.VertexFormatNative.prototype._ctor;
  }
});

test('clear flags follow the keys present', function() {
  var dev = device();
  var target = offscreen(dev);
  dev.clear({color: [1, 0, 0, 1], depth: 0.25, stencil: 9});
  assertEqual(__describe(readPixel(4, 4)), '[255,0,0,255]');
  // colour only: depth and stencil keep their values
  dev.clear({color: [0, 0, 1, 1]});
  assertEqual(__describe(readPixel(4, 4)), '[0,0,255,255]');
  var ds = readDepthStencil(4, 4);
  assert(Math.abs(ds[0] - 0.25) < 1e-3, 'depth ' + ds[0]);
  assertEqual(ds[1], 9);
  // depth and stencil: flags 6, colour untouched
  dev.clear({depth: 0.5, stencil: 3});
  ds = readDepthStencil(4, 4);
  assert(Math.abs(ds[0] - 0.5) < 1e-3, 'depth ' + ds[0]);
  assertEqual(ds[1], 3);
  assertEqual(__describe(readPixel(4, 4)), '[0,0,255,255]');
  // nothing present: nothing cleared
  dev.clear({});
  assertEqual(__describe(readPixel(4, 4)), '[0,0,255,255]');
  // a colour that is not an array: logged, cleared with the default colour
  var log = captureLog(function() { dev.clear({color: 'red'}); });
  has(log, 'Invalid clear color flag!\n');
  assertEqual(__describe(readPixel(4, 4)), '[0,0,0,255]');
  // three components: default colour, flag still set
  dev.clear({color: [1, 1, 1, 1]});
  dev.clear({color: [1, 1, 1]});
  assertEqual(__describe(readPixel(4, 4)), '[0,0,0,255]');
  // a key counts when inherited too, whatever its value
  dev.clear(Object.create({depth: 'x'}));
  assert(Math.abs(readDepthStencil(4, 4)[0] - 1.0) < 1e-3);
  log = captureLog(function() { dev.clear(5); dev.clear(); });
  has(log, 'js_gfx_DeviceGraphics_clear : Error processing arguments');
  has(log, 'wrong number of arguments: 0, was expecting 1');
  dev.setFrameBuffer(null);
});

test('setUniform stores by name hash and value kind', function() {
  var dev = device();
  dev.setUniform('u_flag', true);
  assertEqual(__describe(uniformValue('u_flag')), '{"type":"int","bytes":4,"count":1,"values":[1]}');
  dev.setUniform('u_scale', 0.5);
  assertEqual(__describe(uniformValue('u_scale').values), '[0.5]');
  assertEqual(uniformValue('u_scale').type, 'float');
  dev.setUniform('u_matrix', new Float32Array(16));
  assertEqual(uniformValue('u_matrix').bytes, 64);
  dev.setUniform('u_ints', new Int32Array([1, 2]));
  assertEqual(uniformValue('u_ints').bytes, 8);
  assertEqual(dev.setUniform('u_text', 'no'), undefined);
  dev.setUniform('u_none', null);
  dev.setUniform('u_obj', {});
  assertEqual(uniformValue('u_text'), null);
  assertEqual(uniformValue('u_none'), null);
  assertEqual(uniformValue('u_obj'), null);
  has(captureLog(function() { dev.setUniform('u_x'); }), 'wrong number of arguments: 1, was expecting 2');
});

test('a quad drawn through buffers, program and uniform reaches the pixels', function() {
  var dev = device();
  var target = offscreen(dev);
  var q = quadBuffers(dev);
  var p = new gfx.Program();
  assertEqual(p.init(dev, 'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
                     'uniform vec4 u_color; void main() { gl_FragColor = u_color; }'), true);
  p.link();
  var p2 = new gfx.Program();
  p2.init(dev, 'void main() {}', 'void main() {}');
  assertEqual(p2.getID(), p.getID() + 1);
  assert(p.getHandle() > 0, 'linked');
  // a draw without a program drops the state earlier tests left pending
  has(captureLog(function() { dev.draw(0, 0); }), 'Draw without a program skipped');
  dev.clear({color: [0, 0, 0, 1]});
  dev.resetDrawCalls();
  dev.setVertexBuffer(0, q.vb);
  dev.setIndexBuffer(q.ib);
  dev.setProgram(p);
  dev.setPrimitiveType(GL.TRIANGLES);
  dev.setUniform('u_color', new Float32Array([0, 1, 0, 1]));
  dev.draw(0, 6);
  assertEqual(dev.getDrawCalls(), 1);
  assertEqual(__describe(readPixel(8, 8)), '[0,255,0,255]');
  dev.resetDrawCalls();
  assertEqual(dev.getDrawCalls(), 0);
  dev.setFrameBuffer(null);
  assertEqual(glError(), 0);
});

test('vertex buffers: init, properties, update messages, data callback', function() {
  var dev = device();
  var vf = positionFormat();
  var vb = new gfx.VertexBuffer();
  assertEqual(bufferData(vb), -1);
  vb.init(dev, vf, GL.DYNAMIC_DRAW, new Float32Array(8), 4);
  assertEqual(vb.getBytes(), 32);
  assertEqual(vb._bytes, 32);
  assertEqual(vb.getCount(), 4);
  assertEqual(vb._numVertices, 4);
  assertEqual(vb.getUsage(), GL.DYNAMIC_DRAW);
  assertEqual(vb._usage, GL.DYNAMIC_DRAW);
  vb._numVertices = 3;
  assertEqual(vb.getCount(), 3);
  vb.setCount(4);
  vb.setUsage(GL.STATIC_DRAW);
  assertEqual(vb._usage, GL.STATIC_DRAW);
  assert(vertexBufferFormat(vb) === vf, 'the buffer holds the script format');
  // the data callback reads `_data` when it is a typed array
  assertEqual(bufferData(vb), -1);
  vb._data = new Float32Array(6);
  assertEqual(bufferData(vb), 24);
  vb._data = [1, 2];
  assertEqual(bufferData(vb), -1);
  vb.update(0, new Float32Array(8));
  assertEqual(typeof vb.self(), 'number');
  assertEqual(vb.self(), vb.self());
  assert(vb.self() !== new gfx.VertexBuffer().self());
  var cases = [
    [function() { vb.update(0, [1, 2]); }, "arg1 isn't a typed array!"],
    [function() { vb.update(0, 5); }, "arg1 isn't an object!"],
    [function() { vb.update('x', new Float32Array(2)); }, 'Convert arg0 offset failed!'],
    [function() { vb.update(0); }, 'wrong number of arguments: 1, was expecting 2'],
    [function() { vb.init(dev, vf, 0, null); }, 'wrong number of arguments: 4, was expecting 5'],
    [function() { vb._numVertices = 'x'; }, 'Convert arg0 offset failed!'],
    [function() { vb._format = {_nativeObj: new gfx.Texture2D()}; }, 'js_gfx_VertexBuffer_prop_setFormat : Error processing new value'],
    [function() { vb._format = 3; }, 'js_gfx_VertexBuffer_prop_setFormat : Error processing new value'],
    [function() { gfx.VertexBuffer.prototype.self.call({}); }, 'js_gfx_VertexBuffer_self : Invalid Native Object'],
  ];
  cases.forEach(function(c) { has(captureLog(c[0]), c[1]); });
  assertEqual(vb.getCount(), 4);
  var vf2 = positionFormat();
  vb._format = {_nativeObj: vf2};
  assert(vertexBufferFormat(vb) === vf2);
  // a format of another class reaches the renderer as none: refused there
  var other = new gfx.VertexBuffer();
  has(captureLog(function() { other.init(dev, new gfx.Texture2D(), 0, null, 4); }), 'Vertex format without bytes refused');
  assertEqual(other.getBytes(), 0);
  vb.destroy();
  assertEqual(vb.getHandle(), 0);
});

test('index buffers: format changes alone, count changes alone', function() {
  var dev = device();
  var ib = new gfx.IndexBuffer();
  ib.init(dev, GL.UNSIGNED_SHORT, GL.STATIC_DRAW, new Uint16Array([0, 1, 2, 2, 3, 0]), 6);
  assertEqual(ib._format, GL.UNSIGNED_SHORT);
  assertEqual(ib._bytesPerIndex, 2);
  assertEqual(ib._bytes, 12);
  assertEqual(ib.getBytes(), 12);
  assertEqual(ib._numIndices, 6);
  ib._format = GL.UNSIGNED_INT;
  assertEqual(ib._format, GL.UNSIGNED_INT);
  assertEqual(ib._bytesPerIndex, 2);
  ib.setFormat(GL.UNSIGNED_SHORT);
  assertEqual(ib._format, GL.UNSIGNED_SHORT);
  ib.setCount(3);
  assertEqual(ib.getCount(), 3);
  assertEqual(ib.getBytes(), 12);
  ib._numIndices = 6;
  ib.setBytesPerIndex(2);
  ib._bytesPerIndex = 2;
  ib._usage = GL.DYNAMIC_DRAW;
  assertEqual(ib.getUsage(), GL.DYNAMIC_DRAW);
  ib.update(0, new Uint16Array([3, 2, 1, 0, 1, 2]));
  ib._data = new Uint16Array(3);
  assertEqual(bufferData(ib), 6);
  has(captureLog(function() { ib.update(0, {}); }), "arg1 isn't a typed array!");
  has(captureLog(function() { ib._bytesPerIndex = null; }), 'Convert arg0 offset failed!');
  assertEqual(ib._bytesPerIndex, 2);
  assert(ib.self() !== 0);
  ib.destroy();
});

test('frame buffers attach what the options name', function() {
  var dev = device();
  var color = new gfx.Texture2D();
  color.init(dev, {width: 8, height: 8, images: [null], glFormat: GL.RGBA});
  var depth = gfx.RenderBuffer.create(dev, GL.DEPTH_COMPONENT16, 8, 8);
  var fb = new gfx.FrameBuffer();
  assertEqual(fb.init(dev, 8, 8, {colors: [color], depth: depth}), true);
  assertEqual(fb.getWidth(), 8);
  assertEqual(fb.getHeight(), 8);
  var a = frameBufferAttachments(fb);
  assertEqual(a.colors.length, 1);
  assert(a.colors[0] === color, 'the texture comes back as the same object');
  assert(a.depth === depth);
  assertEqual(a.stencil, null);
  // elements that are not render targets give empty entries; the rest stays
  fb.init(dev, 8, 8, {colors: [new gfx.VertexBuffer(), null, color], stencil: 4});
  a = frameBufferAttachments(fb);
  assertEqual(a.colors.length, 3);
  assertEqual(a.colors[0], null);
  assert(a.colors[2] === color);
  assert(a.depth === depth);
  var cases = [
    [function() { fb.init(dev, 8, 8, null); }, "options argument isn't an object!"],
    [function() { fb.init(dev, 'x', 8, {}); }, 'js_gfx_FrameBuffer_init : Error processing arguments'],
    [function() { fb.init(color, 8, 8, {}); }, 'js_gfx_FrameBuffer_init : Error processing arguments'],
    [function() { fb.init(dev, 8, 8); }, 'wrong number of arguments: 3, was expecting 4'],
  ];
  cases.forEach(function(c) { has(captureLog(c[0]), c[1]); });
  fb.destroy();
  assertEqual(frameBufferAttachments(fb).depth, null);
});

var g_created = null;
test('RenderBuffer.create gives a new object each time', function() {
  var dev = device();
  var a = gfx.RenderBuffer.create(dev, GL.DEPTH_COMPONENT16, 4, 4);
  var b = gfx.RenderBuffer.create(dev, GL.DEPTH_COMPONENT16, 4, 4);
  assert(a !== b);
  assert(a instanceof gfx.RenderBuffer);
  assert(a.getHandle() > 0);
  assertEqual(a.update(8, 8), true);
  assertEqual(nativeRefCount(a), 2);  // the pending autorelease and the script object
  g_created = a;
  has(captureLog(function() { gfx.RenderBuffer.create(dev, 1, 2); }), 'wrong number of arguments: 3, was expecting 4');
});

test('after the autorelease pool the script object owns the render buffer alone', function() {
  assertEqual(nativeRefCount(g_created), 1);
  g_created = null;
});

test('textures: options, image and sub-image uploads', function() {
  var dev = device();
  var t = new gfx.Texture2D();
  var pixels = new Uint8Array(4 * 4 * 4);
  for (var i = 0; i < pixels.length; ++i) pixels[i] = 10;
  assertEqual(t.init(dev, {width: 4, height: 4, glInternalFormat: GL.RGBA, glFormat: GL.RGBA, images: [pixels]}), true);
  assertEqual(t.getWidth(), 4);
  assertEqual(t.getHeight(), 4);
  assertEqual(t.getTarget(), GL.TEXTURE_2D);
  assertEqual(t.isAlphaAtlas(), false);
  t.setAlphaAtlas(true);
  assertEqual(t.isAlphaAtlas(), true);
  assertEqual(readTexture(t)[0], 10);

  // header: x 1, y 2, w 2, h 1, level 0, no flip, no premultiply, 8 bytes
  function subImage(offset, words, pixelBytes, extra) {
    var buffer = new ArrayBuffer(offset + 32 + pixelBytes + (extra || 0));
    var header = new Uint32Array(buffer, offset, 8);
    for (var i = 0; i < 8; ++i) header[i] = words[i];
    var data = new Uint8Array(buffer, offset + 32, pixelBytes);
    for (var i = 0; i < pixelBytes; ++i) data[i] = 200;
    return new Uint8Array(buffer, offset, 32 + pixelBytes);
  }
  t.updateSubImageNative(subImage(0, [1, 2, 2, 1, 0, 0, 0, 8], 8));
  var back = readTexture(t);
  var at = function(x, y) { return back[(y * 4 + x) * 4]; };
  assertEqual(at(1, 2), 200);
  assertEqual(at(2, 2), 200);
  assertEqual(at(0, 2), 10);
  assertEqual(at(3, 2), 10);
  // a view that starts inside its buffer (the header is read from the view)
  t.updateSubImageNative(subImage(8, [0, 0, 1, 1, 0, 0, 0, 4], 4));
  assertEqual(readTexture(t)[0], 200);

  // a header that announces more pixels than the array holds is refused
  var refusals = [
    subImage(0, [0, 3, 4, 1, 0, 0, 0, 16], 8),        // 16 announced, 8 present
    new Uint8Array(20),                                // shorter than a header
    subImage(0, [0, 3, 4, 1, 0, 0, 0, 0xFFFFFFFF], 0), // a length that would wrap
    [1, 2, 3],                                         // not a typed array
  ];
  refusals.forEach(function(arg, i) {
    var log = captureLog(function() { assertEqual(t.updateSubImageNative(arg), undefined); });
    has(log, 'Convert parameter to TextureSubImageOption failed!');
    has(log, 'js_gfx_Texture2D_updateSubImage : Error processing arguments');
  });
  assertEqual(readTexture(t)[(3 * 4) * 4], 10, 'row 3 untouched');

  var img = new Uint8Array(16);
  for (var i = 0; i < 16; ++i) img[i] = 77;
  t.updateImage({image: img, width: 2, height: 2, level: 0});
  assertEqual(readTexture(t)[0], 77);
  t.updateNative({width: 1, height: 1, images: [new Uint8Array([1, 2, 3, 4])], glFormat: GL.RGBA});
  assertEqual(readTexture(t)[2], 3);

  var cases = [
    [function() { t.init(dev, 5); }, 'Convert parameter to TextureOption failed!'],
    [function() { t.init(dev, 5); }, 'js_gfx_Texture2D_init : Error processing arguments'],
    [function() { t.updateImage(null); }, 'Convert parameter to TextureImageOption failed!'],
    [function() { t.updateNative({images: ['x'], width: 1, height: 1}); }, "Texture image isn't a typed array object or null!"],
    [function() { t.init(new gfx.Program(), {}); }, 'js_gfx_Texture2D_init : Error processing arguments'],
  ];
  cases.forEach(function(c) { has(captureLog(c[0]), c[1]); });
  assertEqual(glError(), 0);
});

// flipY and premultiplyAlpha change what GL receives, never the script's
// array: every path uploads the same texels each time and the array keeps
// the bytes the script wrote (the sub-image's header too).
test('texture uploads with flipY and premultiplyAlpha leave the script array as written', function() {
  var dev = device();
  var rows = [[200, 100, 50, 128, 1, 2, 3, 255], [255, 255, 255, 0, 10, 20, 30, 64]];  // 2x2 RGBA
  function texels(flip, premultiply) {
    var out = [];
    (flip ? [rows[1], rows[0]] : rows).forEach(function(row) {
      row.forEach(function(v, i) {
        out.push(premultiply && i % 4 !== 3 ? Math.floor((row[i - i % 4 + 3] * v + 254) / 255) : v);
      });
    });
    return out.join();
  }
  var paths = {
    init: function(t, data, flip, premultiply) {
      t.init(dev, {width: 2, height: 2, glInternalFormat: GL.RGBA, glFormat: GL.RGBA, images: [data],
                   flipY: flip, premultiplyAlpha: premultiply});
    },
    updateImage: function(t, data, flip, premultiply) {
      t.updateImage({image: data, width: 2, height: 2, level: 0, flipY: flip, premultiplyAlpha: premultiply});
    },
    updateSubImageNative: function(t, data, flip, premultiply) {
      t.updateSubImageNative(data);
    },
  };
  [[false, false], [true, false], [false, true], [true, true]].forEach(function(flags) {
    Object.keys(paths).forEach(function(path) {
      var t = new gfx.Texture2D();
      t.init(dev, {width: 2, height: 2, glInternalFormat: GL.RGBA, glFormat: GL.RGBA, images: [null]});
      var data;
      if (path === 'updateSubImageNative') {
        // header: x 0, y 0, w 2, h 2, level 0, flip, premultiply, 16 bytes; then the pixels
        var buffer = new ArrayBuffer(32 + 16);
        new Uint32Array(buffer, 0, 8).set([0, 0, 2, 2, 0, flags[0] ? 1 : 0, flags[1] ? 1 : 0, 16]);
        data = new Uint8Array(buffer);
        data.set(rows[0].concat(rows[1]), 32);
      } else {
        data = new Uint8Array(rows[0].concat(rows[1]));
      }
      var written = data.join();
      var what = path + ' flipY ' + flags[0] + ' premultiplyAlpha ' + flags[1];
      for (var round = 1; round <= 2; ++round) {
        paths[path](t, data, flags[0], flags[1]);
        assertEqual(readTexture(t).join(), texels(flags[0], flags[1]), what + ', upload ' + round);
        assertEqual(data.join(), written, what + ', the array after upload ' + round);
      }
    });
  });
  assertEqual(glError(), 0);
});

test('_ctor of a gfx class runs after its constructor', function() {
  gfx.Program.prototype._ctor = function(tag) { this.tag = tag; this.id = this.getID(); };
  try {
    var p = new gfx.Program('made');
    assertEqual(p.tag, 'made');
    assertEqual(p.id, 0);
  } finally {
    delete gfx.Program.prototype._ctor;
  }
});

// Objects are made in inner functions: a test's own frame may keep
// temporaries alive across a collection.
test('reference counts across collection and rewrapping', function() {
  var slot = (function() {
    var vb = new gfx.VertexBuffer();
    assertEqual(nativeRefCount(vb), 1);
    var held = holdNative(vb);
    assertEqual(heldRefCount(held), 2);
    assert(rewrapHeld(held) === vb, 'a mapped object comes back as itself');
    return held;
  })();
  collectGarbage();
  assertEqual(heldRefCount(slot), 1, 'the finalizer gave its reference back');
  (function() {
    var again = rewrapHeld(slot);
    assert(again instanceof gfx.VertexBuffer, 'rewrapped with the class of its dynamic type');
    assert(rewrapHeld(slot) === again);
    assertEqual(heldRefCount(slot), 2);
  })();
  collectGarbage();
  assertEqual(heldRefCount(slot), 1);
  releaseHeld(slot);

  slot = (function() { return holdNative(new gfx.Texture2D()); })();
  collectGarbage();
  assertEqual(heldRefCount(slot), 1);
  (function() { assert(rewrapHeld(slot) instanceof gfx.Texture2D); })();
  releaseHeld(slot);
});

test('a format outlives its script object while a buffer holds it', function() {
  var dev = device();
  var buffer = new gfx.VertexBuffer();
  var slot = (function() {
    var vf = positionFormat();
    buffer.init(dev, vf, GL.STATIC_DRAW, null, 2);
    assertEqual(nativeRefCount(vf), 2);
    return holdNative(vf);
  })();
  collectGarbage();
  assertEqual(heldRefCount(slot), 2, 'buffer and probe');
  (function() { assert(vertexBufferFormat(buffer) instanceof gfx.VertexFormatNative); })();
  collectGarbage();
  buffer.destroy();
  assertEqual(heldRefCount(slot), 1);
  releaseHeld(slot);
});

test('the static destroy detaches the device script object', function() {
  var dev = device();
  gfx.Device.destroy();
  var result = 0;
  var log = captureLog(function() { result = dev.getDrawCalls(); });
  assertEqual(result, undefined);
  has(log, 'js_gfx_DeviceGraphics_getDrawCalls : Invalid Native Object');
  has(captureLog(function() { new gfx.FrameBuffer().init(dev, 4, 4, {}); }), 'js_gfx_FrameBuffer_init : Error processing arguments');
  var fresh = gfx.Device.getInstance();
  assert(fresh !== dev);
  assertEqual(fresh.getDrawCalls(), 0);
  collectGarbage();
});
