// WebGL objects: creation, deletion, collection and the pending error.
var gl = __gl;
var ARRAY_BUFFER = 0x8892, TEXTURE_2D = 0x0DE1, FRAMEBUFFER = 0x8D40;

test('__gl carries the 135 functions as own properties', function () {
  var names = Object.getOwnPropertyNames(gl).filter(function (n) { return typeof gl[n] === 'function'; });
  assertEqual(names.length, 135);
  ['getSupportedExtensions', '_flushCommands', 'getRenderbufferParameter', 'clearDepth'].forEach(function (n) {
    assert(typeof gl[n] === 'function', n);
  });
});

test('a created buffer carries its GL name; delete keeps the script _id', function () {
  var b = gl.createBuffer();
  assert(b instanceof WebGLBuffer && b instanceof WebGLObject);
  assert(typeof b._id === 'number' && b._id > 0);
  gl.bindBuffer(ARRAY_BUFFER, b);
  assert(glNameExists('buffer', b._id));
  assertEqual(gl.getParameter(0x8894), b, 'bound buffer found again');
  var id = b._id;
  gl.deleteBuffer(b);
  assertEqual(b._id, id);
  assert(!glNameExists('buffer', id));
  gl.bindBuffer(ARRAY_BUFFER, b);  // the deleted object binds 0
  assertEqual(gl.getParameter(0x8894), null);
  assertEqual(gl.isBuffer(b), false);
});

test('bindBuffer with null binds 0; with a plain object fails', function () {
  var b = gl.createBuffer();
  gl.bindBuffer(ARRAY_BUFFER, b);
  gl.bindBuffer(ARRAY_BUFFER, null);
  assertEqual(gl.getParameter(0x8894), null);
  gl.bindBuffer(ARRAY_BUFFER, b);
  var log = captureLog(function () { gl.bindBuffer(ARRAY_BUFFER, {}); });
  assert(log.indexOf('Error processing arguments') >= 0, log);
  assert(log.indexOf('Failed to invoke JSB_glBindBuffer') >= 0, log);
  assertEqual(gl.getParameter(0x8894), b, 'the failed call bound nothing');
  log = captureLog(function () { gl.bindBuffer(ARRAY_BUFFER, 7); });
  assert(log.indexOf('Error processing arguments') >= 0, 'a number is no object');
});

test('a texture passed as a buffer uses its name; isBuffer tests the kind', function () {
  var t = gl.createTexture();
  gl.bindTexture(TEXTURE_2D, t);
  assertEqual(gl.isTexture(t), true);
  assertEqual(gl.isBuffer(t), false);
  assertEqual(gl.isTexture(null), false);
  gl.bindTexture(TEXTURE_2D, null);
});

test('wrong argument counts fail without making anything', function () {
  var log = captureLog(function () { assertEqual(gl.createBuffer(1), undefined); });
  assert(log.indexOf('Invalid number of arguments') >= 0, log);
  log = captureLog(function () { gl.clear(); });
  assert(log.indexOf('Invalid number of arguments') >= 0, log);
});

test('a collected texture frees its GL name when the pool is drained, not during collection', function () {
  var id = (function () {
    var t = gl.createTexture();
    gl.bindTexture(TEXTURE_2D, t);
    gl.bindTexture(TEXTURE_2D, null);
    return t._id;
  })();
  assert(glNameExists('texture', id));
  collectGarbage();
  assert(glNameExists('texture', id), 'still alive after the collection');
  var log = captureLog(function () { drainAutoreleasePool(); });
  assert(log.indexOf('Destroy WebGLTexture (' + id + ') by GC') >= 0, log);
  assert(!glNameExists('texture', id), 'deleted at the safe point');
});

test('a deleted object, when collected, deletes and logs nothing', function () {
  var id = (function () {
    var b = gl.createBuffer();
    gl.bindBuffer(ARRAY_BUFFER, b);
    gl.deleteBuffer(b);
    return b._id;
  })();
  var log = captureLog(function () { collectGarbage(); drainAutoreleasePool(); });
  assertEqual(log.indexOf('Destroy WebGLBuffer'), -1, log);
  // A new buffer may reuse the name: it stays alive.
  var b2 = gl.createBuffer();
  gl.bindBuffer(ARRAY_BUFFER, b2);
  log = captureLog(function () { collectGarbage(); drainAutoreleasePool(); });
  assert(glNameExists('buffer', b2._id));
  assert(id > 0);
});

