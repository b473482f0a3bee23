// The operations of the seeded `__gl` lifetime test (GLLifetimeTest.cpp), as
// a game script makes them: buffers, textures, renderbuffers, framebuffers,
// shaders and programs created, bound, attached, filled, drawn with and
// deleted in any order, used after their delete, their script objects
// dropped and collected; uploads of random sizes (too short, empty, exact,
// longer; with and without flip-Y and premultiplied alpha, after which
// the game's array must hold what it wrote); shaders given the other
// stage's source (also a text compiled before for its own stage),
// recompiled, linked into programs with good and bad partners (texts that
// declare their GLSL ES version among them, with partners that do not, and
// one that requires the standard derivatives), relinked after a failed
// compile and queried;
// buffers bound to both targets and deleted; attribute arrays enabled,
// pointed into buffers of any size and drawn from, by programs that read
// one or two of them (the second at a location each link binds).
//
// Each operation takes small numbers and picks what it works on from the
// lists the script holds (index modulo length), so the calls a failure
// prints replay the run. The script keeps a model of what GL and the
// bindings hold (which names are alive, what is bound, attached, compiled
// and linked, the storage of every buffer, texture and renderbuffer) and
// checks every `__gl` call against it: getError gives the code the model
// expects, then 0. `check()` reads back after every operation: the `is*`
// answer of every object the script holds, the six bindings, the compile
// and link status, the attached shaders and the framebuffer status; a draw
// reads back the pixel it drew when the model knows its colour. A draw is
// refused exactly when an enabled array has no buffer or an array the
// executable in use reads does not hold the last vertex. Every link
// is followed by the program queries (uniform and attribute locations, the
// active counts), which after a failed link answer as GL does then.
//
// The driver keeps compiled shaders in a cache that outlives the process:
// every source text ends in a comment unique to the engine's start, so no
// answer depends on what an earlier run left there.

var gl = __gl;
var K = {
  ARRAY: 0x8892, ELEMENT: 0x8893, STATIC: 0x88E4, STREAM: 0x88E0, TEX2D: 0x0DE1, FB: 0x8D40, RB: 0x8D41,
  VS: 0x8B31, FS: 0x8B30, COMPILE: 0x8B81, LINK: 0x8B82, COLOR0: 0x8CE0, DEPTH: 0x8D00, DEPTH_STENCIL: 0x821A,
  ALPHA: 0x1906, RGB: 0x1907, RGBA: 0x1908, LUM: 0x1909, LUMA: 0x190A, UBYTE: 0x1401, USHORT: 0x1403,
  US4444: 0x8033, US565: 0x8363, FLOAT: 0x1406, RGBA4: 0x8056, RGB565: 0x8D62, DEPTH16: 0x81A5,
  ACTIVE_UNIFORMS: 0x8B86, ACTIVE_ATTRIBUTES: 0x8B89,
  DEPTH_STENCIL_FMT: 0x84F9, TRIANGLES: 0x0004, STRIP: 0x0005, COMPLETE: 0x8CD5, INCOMPLETE_ATTACHMENT: 0x8CD6,
  MISSING: 0x8CD7, UNSUPPORTED: 0x8CDD, ENUM: 0x500, VALUE: 0x501, OP: 0x502, FB_OP: 0x506
};
var BINDING = {array: 0x8894, element: 0x8895, tex: 0x8069, fb: 0x8CA6, rb: 0x8CA7, prog: 0x8B8D};
var KINDS = ['buffer', 'texture', 'renderbuffer', 'framebuffer', 'shader', 'program'];
var IS = {buffer: 'isBuffer', texture: 'isTexture', renderbuffer: 'isRenderbuffer', framebuffer: 'isFramebuffer',
          shader: 'isShader', program: 'isProgram'};
var CLASS = {buffer: 'WebGLBuffer', texture: 'WebGLTexture', renderbuffer: 'WebGLRenderbuffer',
             framebuffer: 'WebGLFramebuffer', shader: 'WebGLShader', program: 'WebGLProgram'};

// Shader sources: the good pair, a broken one, and sources that use what
// belongs to the other stage (given to either stage). `uniforms` and
// `attributes`: the active ones a program linked with it has (u_color,
// a_pos); `noPosition`: a vertex text that compiles but writes no
// gl_Position, so no program links with it; `discards`: a fragment text
// that draws nothing where u_color's alpha is below one half.
var SOURCES = [
  {name: 'vs', stage: K.VS, attributes: 1, text: 'attribute vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n'},
  {name: 'fs', stage: K.FS, paints: 'uniform', uniforms: 1, text: 'precision mediump float;\nuniform vec4 u_color;\n' +
                                  'void main() { gl_FragColor = u_color; }\n'},
  {name: 'broken', stage: 0, text: 'void main() { this is not a shader; }\n'},
  {name: 'fragData', stage: K.FS, paints: 'white', text: 'precision mediump float;\nvoid main() { gl_FragData[0] = vec4(1.0); }\n'},
  {name: 'discard', stage: K.FS, paints: 'uniform', discards: true, uniforms: 1, text: 'uniform vec4 u_color;\nvoid main() {\n' +
                                       '  if (u_color.a < 0.5) discard;\n  gl_FragColor = u_color;\n}\n'},
  {name: 'fragCoord', stage: K.FS, text: 'void main() { gl_FragColor = vec4(gl_FragCoord.x, 0.0, 0.0, 1.0); }\n'},
  {name: 'pointSize', stage: K.VS, attributes: 1, text: 'attribute vec2 a_pos;\nvoid main() {\n  gl_PointSize = 1.0;\n' +
                                         '  gl_Position = vec4(a_pos, 0.0, 1.0);\n}\n'},
  // Texts of one stage that name nothing of the other stage's alone: a
  // varying written from a uniform, and gl_FragDepth.
  {name: 'varyingOnly', stage: K.VS, noPosition: true, text: 'uniform vec4 u_color;\nvarying vec4 v_color;\n' +
                                                        'void main() { v_color = u_color; }\n'},
  {name: 'fragDepth', stage: K.FS, paints: 'uniform', uniforms: 1, text: 'precision mediump float;\nuniform vec4 u_color;\n' +
                                        'void main() {\n  gl_FragDepth = 0.5;\n  gl_FragColor = u_color;\n}\n'},
  // Texts that declare GLSL ES 1.00, after a comment or a blank line, with
  // precision qualifiers where a line or a parameter list starts: they link
  // with every good partner, with or without a version line.
  {name: 'vs100', stage: K.VS, attributes: 1, version: true,
   text: '// converted\n#version 100\nattribute vec2 a_pos;\nvarying float v_one;\n// the w of a place\n' +
         'highp float one() { return 1.0; }\nvoid main() {\n  v_one = one();\n  gl_Position = vec4(a_pos, 0.0, one());\n}\n'},
  {name: 'fs100', stage: K.FS, paints: 'uniform', uniforms: 1, version: true,
   text: '\n#version 100\nprecision mediump float;\nuniform vec4 u_color;\n' +
         'vec4 same(lowp vec4 c) { return c; }\nvoid main() {\n  vec4 c = same(u_color);\n  gl_FragColor = c;\n}\n'},
  // A GLSL ES 1.00 text that requires the standard derivatives, which the
  // runtime offers: it links with every good partner and paints u_color
  // where a fragment's x grows by one pixel to the right.
  {name: 'fsDerivatives', stage: K.FS, paints: 'uniform', uniforms: 1, version: true, derivatives: true,
   text: '#version 100\n#extension GL_OES_standard_derivatives : require\nprecision mediump float;\n' +
         'uniform vec4 u_color;\nvoid main() {\n  float w = fwidth(gl_FragCoord.x);\n' +
         '  gl_FragColor = u_color * step(0.5, w) * step(w, 1.5);\n}\n'},
  // A vertex text that reads a second array, a_off (at the location each
  // link binds), for the point size alone: what it draws does not move.
  {name: 'vsOff', stage: K.VS, attributes: 2, off: true,
   text: 'attribute vec2 a_pos;\nattribute vec2 a_off;\nvoid main() {\n  gl_PointSize = 1.0 + dot(a_off, a_off);\n' +
         '  gl_Position = vec4(a_pos, 0.0, 1.0);\n}\n'}
];
// The attribute arrays the runs use, and the locations a link binds a_off to.
var ARRAY_LOCATIONS = [0, 1, 5, 9, 15];
var OFF_LOCATIONS = [1, 5, 9];
var RUN = '// run ' + Date.now() + ' ' + Math.random() + '\n';
SOURCES.forEach(function (src) { src.text += RUN; });

