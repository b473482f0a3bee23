// Shader stages: GL's own compiler decides what a stage accepts. A text
// written for one stage fails to compile in the other with GL's log (also
// when the driver compiled that very text for the other stage before), a
// program holding a shader whose last compile failed fails to link as GL's
// linker answers, and valid shaders in the forms games use compile, link
// and draw. Swapped or copied sources must leave the game drawing.
//
// The driver keeps compiled shaders in a cache that outlives the process:
// every text here carries a comment unique to the run (see unique), so what
// a case shows never depends on what an earlier run left in that cache.
var gl = __gl;
var VERTEX = 0x8B31, FRAGMENT = 0x8B30, COMPILE_STATUS = 0x8B81, LINK_STATUS = 0x8B82;
var ACTIVE_UNIFORMS = 0x8B86, ACTIVE_ATTRIBUTES = 0x8B89, INVALID_OPERATION = 0x502;
var VS = 'attribute vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n';
var FS = 'precision mediump float;\nuniform vec4 u_color;\nvoid main() { gl_FragColor = u_color; }\n';

var RUN = 'run ' + Date.now() + ' ' + Math.random();
var made = 0;
// `text` with a last line no other run (and no other call) gives.
function unique(text) { return text + '\n// ' + RUN + ' text ' + (++made) + '\n'; }

function compileDirect(s) { gl.compileShader(s); }
// Record 20 of the command stream compiles.
function compileRecord(s) { gl._flushCommands(2, new Float32Array([20, s._id]), 0); }

function shader(type, source, compile) {
  var s = gl.createShader(type);
  gl.shaderSource(s, unique(source));
  (compile || compileDirect)(s);
  return s;
}

function program(shaders) {
  var p = gl.createProgram();
  shaders.forEach(function (s) { gl.attachShader(p, s); });
  gl.linkProgram(p);
  return p;
}

function linked(p) { return gl.getProgramParameter(p, LINK_STATUS); }
function compiled(s) { return gl.getShaderParameter(s, COMPILE_STATUS); }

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

// Draws a triangle covering the window's lower left 8x8 pixels with `p`
// (its colour is the shaders' own), its float uniforms given the values of
// `floats` (name: value), and reads back the red, green and blue of the
// pixel at (4, 4) from the window.
var windowQuad = null;
function drawInWindow(p, floats) {
  if (!windowQuad) {
    windowQuad = gl.createBuffer();
    gl.bindBuffer(0x8892, windowQuad);
    gl.bufferData(0x8892, new Float32Array([-1, -1, 3, -1, -1, 3]), 0x88E4);
  }
  gl.bindFramebuffer(0x8D40, null);
  gl.viewport(0, 0, 8, 8);
  gl.clearColor(0, 0, 1, 1);
  gl.clear(0x4000);
  gl.useProgram(p);
  Object.keys(floats || {}).forEach(function (name) {
    var at = gl.getUniformLocation(p, name);
    assert(at !== null, 'uniform ' + name + ' is active');
    gl.uniform1f(at, floats[name]);
  });
  gl.bindBuffer(0x8892, windowQuad);
  var aPos = gl.getAttribLocation(p, 'a_pos');
  gl.enableVertexAttribArray(aPos);
  gl.vertexAttribPointer(aPos, 2, 0x1406, false, 0, 0);
  gl.drawArrays(4, 0, 3);
  var out = new Uint8Array(4);
  gl.readPixels(4, 4, 1, 1, 0x1908, 0x1401, out);
  gl.disableVertexAttribArray(aPos);
  gl.useProgram(null);
  assertEqual(gl.getError(), 0, 'draw');
  return [out[0], out[1], out[2]].join(',');
}

// The 1-based line of `source` holding `word`.
function lineOf(source, word) {
  var lines = source.split('\n');
  for (var i = 0; i < lines.length; ++i) {
    if (lines[i].indexOf(word) >= 0) return i + 1;
  }
  return -1;
}