test('framebuffers: null and deleted objects stand for the default framebuffer', function () {
  var f = gl.createFramebuffer();
  gl.bindFramebuffer(FRAMEBUFFER, f);
  assertEqual(gl.getParameter(0x8CA6), f);
  gl.bindFramebuffer(FRAMEBUFFER, null);
  assertEqual(gl.getParameter(0x8CA6), null);
  var id = f._id;
  gl.deleteFramebuffer(f);
  assert(!glNameExists('framebuffer', id));
  gl.deleteFramebuffer(f);     // nothing more
  gl.deleteFramebuffer(null);  // nothing
  gl.bindFramebuffer(FRAMEBUFFER, f);
  assertEqual(gl.getParameter(0x8CA6), null, 'a deleted framebuffer binds the default one');
  assertEqual(gl.getError(), 0);
});

test('getError returns a pending check error once, the last one wins', function () {
  while (gl.getError() !== 0) {}
  gl.enable(0x0DE1);
  assertEqual(gl.getError(), 1280);
  assertEqual(gl.getError(), 0);
  gl.enable(null);             // 0x500
  gl.depthRange(1, 0);         // 0x502
  assertEqual(gl.getError(), 0x502);
  assertEqual(gl.getError(), 0);
  var log = captureLog(function () { gl.enable('x'); });
  assert(log.indexOf('Error processing arguments') >= 0, log);
  assertEqual(gl.getError(), 0, 'a failed conversion sets nothing');
});

test('objects left alive are deleted by the engine clean-up', function () {
  // Kept alive past the end of this file: the clean-up releases them at once.
  globalThis.keptTexture = gl.createTexture();
  gl.bindTexture(TEXTURE_2D, keptTexture);
  gl.bindTexture(TEXTURE_2D, null);
  assert(glNameExists('texture', keptTexture._id));
});

test('a created shader stays rooted until deleteShader', function () {
  var p = gl.createProgram();
  (function () {
    var s = gl.createShader(0x8B31);
    gl.attachShader(p, s);
  })();
  collectGarbage();
  drainAutoreleasePool();
  var shaders = gl.getAttachedShaders(p);
  assertEqual(shaders.length, 1);
  assert(shaders[0] instanceof WebGLShader, 'the script object survived the collection');
  var id = shaders[0]._id;
  assert(glNameExists('shader', id));
  gl.deleteShader(shaders[0]);
  shaders = null;
  var log = captureLog(function () { collectGarbage(); drainAutoreleasePool(); });
  assertEqual(log.indexOf('Destroy WebGLShader'), -1, 'deleted already: nothing more to free');
  gl.deleteProgram(p);
});

