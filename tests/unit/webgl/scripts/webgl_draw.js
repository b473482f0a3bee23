// A textured triangle drawn through __gl into an 8x8 framebuffer texture and
// read back; the same frame through individual calls and through the command
// stream; the range checks of the draw and attribute functions.
var gl = __gl;
var VS = 'attribute vec2 a_pos;\nattribute vec2 a_uv;\nvarying vec2 v_uv;\n' +
         'void main() { v_uv = a_uv; gl_Position = vec4(a_pos, 0.0, 1.0); }\n';
var FS = 'precision mediump float;\nvarying vec2 v_uv;\nuniform sampler2D u_tex;\nuniform lowp vec4 u_tint;\n' +
         'void main() { gl_FragColor = texture2D(u_tex, v_uv) * u_tint; }\n';

function compile(type, source) {
  var s = gl.createShader(type);
  gl.shaderSource(s, source);
  gl.compileShader(s);
  assertEqual(gl.getShaderParameter(s, 0x8B81), true, 'compile: ' + gl.getShaderInfoLog(s));
  return s;
}

var scene = null;
function setUp() {
  if (scene) return scene;
  var p = gl.createProgram();
  gl.attachShader(p, compile(0x8B31, VS));
  gl.attachShader(p, compile(0x8B30, FS));
  gl.linkProgram(p);
  assertEqual(gl.getProgramParameter(p, 0x8B82), true, 'link: ' + gl.getProgramInfoLog(p));
  var tex = gl.createTexture();
  gl.bindTexture(0x0DE1, tex);
  // 2x2: red, green (bottom row), blue, white (top row).
  gl.texImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401,
                new Uint8Array([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255]), 0);
  gl.texParameteri(0x0DE1, 0x2801, 0x2600);
  gl.texParameteri(0x0DE1, 0x2800, 0x2600);
  gl.texParameteri(0x0DE1, 0x2802, 0x812F);
  gl.texParameteri(0x0DE1, 0x2803, 0x812F);
  var target = gl.createTexture();
  gl.bindTexture(0x0DE1, target);
  gl.texImage2D(0x0DE1, 0, 0x1908, 8, 8, 0, 0x1908, 0x1401, null, 0);
  gl.texParameteri(0x0DE1, 0x2801, 0x2600);
  var fb = gl.createFramebuffer();
  gl.bindFramebuffer(0x8D40, fb);
  gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, target, 0);
  assertEqual(gl.checkFramebufferStatus(0x8D40), 0x8CD5);
  assertEqual(gl.getFramebufferAttachmentParameter(0x8D40, 0x8CE0, 0x8CD1), target);
  var vbo = gl.createBuffer();
  gl.bindBuffer(0x8892, vbo);
  // One triangle covering the viewport: x, y, u, v.
  gl.bufferData(0x8892, new Float32Array([-1, -1, 0, 0, 3, -1, 2, 0, -1, 3, 0, 2]), 0x88E4);
  scene = {
    program: p, tex: tex, fb: fb, vbo: vbo,
    aPos: gl.getAttribLocation(p, 'a_pos'), aUv: gl.getAttribLocation(p, 'a_uv'),
    uTex: gl.getUniformLocation(p, 'u_tex'), uTint: gl.getUniformLocation(p, 'u_tint'),
  };
  assert(scene.aPos >= 0 && scene.aUv >= 0 && scene.uTex !== null && scene.uTint !== null);
  assertEqual(gl.getError(), 0, 'set-up');
  return scene;
}

function readBack() {
  var pixels = new Uint8Array(8 * 8 * 4);
  gl.readPixels(0, 0, 8, 8, 0x1908, 0x1401, pixels);
  return pixels;
}

// The 8x8 target bound and cleared to one colour.
function clearFrame(r, g, b) {
  var s = setUp();
  gl.bindFramebuffer(0x8D40, s.fb);
  gl.viewport(0, 0, 8, 8);
  gl.clearColor(r, g, b, 1);
  gl.clear(0x4000);
}