test('a word of the other stage fails the compile and GL\'s log names it', function () {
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
  ];
  // Each text alone, and after the driver compiled it for the other stage.
  [false, true].forEach(function (otherFirst) {
    cases.forEach(function (c) {
      var text = unique(c[1]);
      var what = (c[0] === VERTEX ? 'vertex: ' : 'fragment: ') + c[1] + (otherFirst ? ' (other stage first)' : '');
      if (otherFirst) {
        var before = gl.createShader(c[0] === VERTEX ? FRAGMENT : VERTEX);
        gl.shaderSource(before, text);
        gl.compileShader(before);
        gl.deleteShader(before);
      }
      var s = gl.createShader(c[0]);
      gl.shaderSource(s, text);
      var source = gl.getShaderSource(s);
      gl.compileShader(s);
      assertEqual(compiled(s), false, what);
      var log = gl.getShaderInfoLog(s);
      assert(log.indexOf(c[2]) >= 0, what + ': log "' + log + '"');
      assertEqual(gl.getShaderSource(s), source, what + ': source kept');
      var partner = shader(c[0] === VERTEX ? FRAGMENT : VERTEX, c[0] === VERTEX ? FS : VS);
      var p = program([s, partner]);
      assertEqual(linked(p), false, what + ': the link');
      assertEqual(gl.getError(), 0, what);
      gl.deleteProgram(p);
      gl.deleteShader(partner);
      gl.deleteShader(s);
    });
  });
});

// T is compiled in its own stage (first), then in the other stage (second,
// which GL must refuse although the driver has compiled T before), then in
// its own stage again (third, the driver's cached compile): that one links
// and draws. GL's log counts lines as the text GL holds has them.
test('one text compiled for both stages: the other stage fails with GL\'s log, the link fails cleanly', function () {
  var good = program([shader(VERTEX, VS), shader(FRAGMENT, FS)]);
  assertEqual(linked(good), true, gl.getProgramInfoLog(good));
  var FRAG_DEPTH = 'precision mediump float;\nuniform vec4 u_color;\nvoid main() {\n  gl_FragDepth = 0.5;\n' +
                   '  gl_FragColor = u_color;\n}\n';
  var cases = [
    // what, text T, its stage, the word of the error line, compile by,
    // whether T links with a partner in its own stage
    ['a vertex text writing a varying from a uniform', 'uniform vec4 u_color;\nvarying vec4 v_color;\n' +
     'void main() {\n  v_color = u_color;\n}\n', VERTEX, 'v_color = u_color', compileDirect, false],
    ['a fragment text writing gl_FragDepth', FRAG_DEPTH, FRAGMENT, 'gl_FragDepth', compileDirect, true],
    ['a whole vertex shader', 'attribute vec2 a_pos;\nvarying vec4 v_color;\nvoid main() {\n' +
     '  v_color = vec4(1.0);\n  gl_Position = vec4(a_pos, 0.0, 1.0);\n}\n', VERTEX, 'v_color = vec4', compileDirect,
     true],
    ['a fragment text writing gl_FragDepth, through the command stream', FRAG_DEPTH, FRAGMENT, 'gl_FragDepth',
     compileRecord, true],
  ];
  cases.forEach(function (c) {
    var text = unique(c[1]), own = c[2], other = own === VERTEX ? FRAGMENT : VERTEX;
    function compileAs(stage) {
      var s = gl.createShader(stage);
      gl.shaderSource(s, text);
      c[4](s);
      return s;
    }
    function withPartner(s, stage) {
      var partner = shader(stage === VERTEX ? FRAGMENT : VERTEX, stage === VERTEX ? FS : VS);
      return program(stage === VERTEX ? [s, partner] : [partner, s]);
    }
    var first = compileAs(own);
    assertEqual(compiled(first), true, c[0] + ': its own stage: ' + gl.getShaderInfoLog(first));
    var second = compileAs(other);
    var held = gl.getShaderSource(second);
    assertEqual(compiled(second), false, c[0] + ': compiled again for the other stage');
    var log = gl.getShaderInfoLog(second);
    var line = lineOf(held, c[3]);
    assert(log.indexOf('0:' + line + '(') >= 0, c[0] + ': the log names line ' + line + ': "' + log + '"');
    assertEqual(held, gl.getShaderSource(first), c[0] + ': getShaderSource gives the text as given');
    var p = withPartner(second, other);
    assertEqual(gl.getError(), 0, c[0] + ': link');
    assertEqual(linked(p), false, c[0] + ': the link of the other stage');
    assert(gl.getProgramInfoLog(p).length > 0, c[0] + ': a link log');
    var third = compileAs(own);
    assertEqual(compiled(third), true, c[0] + ': its own stage again: ' + gl.getShaderInfoLog(third));
    if (c[5]) {
      var q = withPartner(third, own);
      assertEqual(linked(q), true, c[0] + ': its own stage links: ' + gl.getProgramInfoLog(q));
      assertEqual(drawRed(q), '255,0,0,255', c[0] + ': its own stage draws');
    }
    assertEqual(drawRed(good), '255,0,0,255', c[0] + ': drawing goes on');
  });
  assertEqual(gl.getError(), 0);
});