var W = null;

function start(kinds, staleProgram, carried) {
  W = {
    on: {}, problems: [], seq: 0, goodMade: 0, lists: {}, stepCalls: [],
    bound: {array: null, element: null, tex: null, fb: null, rb: null, prog: null},
    // A program deleted (or collected) while in use stays GL's current
    // program, but its name has left the bindings' map.
    staleProgram: !!staleProgram,
    // The arrays the program GL keeps in use after a restart reads (null:
    // not known).
    staleReads: null,
    // The 16 attribute arrays: enabled, and the buffer, size, stride and
    // offset of their pointer (buffer null: none).
    arrays: [],
    lastUsed: null,  // the program last made current
    // Texture name 0 (nothing bound): each run starts with an empty RGBA image.
    tex0: {kind: 'texture', name: 'tex0', w: 0, h: 0, format: K.RGBA},
    stats: {calls: 0, draws: 0, pixels: 0, swapped: 0, bothDeleted: 0, emptyUploads: 0, shortUploads: 0,
            collected: 0, elementsAfterBoth: 0, useAfterDelete: 0, complete: 0, bothStages: 0, failedRelinks: 0,
            useAfterFailedRelink: 0, drawAfterFailedRelink: 0, versionLinks: 0, derivativeLinks: 0,
            flaggedUploads: 0},
    // source name -> the stages (K.VS, K.FS) GL compiled its text for
    compiledFor: {}
  };
  // Across a restart: the counts so far, and texture 0 (GL keeps it).
  if (carried) { W.stats = carried.stats; W.tex0 = carried.tex0; }
  // Across a restart GL keeps the arrays enabled (their buffers are gone)
  // and the program in use.
  for (var i = 0; i < 16; ++i) {
    W.arrays.push({on: !!(carried && carried.arraysOn[i]), buf: null, size: 0, stride: 0, offset: 0});
  }
  if (carried && staleProgram) W.staleReads = carried.reads;
  KINDS.forEach(function (k) { W.lists[k] = []; });
  kinds.forEach(function (k) { W.on[k] = true; });
  return true;
}

function carry() {
  return JSON.stringify({stats: W.stats, tex0: W.tex0, arraysOn: W.arrays.map(function (a) { return a.on; }),
                         reads: readsAfterRestart()});
}

function problem(text) { W.problems.push(text); }
function at(list, i) { return list.length ? list[i % list.length] : null; }
function name(r) { return r ? r.name : 'null'; }
function obj(r) { return r ? r.o : null; }

// ---- checked calls ----------------------------------------------------------

function show(v) {
  if (v === null || v === undefined) return String(v);
  if (v.__rec) return v.__rec;
  if (typeof v === 'object' && typeof v.length === 'number') return v.constructor.name + '(' + v.length + ')';
  if (typeof v === 'string') return JSON.stringify(v.length > 24 ? v.slice(0, 24) + '...' : v);
  if (typeof v === 'object' && v._id !== undefined) return v.constructor.name + '#' + v._id;
  if (typeof v === 'object') {
    return 'an object ' + Object.prototype.toString.call(v) + ' of ' + (v.constructor && v.constructor.name) +
           ' {' + Object.getOwnPropertyNames(v).join(', ') + '}';
  }
  return String(v);
}

// gl[fn](args) with getError then expected to give `code`, then 0.
function call(code, fn) {
  var args = Array.prototype.slice.call(arguments, 2);
  W.stats.calls++;
  var result = gl[fn].apply(gl, args);
  var text = fn + '(' + args.map(show).join(', ') + ')';
  var got = gl.getError();
  if (got !== code) problem(text + ': getError ' + got + ', the model expects ' + code);
  if (got !== 0) {
    var again = gl.getError();
    if (again !== 0) problem(text + ': getError ' + got + ' and then ' + again + ' (an error left behind)');
  }
  return result;
}

// ---- the model --------------------------------------------------------------

function make(kind, o, extra) {
  var r = {kind: kind, o: o, id: o ? o._id : 0, name: kind[0] + (++W.seq), live: true, made: false};
  if (kind === 'shader' || kind === 'program') r.made = true;
  if (kind === 'buffer') r.size = 0;
  if (kind === 'texture' || kind === 'renderbuffer') { r.w = 0; r.h = 0; r.format = 0; }
  if (kind === 'framebuffer') r.at = {color: null, depth: null, stencil: null};
  if (kind === 'shader') { r.stage = extra; r.source = null; r.compiled = false; r.mapped = true; }
  // paints: what its executable draws ('uniform': u_color, 'white', or
  // null: nothing the model knows); color: the u_color it holds; uniforms
  // and attributes: its active ones; relinkFailed: its last link failed
  // after an earlier one had made an executable.
  if (kind === 'program') {
    r.attached = []; r.linked = false; r.paints = null; r.discards = false; r.color = null; r.uniforms = 0;
    r.attributes = 0;
    r.reads = 0;  // the arrays its executable reads (bit i: array i)
    r.relinkFailed = false;
  }
  W.lists[kind].push(r);
  return r;
}

// The record of each kind a call picks: a live one, one deleted (its
// script object kept), or none.
function pick(kind, a) {
  var list = W.lists[kind].filter(function (r) { return r.o; });
  if (a % 11 === 10) return null;
  return at(list, a);
}

// What GL does when an object's name goes (a delete, or the destructor of
// a collected script object): bindings of it fall back to 0, a texture or
// renderbuffer leaves the bound framebuffer, a program in use stays in use.
function gone(r) {
  r.live = false;
  var b = W.bound;
  if (r.kind === 'buffer') {
    if (b.array === r) b.array = null;
    if (b.element === r) b.element = null;
    W.arrays.forEach(function (arr) { if (arr.buf === r) arr.buf = null; });  // enabled without a buffer
  } else if (r.kind === 'texture' || r.kind === 'renderbuffer') {
    if (b.tex === r) b.tex = null;
    if (b.rb === r) b.rb = null;
    if (b.fb) {
      ['color', 'depth', 'stencil'].forEach(function (p) { if (b.fb.at[p] === r) b.fb.at[p] = null; });
    }
  } else if (r.kind === 'framebuffer') {
    if (b.fb === r) b.fb = null;
    r.at = {color: null, depth: null, stencil: null};
  } else if (r.kind === 'program') {
    if (b.prog === r) { b.prog = null; W.staleProgram = r; }
  } else if (r.kind === 'shader') {
    r.mapped = false;
  }
}

