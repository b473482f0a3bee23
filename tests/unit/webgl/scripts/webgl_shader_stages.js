// Shader stages: a shader using what belongs to the other stage does not
// compile, and a program holding a shader whose last compile failed does not
// link (the driver's linker never sees it). Swapped or copied sources must
// leave the game drawing.
var gl = __gl;
var VERTEX = 0x8B31, FRAGMENT = 0x8B30, COMPILE_STATUS = 0x8B81, LINK_STATUS = 0x8B82;
var VS = 'attribute vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n';
var FS = 'precision mediump float;\nuniform vec4 u_color;\nvoid main() { gl_FragColor = u_color; }\n';

function shader(type, source) {
  var s = gl.createShader(type);
  gl.shaderSource(s, source);
  gl.compileShader(s);
  return s;
}

function program(shaders) {
  var p = gl.createProgram();
  shaders.forEach(function (s) { gl.attachShader(p, s); });
  gl.linkProgram(p);
  return p;
}

function linked(p) { return gl.getProgramParameter(p, LINK_STATUS); }

// Draws a red triangle covering a 4x4 framebuffer with `p` and reads the
// pixel in the middle.
var target = null;
function drawRed(p) {
  if (!target) {
    var tex = gl.createTexture();
    gl.bindTexture(0x0DE1, tex);
    gl.texImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, null, 0);
    gl.texParameteri(0x0DE1, 0x2801, 0x2600);
    var fb = gl.createFramebuffer();
    gl.bindFramebuffer(0x8D40, fb);
    gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, tex, 0);
    var vb = gl.createBuffer();
    gl.bindBuffer(0x8892, vb);
    gl.bufferData(0x8892, new Float32Array([-1, -1, 3, -1, -1, 3]), 0x88E4);
    target = {tex: tex, fb: fb, vb: vb};
  }
  gl.bindFramebuffer(0x8D40, target.fb);
  gl.viewport(0, 0, 4, 4);
  gl.clearColor(0, 0, 1, 1);
  gl.clear(0x4000);
  gl.useProgram(p);
  gl.bindBuffer(0x8892, target.vb);
  var aPos = gl.getAttribLocation(p, 'a_pos');
  gl.enableVertexAttribArray(aPos);
  gl.vertexAttribPointer(aPos, 2, 0x1406, false, 0, 0);
  gl.uniform4f(gl.getUniformLocation(p, 'u_color'), 1, 0, 0, 1);
  gl.drawArrays(4, 0, 3);
  var out = new Uint8Array(4);
  gl.readPixels(2, 2, 1, 1, 0x1908, 0x1401, out);
  gl.disableVertexAttribArray(aPos);
  gl.useProgram(null);
  gl.bindFramebuffer(0x8D40, null);
  assertEqual(gl.getError(), 0, 'draw');
  return Array.prototype.join.call(out);
}

test('a word of the other stage fails the compile and the log names it', function () {
  var cases = [
    [VERTEX, 'void main() { gl_FragColor = vec4(1.0); }', 'gl_FragColor'],
    [VERTEX, 'void main() { gl_FragData[0] = vec4(1.0); }', 'gl_FragData'],
    [VERTEX, 'void main() { gl_Position = gl_FragCoord; }', 'gl_FragCoord'],
    [VERTEX, 'void main() { gl_Position = vec4(gl_FrontFacing ? 1.0 : 0.0); }', 'gl_FrontFacing'],
    [VERTEX, 'void main() { gl_Position = vec4(gl_PointCoord, 0.0, 1.0); }', 'gl_PointCoord'],
    [VERTEX, 'void main() { if (true) discard; gl_Position = vec4(0.0); }', 'discard'],
    [VERTEX, FS, 'gl_FragColor'],
    [FRAGMENT, 'void main() { gl_Position = vec4(1.0); }', 'gl_Position'],
    [FRAGMENT, 'void main() { gl_PointSize = 1.0; }', 'gl_PointSize'],
    [FRAGMENT, 'attribute vec4 a;\nvoid main() { gl_FragColor = a; }', 'attribute'],
    [FRAGMENT, VS, 'attribute'],
    // A word hidden behind a switched-off #if still counts.
    [VERTEX, '#if 0\ngl_FragColor\n#endif\nvoid main() { gl_Position = vec4(0.0); }', 'gl_FragColor'],
  ];
  cases.forEach(function (c) {
    var s = gl.createShader(c[0]);
    gl.shaderSource(s, c[1]);
    var source = gl.getShaderSource(s);
    gl.compileShader(s);
    var what = (c[0] === VERTEX ? 'vertex: ' : 'fragment: ') + c[1];
    assertEqual(gl.getShaderParameter(s, COMPILE_STATUS), false, what);
    var log = gl.getShaderInfoLog(s);
    assert(log.indexOf(c[2]) >= 0, what + ': log "' + log + '"');
    assertEqual(gl.getShaderSource(s), source, what + ': source kept');
    assertEqual(gl.getError(), 0, what);
    gl.deleteShader(s);
  });
});