// Each row: what, vertex source, fragment source, the colour drawn, and the
// values of float uniforms, when it has any.
var SHARED_WORDS = '#define FRAG_OUT(c) gl_FragColor = (c)\n#define VS_INPUT(t, n) attribute t n\n' +
                   '#define CLIP(a) if ((a) < 0.5) discard\n#define SCALE 1.0\n';
var COMPAT = '#if __VERSION__ >= 300\n#define attribute in\n#define varying out\n#endif\n' +
             'varying vec4 v_color;\n#ifdef VERTEX\nattribute vec2 a_pos;\n' +
             'void main() { v_color = vec4(0.0, 1.0, 1.0, 1.0); gl_Position = vec4(a_pos, 0.0, 1.0); }\n' +
             '#else\nvoid main() { gl_FragColor = v_color; }\n#endif\n';
var SWITCHED = '#define IS(s) (STAGE == s)\n#if IS(1)\nattribute vec2 a_pos;\n' +
               'void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n#elif IS(2)\n' +
               'void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n#endif\n';
var SHARED_IFDEF = '#ifdef VERTEX\nattribute vec2 a_pos;\n' +
                   'void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n#else\nprecision mediump float;\n' +
                   'uniform vec4 u_color;\nvoid main() { if (u_color.a > 0.5) discard; gl_FragColor = vec4(1.0); }\n' +
                   '#endif\n';
// GLSL ES 1.00 texts that say so, as shader converters and libraries write
// them: float uniforms, a varying and locals in both stages, and the default
// float precision a fragment shader of that language must have. The same
// bodies without the version line, as WebGL 1 takes them too.
var ES100_VS_BODY = 'attribute vec2 a_pos;\nuniform float u_scale;\nvarying float v_green;\nvoid main() {\n' +
                    '  float one = 1.0;\n  v_green = one;\n  gl_Position = vec4(a_pos * u_scale, 0.0, 1.0);\n}\n';
var ES100_FS_BODY = 'precision mediump float;\nuniform float u_red;\nvarying float v_green;\nvoid main() {\n' +
                    '  float blue = 0.0;\n  gl_FragColor = vec4(u_red, v_green, blue, 1.0);\n}\n';
var ES100_VS = '#version 100\n' + ES100_VS_BODY, ES100_FS = '#version 100\n' + ES100_FS_BODY;
var ES100_FLOATS = {u_scale: 1, u_red: 1};
// WebGL 1 texts that require the standard derivatives, which the runtime
// offers (getSupportedExtensions names them). The vertex shader hands the
// fragment shader a varying that grows by 1/8 a pixel to the right and
// upwards across the 8x8 viewport of drawInWindow; each colour channel is 1
// where a derivative of it is about 0.125 and 0 where it is 0 or too large.
var UV_VS_BODY = 'attribute vec2 a_pos;\nvarying vec2 vUv;\nvoid main() {\n  vUv = a_pos * 0.5 + 0.5;\n' +
                 '  gl_Position = vec4(a_pos, 0.0, 1.0);\n}\n';
var DERIVATIVES = '#extension GL_OES_standard_derivatives : require\n';
// As code generators for WebGL 1 write them: the version, the directive,
// the default precisions of float and sampler2D.
var DERIVATIVES_ES100_FS = '#version 100\n\n' + DERIVATIVES + 'precision mediump float;\n' +
    'precision mediump sampler2D;\nvarying mediump vec2 vUv;\nvoid main() {\n  float w = fwidth(vUv.x);\n' +
    '  gl_FragColor = vec4(step(0.1, w), step(0.1, fwidth(vUv.y)), step(0.2, w), 1.0);\n}\n';
