// Texture uploads (checks, flip-Y, premultiplied alpha, alignment), readback,
// shaders and programs with the source rewrite, and the queries.
var gl = __gl;
var TEX = 0x0DE1, RGBA = 0x1908, UB = 0x1401;

var fb = null;
// A 2x2 texture attached to a framebuffer, so uploads can be read back.
function readTexture(pixels, w, h, format, type) {
  var t = gl.createTexture();
  gl.bindTexture(TEX, t);
  gl.texImage2D(TEX, 0, format || RGBA, w, h, 0, format || RGBA, type || UB, pixels, 0);
  assertEqual(gl.getError(), 0, 'upload');
  return readAndDelete(t, w, h);
}

// Reads texture `t` (w x h) back as RGBA through the framebuffer, then
// deletes it.
function readAndDelete(t, w, h) {
  if (!fb) fb = gl.createFramebuffer();
  gl.bindFramebuffer(0x8D40, fb);
  gl.framebufferTexture2D(0x8D40, 0x8CE0, TEX, t, 0);
  var out = new Uint8Array(w * h * 4);
  gl.readPixels(0, 0, w, h, RGBA, UB, out);
  gl.bindFramebuffer(0x8D40, null);
  gl.deleteTexture(t);
  return out;
}

// A program linked from the two sources, with its shaders.
function linkedProgram(vsSource, fsSource) {
  var vs = gl.createShader(0x8B31);
  gl.shaderSource(vs, vsSource);
  gl.compileShader(vs);
  var fs = gl.createShader(0x8B30);
  gl.shaderSource(fs, fsSource);
  gl.compileShader(fs);
  var p = gl.createProgram();
  gl.attachShader(p, vs);
  gl.attachShader(p, fs);
  gl.linkProgram(p);
  assertEqual(gl.getProgramParameter(p, 0x8B82), true, gl.getProgramInfoLog(p));
  return {program: p, vs: vs, fs: fs};
}

test('texImage2D checks: count, format, type, internalformat, data size', function () {
  var t = gl.createTexture();
  gl.bindTexture(TEX, t);
  var log = captureLog(function () { gl.texImage2D(TEX, 0, RGBA, 4, 4, 0, RGBA, UB, null); });
  assert(log.indexOf('Invalid number of arguments') >= 0, log);
  var cases = [
    [0x1907, RGBA, UB, new Uint8Array(64), 0x502],       // internalformat differs
    [RGBA, RGBA, UB, new Uint8Array(63), 0x502],         // one byte short
    [RGBA, RGBA, UB, new Uint8Array(64), 0],
    [0x190A, 0x190A, UB, new Uint8Array(32), 0],         // luminance alpha 4x4 needs 32
    [0x190A, 0x190A, UB, new Uint8Array(31), 0x502],
    [RGBA, RGBA, 0x8033, new Uint8Array(32), 0],         // packed 16-bit: 2 bytes per pixel
    [RGBA, RGBA, 0x8033, new Uint8Array(31), 0x502],
    [0x1903, 0x1903, UB, new Uint8Array(64), 0x500],     // GL_RED is no WebGL format
    [RGBA, RGBA, 0x1406, new Uint8Array(256), 0x500],    // float type refused
    [RGBA, RGBA, UB, null, 0],                           // storage without data
  ];
  cases.forEach(function (c, i) {
    gl.texImage2D(TEX, 0, c[0], 4, 4, 0, c[1], c[2], c[3], 0);
    assertEqual(gl.getError(), c[4], 'case ' + i);
  });
  // An alignment padding rows past the data is refused.
  gl.texImage2D(TEX, 0, 0x1907, 3, 2, 0, 0x1907, UB, new Uint8Array(18), 4);
  assertEqual(gl.getError(), 0x502, 'padded rows would be read past the data');
  gl.texImage2D(TEX, 0, 0x1907, 3, 2, 0, 0x1907, UB, new Uint8Array(18), 1);
  assertEqual(gl.getError(), 0);
  assertEqual(gl.getParameter(0x0CF5), 1, 'the alignment stays in force');
  gl.texImage2D(TEX, 0, RGBA, 3, 1, 0, RGBA, UB, new Uint8Array(12), 0);
  assertEqual(gl.getParameter(0x0CF5), 4, '12-byte rows choose 4');
  gl.texSubImage2D(TEX, 0, 0, 0, 1, 1, RGBA, UB, null, 0);
  assertEqual(gl.getError(), 0x501, 'sub-image without data');
  gl.texSubImage2D(TEX, 0, 0, 0, 1, 1, RGBA, UB, new Uint8Array(4), 0);
  assertEqual(gl.getError(), 0);
  gl.deleteTexture(t);
});

