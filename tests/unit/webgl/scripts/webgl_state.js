// State functions against what GL reports through getParameter, and the
// WebGL checks of the state functions.
var gl = __gl;

function same(a, b) {
  if (a && typeof a === 'object') {
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; ++i) {
      if (Math.abs(a[i] - b[i]) > 1e-6 && a[i] !== b[i]) return false;
    }
    return true;
  }
  return a === b;
}

test('every state setter is seen by GL', function () {
  var cases = [
    [function () { gl.blendColor(0.25, 0.5, 0.75, 1); }, 0x8005, [0.25, 0.5, 0.75, 1]],
    [function () { gl.blendEquation(0x800A); }, 0x8009, 0x800A],
    [function () { gl.blendEquationSeparate(0x8006, 0x800B); }, 0x883D, 0x800B],
    [function () { gl.blendFunc(0x0302, 0x0303); }, 0x80C9, 0x0302],
    [function () { gl.blendFuncSeparate(1, 0x0303, 0x0304, 0); }, 0x80CA, 0],
    [function () { gl.clearColor(0.5, 0.25, 0, 1); }, 0x0C22, [0.5, 0.25, 0, 1]],
    [function () { gl.clearDepth(0.5); }, 0x0B73, 0.5],
    [function () { gl.clearStencil(3); }, 0x0B91, 3],
    [function () { gl.colorMask(true, false, 1, 0); }, 0x0C23, [true, false, true, false]],
    [function () { gl.cullFace(0x0404); }, 0x0B45, 0x0404],
    [function () { gl.depthFunc(0x0203); }, 0x0B74, 0x0203],
    [function () { gl.depthMask(false); }, 0x0B72, false],
    [function () { gl.depthRange(0.25, 0.75); }, 0x0B70, [0.25, 0.75]],
    [function () { gl.enable(0x0BE2); }, 0x0BE2, true],
    [function () { gl.disable(0x0BE2); }, 0x0BE2, false],
    [function () { gl.enable(0x0C11); }, 0x0C11, true],
    [function () { gl.frontFace(0x0900); }, 0x0B46, 0x0900],
    [function () { gl.hint(0x8192, 0x1101); }, 0x8192, 0x1101],
    [function () { gl.lineWidth(1); }, 0x0B21, 1],
    [function () { gl.polygonOffset(2, 3); }, 0x8038, 2],
    [function () { gl.sampleCoverage(0.5, true); }, 0x80AA, 0.5],
    [function () { gl.scissor(1, 2, 3, 4); }, 0x0C10, [1, 2, 3, 4]],
    [function () { gl.stencilFunc(0x0201, 5, 0xff); }, 0x0B97, 5],
    [function () { gl.stencilFuncSeparate(0x0405, 0x0202, 6, 0x0f); }, 0x8CA3, 6],
    [function () { gl.stencilMask(0x0f); }, 0x0B98, 0x0f],
    [function () { gl.stencilMaskSeparate(0x0405, 0x3); }, 0x8CA5, 0x3],
    [function () { gl.stencilOp(0x1E00, 0x1E01, 0x1E02); }, 0x0B96, 0x1E02],
    [function () { gl.stencilOpSeparate(0x0405, 0x1E00, 0x150A, 0x8507); }, 0x8803, 0x8507],
    [function () { gl.viewport(0, 0, 32, 16); }, 0x0BA2, [0, 0, 32, 16]],
    [function () { gl.activeTexture(0x84C1); }, 0x84E0, 0x84C1],
    [function () { gl.pixelStorei(0x0CF5, 2); }, 0x0CF5, 2],
    [function () { gl.pixelStorei(0x9240, 1); }, 0x9240, true],
    [function () { gl.pixelStorei(0x9241, 0); }, 0x9241, false],
  ];
  cases.forEach(function (c, i) {
    c[0]();
    assertEqual(gl.getError(), 0, 'case ' + i);
    var got = gl.getParameter(c[1]);
    assert(same(got, c[2]), 'case ' + i + ': pname 0x' + c[1].toString(16) + ' gave ' + __describe(got));
  });
  assertEqual(gl.isEnabled(0x0C11), true);
  gl.disable(0x0C11);
  gl.activeTexture(0x84C0);
  gl.colorMask(true, true, true, true);
  gl.depthMask(true);
  gl.pixelStorei(0x9240, 0);
  gl.pixelStorei(0x0CF5, 4);
});

test('query shapes of getParameter', function () {
  assert(gl.getParameter(0x0BA2) instanceof Int32Array);
  assertEqual(gl.getParameter(0x8DFC), 8);
  assert(gl.getParameter(0x0C22) instanceof Float32Array);
  assertEqual(gl.getParameter(0x86A3).length, 0);
  assertEqual(typeof gl.getParameter(0x1F02), 'string');
  assertEqual(gl.getParameter(0x9243), false);
  var log = captureLog(function () { assertEqual(gl.getParameter(0x0D05), null); });
  assert(log.indexOf('glGetIntegerv: pname: 0xd05') >= 0, log);
  log = captureLog(function () { gl.getParameter(); });
  assert(log.indexOf('Wrong argument count passed to gl.getParameter, expected: 1, get: 0') >= 0, log);
});