var VALID = [
  ['#version 100 in both stages', ES100_VS, ES100_FS, '255,255,0', ES100_FLOATS],
  ['#version 100 after a comment line', '// made by a shader converter\n' + ES100_VS,
   '// made by a shader converter\n' + ES100_FS, '255,255,0', ES100_FLOATS],
  ['#version 100 after a blank line', '\n' + ES100_VS, '\n\n' + ES100_FS, '255,255,0', ES100_FLOATS],
  ['#version 100 after a block comment and indented', '/* vertex\n   stage */\n  #  version 100\n' + ES100_VS_BODY,
   '/* fragment */ #version 100 // GLSL ES\n' + ES100_FS_BODY, '255,255,0', ES100_FLOATS],
  ['#version 100 in the fragment shader only', ES100_VS_BODY, ES100_FS, '255,255,0', ES100_FLOATS],
  ['#version 100 in the vertex shader only', ES100_VS, ES100_FS_BODY, '255,255,0', ES100_FLOATS],
  ['declarations led by a precision qualifier after a comment line and after a directive',
   '// where the vertex goes\nhighp vec4 place(vec2 p) { return vec4(p, 0.0, 1.0); }\n#define ONE 1.0\n' +
   'mediump float unused;\nattribute vec2 a_pos;\nvoid main() { gl_Position = place(a_pos) * ONE; }\n',
   '#define HALF 0.5\nlowp vec4 tint() { return vec4(HALF + HALF, 1.0, 0.0, 1.0); }\n' +
   'void main() { gl_FragColor = tint(); }\n', '255,255,0'],
  ['precision qualifiers defined away where GL_ES is not defined',
   '#ifndef GL_ES\n#define lowp\n#define mediump\n#define highp\n#endif\nattribute highp vec2 a_pos;\n' +
   'varying lowp vec4 v_color;\nvoid main() { v_color = vec4(0.0, 1.0, 1.0, 1.0); gl_Position = vec4(a_pos, 0.0, 1.0); }\n',
   '#ifndef GL_ES\n#define lowp\n#define mediump\n#define highp\n#endif\nprecision mediump float;\n' +
   'varying lowp vec4 v_color;\nvoid main() { gl_FragColor = v_color; }\n', '0,255,255'],
  ['precision qualifiers right after a parenthesis or a comma', VS,
   'precision mediump float;\nfloat half_(highp float x,lowp float y) { return x * 0.5 + y; }\n' +
   'void main() {\n  for (highp int i = 0; i < 1; ++i) {}\n  gl_FragColor = vec4(half_(2.0, 0.0), 0.0, 1.0, 1.0);\n}\n',
   '255,0,255'],
  ['a vertex shader whose shared macros hold a fragment word, never expanded',
   SHARED_WORDS + 'attribute vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0.0, SCALE); }\n',
   'void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n', '255,0,0'],
  ['a fragment shader whose shared macros hold a vertex word, never expanded', VS,
   SHARED_WORDS + 'void main() { FRAG_OUT(vec4(0.0, 1.0, 0.0, SCALE)); }\n', '0,255,0'],
  ['one source for both stages with a compatibility block', '#define VERTEX\n' + COMPAT, COMPAT, '0,255,255'],
  ['one source switched by a function-like macro', '#define STAGE 1\n' + SWITCHED, '#define STAGE 2\n' + SWITCHED,
   '255,0,255'],
  ['one source for both stages through #ifdef', '#define VERTEX\n' + SHARED_IFDEF, SHARED_IFDEF, '255,255,255'],
  ['precision blocks under #ifdef GL_ES and qualifiers',
   '#ifdef GL_ES\nprecision highp float;\n#endif\nattribute highp vec2 a_pos;\nvarying lowp vec4 v_color;\n' +
   'void main() { v_color = vec4(1.0, 1.0, 0.0, 1.0); gl_Position = vec4(a_pos, 0.0, 1.0); }\n',
   '#ifdef GL_ES\nprecision mediump float;\n#endif\nvarying lowp vec4 v_color;\n' +
   'void main() { gl_FragColor = v_color; }\n', '255,255,0'],
  ['constant and function-like macros',
   '#define POSITION(p) vec4((p), 0.0, 1.0)\nattribute vec2 a_pos;\nvoid main() { gl_Position = POSITION(a_pos); }\n',
   '#define WHITE vec4(1.0)\n#define NO_GREEN(c) vec4((c).r, 0.0, (c).b, 1.0)\n' +
   'void main() { gl_FragColor = NO_GREEN(WHITE); }\n', '255,0,255'],
  ['#extension and #pragma lines',
   '#pragma optimize(on)\nattribute vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n',
   '#extension GL_OES_standard_derivatives : enable\n#pragma debug(off)\n#pragma optimize(off)\n' +
   'precision mediump float;\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }\n', '0,0,0'],
  ['the standard derivatives required in a #version 100 text with the precision of sampler2D',
   '#version 100\n' + UV_VS_BODY, DERIVATIVES_ES100_FS, '255,255,0'],
  // One header for both stages: the vertex stage may require the extension,
  // though it has no derivatives to call (see the refused texts below).
  ['the standard derivatives required in both stages', '#version 100\n' + DERIVATIVES + UV_VS_BODY,
   DERIVATIVES_ES100_FS, '255,255,0'],
  ['the standard derivatives required without a version line', UV_VS_BODY,
   DERIVATIVES + 'precision mediump float;\nvarying vec2 vUv;\nvoid main() {\n  float x = dFdx(vUv.x);\n' +
   '  gl_FragColor = vec4(step(0.1, x), step(0.1, abs(dFdx(vUv.y))), 1.0 - step(0.2, x), 1.0);\n}\n', '255,0,255'],
  ['the standard derivatives required with spaces in the directive, after an #ifdef GL_ES block', UV_VS_BODY,
   '#ifdef GL_ES\nprecision mediump float;\n#endif\n#  extension   GL_OES_standard_derivatives:require\n' +
   'varying vec2 vUv;\nvoid main() {\n  float y = dFdy(vUv.y);\n' +
   '  gl_FragColor = vec4(step(0.1, abs(dFdy(vUv.x))), step(0.1, y), 1.0 - step(0.2, y), 1.0);\n}\n', '0,255,255'],
  ['identifiers that hold the words',
   'attribute vec2 a_pos;\nuniform float u_attributeScale;\nvarying float v_discarded;\n' +
   'void main() { v_discarded = 0.0; gl_Position = vec4(a_pos * (1.0 + u_attributeScale), 0.0, 1.0); }\n',
   'varying float v_discarded;\nuniform float discardAlpha;\nvoid main() {\n' +
   '  if (discardAlpha > 1.0 || v_discarded > 1.0) discard;\n  gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n',
   '255,0,0'],
  ['the words in comments',
   '// gl_FragColor = c; discard;\n/* gl_FragData[0], gl_FragCoord */\nattribute vec2 a_pos;\n' +
   'void main() { gl_Position = vec4(a_pos, 0.0, 1.0); } // gl_FrontFacing\n',
   '/* attribute vec2 a_pos;\n   gl_Position = x; */\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }' +
   ' // gl_PointSize\n', '0,255,0'],
];