// Pixels given as an array (of any length, empty included) are checked
// against the upload; only null or undefined mean "no data".
test('uploads refuse any array shorter than the rectangle, an empty one too', function () {
  var t = gl.createTexture();
  gl.bindTexture(TEX, t);
  gl.texImage2D(TEX, 0, RGBA, 3, 1, 0, RGBA, UB, new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]), 0);
  assertEqual(gl.getError(), 0, 'set-up');
  var cases = [
    ['texImage2D, empty Uint8Array', function () {
      gl.texImage2D(TEX, 0, RGBA, 3, 1, 0, RGBA, UB, new Uint8Array(0), 0); }, 0x502],
    ['texImage2D, empty ArrayBuffer', function () {
      gl.texImage2D(TEX, 0, RGBA, 3, 1, 0, RGBA, UB, new ArrayBuffer(0), 0); }, 0x502],
    ['texImage2D, empty view into a larger buffer', function () {
      gl.texImage2D(TEX, 0, RGBA, 3, 1, 0, RGBA, UB, new Uint8Array(new ArrayBuffer(16), 16), 0); }, 0x502],
    ['texImage2D, 11 bytes', function () {
      gl.texImage2D(TEX, 0, RGBA, 3, 1, 0, RGBA, UB, new Uint8Array(11), 0); }, 0x502],
    ['texSubImage2D, empty Uint8Array', function () {
      gl.texSubImage2D(TEX, 0, 0, 0, 3, 1, RGBA, UB, new Uint8Array(0), 0); }, 0x502],
    ['texSubImage2D, empty ArrayBuffer', function () {
      gl.texSubImage2D(TEX, 0, 0, 0, 1, 1, RGBA, UB, new ArrayBuffer(0), 0); }, 0x502],
    ['texSubImage2D, 3 bytes', function () {
      gl.texSubImage2D(TEX, 0, 0, 0, 1, 1, RGBA, UB, new Uint8Array(3), 0); }, 0x502],
    ['readPixels into an empty array', function () {
      gl.readPixels(0, 0, 1, 1, RGBA, UB, new Uint8Array(0)); }, 0x502],
    // Last: it leaves the texture empty.
    ['texImage2D, empty array for an empty rectangle', function () {
      gl.texImage2D(TEX, 0, RGBA, 0, 0, 0, RGBA, UB, new Uint8Array(0), 0); }, 0],
  ];
  if (!fb) fb = gl.createFramebuffer();
  gl.bindFramebuffer(0x8D40, fb);
  gl.framebufferTexture2D(0x8D40, 0x8CE0, TEX, t, 0);
  cases.forEach(function (c) {
    c[1]();
    assertEqual(gl.getError(), c[2], c[0]);
    assertEqual(gl.getError(), 0, c[0] + ': one error only');
    // A refused upload leaves the texture and its contents as they were.
    if (c[2] !== 0) {
      var out = new Uint8Array(12);
      gl.readPixels(0, 0, 3, 1, RGBA, UB, out);
      assertEqual(Array.prototype.join.call(out), '1,2,3,4,5,6,7,8,9,10,11,12', c[0] + ': contents kept');
    }
  });
  gl.bindFramebuffer(0x8D40, null);
  gl.deleteTexture(t);
});

// The texels a 2-row upload gives: `rows` as the script wrote them (each an
// array of RGBA or RGB pixels), flipped and premultiplied as the flags ask,
// read back as RGBA.
function expectedTexels(rows, components, flip, premultiply) {
  var order = flip ? rows.slice().reverse() : rows;
  var out = [];
  order.forEach(function (row) {
    for (var i = 0; i < row.length; i += components) {
      var a = components === 4 ? row[i + 3] : 255;
      for (var c = 0; c < 3; ++c) {
        out.push(premultiply && components === 4 ? Math.floor((a * row[i + c] + 254) / 255) : row[i + c]);
      }
      out.push(a);
    }
  });
  return out.join();
}