// The status checkFramebufferStatus gives for the bound framebuffer.
// (The compatibility context renders into alpha and luminance textures too.)
function colorRenderable(r) {
  if (r.kind === 'texture') return r.format !== 0;
  return r.format === K.RGBA4 || r.format === K.RGB565;
}
function depthRenderable(r) {
  return r.kind === 'renderbuffer' && (r.format === K.DEPTH16 || r.format === K.DEPTH_STENCIL_FMT);
}
function stencilRenderable(r) { return r.kind === 'renderbuffer' && r.format === K.DEPTH_STENCIL_FMT; }
function status(fb) {
  if (!fb) return K.COMPLETE;
  var c = fb.at.color, d = fb.at.depth, s = fb.at.stencil;
  if (!c && !d && !s) return K.MISSING;
  if (c && (c.w === 0 || c.h === 0 || !colorRenderable(c))) return K.INCOMPLETE_ATTACHMENT;
  if (d && (d.w === 0 || d.h === 0 || !depthRenderable(d))) return K.INCOMPLETE_ATTACHMENT;
  if (s && (s.w === 0 || s.h === 0 || !stencilRenderable(s))) return K.INCOMPLETE_ATTACHMENT;
  if (d && s && d !== s) return K.UNSUPPORTED;
  // (No draw- or read-buffer rule: a framebuffer with depth alone is
  // complete; reading its colour fails.)
  return K.COMPLETE;
}
// The code a draw or read-back gets from GL after the bindings' checks.
function fbCode() { return status(W.bound.fb) === K.COMPLETE ? 0 : K.FB_OP; }

// Whether a program with these shaders links: each compiled, at most one
// per stage, a vertex shader writes gl_Position (the compatibility context
// fills in a missing stage, or both: a program without shaders links too);
// what it then paints, its active uniforms and attributes, and the arrays
// it reads (bit i: array i): a_pos at 0, a_off where it was bound; every
// array without a vertex shader (the fixed-function stage reads them).
function linkable(p) {
  var vs = 0, fs = 0, ok = true, uniforms = 0, attributes = 0, reads = 0;
  p.attached.forEach(function (s) {
    if (!s.compiled) ok = false;
    if (s.stage === K.VS) ++vs; else ++fs;
    if (s.compiled && s.compiledFrom.noPosition) ok = false;
    if (s.compiled) {
      uniforms += s.compiledFrom.uniforms || 0;
      attributes += s.compiledFrom.attributes || 0;
      if (s.compiledFrom.attributes) reads |= 1;
      if (s.compiledFrom.off) reads |= 1 << p.offAt;
    }
  });
  var frag = p.attached.filter(function (s) { return s.stage === K.FS; })[0];
  var both = ok && vs === 1 && fs === 1;
  return {ok: ok && vs <= 1 && fs <= 1, paints: both ? frag.compiledFrom.paints || null : null,
          discards: both && !!frag.compiledFrom.discards, uniforms: uniforms, attributes: attributes,
          reads: vs === 0 ? 0xFFFF : reads};
}

// Binds a_off (for the next link) to one of OFF_LOCATIONS.
function bindOff(p, c) {
  var at = OFF_LOCATIONS[c % OFF_LOCATIONS.length];
  call(0, 'bindAttribLocation', p.o, at, 'a_off');
  p.offAt = at;
}

// ---- operations ------------------------------------------------------------

var O = {};

O.create = function (a, b) {
  var kind = KINDS[a % KINDS.length];
  if (W.lists[kind].filter(function (r) { return r.o; }).length >= 6) return O.drop(a, b, 0);
  var r;
  if (kind === 'buffer') r = make(kind, call(0, 'createBuffer'));
  if (kind === 'texture') r = make(kind, call(0, 'createTexture'));
  if (kind === 'renderbuffer') r = make(kind, call(0, 'createRenderbuffer'));
  if (kind === 'framebuffer') r = make(kind, call(0, 'createFramebuffer'));
  if (kind === 'program') r = make(kind, call(0, 'createProgram'));
  if (kind === 'shader') {
    var stage = b % 2 ? K.VS : K.FS;
    r = make(kind, call(0, 'createShader', stage), stage);
  }
  if (!r.o || !(r.o instanceof globalThis[CLASS[kind]]) || !(r.id > 0)) problem('create ' + kind + ': no object');
  // Half of them are bound at once.
  if (b % 2 === 0 && kind !== 'shader' && kind !== 'program') bindRecord(r, b >> 1);
};

function bindRecord(r, c) {
  var b = W.bound, used = r && r.live ? r : null;
  var kind = r ? r.kind : KINDS[c % 4];
  if (r && !r.live) W.stats.useAfterDelete++;
  if (kind === 'buffer') {
    var element = c % 2 === 1;
    call(0, 'bindBuffer', element ? K.ELEMENT : K.ARRAY, obj(r));
    if (element) b.element = used; else b.array = used;
  } else if (kind === 'texture') {
    call(0, 'bindTexture', K.TEX2D, obj(r));
    b.tex = used;
  } else if (kind === 'renderbuffer') {
    call(0, 'bindRenderbuffer', K.RB, obj(r));
    b.rb = used;
  } else if (kind === 'framebuffer') {
    call(0, 'bindFramebuffer', K.FB, obj(r));
    b.fb = used;
  }
  if (used) used.made = true;
}

O.bind = function (a, b, c) {
  var kind = KINDS[a % KINDS.length];
  var r = pick(kind, b);
  if (kind === 'program') return use(r);
  if (kind === 'shader') return O.attach(a, b, c);
  bindRecord(r, c);
};

function use(p) {
  if (p && !p.live) W.stats.useAfterDelete++;
  if (p && p.live && !p.linked) {
    // GL refuses a program whose last link failed; the current one stays.
    if (p === W.bound.prog) W.stats.useAfterFailedRelink++;
    call(K.OP, 'useProgram', p.o);
    return;
  }
  call(0, 'useProgram', obj(p));
  W.bound.prog = p && p.live ? p : null;
  if (W.bound.prog) { W.lastUsed = p; p.everUsed = true; }
  W.staleProgram = false;
}

// A buffer bound to both targets, then deleted (it leaves both bindings).
O.both = function (a, b) {
  var r = pick('buffer', a) || make('buffer', call(0, 'createBuffer'));
  if (!r.live) return O.create(0, b);
  call(0, 'bindBuffer', K.ARRAY, r.o);
  call(0, 'bindBuffer', K.ELEMENT, r.o);
  W.bound.array = W.bound.element = r;
  r.made = true;
  if (b % 2 === 0) {
    call(0, 'bufferData', K.ELEMENT, new Uint16Array(6), K.STATIC);
    r.size = 12;
  }
  call(0, 'deleteBuffer', r.o);
  gone(r);
  W.stats.bothDeleted++;
};