test('valid shaders in the forms games use compile, link and draw their colour', function () {
  // Every row runs; the failure names each row that failed.
  var failed = [];
  VALID.forEach(function (c) {
    try {
      var vs = shader(VERTEX, c[1]);
      var fs = shader(FRAGMENT, c[2]);
      assertEqual(compiled(vs), true, 'vertex: ' + gl.getShaderInfoLog(vs));
      assertEqual(compiled(fs), true, 'fragment: ' + gl.getShaderInfoLog(fs));
      var p = program([vs, fs]);
      assertEqual(linked(p), true, gl.getProgramInfoLog(p));
      assertEqual(drawInWindow(p, c[4]), c[3], 'the colour drawn');
      gl.deleteProgram(p);
      gl.deleteShader(vs);
      gl.deleteShader(fs);
    } catch (e) {
      failed.push(c[0] + ': ' + e.message);
      gl.useProgram(null);
    }
  });
  assertEqual(failed.length, 0, failed.join('\n'));
  assertEqual(gl.getError(), 0);
});

// A GLSL ES 1.00 text that declares its version compiles with its lines
// where the script has them: GL's log names the script's own line. Each
// row: what comes before the version line.
test('a #version 100 text with a fault: GL\'s log names the script\'s own line', function () {
  ['', '// a comment line\n', '\n', '/* two\n   lines */\n'].forEach(function (before) {
    [[VERTEX, ES100_VS_BODY.replace('v_green = one;', 'v_green = one +;')],
     [FRAGMENT, ES100_FS_BODY.replace('float blue = 0.0;', 'float blue = 0.0 +;')]].forEach(function (c) {
      var text = unique(before + '#version 100\n' + c[1]);
      var what = (c[0] === VERTEX ? 'vertex' : 'fragment') + ' after ' + JSON.stringify(before);
      var s = gl.createShader(c[0]);
      gl.shaderSource(s, text);
      gl.compileShader(s);
      assertEqual(compiled(s), false, what);
      var log = gl.getShaderInfoLog(s);
      var line = lineOf(text, '+;');
      assert(log.indexOf('0:' + line + '(') >= 0, what + ': the log names line ' + line + ': "' + log + '"');
      gl.deleteShader(s);
    });
  });
  assertEqual(gl.getError(), 0);
});