test('WebGL checks set the pending error and make no GL call', function () {
  gl.blendFunc(1, 0);
  gl.depthRange(0, 1);
  var cases = [
    [function () { gl.enable(0x0DE1); }, 0x500],
    [function () { gl.enable(null); }, 0x500],
    [function () { gl.blendEquation(0x8007); }, 0x500],
    [function () { gl.blendEquationSeparate(0x8006, 0); }, 0x500],
    [function () { gl.blendFunc(0x8001, 0x8003); }, 0x502],
    [function () { gl.blendFunc(0x8004, 0x8001); }, 0x502],
    [function () { gl.blendFuncSeparate(0x8001, 0x8004, 1, 0); }, 0x502],
    [function () { gl.depthRange(1, 0); }, 0x502],
    [function () { gl.bufferData(0x0DE1, 4, 0x88E4); }, 0x500],
    [function () { gl.bufferData(0x8892, 4, 0x1234); }, 0x500],
    [function () { assertEqual(gl.checkFramebufferStatus(0x8CA9), 0); }, 0x500],
    [function () { gl.bindFramebuffer(0x8CA9, null); }, 0x500],
    [function () { gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, null, 1); }, 0x501],
    [function () { gl.framebufferTexture2D(0x8D40, 0x821A, 0x0DE1, null, 0); }, 0x500],
    [function () { gl.framebufferRenderbuffer(0x8D40, 0x1234, 0x8D41, null); }, 0x500],
  ];
  cases.forEach(function (c, i) {
    c[0]();
    assertEqual(gl.getError(), c[1], 'case ' + i);
  });
  assertEqual(gl.getParameter(0x80C9), 1, 'the refused blendFunc calls changed nothing');
  assertEqual(gl.getParameter(0x0B70)[1], 1, 'the refused depthRange changed nothing');
  gl.depthRange(0.5, 0.5);
  gl.blendFunc(0x8001, 1);
  gl.blendFuncSeparate(1, 0, 0x8001, 0x8003);
  assertEqual(gl.getError(), 0, 'allowed pairs pass');
  gl.depthRange(0, 1);
  gl.blendFunc(1, 0);
});

test('buffers: sizes through bufferData and getBufferParameter', function () {
  var b = gl.createBuffer();
  gl.bindBuffer(0x8892, b);
  gl.bufferData(0x8892, 64, 0x88E4);
  assertEqual(gl.getBufferParameter(0x8892, 0x8764), 64);
  gl.bufferData(0x8892, new Float32Array(5), 0x88E8);
  assertEqual(gl.getBufferParameter(0x8892, 0x8764), 20);
  gl.bufferSubData(0x8892, 4, new Uint8Array([1, 2, 3, 4]));
  gl.bufferData(0x8892, null, 0x88E0);
  assertEqual(gl.getBufferParameter(0x8892, 0x8764), 0);
  var log = captureLog(function () { gl.bufferData(0x8892, 'x', 0x88E4); });
  assert(log.indexOf('Error processing arguments') >= 0, log);
  log = captureLog(function () { gl.bufferData(0x8892, {}, 0x88E4); });
  assert(log.indexOf("isn't a typed array!") >= 0, log);
  assertEqual(gl.getError(), 0);
  gl.deleteBuffer(b);
});

test('renderbuffers: DEPTH_STENCIL storage and depth-stencil attachment', function () {
  var rb = gl.createRenderbuffer();
  gl.bindRenderbuffer(0x8D41, rb);
  assertEqual(gl.isRenderbuffer(rb), true);
  gl.renderbufferStorage(0x8D41, 0x84F9, 4, 4);
  assertEqual(gl.getRenderbufferParameter(0x8D41, 0x8D44), 0x88F0);
  var fb = gl.createFramebuffer();
  gl.bindFramebuffer(0x8D40, fb);
  gl.framebufferRenderbuffer(0x8D40, 0x821A, 0x8D41, rb);
  assertEqual(gl.getFramebufferAttachmentParameter(0x8D40, 0x8D00, 0x8CD1), rb, 'depth');
  assertEqual(gl.getFramebufferAttachmentParameter(0x8D40, 0x8D20, 0x8CD1), rb, 'stencil');
  gl.getFramebufferAttachmentParameter(0x8D40, 0x8D00, 0x8CD4);
  assertEqual(gl.getError(), 0x500);
  gl.bindFramebuffer(0x8D40, null);
  gl.deleteFramebuffer(fb);
  gl.deleteRenderbuffer(rb);
  assertEqual(gl.getError(), 0);
});