function resetFrame() {
  clearFrame(0.2, 0.4, 0.6);
  gl.useProgram(null);
  gl.bindTexture(0x0DE1, null);
}

function drawDirect() {
  var s = setUp();
  resetFrame();
  gl.viewport(0, 0, 8, 8);
  gl.clearColor(0, 0, 0, 0);
  gl.clear(0x4000);
  gl.useProgram(s.program);
  gl.activeTexture(0x84C0);
  gl.bindTexture(0x0DE1, s.tex);
  gl.bindBuffer(0x8892, s.vbo);
  gl.enableVertexAttribArray(s.aPos);
  gl.vertexAttribPointer(s.aPos, 2, 0x1406, false, 16, 0);
  gl.enableVertexAttribArray(s.aUv);
  gl.vertexAttribPointer(s.aUv, 2, 0x1406, false, 16, 8);
  gl.uniform1i(s.uTex, 0);
  gl.uniform4f(s.uTint, 1, 1, 0, 1);
  gl.drawArrays(4, 0, 3);
  assertEqual(gl.getError(), 0, 'direct frame');
  return readBack();
}

function drawStream() {
  var s = setUp();
  resetFrame();
  var words = [97, 0, 0, 8, 8, 15, 0, 0, 0, 0, 14, 16384, 86, s.program._id, 0, 33984, 6, 3553, s.tex._id,
               3, 34962, s.vbo._id, 41, s.aPos, 96, s.aPos, 2, 5126, 0, 16, 0, 41, s.aUv, 96, s.aUv, 2, 5126, 0, 16, 8,
               69, s.uTex, 0, 79, s.uTint, 1, 1, 0, 1, 38, 4, 0, 3];
  gl._flushCommands(words.length, new Float32Array(words), 0);
  assertEqual(gl.getError(), 0, 'stream frame');
  return readBack();
}

function expected(x, y) {
  var left = x < 4, bottom = y < 4;
  if (bottom) return left ? [255, 0, 0, 255] : [0, 255, 0, 255];
  return left ? [0, 0, 0, 255] : [255, 255, 0, 255];  // blue and white tinted by (1, 1, 0, 1)
}

test('a textured triangle reads back the texel of each quadrant', function () {
  var px = drawDirect();
  for (var y = 0; y < 8; ++y) {
    for (var x = 0; x < 8; ++x) {
      var want = expected(x, y), at = (y * 8 + x) * 4;
      for (var c = 0; c < 4; ++c) assertEqual(px[at + c], want[c], 'pixel ' + x + ',' + y + ' channel ' + c);
    }
  }
});

test('the command stream draws the same pixels as the individual calls', function () {
  var direct = drawDirect();
  var streamed = drawStream();
  assertEqual(Array.prototype.join.call(streamed), Array.prototype.join.call(direct));
});

test('drawArrays checks first, the program and the attribute range', function () {
  var s = setUp();
  gl.bindFramebuffer(0x8D40, s.fb);
  var b = gl.createBuffer();
  gl.bindBuffer(0x8892, b);
  gl.bufferData(0x8892, 96, 0x88E4);
  gl.disableVertexAttribArray(s.aUv);
  gl.enableVertexAttribArray(s.aPos);
  gl.vertexAttribPointer(s.aPos, 3, 0x1406, false, 0, 0);  // 12 bytes per vertex
  gl.useProgram(null);
  gl.drawArrays(0, 0, 1);
  assertEqual(gl.getError(), 0x502, 'no program');
  gl.useProgram(s.program);
  gl.drawArrays(0, -1, 1);
  assertEqual(gl.getError(), 0x501, 'negative first');
  [[0, 8, 0], [4, 4, 0], [0, 9, 0x502], [5, 4, 0x502], [0, 0, 0]].forEach(function (c) {
    gl.drawArrays(0, c[0], c[1]);
    assertEqual(gl.getError(), c[2], 'first ' + c[0] + ' count ' + c[1]);
  });
  // An offset pushes the last vertex past the end.
  gl.vertexAttribPointer(s.aPos, 3, 0x1406, false, 0, 12);
  gl.drawArrays(0, 0, 8);
  assertEqual(gl.getError(), 0x502, 'offset counted');
  // An enabled attribute without a buffer would be read from client memory.
  gl.vertexAttribPointer(s.aPos, 3, 0x1406, false, 0, 0);
  gl.enableVertexAttribArray(9);
  gl.drawArrays(0, 0, 1);
  assertEqual(gl.getError(), 0x502, 'attribute 9 has no buffer');
  gl._flushCommands(4, new Float32Array([38, 0, 0, 1]), 0);
  assertEqual(gl.getError(), 0x502, 'the stream refuses it too');
  gl.disableVertexAttribArray(9);
  gl.drawArrays(0, 0, 1);
  assertEqual(gl.getError(), 0);
  gl.disableVertexAttribArray(s.aPos);
  gl.deleteBuffer(b);
});