// A fault on the line after the directive that requires the standard
// derivatives is GL's only error, logged at the script's own line: the
// directive keeps its line, and GL answers nothing about it. Each row: the
// text up to the line with the fault.
test('a #version 100 text requiring the standard derivatives: a fault after the directive is logged at its line', function () {
  [DERIVATIVES_ES100_FS.slice(0, DERIVATIVES_ES100_FS.indexOf('precision')),
   '// generated\n#version 100\n#  extension   GL_OES_standard_derivatives:require\n',
   '#version 100\r\n#extension GL_OES_standard_derivatives : require // fwidth\r\n'].forEach(function (head) {
    var text = unique(head + 'float broken = 1.0 +;\nprecision mediump float;\nvarying vec2 vUv;\n' +
                      'void main() { gl_FragColor = vec4(fwidth(vUv.x)); }\n');
    var what = JSON.stringify(head);
    var s = gl.createShader(FRAGMENT);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    assertEqual(compiled(s), false, what);
    var log = gl.getShaderInfoLog(s);
    var line = lineOf(text, '+;');
    var errors = log.split('\n').filter(function (l) { return l.indexOf('error') >= 0; });
    assert(errors.length > 0 && errors.every(function (l) { return l.indexOf('0:' + line + '(') === 0; }),
           what + ': every error names line ' + line + ': "' + log + '"');
    gl.deleteShader(s);
  });
  assertEqual(gl.getError(), 0);
});

// A text that requires an extension the runtime does not offer is refused,
// as WebGL 1 refuses it, and so is a vertex text that calls a derivative
// (WebGL 1 has them in fragment shaders only). Each row: stage, text, a
// word of GL's log.
test('a text requiring an extension the runtime does not offer, or a derivative in the vertex stage, is refused', function () {
  var offered = gl.getSupportedExtensions();
  ['EXT_shader_texture_lod', 'GL_EXT_shader_texture_lod'].forEach(function (name) {
    assertEqual(offered.indexOf(name), -1, name + ' is not offered');
  });
  var cases = [
    [FRAGMENT, '#version 100\n#extension GL_EXT_shader_texture_lod : require\nprecision mediump float;\n' +
     'void main() { gl_FragColor = vec4(1.0); }\n', 'GL_EXT_shader_texture_lod'],
    [FRAGMENT, DERIVATIVES + '#extension GL_EXT_shader_texture_lod : require\nprecision mediump float;\n' +
     'varying vec2 vUv;\nvoid main() { gl_FragColor = vec4(fwidth(vUv.x)); }\n', 'GL_EXT_shader_texture_lod'],
    [VERTEX, '#version 100\n' + DERIVATIVES + 'attribute vec2 a_pos;\n' +
     'void main() { gl_Position = vec4(a_pos, dFdx(a_pos.x), 1.0); }\n', 'dFdx'],
  ];
  cases.forEach(function (c) {
    var what = (c[0] === VERTEX ? 'vertex: ' : 'fragment: ') + c[1];
    var s = shader(c[0], c[1]);
    assertEqual(compiled(s), false, what);
    var log = gl.getShaderInfoLog(s);
    assert(log.indexOf(c[2]) >= 0, what + ': log "' + log + '"');
    var partner = shader(c[0] === VERTEX ? FRAGMENT : VERTEX, c[0] === VERTEX ? FS : VS);
    var p = program([s, partner]);
    assertEqual(linked(p), false, what + ': the link');
    gl.deleteProgram(p);
    gl.deleteShader(partner);
    gl.deleteShader(s);
  });
  assertEqual(gl.getError(), 0);
});