// Pixels of a random size: null, empty, one byte short, exact or longer;
// their bytes are what the game wrote.
function pixels(need, c) {
  var data;
  switch (c % 5) {
    case 0: return null;
    case 1: W.stats.emptyUploads++; return new Uint8Array(0);
    case 2: if (need > 0) { W.stats.shortUploads++; data = new Uint8Array(need - 1); } else data = new Uint8Array(0); break;
    case 3: data = new Uint8Array(need); break;
    default: data = new Uint8Array(need + 5);
  }
  for (var i = 0; i < data.length; ++i) data[i] = (i * 37 + c) & 255;
  return data;
}

// The WebGL pixel-store flags an upload runs with: flip-Y (bit 0) and
// premultiplied alpha (bit 1). They change what GL receives, never the
// game's array.
function unpackFlags(f) {
  call(0, 'pixelStorei', 0x9240, f & 1);
  call(0, 'pixelStorei', 0x9241, (f >> 1) & 1);
  if (f & 3) W.stats.flaggedUploads++;
}

// After every upload: the array holds what the game wrote.
function keptAsWritten(data, written, text) {
  if (data && Array.prototype.join.call(data) !== written) {
    problem(text + ': the uploaded array no longer holds what the script wrote');
  }
}
var FORMATS = [K.RGBA, K.RGB, K.ALPHA, K.LUM, K.LUMA];
var BPP = {};
BPP[K.RGBA] = 4; BPP[K.RGB] = 3; BPP[K.ALPHA] = 1; BPP[K.LUM] = 1; BPP[K.LUMA] = 2;

O.fill = function (a, b, c) {
  var what = a % 4;
  if (what === 0) return fillBuffer(b, c);
  if (what === 1) return texImage(b, c, a >> 2);
  if (what === 2) return texSubImage(b, c, a >> 2);
  return storage(b, c);
};

function fillBuffer(b, c) {
  var element = b % 2 === 1, r = element ? W.bound.element : W.bound.array;
  var target = element ? K.ELEMENT : K.ARRAY;
  if (c % 3 === 2) {
    // bufferSubData inside, across or past the end.
    var offset = (c >> 2) % 12, data = new Uint8Array((c >> 4) % 10);
    var code = !r ? K.OP : offset + data.length > r.size ? K.VALUE : 0;
    call(code, 'bufferSubData', target, offset, data);
    return;
  }
  var size = (c >> 2) % 40, data = c % 3 === 0 ? size : (c % 2 ? null : new Uint16Array(size >> 1));
  var bytes = typeof data === 'number' ? data : data ? data.byteLength : 0;
  var usage = c % 13 === 12 ? K.TEX2D : (c % 2 ? K.STATIC : K.STREAM);
  var code = usage === K.TEX2D ? K.ENUM : !r ? K.OP : 0;
  call(code, 'bufferData', target, data, usage);
  if (code === 0) r.size = bytes;
}

function texImage(b, c, flags) {
  var format = FORMATS[b % 5], w = (b >> 3) % 5, h = (c >> 3) % 4;
  var type = K.UBYTE, bpp = BPP[format];
  if (b % 7 === 6) { type = format === K.RGB ? K.US565 : K.US4444; bpp = 2; }
  var internal = c % 17 === 16 ? (format === K.RGBA ? K.RGB : K.RGBA) : format;
  var data = pixels(w * h * bpp, c);
  var code = 0;
  if (internal !== format) code = K.OP;
  else if (data && data.byteLength < w * h * bpp) code = K.OP;
  else if (type === K.US4444 && format !== K.RGBA) code = K.OP;  // GL: the packed type needs its format
  var written = data && Array.prototype.join.call(data);
  unpackFlags(flags);
  call(code, 'texImage2D', K.TEX2D, 0, internal, w, h, 0, format, type, data, 0);
  keptAsWritten(data, written, 'texImage2D');
  if (code === 0) {
    var t = W.bound.tex || W.tex0;
    t.w = w; t.h = h; t.format = format;
  }
}

function texSubImage(b, c, flags) {
  var t = W.bound.tex || W.tex0;
  var x = b % 3, y = (b >> 2) % 3, w = (b >> 4) % 4, h = (c >> 3) % 3;
  var data = pixels(w * h * 4, (c % 4) + 1);  // no null pixels: nothing to read from
  var code = 0;
  if (x + w > t.w || y + h > t.h) code = K.VALUE;
  else if (data.byteLength < w * h * 4) code = K.OP;
  else if (t.format === 0) code = K.OP;  // no image at the level
  var written = Array.prototype.join.call(data);
  unpackFlags(flags);
  call(code, 'texSubImage2D', K.TEX2D, 0, x, y, w, h, K.RGBA, K.UBYTE, data, 0);
  keptAsWritten(data, written, 'texSubImage2D');
}

var RB_FORMATS = [K.RGBA4, K.RGB565, K.DEPTH16, K.DEPTH_STENCIL_FMT];
function storage(b, c) {
  var r = W.bound.rb, format = RB_FORMATS[b % 4], w = (c % 4) + (c % 9 === 8 ? -1 : 0), h = (c >> 2) % 4;
  var code = !r ? K.OP : w < 0 ? K.VALUE : 0;
  call(code, 'renderbufferStorage', K.RB, format, w, h);
  if (code === 0) { r.w = w; r.h = h; r.format = format; }
}

// Shaders to programs, textures and renderbuffers to the bound framebuffer.
O.attach = function (a, b, c) {
  if (a % 3 !== 0) return attachShader(a, b, c);
  var fb = W.bound.fb;
  var point = c % 5 === 4 ? 'depth' : 'color';
  if (b % 2 === 0) {
    var t = pick('texture', b >> 1);
    var code = !fb ? K.OP : t && t.live && !t.made ? K.OP : 0;
    call(code, 'framebufferTexture2D', K.FB, point === 'depth' ? K.DEPTH : K.COLOR0, K.TEX2D, obj(t), 0);
    if (code === 0) fb.at[point] = t && t.live ? t : null;
  } else {
    var r = pick('renderbuffer', b >> 1);
    var p = c % 3 === 0 ? K.DEPTH_STENCIL : point === 'depth' || (r && depthRenderable(r)) ? K.DEPTH : K.COLOR0;
    var code = !fb ? K.OP : r && r.live && !r.made ? K.OP : 0;
    call(code, 'framebufferRenderbuffer', K.FB, p, K.RB, obj(r));
    if (code === 0) {
      var now = r && r.live ? r : null;
      if (p === K.COLOR0) fb.at.color = now;
      if (p === K.DEPTH || p === K.DEPTH_STENCIL) fb.at.depth = now;
      if (p === K.DEPTH_STENCIL) fb.at.stencil = now;
    }
  }
  if (r && !r.live || t && !t.live) W.stats.useAfterDelete++;
};

function attachShader(a, b, c) {
  var p = pick('program', b), s = pick('shader', c);
  if (!p || !s) return;
  if (!p.live || !s.live) {
    W.stats.useAfterDelete++;
    call(K.VALUE, 'attachShader', p.o, s.o);  // name 0
    return;
  }
  var attached = p.attached.indexOf(s) >= 0;
  if (a % 2 === 0 && attached) {
    call(0, 'detachShader', p.o, s.o);
    p.attached.splice(p.attached.indexOf(s), 1);
    return;
  }
  call(attached ? K.OP : 0, 'attachShader', p.o, s.o);
  if (!attached) p.attached.push(s);
}

