// The command stream: record forms, and malformed streams refused before any
// GL call reads past the array.
var gl = __gl;

function flush(words, count) {
  var array = Array.isArray(words) ? new Float32Array(words) : words;
  return gl._flushCommands(count === undefined ? array.length : count, array, 0);  // typed arrays as given
}

function clearTo(r) {
  gl.clearColor(r, 0, 0, 1);
  gl.clear(0x4000);
}

function redAt00() {
  var px = new Uint8Array(4);
  gl.readPixels(0, 0, 1, 1, 0x1908, 0x1401, px);
  return px[0];
}

var fb = null;
function target() {
  if (fb) return fb;
  var t = gl.createTexture();
  gl.bindTexture(0x0DE1, t);
  gl.texImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, null, 0);
  fb = gl.createFramebuffer();
  gl.bindFramebuffer(0x8D40, fb);
  gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, t, 0);
  gl.viewport(0, 0, 4, 4);
  return fb;
}

test('wordCount 0 replays nothing; clear and activeTexture records', function () {
  gl.bindFramebuffer(0x8D40, target());
  clearTo(0);
  var log = captureLog(function () { assertEqual(flush([15, 1, 0, 0, 1, 14, 16384], 0), undefined); });
  assertEqual(log, '');
  assertEqual(redAt00(), 0);
  flush([15, 1, 0, 0, 1, 14, 16384]);
  assertEqual(redAt00(), 255);
  flush([0, 33985]);
  assertEqual(gl.getParameter(0x84E0), 33985);
  flush([0, 33984, 42, 43, 97, 0, 0, 4, 4]);  // records after finish and flush go on
  assertEqual(gl.getParameter(0x84E0), 33984);
  assertEqual(gl.getParameter(0x0BA2)[2], 4);
  assertEqual(gl.getError(), 0);
});

test('bindFramebuffer records: 0 is the default framebuffer, a bad target stops the stream', function () {
  gl.bindFramebuffer(0x8D40, target());
  flush([4, 36160, 0]);
  assertEqual(gl.getParameter(0x8CA6), null);
  flush([4, 36160, fb._id]);
  assertEqual(gl.getParameter(0x8CA6), fb);
  clearTo(0);
  var log = captureLog(function () { flush([4, 36009, 5, 15, 1, 0, 0, 1, 14, 16384]); });
  assert(log.indexOf('Failed to invoke JSB_glFlushCommand') >= 0, log);
  assertEqual(gl.getError(), 0x500);
  assertEqual(redAt00(), 0, 'the clear after the bad record did not run');
});

test('an attribute pointer record without an array buffer takes offset 0 only', function () {
  var b = gl.createBuffer();
  gl.bindBuffer(0x8892, b);
  gl.bufferData(0x8892, 64, 0x88E4);
  flush(new Float32Array([96, 3, 2, 5126, 0, 0, 8]), 7);
  assertEqual(gl.getError(), 0, 'pointed into a buffer');
  gl.bindBuffer(0x8892, null);
  // A non-zero offset is refused and the array keeps its buffer; offset 0
  // leaves it without one.
  [[16, 0x502, b, 8], [0, 0, null, 0]].forEach(function (c) {
    var what = 'no array buffer, offset ' + c[0];
    var log = captureLog(function () { flush(new Float32Array([96, 3, 2, 5126, 0, 0, c[0]]), 7); });
    assertEqual(gl.getError(), c[1], what);
    assertEqual(log.indexOf('Failed to invoke') >= 0, c[1] !== 0, what + ': ' + log);
    assertEqual(gl.getVertexAttrib(3, 0x889F), c[2], what + ': the array\'s buffer');
    assertEqual(gl.getVertexAttribOffset(3, 0x8645), c[3], what + ': the array\'s offset');
  });
  gl.deleteBuffer(b);
});