test('draw checks follow buffer sizes, programs, attributes and deletions as they change', function () {
  var s = setUp();
  gl.bindFramebuffer(0x8D40, s.fb);
  gl.useProgram(s.program);
  gl.disableVertexAttribArray(s.aUv);
  var a = gl.createBuffer();
  gl.bindBuffer(0x8892, a);
  gl.bufferData(0x8892, 96, 0x88E4);
  gl.enableVertexAttribArray(s.aPos);
  gl.vertexAttribPointer(s.aPos, 3, 0x1406, false, 0, 0);  // 12 bytes per vertex: 8 fit
  function draw(count, expect, what) {
    gl.drawArrays(0, 0, count);
    assertEqual(gl.getError(), expect, what);
  }
  draw(8, 0, '96 bytes');
  // The store re-specified smaller, then larger, by data and by size.
  gl.bufferData(0x8892, new Float32Array(12), 0x88E4);
  draw(5, 0x502, '48 bytes');
  draw(4, 0, '48 bytes, 4 vertices');
  gl.bufferData(0x8892, 192, 0x88E4);
  draw(16, 0, '192 bytes');
  draw(17, 0x502, '192 bytes, one too many');
  // A program switched off and on again, through calls and through the stream.
  gl.useProgram(null);
  draw(1, 0x502, 'no program');
  gl._flushCommands(2, new Float32Array([86, s.program._id]), 0);
  draw(1, 0, 'program from the stream');
  // An attribute read from a buffer other than the bound one is checked
  // against its own buffer.
  var small = gl.createBuffer();
  gl.bindBuffer(0x8892, small);
  gl.bufferData(0x8892, 24, 0x88E4);
  gl.enableVertexAttribArray(s.aUv);
  gl.vertexAttribPointer(s.aUv, 2, 0x1406, false, 0, 0);  // 8 bytes per vertex: 3 fit
  gl.bindBuffer(0x8892, a);
  draw(3, 0, 'both buffers hold 3');
  draw(4, 0x502, 'the unbound buffer holds 3 only');
  gl._flushCommands(4, new Float32Array([38, 0, 0, 4]), 0);
  assertEqual(gl.getError(), 0x502, 'the stream checks it too');
  gl.disableVertexAttribArray(s.aUv);
  draw(4, 0, 'the short attribute disabled');
  // A deleted buffer leaves its attribute without one.
  gl.enableVertexAttribArray(s.aUv);
  gl.deleteBuffer(small);
  draw(1, 0x502, 'attribute of a deleted buffer');
  gl.disableVertexAttribArray(s.aUv);
  gl.deleteBuffer(a);
  draw(1, 0x502, 'bound buffer deleted');
  gl.disableVertexAttribArray(s.aPos);
});