// A text that declares a later GLSL ES version stays in that language, whose
// fragment shaders need their default float precision.
test('a text that declares GLSL ES 3.00 keeps its precision, links and draws', function () {
  var vs = shader(VERTEX, '#version 300 es\nin vec2 a_pos;\nuniform float u_scale;\nout float v_green;\n' +
                          'void main() { v_green = 1.0; gl_Position = vec4(a_pos * u_scale, 0.0, 1.0); }\n');
  var fs = shader(FRAGMENT, '// GLSL ES 3.00\n#version 300 es\nprecision mediump float;\nuniform float u_red;\n' +
                            'in float v_green;\nout vec4 color;\nvoid main() { color = vec4(u_red, v_green, 1.0, 1.0); }\n');
  assertEqual(compiled(vs), true, 'vertex: ' + gl.getShaderInfoLog(vs));
  assertEqual(compiled(fs), true, 'fragment: ' + gl.getShaderInfoLog(fs));
  assert(gl.getShaderSource(fs).indexOf('precision mediump float;') >= 0, 'the precision statement is kept');
  var p = program([vs, fs]);
  assertEqual(linked(p), true, gl.getProgramInfoLog(p));
  assertEqual(drawInWindow(p, {u_scale: 1, u_red: 1}), '255,255,255');
  gl.deleteProgram(p);
  gl.deleteShader(vs);
  gl.deleteShader(fs);
  assertEqual(gl.getError(), 0);
});

// A program that linked and drew is linked again after its fragment shader
// failed to compile: every query answers as after any failed link of GL.
// Each row: how it is linked again, and whether it is current then.
test('a relink after a failed compile answers every query as GL\'s failed link', function () {
  var relink = {
    direct: function (p) { gl.linkProgram(p); },
    record: function (p) { gl._flushCommands(2, new Float32Array([50, p._id]), 0); },
  };
  var use = {
    direct: function (p) { gl.useProgram(p); },
    record: function (p) { gl._flushCommands(2, new Float32Array([86, p._id]), 0); },
  };
  var cases = [
    ['linkProgram', 'direct', false],
    ['linkProgram of the current program', 'direct', true],
    ['the link and useProgram records', 'record', false],
    ['the link and useProgram records, the program current', 'record', true],
  ];
  cases.forEach(function (c) {
    var vs = shader(VERTEX, 'attribute vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n');
    var fs = shader(FRAGMENT, 'uniform vec4 uColor;\nvoid main() { gl_FragColor = uColor; }\n');
    var p = gl.createProgram();
    gl.attachShader(p, vs);
    gl.attachShader(p, fs);
    gl.bindAttribLocation(p, 0, 'aPos');
    gl.linkProgram(p);
    assertEqual(linked(p), true, c[0] + ': ' + gl.getProgramInfoLog(p));
    assertEqual(gl.getUniformLocation(p, 'uColor'), 0, c[0] + ': uColor before');
    gl.useProgram(p);
    gl.uniform4f(0, 0, 1, 0, 1);
    if (!c[2]) gl.useProgram(null);
    gl.shaderSource(fs, unique('void main() { this is not a shader; }'));
    gl.compileShader(fs);
    assertEqual(compiled(fs), false, c[0] + ': the broken compile');
    relink[c[1]](p);
    assertEqual(gl.getError(), 0, c[0] + ': the link');
    assertEqual(linked(p), false, c[0] + ': LINK_STATUS');
    assert(gl.getProgramInfoLog(p).length > 0, c[0] + ': a link log');
    var answers = [
      ['getUniformLocation', function () { return gl.getUniformLocation(p, 'uColor'); }, null, INVALID_OPERATION],
      ['getAttribLocation', function () { return gl.getAttribLocation(p, 'aPos'); }, -1, INVALID_OPERATION],
      ['ACTIVE_UNIFORMS', function () { return gl.getProgramParameter(p, ACTIVE_UNIFORMS); }, 0, 0],
      ['ACTIVE_ATTRIBUTES', function () { return gl.getProgramParameter(p, ACTIVE_ATTRIBUTES); }, 0, 0],
      ['useProgram', function () { use[c[1]](p); return null; }, null, INVALID_OPERATION],
    ];
    answers.forEach(function (a) {
      assertEqual(a[1](), a[2], c[0] + ': ' + a[0]);
      assertEqual(gl.getError(), a[3], c[0] + ': ' + a[0] + ': getError');
    });
    assertEqual(gl.getParameter(0x8B8D), c[2] ? p : null, c[0] + ': CURRENT_PROGRAM');
    gl.useProgram(null);
    gl.deleteProgram(p);
    gl.deleteShader(vs);
    gl.deleteShader(fs);
  });
  assertEqual(gl.getError(), 0);
});