test('words of the own stage, in comments and inside longer names compile', function () {
  var cases = [
    [VERTEX, VS],
    [FRAGMENT, FS],
    [VERTEX, 'attribute vec2 a_pos;\nvoid main() { gl_PointSize = 1.0; gl_Position = vec4(a_pos, 0.0, 1.0); }'],
    [FRAGMENT, 'void main() { if (gl_FrontFacing) discard; gl_FragColor = gl_FragCoord + vec4(gl_PointCoord, 0.0, 0.0); }\n'],
    [VERTEX, '// gl_FragColor = x;\n/* discard;\n gl_FragData */\nvoid main() { gl_Position = vec4(0.0); }'],
    [VERTEX, 'float my_gl_FragColor; float discarded; float discard2;\n' +
             'void main() { gl_Position = vec4(my_gl_FragColor + discarded + discard2); }'],
    [FRAGMENT, 'varying vec4 attributes; // attribute\nvoid main() { gl_FragColor = attributes; }'],
    [FRAGMENT, '/* gl_Position */ void main() { gl_FragColor = vec4(1.0); } // gl_PointSize'],
  ];
  cases.forEach(function (c) {
    var s = shader(c[0], c[1]);
    assertEqual(gl.getShaderParameter(s, COMPILE_STATUS), true, c[1] + ': ' + gl.getShaderInfoLog(s));
    gl.deleteShader(s);
  });
  assertEqual(gl.getError(), 0);
});

test('a program with a shader whose last compile failed does not link; drawing goes on', function () {
  var good = program([shader(VERTEX, VS), shader(FRAGMENT, FS)]);
  assertEqual(linked(good), true, gl.getProgramInfoLog(good));
  assertEqual(drawRed(good), '255,0,0,255', 'before');
  var cases = [
    ['fragment source in the vertex shader', function () {
      return [shader(VERTEX, FS), shader(FRAGMENT, FS)]; }, false],
    ['that vertex shader alone', function () { return [shader(VERTEX, FS)]; }, false],
    ['with a correct vertex shader as well', function () {
      return [shader(VERTEX, FS), shader(VERTEX, VS), shader(FRAGMENT, FS)]; }, false],
    ['vertex source in the fragment shader', function () {
      return [shader(VERTEX, VS), shader(FRAGMENT, VS)]; }, false],
    ['compiled from a vertex source, then recompiled from a fragment source', function () {
      var vs = shader(VERTEX, VS);
      gl.shaderSource(vs, FS);
      gl.compileShader(vs);
      return [vs, shader(FRAGMENT, FS)]; }, false],
    ['failed compile, then a good source given but not compiled', function () {
      var vs = shader(VERTEX, FS);
      gl.shaderSource(vs, VS);
      return [vs, shader(FRAGMENT, FS)]; }, false],
    ['good compile, then a bad source given but not compiled', function () {
      var vs = shader(VERTEX, VS);
      gl.shaderSource(vs, FS);
      return [vs, shader(FRAGMENT, FS)]; }, true],
    ['a bad vertex shader deleted while attached', function () {
      var vs = shader(VERTEX, FS);
      var fs = shader(FRAGMENT, FS);
      return [vs, fs, function () { gl.deleteShader(vs); }]; }, false],
  ];
  cases.forEach(function (c) {
    var shaders = c[1]();
    var p = gl.createProgram();
    shaders.forEach(function (s) {
      if (typeof s === 'function') s(); else gl.attachShader(p, s);
    });
    gl.linkProgram(p);
    assertEqual(gl.getError(), 0, c[0] + ': link');
    assertEqual(linked(p), c[2], c[0] + ': ' + gl.getProgramInfoLog(p));
    if (!c[2]) {
      assert(gl.getProgramInfoLog(p).length > 0, c[0] + ': a link log');
      gl.useProgram(p);
      assertEqual(gl.getError(), 0x502, c[0] + ': useProgram of a program that did not link');
    }
    assertEqual(drawRed(good), '255,0,0,255', c[0] + ': drawing goes on');
    gl.deleteProgram(p);
  });
  // A program that linked once and is linked again with a bad shader fails.
  var vs = shader(VERTEX, VS);
  var relinked = program([vs, shader(FRAGMENT, FS)]);
  assertEqual(linked(relinked), true);
  gl.shaderSource(vs, FS);
  gl.compileShader(vs);
  gl.linkProgram(relinked);
  assertEqual(linked(relinked), false, 'relinked with a bad shader');
  gl.shaderSource(vs, VS);
  gl.compileShader(vs);
  gl.linkProgram(relinked);
  assertEqual(linked(relinked), true, 'mended and linked again: ' + gl.getProgramInfoLog(relinked));
  assertEqual(drawRed(relinked), '255,0,0,255', 'the mended program draws');
  assertEqual(gl.getError(), 0);
});

test('the command stream compiles and links with the same checks', function () {
  var vs = gl.createShader(VERTEX);
  gl.shaderSource(vs, FS);
  gl._flushCommands(2, new Float32Array([20, vs._id]), 0);
  assertEqual(gl.getShaderParameter(vs, COMPILE_STATUS), false, 'compile record');
  assert(gl.getShaderInfoLog(vs).indexOf('gl_FragColor') >= 0, gl.getShaderInfoLog(vs));
  var p = gl.createProgram();
  gl.attachShader(p, vs);
  gl.attachShader(p, shader(FRAGMENT, FS));
  gl._flushCommands(2, new Float32Array([50, p._id]), 0);
  assertEqual(gl.getError(), 0);
  assertEqual(linked(p), false, 'link record');
  assert(gl.getProgramInfoLog(p).length > 0);
  gl.shaderSource(vs, VS);
  gl._flushCommands(4, new Float32Array([20, vs._id, 50, p._id]), 0);
  assertEqual(linked(p), true, 'both records again: ' + gl.getProgramInfoLog(p));
  assertEqual(drawRed(p), '255,0,0,255');
  // Names that are no shader or program reach GL, which answers them.
  gl._flushCommands(4, new Float32Array([20, 987654, 50, 987654]), 0);
  assertEqual(gl.getError(), 0x501, 'unknown names');
  assertEqual(gl.getError(), 0);
});