test('drawElements checks type, count, offset and the element buffer', function () {
  var s = setUp();
  gl.useProgram(s.program);
  var vb = gl.createBuffer();
  gl.bindBuffer(0x8892, vb);
  gl.bufferData(0x8892, new Float32Array([-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1]), 0x88E4);
  gl.enableVertexAttribArray(s.aPos);
  gl.vertexAttribPointer(s.aPos, 2, 0x1406, false, 16, 0);
  gl.bindBuffer(0x8893, null);
  gl.drawElements(4, 3, 0x1403, 0);
  assertEqual(gl.getError(), 0x502, 'no element buffer');
  var eb = gl.createBuffer();
  gl.bindBuffer(0x8893, eb);
  gl.bufferData(0x8893, new Uint16Array([0, 1, 2]), 0x88E4);
  var cases = [[3, 0x1403, 0, 0], [3, 0x1405, 0, 0x500], [3, 0x1403, 1, 0x502], [-1, 0x1403, 0, 0x501],
               [4, 0x1403, 0, 0x502], [1, 0x1403, 4, 0], [1, 0x1403, 6, 0x502], [0, 0x1403, 100, 0],
               [3, 0x1403, 'x', 0]];
  cases.forEach(function (c) {
    gl.drawElements(4, c[0], c[1], c[2]);
    assertEqual(gl.getError(), c[3], 'count ' + c[0] + ' type ' + c[1] + ' offset ' + c[2]);
  });
  gl.disableVertexAttribArray(s.aPos);
  gl.deleteBuffer(eb);
  gl.deleteBuffer(vb);
});

// A buffer deleted while bound at both targets leaves neither binding behind:
// every draw without an element buffer sets INVALID_OPERATION once (whatever
// the count) and leaves no GL error of its own.
test('drawElements after deleting a buffer bound at both targets', function () {
  var s = setUp();
  gl.bindFramebuffer(0x8D40, s.fb);
  gl.useProgram(s.program);
  var cases = [
    ['array first, then element', [0x8892, 0x8893], 3],
    ['element first, then array', [0x8893, 0x8892], 3],
    ['both, count 0', [0x8892, 0x8893], 0],
    ['element only, count 0', [0x8893], 0],
  ];
  cases.forEach(function (c) {
    var b = gl.createBuffer();
    c[1].forEach(function (target) { gl.bindBuffer(target, b); });
    gl.bufferData(0x8893, new Uint16Array([0, 1, 2]), 0x88E4);
    gl.deleteBuffer(b);
    assertEqual(gl.getParameter(0x8895), null, c[0] + ': element binding');
    assertEqual(gl.getParameter(0x8894), null, c[0] + ': array binding');
    gl.drawElements(4, c[2], 0x1403, 0);
    assertEqual(gl.getError(), 0x502, c[0] + ': no element buffer');
    assertEqual(gl.getError(), 0, c[0] + ': nothing left behind');
  });
  // A new buffer bound as the element buffer afterwards is used.
  var vb = gl.createBuffer();
  gl.bindBuffer(0x8892, vb);
  gl.bufferData(0x8892, new Float32Array([-1, -1, 0, 0, 3, -1, 2, 0, -1, 3, 0, 2]), 0x88E4);
  gl.enableVertexAttribArray(s.aPos);
  gl.vertexAttribPointer(s.aPos, 2, 0x1406, false, 16, 0);
  var eb = gl.createBuffer();
  gl.bindBuffer(0x8893, eb);
  gl.bufferData(0x8893, new Uint16Array([0, 1, 2]), 0x88E4);
  gl.drawElements(4, 3, 0x1403, 0);
  assertEqual(gl.getError(), 0, 'a fresh element buffer draws');
  gl.disableVertexAttribArray(s.aPos);
  gl.deleteBuffer(eb);
  gl.deleteBuffer(vb);
  gl.bindFramebuffer(0x8D40, null);
});