// Uploads `pixels` (texImage2D, or texSubImage2D into fresh storage) with the
// given unpack alignment and reads the texture back as RGBA.
function uploadAndRead(pixels, w, h, format, alignment, sub) {
  var t = gl.createTexture();
  gl.bindTexture(TEX, t);
  if (sub) {
    gl.texImage2D(TEX, 0, format, w, h, 0, format, UB, null, 0);
    gl.texSubImage2D(TEX, 0, 0, 0, w, h, format, UB, pixels, alignment);
  } else {
    gl.texImage2D(TEX, 0, format, w, h, 0, format, UB, pixels, alignment);
  }
  assertEqual(gl.getError(), 0, 'upload');
  return Array.prototype.join.call(readAndDelete(t, w, h));
}

// Uploads each image [rows, width, format, components, alignment, padding
// bytes after row 0] twice under each setting of the two flags, through
// texImage2D and texSubImage2D: both uploads give the texels the flags ask
// for, and the array keeps the bytes the script wrote.
function uploadTwiceUnderEveryFlag(images) {
  try {
    [[false, false], [true, false], [false, true], [true, true]].forEach(function (flags) {
      gl.pixelStorei(0x9240, flags[0] ? 1 : 0);
      gl.pixelStorei(0x9241, flags[1] ? 1 : 0);
      images.forEach(function (im) {
        [false, true].forEach(function (sub) {
          var data = new Uint8Array(im[0][0].concat(new Array(im[5]).fill(0xEE), im[0][1]));
          var written = data.join();
          var want = expectedTexels(im[0], im[3], flags[0], flags[1]);
          var what = (sub ? 'texSubImage2D' : 'texImage2D') + ' format ' + im[2] + ' alignment ' + im[4] +
                     ' flip ' + flags[0] + ' premultiply ' + flags[1];
          for (var round = 1; round <= 2; ++round) {
            assertEqual(uploadAndRead(data, im[1], 2, im[2], im[4], sub), want, what + ', upload ' + round);
            assertEqual(data.join(), written, what + ', the array after upload ' + round);
          }
        });
      });
    });
  } finally {
    gl.pixelStorei(0x9240, 0);
    gl.pixelStorei(0x9241, 0);
  }
}

// Flip-Y and premultiplied alpha change what GL receives, never the script's
// array: the same array uploads to the same texels every time.
test('flip-Y and premultiply leave the script array as written; uploads repeat', function () {
  uploadTwiceUnderEveryFlag([
    [[[200, 100, 50, 128, 1, 2, 3, 255], [255, 255, 255, 0, 10, 20, 30, 64]], 2, RGBA, 4, 0, 0],
    [[[1, 2, 3, 4, 5, 6, 7, 8, 9], [11, 12, 13, 14, 15, 16, 17, 18, 19]], 3, 0x1907, 3, 1, 0],
  ]);
});

// GL reads rows padded to the unpack alignment: the flip moves whole padded
// rows and the premultiply finds each row's pixels where GL reads them.
test('flip-Y and premultiply follow rows padded to the unpack alignment', function () {
  uploadTwiceUnderEveryFlag([
    [[[1, 2, 3, 4, 5, 6, 7, 8, 9], [11, 12, 13, 14, 15, 16, 17, 18, 19]], 3, 0x1907, 3, 4, 3],  // 9 + 3
    [[[90, 180, 240, 100], [30, 60, 120, 200]], 1, RGBA, 4, 8, 4],                             // 4 + 4
  ]);
});

test('premultiplied alpha: (a x c + 254) / 255 on RGBA and luminance-alpha only', function () {
  gl.pixelStorei(0x9241, 1);
  var data = new Uint8Array([200, 100, 50, 128, 255, 255, 255, 0, 10, 20, 30, 255, 255, 128, 1, 1]);
  var out = readTexture(data, 2, 2);
  assertEqual(out[0], Math.floor((128 * 200 + 254) / 255));
  assertEqual(out[1], Math.floor((128 * 100 + 254) / 255));
  assertEqual(out[3], 128);
  assertEqual(out[4], 0);
  assertEqual(out[8], 10);
  assertEqual(out[12], 1);
  var rgb = new Uint8Array([200, 100, 50, 0]);
  readTexture(rgb, 1, 1, 0x1907);
  assertEqual(rgb[0], 200, 'RGB data unchanged');
  gl.pixelStorei(0x9241, 0);
});