test('malformed streams are refused without reading past the array', function () {
  gl.bindFramebuffer(0x8D40, target());
  gl.bindBuffer(0x8892, null);
  gl.bindBuffer(0x8893, null);
  gl.useProgram(null);
  assertEqual(gl.getError(), 0, 'clean start');
  var u8 = new Uint8Array(new Float32Array([14, 16384, 14]).buffer);
  var cases = [
    ['wordCount past the array', [14, 16384], 3, 0x501],
    ['record cut by wordCount', [15, 1, 0, 0, 1], 3, 0x501],
    ['record cut by the array', [14], 1, 0x501],
    ['opcode without a record (2)', [2, 0, 0], 3, 0x501],
    ['opcode without a record (63)', [63, 0, 0, 0, 0], 5, 0x501],
    ['opcode above 97', [98, 1], 2, 0x501],
    ['negative opcode', [-3, 1], 2, 0x501],
    ['NaN opcode', [NaN, 1], 2, 0x501],
    ['negative vector count', [68, 0, -1, 0], 4, 0x501],
    ['vector count past the end', [80, 0, 400, 1, 2, 3, 4], 7, 0x501],
    ['NaN vector count', [85, 0, 0, NaN], 4, 0x501],
    ['huge vector count', [70, 0, 1e30], 3, 0x501],
    ['attribute vector shorter than GL reads', [95, 0, 2, 1, 2], 5, 0x501],
    ['pixel store name GL would take as a row length', [51, 0x0CF2, 100], 3, 0x500],
    ['attribute pointer without an array buffer', [96, 0, 2, 5126, 0, 0, 64], 7, 0x502],
    ['attribute pointer with a negative offset', [96, 0, 2, 5126, 0, 0, -4], 7, 0x501],
    ['drawElements without an element buffer', [39, 4, 3, 5123, 0], 5, 0x502],
    ['drawArrays without a program', [38, 4, 0, 3], 4, 0x502],
  ];
  cases.forEach(function (c) {
    clearTo(0);
    var words = c[1].concat([15, 1, 0, 0, 1, 14, 16384]);
    var array = new Float32Array(c[1]);
    var log = captureLog(function () { assertEqual(gl._flushCommands(c[2], array, 0), undefined, c[0]); });
    assert(log.indexOf('Failed to invoke JSB_glFlushCommand') >= 0, c[0] + ': ' + log);
    assertEqual(gl.getError(), c[3], c[0]);
    assertEqual(gl.getError(), 0, c[0] + ': no GL error');
    assert(words.length > 0);
  });
  assertEqual(redAt00(), 0);
  // Byte views: length in whole words, 4-byte alignment.
  flush(u8.subarray(0, 11), 3);
  assertEqual(gl.getError(), 0x501, 'two whole words only');
  flush(u8.subarray(1), 1);
  assertEqual(gl.getError(), 0x501, 'unaligned view');
  flush(u8.buffer, 2);
  assertEqual(gl.getError(), 0, 'an ArrayBuffer is read as words');
  var log = captureLog(function () { gl._flushCommands(1, {}, 0); });
  assert(log.indexOf("isn't a typed array!") >= 0 && log.indexOf('Convert arg1 as typed array failed!') >= 0, log);
  log = captureLog(function () { gl._flushCommands('a', new Float32Array(1), 0); });
  assert(log.indexOf("arg0 isn't a number!") >= 0, log);
  log = captureLog(function () { gl._flushCommands(0, null, 'x'); });
  assert(log.indexOf("arg2 isn't a number!") >= 0, log);
  log = captureLog(function () { gl._flushCommands(0, null); });
  assert(log.indexOf('Invalid number of arguments') >= 0, log);
  assertEqual(gl._flushCommands(0, null, 0), undefined);
  assertEqual(gl.getError(), 0);
});

test('vector records: lengths, counts and integer truncation', function () {
  var vs = gl.createShader(0x8B31);
  gl.shaderSource(vs, 'uniform vec2 v2[2];\nuniform ivec2 i2;\nuniform mat4 m;\n' +
                      'void main() { gl_Position = m * vec4(v2[0] + v2[1], float(i2.x + i2.y), 1.0); }\n');
  gl.compileShader(vs);
  var fs = gl.createShader(0x8B30);
  gl.shaderSource(fs, 'void main() { gl_FragColor = vec4(1.0); }\n');
  gl.compileShader(fs);
  var p = gl.createProgram();
  gl.attachShader(p, vs);
  gl.attachShader(p, fs);
  gl.linkProgram(p);
  assertEqual(gl.getProgramParameter(p, 0x8B82), true, gl.getProgramInfoLog(p));
  gl.useProgram(p);
  var v2 = gl.getUniformLocation(p, 'v2'), i2 = gl.getUniformLocation(p, 'i2'), m = gl.getUniformLocation(p, 'm');
  var mat = [];
  for (var k = 0; k < 16; ++k) mat.push(k);
  var words = [72, v2, 4, 1.5, 2.5, 9, 9, 74, i2, 2, 1.9, -1.9, 85, m, 0, 16].concat(mat).concat([0, 33985]);
  flush(words);
  assertEqual(gl.getError(), 0);
  var got = gl.getUniform(p, v2);
  assertEqual(got[0], 1.5);
  assertEqual(got[1], 2.5);
  got = gl.getUniform(p, i2);
  assert(got instanceof Int32Array);
  assertEqual(got[0], 1);
  assertEqual(got[1], -1);
  assertEqual(gl.getUniform(p, m)[15], 15);
  assertEqual(gl.getParameter(0x84E0), 33985, 'the record after the matrix was read at the right place');
  gl.activeTexture(0x84C0);
  gl.useProgram(null);
});

test('delete records erase the name; the collected object then deletes nothing', function () {
  var id = (function () {
    var b = gl.createBuffer();
    gl.bindBuffer(0x8892, b);
    flush([26, b._id]);
    assert(!glNameExists('buffer', b._id));
    assertEqual(gl.isBuffer(b), false);
    return b._id;
  })();
  var log = captureLog(function () { collectGarbage(); drainAutoreleasePool(); });
  assertEqual(log.indexOf('Destroy WebGLBuffer (' + id + ')'), -1, log);
});

test('renderbuffer records: DEPTH_STENCIL storage, depth-stencil attachment', function () {
  var rb = gl.createRenderbuffer();
  var f = gl.createFramebuffer();
  flush([5, 0x8D41, rb._id, 53, 0x8D41, 34041, 4, 4, 4, 36160, f._id, 44, 0x8D40, 33306, 0x8D41, rb._id]);
  assertEqual(gl.getRenderbufferParameter(0x8D41, 0x8D44), 35056);
  assertEqual(gl.getFramebufferAttachmentParameter(0x8D40, 0x8D00, 0x8CD1), rb);
  assertEqual(gl.getFramebufferAttachmentParameter(0x8D40, 0x8D20, 0x8CD1), rb);
  gl.bindFramebuffer(0x8D40, null);
  assertEqual(gl.getError(), 0);
});