test('vertexAttribPointer checks type, stride, offset, alignment and the bound buffer', function () {
  var s = setUp();
  var b = gl.createBuffer();
  gl.bindBuffer(0x8892, b);
  gl.bufferData(0x8892, 64, 0x88E4);
  var cases = [[0x1406, 0, 0, 0], [0x1406, 256, 0, 0x501], [0x1406, 0, -4, 0x501], [0x1406, 0, 2, 0x502],
               [0x1401, 0, 3, 0], [0x1402, 3, 0, 0x502], [0x1404, 0, 0, 0x500]];
  cases.forEach(function (c) {
    gl.vertexAttribPointer(s.aPos, 2, c[0], false, c[1], c[2]);
    assertEqual(gl.getError(), c[3], 'type ' + c[0] + ' stride ' + c[1] + ' offset ' + c[2]);
  });
  gl.vertexAttribPointer(s.aPos, 2, 0x1406, false, 0, 8);
  assertEqual(gl.getVertexAttribOffset(s.aPos, 0x8645), 8);
  assertEqual(gl.getVertexAttrib(s.aPos, 0x889F), b);
  // Without an array buffer a non-zero offset would be a client address;
  // offset 0 leaves the array without a buffer, and the pointer it had
  // before stays only when the call is refused.
  gl.bindBuffer(0x8892, null);
  [[64, 0x502, b, 8], [4, 0x502, b, 8], [0, 0, null, 0]].forEach(function (c) {
    gl.vertexAttribPointer(s.aPos, 2, 0x1406, false, 0, c[0]);
    var what = 'no array buffer, offset ' + c[0];
    assertEqual(gl.getError(), c[1], what);
    assertEqual(gl.getVertexAttrib(s.aPos, 0x889F), c[2], what + ': the array\'s buffer');
    assertEqual(gl.getVertexAttribOffset(s.aPos, 0x8645), c[3], what + ': the array\'s offset');
  });
  // A draw that reads the array without a buffer is refused; pointed into a
  // buffer again, it draws.
  resetFrame();
  gl.useProgram(s.program);
  gl.bindBuffer(0x8892, s.vbo);
  gl.vertexAttribPointer(s.aUv, 2, 0x1406, false, 16, 8);
  gl.enableVertexAttribArray(s.aPos);
  gl.enableVertexAttribArray(s.aUv);
  gl.drawArrays(4, 0, 3);
  assertEqual(gl.getError(), 0x502, 'a read array without a buffer');
  gl.vertexAttribPointer(s.aPos, 2, 0x1406, false, 16, 0);
  gl.drawArrays(4, 0, 3);
  assertEqual(gl.getError(), 0, 'the array pointed into a buffer again');
  gl.disableVertexAttribArray(s.aPos);
  gl.disableVertexAttribArray(s.aUv);
  gl.useProgram(null);
  gl.bindFramebuffer(0x8D40, null);
  gl.deleteBuffer(b);
});

test('uniform setters: vectors, matrices and their checks', function () {
  var s = setUp();
  gl.useProgram(s.program);
  gl.uniform4fv(s.uTint, [0.5, 0.25, 1, 0]);
  var v = gl.getUniform(s.program, s.uTint);
  assert(v instanceof Float32Array && v.length === 4);
  assertEqual(v[1], 0.25);
  gl.uniform4fv(s.uTint, new Float32Array([1, 2, 3, 4, 5, 6, 7]));  // one whole vector
  assertEqual(gl.getUniform(s.program, s.uTint)[3], 4);
  var log = captureLog(function () { gl.uniform4fv(s.uTint, []); });
  assert(log.indexOf('Failed to get array data') >= 0, log);
  gl.uniformMatrix4fv(0, true, new Float32Array(16));
  assertEqual(gl.getError(), 0x501, 'transpose');
  gl.uniformMatrix4fv(0, false, new Float32Array(20));
  assertEqual(gl.getError(), 0x501, 'not whole matrices');
  gl.vertexAttrib4fv(1, [1, 2, 3]);
  assertEqual(gl.getError(), 0x501, 'short attribute vector');
  gl.vertexAttrib4fv(s.aUv, [1, 2, 3, 4]);
  assertEqual(gl.getVertexAttrib(s.aUv, 0x8626)[2], 3);
  assertEqual(gl.getError(), 0);
});