// A source (often the other stage's) given to a shader, compiled (or just
// compiled again).
O.shader = function (a, b, c) {
  var s = pick('shader', a);
  if (!s) return O.create(4, b);
  var src = SOURCES[b % SOURCES.length];
  if (c % 3 === 1 && c % 4 !== 0) {
    // A text of the other stage, which GL compiled before for that stage
    // (here first, in a new shader of that stage, when it has not yet).
    var other = s.stage === K.VS ? K.FS : K.VS;
    var theirs = SOURCES.filter(function (x) { return x.stage === other; });
    src = theirs[b % theirs.length];
    if (!(W.compiledFor[src.name] || {})[other]) compileNew(src);
  }
  var code = s.live ? 0 : K.VALUE;
  if (!s.live) W.stats.useAfterDelete++;
  if (c % 4 !== 0) {
    call(code, 'shaderSource', s.o, src.text);
    if (s.live) s.source = src;
  }
  call(code, 'compileShader', s.o);
  if (s.live) {
    s.compiled = !!s.source && s.source.stage === s.stage;
    s.compiledFrom = s.compiled ? s.source : null;
    if (s.source && s.source.stage !== s.stage && s.source.stage !== 0) W.stats.swapped++;
    if (s.source) {
      // The same text compiled before for the other stage.
      var stages = W.compiledFor[s.source.name] || (W.compiledFor[s.source.name] = {});
      if (stages[s.stage === K.VS ? K.FS : K.VS]) W.stats.bothStages++;
      if (s.compiled) stages[s.stage] = true;
    }
  }
  var status = call(code, 'getShaderParameter', s.o, K.COMPILE);
  if (status !== (s.live && s.compiled)) {
    problem('COMPILE_STATUS of ' + s.name + ' (' + (s.stage === K.VS ? 'vertex' : 'fragment') + ' shader, source ' +
            (s.source ? s.source.name : 'none') + ') is ' + status + ', the model expects ' + (s.live && s.compiled));
  }
  if (s.live && !s.compiled && s.source) {
    var log = call(0, 'getShaderInfoLog', s.o);
    if (typeof log !== 'string' || log.length === 0) problem('no info log for ' + s.name + ' that failed to compile');
  }
};

// A new shader of `src`'s stage compiled from it.
function compileNew(src) {
  var s = make('shader', call(0, 'createShader', src.stage), src.stage);
  call(0, 'shaderSource', s.o, src.text);
  s.source = src;
  call(0, 'compileShader', s.o);
  s.compiled = true;
  s.compiledFrom = src;
  var stages = W.compiledFor[src.name] || (W.compiledFor[src.name] = {});
  stages[src.stage] = true;
  if (call(0, 'getShaderParameter', s.o, K.COMPILE) !== true) problem('COMPILE_STATUS of ' + s.name + ' (source ' + src.name + ') is false');
}

O.link = function (a, b, c) {
  var p = pick('program', a);
  if (a % 4 !== 3 && !p) return O.create(5, b);
  if (a % 4 !== 3 && !p.live) {
    W.stats.useAfterDelete++;
    call(K.VALUE, 'linkProgram', p.o);
    call(K.VALUE, 'getProgramParameter', p.o, K.LINK);
    return;
  }
  if (a % 4 === 3) {
    // A relink after a failed compile: a linked program (a new one when
    // there is none) has one of its shaders given a broken text and
    // compiled; now and then the program is current.
    var ready = W.lists.program.filter(function (r) {
      return r.o && r.live && r.linked && r.attached.some(function (s) { return s.live && s.o; });
    });
    p = ready.length ? ready[b % ready.length] : goodProgram();
    var shaders = p.attached.filter(function (s) { return s.live && s.o; });
    recompile(shaders[b % shaders.length], SOURCES[2]);
    if (c % 3 === 0) use(p);
  }
  call(0, 'bindAttribLocation', p.o, 0, 'a_pos');
  if (p.offAt === undefined || b % 3 !== 0) bindOff(p, c >> 2);  // else the location bound before stays
  call(0, 'linkProgram', p.o);
  var l = linkable(p);
  if (p.linked && !l.ok) W.stats.failedRelinks++;
  // A failed link keeps the former executable (paints, color) for drawing
  // while the program stays current.
  p.relinkFailed = !l.ok && (p.linked || p.relinkFailed);
  p.linked = l.ok;
  if (l.ok) {
    p.paints = l.paints;
    p.discards = l.discards;
    p.color = [0, 0, 0, 0];  // a link sets every uniform to 0
    p.uniforms = l.uniforms;
    p.attributes = l.attributes;
    p.reads = l.reads;  // a failed link keeps those of the former executable
  }
  if (l.ok && p.attached.some(function (s) { return s.compiledFrom.version; })) W.stats.versionLinks++;
  if (l.ok && p.attached.some(function (s) { return s.compiledFrom.derivatives; })) W.stats.derivativeLinks++;
  var status = call(0, 'getProgramParameter', p.o, K.LINK);
  if (status !== l.ok) {
    problem('LINK_STATUS of ' + p.name + ' with [' + p.attached.map(function (s) {
      return s.name + ':' + (s.stage === K.VS ? 'vertex' : 'fragment') + ':' + (s.source ? s.source.name : 'none') +
             (s.compiled ? '' : ':not compiled');
    }).join(', ') + '] is ' + status + ', the model expects ' + l.ok);
  }
  if (!l.ok && typeof call(0, 'getProgramInfoLog', p.o) !== 'string') problem('no link log');
  queryProgram(p);
  if (l.ok) return;
  // The current program draws with its former executable; made current
  // again, GL refuses it (whether it was current or not).
  if (p === W.bound.prog && p.relinkFailed && p.paints && c % 2 === 0) O.draw(0, b, c >> 1);
  if (b % 2 === 0 || p === W.bound.prog) use(p);
};

// `s` (live, its script object held) given the text of `src` and compiled.
function recompile(s, src) {
  call(0, 'shaderSource', s.o, src.text);
  s.source = src;
  call(0, 'compileShader', s.o);
  s.compiled = src.stage === s.stage;
  s.compiledFrom = s.compiled ? src : null;
  var status = call(0, 'getShaderParameter', s.o, K.COMPILE);
  if (status !== s.compiled) problem('COMPILE_STATUS of ' + s.name + ' (source ' + src.name + ') is ' + status);
}

// What a program answers about its uniforms and attributes: after a failed
// link nothing (INVALID_OPERATION for the locations, as GL answers), else
// those of its executable (a_pos bound to 0).
function queryProgram(p) {
  var ok = p.linked, what = p.name + (ok ? ' (linked)' : ' (its last link failed)');
  var loc = call(ok ? 0 : K.OP, 'getUniformLocation', p.o, 'u_color');
  var wantLoc = ok && p.uniforms > 0;
  if ((loc !== null) !== wantLoc || (loc !== null && typeof loc !== 'number')) {
    problem('getUniformLocation(' + what + ', u_color) is ' + show(loc) + ', the model expects ' +
            (wantLoc ? 'a location' : 'null'));
  }
  var attr = call(ok ? 0 : K.OP, 'getAttribLocation', p.o, 'a_pos'), wantAttr = ok && p.attributes > 0 ? 0 : -1;
  if (attr !== wantAttr) problem('getAttribLocation(' + what + ', a_pos) is ' + show(attr) + ', the model expects ' + wantAttr);
  var off = call(ok ? 0 : K.OP, 'getAttribLocation', p.o, 'a_off');
  var wantOff = ok && p.attributes > 1 ? p.offAt : -1;
  if (off !== wantOff) problem('getAttribLocation(' + what + ', a_off) is ' + show(off) + ', the model expects ' + wantOff);
  var counts = [['ACTIVE_UNIFORMS', K.ACTIVE_UNIFORMS, ok ? p.uniforms : 0],
                ['ACTIVE_ATTRIBUTES', K.ACTIVE_ATTRIBUTES, ok ? p.attributes : 0]];
  counts.forEach(function (c) {
    var got = call(0, 'getProgramParameter', p.o, c[1]);
    if (got !== c[2]) problem(c[0] + ' of ' + what + ' is ' + show(got) + ', the model expects ' + c[2]);
  });
}