test('one source shared by both stages through #ifdef: without the define a stage gets the other half', function () {
  var SHARED = '#ifdef VERTEX\n' +
      'attribute vec2 a_pos;\n' +
      'void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n' +
      '#else\n' +
      'precision mediump float;\n' +
      'uniform vec4 u_color;\n' +
      'void main() { if (u_color.a < 0.0) discard; gl_FragColor = u_color; }\n' +
      '#endif\n';
  var vs = shader(VERTEX, '#define VERTEX\n' + SHARED);
  var fs = shader(FRAGMENT, '#define FRAGMENT\n' + SHARED);
  var p = program([vs, fs]);
  assertEqual(linked(p), true, gl.getProgramInfoLog(p));
  assertEqual(drawRed(p), '255,0,0,255');
  var cases = [
    [VERTEX, SHARED, 'discard'],
    [FRAGMENT, '#define VERTEX\n' + SHARED, 'attribute'],
  ];
  cases.forEach(function (c) {
    var s = shader(c[0], c[1]);
    assertEqual(compiled(s), false, c[2]);
    assert(gl.getShaderInfoLog(s).indexOf(c[2]) >= 0, gl.getShaderInfoLog(s));
    gl.deleteShader(s);
  });
  gl.deleteProgram(p);
  gl.deleteShader(vs);
  gl.deleteShader(fs);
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
      gl.shaderSource(vs, unique(FS));
      gl.compileShader(vs);
      return [vs, shader(FRAGMENT, FS)]; }, false],
    ['failed compile, then a good source given but not compiled', function () {
      var vs = shader(VERTEX, FS);
      gl.shaderSource(vs, unique(VS));
      return [vs, shader(FRAGMENT, FS)]; }, false],
    ['good compile, then a bad source given but not compiled', function () {
      var vs = shader(VERTEX, VS);
      gl.shaderSource(vs, unique(FS));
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
      assertEqual(gl.getError(), INVALID_OPERATION, c[0] + ': useProgram of a program that did not link');
    }
    assertEqual(drawRed(good), '255,0,0,255', c[0] + ': drawing goes on');
    gl.deleteProgram(p);
  });
  // A program that linked once and is linked again with a bad shader fails.
  var vs = shader(VERTEX, VS);
  var relinked = program([vs, shader(FRAGMENT, FS)]);
  assertEqual(linked(relinked), true);
  gl.shaderSource(vs, unique(FS));
  gl.compileShader(vs);
  gl.linkProgram(relinked);
  assertEqual(linked(relinked), false, 'relinked with a bad shader');
  gl.shaderSource(vs, unique(VS));
  gl.compileShader(vs);
  gl.linkProgram(relinked);
  assertEqual(linked(relinked), true, 'mended and linked again: ' + gl.getProgramInfoLog(relinked));
  assertEqual(drawRed(relinked), '255,0,0,255', 'the mended program draws');
  assertEqual(gl.getError(), 0);
});

test('the command stream compiles and links as the direct calls do', function () {
  var vs = gl.createShader(VERTEX);
  gl.shaderSource(vs, unique(FS));
  gl._flushCommands(2, new Float32Array([20, vs._id]), 0);
  assertEqual(compiled(vs), false, 'compile record');
  assert(gl.getShaderInfoLog(vs).indexOf('gl_FragColor') >= 0, gl.getShaderInfoLog(vs));
  var p = gl.createProgram();
  gl.attachShader(p, vs);
  gl.attachShader(p, shader(FRAGMENT, FS));
  gl._flushCommands(2, new Float32Array([50, p._id]), 0);
  assertEqual(gl.getError(), 0);
  assertEqual(linked(p), false, 'link record');
  assert(gl.getProgramInfoLog(p).length > 0);
  gl.shaderSource(vs, unique(VS));
  gl._flushCommands(4, new Float32Array([20, vs._id, 50, p._id]), 0);
  assertEqual(linked(p), true, 'both records again: ' + gl.getProgramInfoLog(p));
  assertEqual(drawRed(p), '255,0,0,255');
  // Names that are no shader or program reach GL, which answers them.
  gl._flushCommands(4, new Float32Array([20, 987654, 50, 987654]), 0);
  assertEqual(gl.getError(), 0x501, 'unknown names');
  assertEqual(gl.getError(), 0);
});