// ---- which arrays a draw checks ------------------------------------------------
// drawArrays checks each enabled array the current program reads: its last
// vertex must lie inside its own buffer. Arrays that read the same bytes are
// not counted twice, and an enabled array the program does not read is not
// checked at all (only one without any buffer is refused).

var VS_A = 'attribute vec2 a;\nvoid main() { gl_Position = vec4(a, 0.0, 1.0); }\n';
var VS_AB = 'attribute vec2 a;\nattribute vec2 b;\nvoid main() { gl_Position = vec4((a + b) * 0.5, 0.0, 1.0); }\n';
var VS_BROKEN = 'attribute vec2 a;\nvoid main() { gl_Position = a; }\n';
var FS_GREEN = 'precision mediump float;\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n';
// Two triangles covering the viewport: 6 vec2, 48 bytes.
var QUAD = [-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1];

// A program of the two texts, with attribute locations bound first.
function programOf(vs, fs, locations) {
  var p = gl.createProgram();
  gl.attachShader(p, compile(0x8B31, vs));
  gl.attachShader(p, compile(0x8B30, fs));
  Object.keys(locations).forEach(function (name) { gl.bindAttribLocation(p, locations[name], name); });
  gl.linkProgram(p);
  assertEqual(gl.getProgramParameter(p, 0x8B82), true, 'link: ' + gl.getProgramInfoLog(p));
  return p;
}

function bufferOf(data) {
  var b = gl.createBuffer();
  gl.bindBuffer(0x8892, b);
  gl.bufferData(0x8892, data, 0x88E4);
  return b;
}

function disableArrays() {
  for (var i = 0; i < 16; ++i) gl.disableVertexAttribArray(i);
}

// [location, buffer, size, type, normalized, stride, offset]: enabled and set.
function setArrays(arrays) {
  disableArrays();
  arrays.forEach(function (a) {
    gl.enableVertexAttribArray(a[0]);
    if (a[1] === null) return;  // enabled without a buffer
    gl.bindBuffer(0x8892, a[1]);
    gl.vertexAttribPointer(a[0], a[2], a[3], a[4], a[5], a[6]);
  });
  assertEqual(gl.getError(), 0, 'arrays set');
}

// The 8x8 target cleared to black.
function blackFrame() {
  clearFrame(0, 0, 0);
}

// Every pixel of the target is green: the draw happened.
function assertGreen(what) {
  var px = readBack();
  for (var i = 0; i < 64; ++i) {
    var at = i * 4;
    if (px[at] !== 0 || px[at + 1] !== 255 || px[at + 2] !== 0) {
      assert(false, what + ': pixel ' + (i % 8) + ',' + (i >> 3) + ' is [' +
             Array.prototype.slice.call(px, at, at + 4).join(',') + '], not green');
    }
  }
}

test('two arrays reading the same bytes of one buffer draw', function () {
  blackFrame();
  var p = programOf(VS_AB, FS_GREEN, {a: 0, b: 1});
  var quad = bufferOf(new Float32Array(QUAD));
  setArrays([[0, quad, 2, 0x1406, false, 0, 0], [1, quad, 2, 0x1406, false, 0, 0]]);
  gl.useProgram(p);
  gl.drawArrays(4, 0, 6);
  assertEqual(gl.getError(), 0, 'drawArrays');
  assertGreen('drawArrays');
  blackFrame();
  gl._flushCommands(4, new Float32Array([38, 4, 0, 6]), 0);
  assertEqual(gl.getError(), 0, 'the stream');
  assertGreen('the stream');
  disableArrays();
  gl.deleteBuffer(quad);
  gl.deleteProgram(p);
});