// A quad in one colour drawn into the bound framebuffer (or the canvas) and
// read back. Now and then its buffer or its program is deleted first. When
// the current program's last link failed, now and then it draws with it:
// GL keeps the former executable in use, with the uniform values it had.
O.draw = function (a, b, c) {
  var cur = W.bound.prog;
  var stale = cur && cur.o && cur.relinkFailed && cur.paints && a % 3 === 0 ? cur : null;
  var ready = W.lists.program.filter(function (r) { return r.o && r.live && r.linked && r.paints; });
  var p = stale || ready[(a >> 2) % Math.max(ready.length, 1)];
  if (!p) p = goodProgram();
  var fb = pick('framebuffer', a);
  if (c % 4 === 0) fb = null;
  bindRecord(fb, 0);
  fb = W.bound.fb;  // a deleted one binds the canvas
  var buf = pick('buffer', b);
  if (!buf || !buf.live) buf = make('buffer', call(0, 'createBuffer'));
  call(0, 'bindBuffer', K.ARRAY, buf.o);
  W.bound.array = buf;
  buf.made = true;
  call(0, 'bufferData', K.ARRAY, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), K.STATIC);
  buf.size = 32;
  pointArray(0, 2, 0, 0);
  // A program that reads a second array mostly reads it from the same bytes.
  var second = p.reads & ~1;
  if (second && c % 3 !== 0) pointArray(31 - Math.clz32(second), 2, 0, 0);
  // Mostly, the arrays left enabled without a buffer are disabled first.
  if (c % 5 !== 4) {
    W.arrays.forEach(function (arr, loc) {
      if (!arr.on || arr.buf) return;
      call(0, 'disableVertexAttribArray', loc);
      arr.on = false;
    });
  }
  var want;
  if (stale) {
    W.stats.drawAfterFailedRelink++;
    call(K.OP, 'getUniformLocation', p.o, 'u_color');  // its failed link names none
    want = p.color.slice();
  } else {
    use(p);
    var loc = call(0, 'getUniformLocation', p.o, 'u_color');
    want = [(c & 1) * 255, ((c >> 1) & 1) * 255, ((c >> 2) & 1) * 255, 255];
    call(0, 'uniform4f', loc, want[0] / 255, want[1] / 255, want[2] / 255, 1);
    if (p.paints === 'uniform') p.color = want.slice();
  }
  call(0, 'viewport', 0, 0, 2, 2);
  if (b % 5 === 0) {
    call(0, 'deleteBuffer', buf.o);  // the attribute reads no buffer now
    gone(buf);
    call(drawArraysCode(0, 4), 'drawArrays', K.STRIP, 0, 4);
    return;
  }
  if (b % 5 === 1) {
    call(0, 'deleteProgram', p.o);  // still in use: it draws
    gone(p);
  }
  var code = fbCode();
  if (p.discards && want[3] < 128) {
    // Every fragment is discarded (the former executable's u_color, zero
    // since its last good link): what was there before stays.
    call(0, 'clearColor', 0, 0, 1, 1);
    call(code, 'clear', 0x4000);
    want = [0, 0, 255, 255];
  }
  var drawn = drawArraysCode(0, 4);
  call(drawn, 'drawArrays', K.STRIP, 0, 4);
  W.stats.draws++;
  var out = new Uint8Array([7, 7, 7, 7]);
  var target = fb ? fb.at.color : null;
  call(code === 0 && fb && !target ? K.OP : code, 'readPixels', 0, 0, 1, 1, K.RGBA, K.UBYTE, out);
  if (drawn !== 0 || (fb && !target)) return;
  if (p.paints === 'white') want = [255, 255, 255, 255];
  if (target) want = readBack(want, target.format);
  var n = target ? 4 : 3;  // the canvas's alpha is the window's
  for (var i = 0; i < n; ++i) {
    if (out[i] !== want[i]) {
      problem('pixel read back from ' + (fb ? fb.name + ' (' + name(target) + ')' : 'the canvas') + ' is [' +
              Array.prototype.join.call(out, ',') + '], the model drew [' + want.join(',') + ']');
      break;
    }
  }
  W.stats.pixels++;
};

// What readPixels gives for a colour drawn into storage of `format`: the
// channels it keeps, a missing alpha read as 255, a missing colour as 0
// (luminance reads as red).
function readBack(c, format) {
  switch (format) {
    case K.RGB: case K.RGB565: return [c[0], c[1], c[2], 255];
    case K.ALPHA: return [0, 0, 0, c[3]];
    case K.LUM: return [c[0], 0, 0, 255];
    case K.LUMA: return [c[0], 0, 0, c[3]];
    default: return c;
  }
}

// A linked program of good shaders, in turn: the plain pair, the vertex text
// that reads a second array with the fragment text that declares its
// version, the vertex text that declares its version with the plain
// fragment text, both texts that declare it, and the plain vertex text with
// the fragment text that requires the standard derivatives.
var GOOD_PAIRS = [['vs', 'fs'], ['vsOff', 'fs100'], ['vs100', 'fs'], ['vs100', 'fs100'], ['vs', 'fsDerivatives']];
function goodProgram() {
  var p = make('program', call(0, 'createProgram'));
  var pair = GOOD_PAIRS[W.goodMade++ % GOOD_PAIRS.length], attributes = 0;
  [K.VS, K.FS].forEach(function (stage, i) {
    var s = make('shader', call(0, 'createShader', stage), stage);
    s.source = SOURCES.filter(function (x) { return x.name === pair[i]; })[0];
    attributes += s.source.attributes || 0;
    call(0, 'shaderSource', s.o, s.source.text);
    call(0, 'compileShader', s.o);
    s.compiled = true;
    s.compiledFrom = s.source;
    call(0, 'attachShader', p.o, s.o);
    p.attached.push(s);
  });
  call(0, 'bindAttribLocation', p.o, 0, 'a_pos');
  bindOff(p, W.goodMade);
  call(0, 'linkProgram', p.o);
  if (p.attached.some(function (s) { return s.source.version; })) W.stats.versionLinks++;
  if (pair[1] === 'fsDerivatives') W.stats.derivativeLinks++;
  p.linked = true;
  p.paints = 'uniform';
  p.color = [0, 0, 0, 0];
  p.uniforms = 1;
  p.attributes = attributes;
  p.reads = attributes > 1 ? 1 | 1 << p.offAt : 1;
  return p;
}

