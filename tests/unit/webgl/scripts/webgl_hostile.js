// __gl against hostile scripts: sub-image rectangles outside the level or
// whose sums overflow, and lists claiming 2^32-1 elements.
var gl = __gl;
var TEX = 0x0DE1, RGBA = 0x1908, UB = 0x1401;
var INVALID_ENUM = 0x500, INVALID_VALUE = 0x501;

function texture2x2() {
  var t = gl.createTexture();
  gl.bindTexture(TEX, t);
  gl.texImage2D(TEX, 0, RGBA, 2, 2, 0, RGBA, UB, new Uint8Array(16), 0);
  assertEqual(gl.getError(), 0, 'the 2x2 texture');
  return t;
}

test('sub-image rectangles outside the level are INVALID_VALUE and upload nothing', function () {
  var t = texture2x2();
  var max = 2147483647;
  var rects = [
    [0, max, 0, 2, 2],      // x offset at the limit: the sum overflows
    [0, 0, max, 2, 2],
    [0, 1, 0, 2, 2],        // one column past the edge
    [0, 0, 1, 2, 2],
    [0, -1, 0, 1, 1],
    [0, 0, 0, 3, 1],
    [0, 0, 0, -1, 1],
    [1, 0, 0, 2, 2],        // level 1 does not exist
    [-1, 0, 0, 1, 1],
    [40, 0, 0, 1, 1],
  ];
  rects.forEach(function (r) {
    gl.texSubImage2D(TEX, r[0], r[1], r[2], r[3], r[4], RGBA, UB, new Uint8Array(4 * 64), 0);
    assertEqual(gl.getError(), INVALID_VALUE, 'texSubImage2D ' + r);
    gl.copyTexSubImage2D(TEX, r[0], r[1], r[2], 0, 0, r[3], r[4]);
    assertEqual(gl.getError(), INVALID_VALUE, 'copyTexSubImage2D ' + r);
    gl.compressedTexSubImage2D(TEX, r[0], r[1], r[2], r[3], r[4], 0x83F1, 8, new Uint8Array(8));
    assertEqual(gl.getError(), INVALID_VALUE, 'compressedTexSubImage2D ' + r);
  });
  gl.texSubImage2D(0x1234, 0, 0, 0, 1, 1, RGBA, UB, new Uint8Array(4), 0);
  assertEqual(gl.getError(), INVALID_ENUM, 'a target that is no texture image');
  // Inside the level the upload goes through.
  gl.texSubImage2D(TEX, 0, 1, 1, 1, 1, RGBA, UB, new Uint8Array(4), 0);
  assertEqual(gl.getError(), 0);
  gl.copyTexSubImage2D(TEX, 0, 0, 0, 0, 0, 2, 2);
  assertEqual(gl.getError(), 0);
  gl.deleteTexture(t);
});

test('the command stream checks copyTexSubImage2D rectangles too', function () {
  var t = texture2x2();
  var words = new Float32Array([24, TEX, 0, 2147483520, 0, 0, 0, 2, 2]);
  gl._flushCommands(words.length, words, 0);
  assertEqual(gl.getError(), INVALID_VALUE);
  words = new Float32Array([24, TEX, 0, 0, 0, 0, 0, 2, 2]);
  gl._flushCommands(words.length, words, 0);
  assertEqual(gl.getError(), 0);
  gl.deleteTexture(t);
});

test('uniform and attribute lists claiming 2^32-1 elements are read only as far as GL can use', function () {
  var a = [];
  a.length = 4294967295;
  a[0] = 1;
  [gl.uniform1fv, gl.uniform2fv, gl.uniform3fv, gl.uniform4fv,
   gl.uniform1iv, gl.uniform2iv, gl.uniform3iv, gl.uniform4iv].forEach(function (f) {
    f.call(gl, -1, a);
    gl.getError();
  });
  gl.uniformMatrix4fv(-1, 0, a);
  gl.getError();
  gl.vertexAttrib4fv(0, a);
  assertEqual(gl.getError(), 0);
});