test('pixelStorei accepts the five names only', function () {
  gl.pixelStorei(0x9243, 7);
  assertEqual(gl.getError(), 0);
  gl.pixelStorei(0x0CF2, 1);
  assertEqual(gl.getError(), 0x500);
  gl.pixelStorei(null, 1);
  assertEqual(gl.getError(), 0x500);
});

test('readPixels checks the format and the destination length', function () {
  var small = new Uint8Array(15);
  gl.readPixels(0, 0, 2, 2, RGBA, UB, small);
  assertEqual(gl.getError(), 0x502, 'destination too short');
  gl.readPixels(0, 0, 1, 1, 0x1909, UB, new Uint8Array(4));
  assertEqual(gl.getError(), 0x500, 'luminance');
  gl.readPixels(0, 0, 1, 1, RGBA, UB, null);
  assertEqual(gl.getError(), 0x502, 'no destination');
  gl.pixelStorei(0x0D05, 8);
  gl.readPixels(0, 0, 3, 2, 0x1907, UB, new Uint8Array(17));  // row 9 padded to 16, + 9 = 25
  assertEqual(gl.getError(), 0x502, 'rows padded to the pack alignment');
  gl.readPixels(0, 0, 3, 2, 0x1907, UB, new Uint8Array(25));
  assertEqual(gl.getError(), 0);
  gl.pixelStorei(0x0D05, 4);
});

test('texture parameters and their checks', function () {
  var t = gl.createTexture();
  gl.bindTexture(TEX, t);
  gl.texParameteri(TEX, 0x2802, 0x812F);
  assertEqual(gl.getTexParameter(TEX, 0x2802), 33071);
  gl.texParameterf(TEX, 0x2800, 0x2600);
  assertEqual(gl.getTexParameter(TEX, 0x2800), 0x2600);
  gl.getTexParameter(TEX, 0x84FE);
  assertEqual(gl.getError(), 0x500);
  gl.texParameteri(0x8D41, 0x2802, 0x812F);
  assertEqual(gl.getError(), 0x500);
  gl.bindTexture(0x1234, t);
  assertEqual(gl.getError(), 0x500);
  assertEqual(gl.getParameter(0x8069), t);
  gl.deleteTexture(t);
  gl.bindTexture(TEX, t);
  assertEqual(gl.getParameter(0x8069), null, 'a deleted texture binds 0');
  var b = gl.createBuffer();
  assertEqual(gl.isTexture(b), false);
});

test('shaders: the rewrite reaches GL; compile and link', function () {
  var s = gl.createShader(0x8B30);
  assertEqual(gl.getShaderSource(s), '');
  gl.shaderSource(s, 'precision highp float;\nuniform lowp vec4 c;\nvoid main() { gl_FragColor = c; }');
  assertEqual(gl.getShaderSource(s), '#version 120\n\nuniform vec4 c;\nvoid main() { gl_FragColor = c; }');
  gl.compileShader(s);
  assertEqual(gl.getShaderParameter(s, 0x8B81), true, gl.getShaderInfoLog(s));
  assertEqual(gl.getShaderParameter(s, 0x8B4F), 35632);
  var log = captureLog(function () { assertEqual(gl.getShaderParameter(null, 0x8B81), null); });
  assert(log.indexOf('Error processing arguments') >= 0, log);
  var bad = gl.createShader(0x8B31);
  gl.shaderSource(bad, 'void main() { oops }');
  gl.compileShader(bad);
  assertEqual(gl.getShaderParameter(bad, 0x8B81), false);
  assert(gl.getShaderInfoLog(bad).length > 0);
  gl.createShader(0x8B32);
  assertEqual(gl.getError(), 0x500, 'unknown shader type');
  assertEqual(gl.isShader(s), true);
  assertEqual(gl.isProgram(s), false);
});