// drawElements with whatever is bound: the checks of the bindings, then GL.
// Its indices are not checked against the arrays: the arrays the executable
// in use reads (all of them when the model does not know) are disabled
// first. An enabled array without a buffer, read or not, is refused.
O.elements = function (a, b) {
  var reads = inUseReads();
  ARRAY_LOCATIONS.forEach(function (loc) {
    if (reads !== null && !(reads & (1 << loc))) return;
    call(0, 'disableVertexAttribArray', loc);
    W.arrays[loc].on = false;
  });
  var count = a % 7, offset = b % 3 === 0 ? 2 : 0, e = W.bound.element;
  var program = W.bound.prog || W.staleProgram;
  var code = 0;
  if (!program) code = K.OP;
  else if (W.arrays.some(function (arr) { return arr.on && !arr.buf; })) code = K.OP;
  else if (!e) code = K.OP;
  else if (count !== 0 && (e.size <= offset || count > ((e.size - offset) >> 1))) code = K.OP;
  else code = fbCode();
  if (!e && W.stats.bothDeleted > 0) W.stats.elementsAfterBoth++;
  call(code, 'drawElements', K.TRIANGLES, count, K.USHORT, offset);
};

// ---- attribute arrays ----------------------------------------------------------

// The arrays the executable in use reads (bit i: array i): 0 without a
// program, null when the model does not know (a program GL kept in use over
// a restart).
function inUseReads() {
  var p = W.bound.prog || (W.staleProgram && W.staleProgram !== true ? W.staleProgram : null);
  if (p) return p.reads;
  return W.staleProgram === true ? W.staleReads : 0;
}

// What the state cache finds of the program in use after a restart (it
// asks GL): the arrays it reads, or every array when its last link failed.
function readsAfterRestart() {
  var p = W.bound.prog || (W.staleProgram && W.staleProgram !== true ? W.staleProgram : null);
  return p && p.relinkFailed ? 0xFFFF : inUseReads();
}

function countStat(name) { W.stats[name] = (W.stats[name] || 0) + 1; }

// Array `loc` pointed into the bound array buffer (GL_FLOAT components),
// and enabled unless `enable` is false.
function pointArray(loc, size, stride, offset, enable) {
  var arr = W.arrays[loc];
  // Without an array buffer only offset 0 is taken: the array then has no
  // buffer, and a draw that reads it is refused.
  var taken = W.bound.array || offset === 0;
  call(taken ? 0 : K.OP, 'vertexAttribPointer', loc, size, K.FLOAT, false, stride, offset);
  if (taken) {
    arr.buf = W.bound.array;
    arr.size = size;
    arr.stride = stride;
    arr.offset = offset;
  }
  if (enable === false) return;
  call(0, 'enableVertexAttribArray', loc);
  arr.on = true;
}

// The code drawArrays(first, count) gets: INVALID_OPERATION without a
// program, with an enabled array that has no buffer, or when an enabled
// array the executable in use reads does not hold the last vertex inside
// its own buffer (offset + (first + count - 1) x stride + its bytes); else
// what GL says. Arrays it does not read are never checked. null when the
// model does not know what the executable reads.
function drawArraysCode(first, count) {
  if (!W.bound.prog && !W.staleProgram) return K.OP;
  if (W.arrays.some(function (arr) { return arr.on && !arr.buf; })) return K.OP;
  var reads = inUseReads();
  if (reads === null) return null;
  var buffers = [], shared = false, unreadShort = false;
  for (var i = 0; i < 16 && count > 0; ++i) {
    var arr = W.arrays[i];
    if (!arr.on) continue;
    var bytes = arr.size * 4, stride = arr.stride || bytes;
    var fits = arr.offset + (first + count - 1) * stride + bytes <= arr.buf.size;
    if (!(reads & (1 << i))) {
      if (!fits) unreadShort = true;
      continue;
    }
    if (!fits) {
      countStat('readArrayRefused');
      return K.OP;
    }
    if (buffers.indexOf(arr.buf) >= 0) shared = true;
    buffers.push(arr.buf);
  }
  if (shared) countStat('sharedArrayDraws');
  if (unreadShort) countStat('unreadShortArrayDraws');
  return fbCode();
}

// An attribute array disabled, enabled (with or without a buffer) or
// pointed into a buffer of any size at any stride and offset; then points
// drawn from it, checked against the model when it knows what the
// executable in use reads.
O.arrays = function (a, b, c) {
  var loc = ARRAY_LOCATIONS[a % ARRAY_LOCATIONS.length], arr = W.arrays[loc];
  var what = b % 4;
  if (what === 0) {
    call(0, 'disableVertexAttribArray', loc);
    arr.on = false;
  } else if (what === 1) {
    call(0, 'enableVertexAttribArray', loc);
    arr.on = true;
  } else {
    var r = pick('buffer', c);
    call(0, 'bindBuffer', K.ARRAY, obj(r));
    W.bound.array = r && r.live ? r : null;
    if (W.bound.array) W.bound.array.made = true;
    if (r && !r.live) W.stats.useAfterDelete++;
    pointArray(loc, 1 + (c >> 2) % 4, [0, 8, 16][(c >> 4) % 3], [0, 4, 8, 28][(c >> 6) % 4], what === 3);
  }
  var first = (a >> 3) % 3, count = (b >> 2) % 6;
  var code = drawArraysCode(first, count);
  if (code !== null) call(code, 'drawArrays', 0, first, count);  // points
};

O.delete = function (a, b) {
  var kind = KINDS[a % KINDS.length];
  var r = pick(kind, b);
  var fn = {buffer: 'deleteBuffer', texture: 'deleteTexture', renderbuffer: 'deleteRenderbuffer',
            framebuffer: 'deleteFramebuffer', shader: 'deleteShader', program: 'deleteProgram'}[kind];
  if (r && !r.live) W.stats.useAfterDelete++;
  call(0, fn, obj(r));
  if (r && r.live) gone(r);
};

// The script lets go of an object (collected by the next "gc").
O.drop = function (a, b) {
  var kind = KINDS[a % KINDS.length];
  var r = pick(kind, b);
  if (r) r.o = null;
};

// Every object the script dropped and nothing holds is collected, its GL
// name deleted when the autorelease pool is drained. A framebuffer holds
// what is attached to it; a shader's object is held until deleteShader.
O.gc = function () {
  var collected = [];
  // Two rounds: a dropped framebuffer goes in the first, and then no longer
  // holds what was attached to it.
  for (var round = 0; round < 2; ++round) {
    var held = [];
    W.lists.framebuffer.forEach(function (f) {
      if (f.live && (f.o || round === 0)) ['color', 'depth', 'stencil'].forEach(function (p) {
        if (f.at[p]) held.push(f.at[p]);
      });
    });
    KINDS.forEach(function (kind) {
      W.lists[kind] = W.lists[kind].filter(function (r) {
        if (r.o || held.indexOf(r) >= 0 || (kind === 'shader' && r.mapped)) return true;
        if (r.live) {
          if (r.made && r !== W.bound.prog) collected.push(r);
          gone(r);
        }
        W.stats.collected++;
        return false;
      });
    });
  }
  gltest.collect();
  // Their GL names are gone (a program in use stays until it is not).
  collected.forEach(function (r) {
    if (!kept(r) && !inUse(r) && glNameExists(r.kind, r.id)) {
      problem(r.name + ' (' + r.kind + ' ' + r.id + ') was collected but its GL name is alive');
    }
  });
};