test('an enabled array the program does not read is not checked', function () {
  blackFrame();
  var tiny = bufferOf(16);
  var quad = bufferOf(new Float32Array(QUAD));
  setArrays([[5, tiny, 4, 0x1406, false, 0, 0], [0, quad, 2, 0x1406, false, 0, 0]]);
  var p = programOf(VS_A, FS_GREEN, {a: 0});
  gl.useProgram(p);
  gl.drawArrays(4, 0, 6);
  assertEqual(gl.getError(), 0, 'drawArrays');
  assertGreen('drawArrays');
  disableArrays();
  gl.deleteBuffer(tiny);
  gl.deleteBuffer(quad);
  gl.deleteProgram(p);
});

test('drawArrays checks each array the program reads against its own buffer', function () {
  setUp();
  var F = 0x1406, UB = 0x1401;
  var quad = bufferOf(new Float32Array(QUAD));                 // 48 bytes: 6 vertices of 8
  var interleaved = bufferOf(new Float32Array(24));            // 96 bytes: 6 vertices of 16
  var tiny = bufferOf(4);
  var at3 = programOf(VS_AB, FS_GREEN, {a: 0, b: 3});
  var at4 = programOf(VS_AB, FS_GREEN, {a: 0, b: 4});
  // Linked without a vertex shader (the compatibility profile allows it):
  // the fixed-function stage reads gl_Vertex and the like from the arrays.
  var fixed = gl.createProgram();
  gl.attachShader(fixed, compile(0x8B30, FS_GREEN));
  gl.linkProgram(fixed);
  assertEqual(gl.getProgramParameter(fixed, 0x8B82), true, 'fragment shader alone');
  var rows = [
    ['two arrays share bytes of an interleaved buffer', at3,
     [[0, interleaved, 4, F, false, 16, 0], [3, interleaved, 2, F, false, 16, 8]], 0],
    ['an array the program does not read has a tiny buffer', at3,
     [[0, quad, 2, F, false, 0, 0], [3, quad, 2, F, false, 0, 0], [7, tiny, 4, F, false, 0, 0]], 0],
    ['a read array ends one vertex short', at3,
     [[0, quad, 2, F, false, 0, 0], [3, quad, 2, F, false, 0, 8]], 0x502],
    ['the last vertex ends on the last byte', at3,
     [[0, quad, 2, F, false, 0, 0], [3, interleaved, 3, UB, true, 16, 13]], 0],
    ['the last vertex ends one byte past it', at3,
     [[0, quad, 2, F, false, 0, 0], [3, interleaved, 3, UB, true, 16, 14]], 0x502],
    ['b bound to 3: the tiny array at 4 is not read', at3,
     [[0, quad, 2, F, false, 0, 0], [3, quad, 2, F, false, 0, 0], [4, tiny, 2, F, false, 0, 0]], 0],
    ['b bound to 4: the tiny array at 4 is read', at4,
     [[0, quad, 2, F, false, 0, 0], [3, quad, 2, F, false, 0, 0], [4, tiny, 2, F, false, 0, 0]], 0x502],
    ['an enabled array without a buffer, not read', at3,
     [[0, quad, 2, F, false, 0, 0], [3, quad, 2, F, false, 0, 0], [9, null]], 0x502],
    ['an enabled array without a buffer, read', at4,
     [[0, quad, 2, F, false, 0, 0], [4, null]], 0x502],
    ['no vertex shader: every enabled array is read', fixed,
     [[0, quad, 2, F, false, 0, 0], [7, tiny, 4, F, false, 0, 0]], 0x502],
    ['no vertex shader, every array holds the vertices', fixed,
     [[0, quad, 2, F, false, 0, 0], [7, quad, 2, F, false, 0, 0]], 0],
  ];
  rows.forEach(function (row) {
    setArrays(row[2]);
    gl.useProgram(row[1]);
    gl.drawArrays(4, 0, 6);
    assertEqual(gl.getError(), row[3], row[0]);
    gl._flushCommands(4, new Float32Array([38, 4, 0, 6]), 0);
    assertEqual(gl.getError(), row[3], row[0] + ' (the stream)');
  });
  disableArrays();
  [quad, interleaved, tiny].forEach(function (b) { gl.deleteBuffer(b); });
  [at3, at4, fixed].forEach(function (p) { gl.deleteProgram(p); });
});