test('programs: attached shaders, active info, locations, uniforms', function () {
  while (gl.getError() !== 0) {}  // getAttachedShaders fails on any GL error left before it
  var linked = linkedProgram('attribute vec4 p;\nuniform vec3 v3;\nuniform bool flag;\n' +
                             'void main() { gl_Position = p + vec4(v3, flag ? 1.0 : 0.0); }',
                             'uniform sampler2D tex;\nvoid main() { gl_FragColor = texture2D(tex, vec2(0.5)); }');
  var vs = linked.vs, fs = linked.fs, p = linked.program;
  assertEqual(gl.getProgramParameter(p, 0x8B85), 2);
  assertEqual(gl.getProgramParameter(p, 0x8B87), null);
  var shaders = gl.getAttachedShaders(p);
  assertEqual(shaders.length, 2);
  assert((shaders[0] === vs && shaders[1] === fs) || (shaders[0] === fs && shaders[1] === vs));
  gl.useProgram(p);
  assertEqual(gl.getParameter(0x8B8D), p);
  var a = gl.getActiveAttrib(p, 0);
  assert(a instanceof WebGLActiveInfo);
  assertEqual(a.name, 'p');
  assertEqual(a.type, 0x8B52);
  assertEqual(gl.getActiveAttrib(p, 1), null, 'past the last attribute');
  gl.getActiveAttrib(p, -1);
  assertEqual(gl.getError(), 0x501);
  assertEqual(gl.getAttribLocation(p, 'nope'), -1);
  assertEqual(gl.getUniformLocation(p, 'nope'), null);
  var v3 = gl.getUniformLocation(p, 'v3');
  gl.uniform3f(v3, 1, 2, 3);
  var got = gl.getUniform(p, v3);
  assert(got instanceof Float32Array && got.length === 3 && got[2] === 3);
  gl.uniform1i(gl.getUniformLocation(p, 'flag'), 1);
  assertEqual(gl.getUniform(p, gl.getUniformLocation(p, 'flag')), true);
  gl.uniform1i(gl.getUniformLocation(p, 'tex'), 3);
  assertEqual(gl.getUniform(p, gl.getUniformLocation(p, 'tex')), 3);
  var log = captureLog(function () { assertEqual(gl.getUniform(p, 999), null); });
  assert(log.indexOf('glGetUniformfv: Uniform Type (-1) not supported') >= 0, log);
  gl.deleteShader(vs);
  // getActiveAttrib past the end left GL's own INVALID_VALUE behind; the
  // attached-shader query would consume it and answer null.
  assertEqual(gl.getError(), 0x501);
  shaders = gl.getAttachedShaders(p);
  assertEqual(shaders.length, 2);
  assertEqual(shaders[0], fs);
  assertEqual(shaders[1], undefined);
  gl.useProgram(null);
  assertEqual(gl.getParameter(0x8B8D), null);
  gl.validateProgram(p);
  gl.deleteProgram(p);
  assertEqual(gl.isProgram(p), false);
  assertEqual(gl.getError(), 0);
});