// A shader a program in use holds (GL keeps both until the program is no
// longer in use). The driver also keeps programs that were made current
// in its own state (the last one for uniform calls, per-stage programs):
// deleted, such a name may stay a while, so the checks of deleted names
// leave out every program ever made current and its shaders.
function kept(p) { return p === W.bound.prog || p === W.staleProgram || p === W.lastUsed || !!p.everUsed; }
function inUse(s) {
  var progs = [W.bound.prog, W.staleProgram, W.lastUsed].concat(W.lists.program.filter(function (p) {
    return p.everUsed;
  })).filter(function (p) { return p && p.attached; });
  return progs.some(function (p) { return p.attached.indexOf(s) >= 0; });
}

// ---- read-back ---------------------------------------------------------------

function sameObject(got, r, where) {
  if (!r) {
    if (got !== null) problem(where + ' is ' + show(got) + ', the model expects null');
    return;
  }
  // A dropped object not yet collected may have lost its script object.
  if (!r.o && got === null) return;
  if (!got || got._id !== r.id || !(got instanceof globalThis[CLASS[r.kind]])) {
    problem(where + ' is ' + show(got) + ', the model expects ' + r.name + ' (' + r.kind + ' ' + r.id + ')');
  }
}

function check() {
  W.problems = W.problems || [];
  var b = W.bound;
  sameObject(call(0, 'getParameter', BINDING.array), b.array, 'ARRAY_BUFFER_BINDING');
  sameObject(call(0, 'getParameter', BINDING.element), b.element, 'ELEMENT_ARRAY_BUFFER_BINDING');
  sameObject(call(0, 'getParameter', BINDING.tex), b.tex, 'TEXTURE_BINDING_2D');
  sameObject(call(0, 'getParameter', BINDING.fb), b.fb, 'FRAMEBUFFER_BINDING');
  sameObject(call(0, 'getParameter', BINDING.rb), b.rb, 'RENDERBUFFER_BINDING');
  var prog = call(0, 'getParameter', BINDING.prog);
  if (W.staleProgram && !b.prog) {
    // Its name left the map: the bound-object lookup leaves the result unset.
    if (prog !== undefined) problem('CURRENT_PROGRAM after its program was deleted in use is ' + show(prog));
  } else {
    sameObject(prog, b.prog, 'CURRENT_PROGRAM');
  }
  var st = call(0, 'checkFramebufferStatus', K.FB), want = status(b.fb);
  if (st !== want) {
    problem('checkFramebufferStatus of ' + (b.fb ? b.fb.name + ' {color: ' + desc(b.fb.at.color) + ', depth: ' +
            desc(b.fb.at.depth) + '}' : 'the canvas') + ' is 0x' + st.toString(16) + ', the model expects 0x' +
            want.toString(16));
  }
  if (want === K.COMPLETE && b.fb) W.stats.complete++;
  KINDS.forEach(function (kind) {
    W.lists[kind].forEach(function (r) {
      if (!r.o) return;
      var is = call(0, IS[kind], r.o), expect = r.live && r.made;
      if (is !== expect) problem(IS[kind] + '(' + r.name + ', ' + (r.live ? 'live' : 'deleted') + (r.made ? '' : ', never bound') +
                                 ') is ' + is + ', the model expects ' + expect);
      if (kind === 'texture' && call(0, 'isBuffer', r.o) !== false) problem('isBuffer of texture ' + r.name);
      if (kind === 'shader') {
        var c = call(r.live ? 0 : K.VALUE, 'getShaderParameter', r.o, K.COMPILE);
        if (c !== (r.live && r.compiled)) problem('COMPILE_STATUS of ' + r.name + ' is ' + c);
      }
      if (kind === 'program') {
        var l = call(r.live ? 0 : K.VALUE, 'getProgramParameter', r.o, K.LINK);
        if (l !== (r.live && r.linked)) problem('LINK_STATUS of ' + r.name + ' is ' + l + ', the model expects ' + (r.live && r.linked));
        if (r.live) checkAttached(r);
      }
    });
  });
  return W.problems.splice(0);
}

function desc(r) {
  return r ? r.name + ' ' + r.w + 'x' + r.h + ' 0x' + r.format.toString(16) + (r.live ? '' : ' deleted') : 'none';
}

// getAttachedShaders lists the attached shaders whose objects the map
// still holds (not deleted), in the order they were attached.
function checkAttached(p) {
  var got = call(0, 'getAttachedShaders', p.o);
  var want = p.attached.filter(function (s) { return s.mapped; });
  if (!got || got.length !== p.attached.length) {
    problem('getAttachedShaders(' + p.name + ') has length ' + (got && got.length) + ', the model attached ' + p.attached.length);
    return;
  }
  for (var i = 0; i < want.length; ++i) {
    if (!got[i] || got[i]._id !== want[i].id) {
      problem('getAttachedShaders(' + p.name + ')[' + i + '] is ' + show(got[i]) + ', the model expects ' + want[i].name);
    }
  }
}

// The GL names the engine holds (a clean-up must delete them all), as
// "kind id" lines; not the program GL keeps in use.
function heldNames() {
  var out = [];
  KINDS.forEach(function (kind) {
    W.lists[kind].forEach(function (r) {
      if (r.live && r.made && !kept(r) && !inUse(r)) out.push(kind + ' ' + r.id);
    });
  });
  return out.join('\n');
}

function dump() {
  if (!W) return "(no model yet)";
  var out = [];
  KINDS.forEach(function (kind) {
    W.lists[kind].forEach(function (r) {
      var t = r.name + ' ' + kind + ' ' + r.id + (r.live ? '' : ' deleted') + (r.o ? '' : ' dropped');
      if (kind === 'buffer') t += ' size ' + r.size;
      if (kind === 'texture' || kind === 'renderbuffer') t += ' ' + desc(r);
      if (kind === 'framebuffer') t += ' color ' + desc(r.at.color) + ' depth ' + desc(r.at.depth);
      if (kind === 'shader') t += (r.stage === K.VS ? ' vertex' : ' fragment') + ' source ' + (r.source ? r.source.name : 'none') +
                                  (r.compiled ? ' compiled' : '');
      if (kind === 'program') {
        t += ' [' + r.attached.map(function (s) { return s.name; }).join(',') + ']' + (r.linked ? ' linked' : '') +
             ' reads 0x' + r.reads.toString(16) +
             (r.relinkFailed ? ' (relink failed, former executable ' + r.paints + ')' : '');
      }
      out.push(t);
    });
  });
  var b = W.bound;
  out.push('bound: array ' + name(b.array) + ', element ' + name(b.element) + ', texture ' + name(b.tex) +
           ', framebuffer ' + name(b.fb) + ', renderbuffer ' + name(b.rb) + ', program ' + name(b.prog) +
           (W.staleProgram ? ' (a deleted one in use)' : ''));
  var reads = inUseReads();
  out.push('arrays (enabled, or pointed): ' + W.arrays.map(function (arr, loc) {
    if (!arr.on && !arr.buf) return '';
    return loc + (arr.on ? '' : ' (disabled)') + ' ' + (arr.buf ? name(arr.buf) + ' size ' + arr.size + ' stride ' +
           arr.stride + ' offset ' + arr.offset : 'no buffer') + (reads !== null && reads & (1 << loc) ? ' read' : '');
  }).filter(function (t) { return t; }).join('; ') + (reads === null ? ' (what the program in use reads is not known)' : ''));
  return out.join('\n');
}