test('what a program reads follows its links; a failed relink keeps the executable in use', function () {
  setUp();
  var quad = bufferOf(new Float32Array(QUAD));
  var tiny = bufferOf(4);
  setArrays([[0, quad, 2, 0x1406, false, 0, 0], [3, tiny, 2, 0x1406, false, 0, 0]]);
  var vsAB = compile(0x8B31, VS_AB), vsA = compile(0x8B31, VS_A), fs = compile(0x8B30, FS_GREEN);
  var broken = gl.createShader(0x8B31);
  gl.shaderSource(broken, VS_BROKEN);
  gl.compileShader(broken);
  assertEqual(gl.getShaderParameter(broken, 0x8B81), false, 'the broken text does not compile');
  var p = gl.createProgram(), vs = vsAB;
  gl.attachShader(p, vs);
  gl.attachShader(p, fs);
  gl.bindAttribLocation(p, 0, 'a');
  gl.bindAttribLocation(p, 3, 'b');
  function relink(next, linked, viaStream) {
    gl.detachShader(p, vs);
    gl.attachShader(p, next);
    vs = next;
    if (viaStream) gl._flushCommands(2, new Float32Array([50, p._id]), 0);
    else gl.linkProgram(p);
    assertEqual(gl.getProgramParameter(p, 0x8B82), linked, 'link status');
  }
  function draw(expect, what) {
    gl.drawArrays(4, 0, 6);
    assertEqual(gl.getError(), expect, what);
  }
  gl.linkProgram(p);
  gl.useProgram(p);
  draw(0x502, 'b reads the tiny array');
  relink(vsA, true);
  draw(0, 'relinked in use without b');
  relink(vsAB, true, true);
  draw(0x502, 'relinked through the stream with b');
  relink(broken, false);
  draw(0x502, 'a failed relink: the executable in use still reads b');
  gl.useProgram(p);
  assertEqual(gl.getError(), 0x502, 'GL refuses the program whose link failed');
  draw(0x502, 'still the executable that reads b');
  relink(vsA, true);
  draw(0, 'relinked without b');
  relink(broken, false);
  draw(0, 'a failed relink: the executable in use reads a only');
  gl.deleteProgram(p);
  draw(0, 'deleted in use: it stays in use');
  gl.useProgram(null);
  draw(0x502, 'no program');
  disableArrays();
  [vsAB, vsA, fs, broken].forEach(function (s) { gl.deleteShader(s); });
  gl.deleteBuffer(quad);
  gl.deleteBuffer(tiny);
});

test('a pointer GL refuses leaves the array it had for the draw check', function () {
  setUp();
  var small = bufferOf(16);  // 2 vertices of vec2
  var big = bufferOf(960);
  setArrays([[0, small, 2, 0x1406, false, 0, 0]]);
  var p = programOf(VS_A, FS_GREEN, {a: 0});
  gl.useProgram(p);
  gl.drawArrays(4, 0, 3);
  assertEqual(gl.getError(), 0x502, 'three vertices from two');
  gl.bindBuffer(0x8892, big);
  gl.vertexAttribPointer(0, 5, 0x1406, false, 0, 0);
  assertEqual(gl.getError(), 0x501, 'size 5: GL refuses it');
  assertEqual(gl.getVertexAttrib(0, 0x889F), small, 'the array keeps its buffer');
  gl.drawArrays(4, 0, 3);
  assertEqual(gl.getError(), 0x502, 'still two vertices');
  gl._flushCommands(7, new Float32Array([96, 0, 2, 0x1406, 0, -4, 0]), 0);
  assertEqual(gl.getError(), 0x501, 'a negative stride from the stream: GL refuses it');
  gl.drawArrays(4, 0, 3);
  assertEqual(gl.getError(), 0x502, 'still two vertices after the stream');
  disableArrays();
  gl.deleteBuffer(small);
  gl.deleteBuffer(big);
  gl.deleteProgram(p);
});