// An attached texture or renderbuffer lives while attached, also when script
// holds it no more: the framebuffer keeps it until another object or null is
// attached there, or the framebuffer is deleted. Attached through the calls
// and through the command stream; each row is detached one way.
var RENDERBUFFER = 0x8D41, COLOR0 = 0x8CE0, COMPLETE = 0x8CD5;
var ATTACH = {
  texture: {
    make: function () {
      var t = gl.createTexture();
      gl.bindTexture(TEXTURE_2D, t);
      gl.texImage2D(TEXTURE_2D, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, null, 0);
      gl.texParameteri(TEXTURE_2D, 0x2801, 0x2600);
      gl.bindTexture(TEXTURE_2D, null);
      return t;
    },
    call: function (o) { gl.framebufferTexture2D(FRAMEBUFFER, COLOR0, TEXTURE_2D, o, 0); },
    stream: function (id) { return [45, FRAMEBUFFER, COLOR0, TEXTURE_2D, id, 0]; },
  },
  renderbuffer: {
    make: function () {
      var r = gl.createRenderbuffer();
      gl.bindRenderbuffer(RENDERBUFFER, r);
      gl.renderbufferStorage(RENDERBUFFER, 0x8056, 4, 4);  // RGBA4
      gl.bindRenderbuffer(RENDERBUFFER, null);
      return r;
    },
    call: function (o) { gl.framebufferRenderbuffer(FRAMEBUFFER, COLOR0, RENDERBUFFER, o); },
    stream: function (id) { return [44, FRAMEBUFFER, COLOR0, RENDERBUFFER, id]; },
  },
};
[
  {kind: 'texture', via: 'call', release: 'attach null'},
  {kind: 'texture', via: 'stream', release: 'attach another'},
  {kind: 'renderbuffer', via: 'call', release: 'delete the framebuffer'},
  {kind: 'renderbuffer', via: 'stream', release: 'attach null'},
].forEach(function (row) {
  var name = row.kind + ' attached by ' + row.via;
  test('an attached ' + name + ' lives while attached; after "' + row.release + '" it is collected', function () {
    var a = ATTACH[row.kind];
    var fb = gl.createFramebuffer();
    gl.bindFramebuffer(FRAMEBUFFER, fb);
    var id = (function () {
      var o = a.make();
      if (row.via === 'call') a.call(o); else flush(a.stream(o._id));
      return o._id;
    })();
    collectGarbage();
    drainAutoreleasePool();
    assert(glNameExists(row.kind, id), name + ': the GL name survived the collection');
    assertEqual(gl.checkFramebufferStatus(FRAMEBUFFER), COMPLETE, name);
    var seen = gl.getFramebufferAttachmentParameter(FRAMEBUFFER, COLOR0, 0x8CD1);
    assert(seen !== null && seen._id === id, name + ': the same script object is attached');
    seen = null;
    gl.viewport(0, 0, 4, 4);
    gl.clearColor(1, 0, 0, 1);
    gl.clear(0x4000);
    var pixel = new Uint8Array(4);
    gl.readPixels(1, 1, 1, 1, 0x1908, 0x1401, pixel);
    assertEqual(Array.from(pixel).join(), '255,0,0,255', name + ': drawn into');
    assertEqual(gl.getError(), 0, name);

    var other = a.make();
    if (row.release === 'attach null') {
      if (row.via === 'call') a.call(null); else flush(a.stream(0));
    } else if (row.release === 'attach another') {
      if (row.via === 'call') a.call(other); else flush(a.stream(other._id));
    } else {
      gl.bindFramebuffer(FRAMEBUFFER, null);
      gl.deleteFramebuffer(fb);
    }
    collectGarbage();
    drainAutoreleasePool();
    assert(!glNameExists(row.kind, id), name + ': collected once detached (' + row.release + ')');
    assert(glNameExists(row.kind, other._id), name + ': the other object is still held by script');
    gl.bindFramebuffer(FRAMEBUFFER, null);
    gl.deleteFramebuffer(fb);
    assertEqual(gl.getError(), 0, name);
  });
});

function flush(words) {
  var array = new Float32Array(words);
  return gl._flushCommands(array.length, array, 0);
}

test('a texture deleted while attached leaves the bound framebuffer', function () {
  var fb = gl.createFramebuffer();
  gl.bindFramebuffer(FRAMEBUFFER, fb);
  var t = ATTACH.texture.make();
  ATTACH.texture.call(t);
  assertEqual(gl.checkFramebufferStatus(FRAMEBUFFER), COMPLETE);
  gl.deleteTexture(t);
  assertEqual(gl.getFramebufferAttachmentParameter(FRAMEBUFFER, COLOR0, 0x8CD0), 0, 'attachment type NONE');
  assert(gl.checkFramebufferStatus(FRAMEBUFFER) !== COMPLETE);
  t = null;
  var log = captureLog(function () { collectGarbage(); drainAutoreleasePool(); });
  assertEqual(log.indexOf('Destroy WebGLTexture'), -1, 'deleted already: nothing more to free');
  gl.bindFramebuffer(FRAMEBUFFER, null);
  gl.deleteFramebuffer(fb);
  assertEqual(gl.getError(), 0);
});