test('uniform vectors and matrices: every form of the values sets the same uniform, ' +
     'refused forms stay refused', function () {
  while (gl.getError() !== 0) {}
  var linked = linkedProgram('attribute vec4 p;\nuniform vec4 f4;\nuniform vec2 f2[3];\nuniform ivec4 i4;\n' +
                             'uniform mat2 m2;\nuniform mat3 m3;\nuniform mat4 m4;\n' +
                             'void main() { gl_Position = m4 * p + f4 + vec4(f2[0], f2[2]) + vec4(i4) +' +
                             ' vec4(m2[0], m3[1].xy); }',
                             'void main() { gl_FragColor = vec4(1.0); }');
  var p = linked.program;
  gl.useProgram(p);
  function values(n, base) { var a = []; for (var i = 0; i < n; ++i) a.push(base + i * 0.5); return a; }
  function same(got, want, what) {
    assertEqual(got.length, want.length, what);
    for (var i = 0; i < want.length; ++i) assertEqual(got[i], want[i], what + ' [' + i + ']');
  }
  // Each value form: a Float32Array, a view into a larger one, a plain array, an ArrayBuffer.
  var forms = {
    typed: function (v) { return new Float32Array(v); },
    offsetView: function (v) {
      var big = new Float32Array(v.length + 5);
      big.set(v, 3);
      return big.subarray(3, 3 + v.length);
    },
    array: function (v) { return v.slice(); },
    buffer: function (v) { return new Float32Array(v).buffer; }
  };
  var setters = [
    {name: 'f4', n: 4, set: function (l, d) { gl.uniform4fv(l, d); }},
    {name: 'm2', n: 4, set: function (l, d) { gl.uniformMatrix2fv(l, false, d); }},
    {name: 'm3', n: 9, set: function (l, d) { gl.uniformMatrix3fv(l, false, d); }},
    {name: 'm4', n: 16, set: function (l, d) { gl.uniformMatrix4fv(l, false, d); }}
  ];
  var base = 1;
  setters.forEach(function (setter) {
    var loc = gl.getUniformLocation(p, setter.name);
    Object.keys(forms).forEach(function (form) {
      var want = values(setter.n, base++);
      setter.set(loc, forms[form](want));
      same(gl.getUniform(p, loc), want, setter.name + ' from ' + form);
      assertEqual(gl.getError(), 0, setter.name + ' from ' + form);
    });
  });
  // Several vectors in one call, and more values than one call copies at
  // once (GL uses the first three vectors).
  var f2 = gl.getUniformLocation(p, 'f2');
  [values(6, 40), values(600, 60)].forEach(function (v) {
    gl.uniform2fv(f2, new Float32Array(v));
    same(gl.getUniform(p, f2), v.slice(0, 2), 'f2 from ' + v.length + ' values');
    assertEqual(gl.getError(), 0, 'f2 from ' + v.length + ' values');
  });
  // Integer vectors: an Int32Array and a plain array.
  var i4 = gl.getUniformLocation(p, 'i4');
  gl.uniform4iv(i4, new Int32Array([1, -2, 3, -4]));
  same(gl.getUniform(p, i4), [1, -2, 3, -4], 'i4 from Int32Array');
  gl.uniform4iv(i4, [5, 6, -7, 8]);
  same(gl.getUniform(p, i4), [5, 6, -7, 8], 'i4 from array');
  // Another typed array's bytes are taken as they are, as before.
  var f4 = gl.getUniformLocation(p, 'f4');
  var ints = new Int32Array([0x3f800000, 0x40000000, 0x40400000, 0x40800000]);
  gl.uniform4fv(f4, ints);
  same(gl.getUniform(p, f4), [1, 2, 3, 4], 'f4 from Int32Array bytes');
  // Refused: transpose, a partial matrix, no values; the uniform keeps its value.
  var m4 = gl.getUniformLocation(p, 'm4');
  var kept = values(16, 90);
  gl.uniformMatrix4fv(m4, false, new Float32Array(kept));
  gl.uniformMatrix4fv(m4, true, new Float32Array(16));
  assertEqual(gl.getError(), 0x501, 'transpose');
  gl.uniformMatrix4fv(m4, false, new Float32Array(15));
  assertEqual(gl.getError(), 0x501, 'a partial matrix');
  var log = captureLog(function () { gl.uniformMatrix4fv(m4, false, new Float32Array(0)); });
  assert(log.indexOf('Failed to get typed array data') >= 0, log);
  same(gl.getUniform(p, m4), kept, 'm4 after the refused calls');
  gl.useProgram(null);
  gl.deleteProgram(p);
  gl.deleteShader(linked.vs);
  gl.deleteShader(linked.fs);
  while (gl.getError() !== 0) {}
});

test('queries: precision format, extensions, vertex attributes, buffer parameters', function () {
  var f = gl.getShaderPrecisionFormat(0x8B30, 0x8DF2);
  assertEqual(f.rangeMin, 0);
  assertEqual(f.precision, 0);
  var log = captureLog(function () { gl.getShaderPrecisionFormat(0x8B32, 0x8DF2); });
  assert(log.indexOf('Unsupported shadertype: 35634') >= 0, log);
  var ext = gl.getSupportedExtensions();
  assert(Array.isArray(ext) && ext.length > 0);
  ext.forEach(function (e) { assert(e.length > 0, 'no empty names'); });
  assertEqual(ext.indexOf('GL_EXT_texture_compression_s3tc'), -1);
  assertEqual(gl.getVertexAttrib(0, 0x8626).length, 4);
  gl.bindBuffer(0x8892, null);
  assertEqual(gl.getBufferParameter(0x8892, 0x8764), null);
  assertEqual(gl.getVertexAttribOffset(0, 0x1234), undefined);
  gl.releaseShaderCompiler();
  log = captureLog(function () { gl.releaseShaderCompiler(1); });
  assert(log.indexOf('Invalid number of arguments') >= 0, log);
  while (gl.getError() !== 0) {}
});
