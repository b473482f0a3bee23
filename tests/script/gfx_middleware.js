// The middleware namespace: the manager's singleton wrapper and managers of
// its own, the module id counter, and middleware.Texture2D with the
// texture-parameter callback that native code calls into script.

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }

test('generateModuleID counts 1..255, then wraps to 0', function() {
  assertEqual(middleware.MiddlewareManager.generateModuleID(), 1, 'first call of the process');
  var last = 0;
  for (var i = 2; i <= 255; ++i) last = middleware.MiddlewareManager.generateModuleID();
  assertEqual(last, 255);
  assertEqual(middleware.MiddlewareManager.generateModuleID(), 0);
  assertEqual(middleware.MiddlewareManager.generateModuleID(), 1);
  has(captureLog(function() { middleware.MiddlewareManager.generateModuleID(1); }),
      'wrong number of arguments: 1, was expecting 0');
});

test('getInstance: one wrapper while referenced, not rooted, never owning', function() {
  var a = middleware.MiddlewareManager.getInstance();
  assert(a === middleware.MiddlewareManager.getInstance());
  var result = 0;
  has(captureLog(function() { result = middleware.MiddlewareManager.getInstance(1); }),
      'wrong number of arguments: 1, was expecting 0');
  assertEqual(result, undefined);
  a.tag = 'first';
  a = null;
  collectGarbage();
  var b = middleware.MiddlewareManager.getInstance();
  assertEqual(b.tag, undefined, 'a new wrapper after collection');
  b.update(0.016);
  b.render(0.016);  // the singleton is still there
  var own = new middleware.MiddlewareManager();
  assert(own !== b);
  own.update(0.016);
  own.render(0.016);
  own = null;
  collectGarbage();  // deletes the manager of its own only
  middleware.MiddlewareManager.getInstance().render(0.016);
  has(captureLog(function() { b.render('x'); }), 'js_tarvo2dx_editor_support_MiddlewareManager_render : Error processing arguments');
});

test('destroyInstance lets go of the old wrappers', function() {
  var old = middleware.MiddlewareManager.getInstance();
  middleware.MiddlewareManager.destroyInstance();
  has(captureLog(function() { old.update(0.016); }), 'js_tarvo2dx_editor_support_MiddlewareManager_update : Invalid Native Object');
  var fresh = middleware.MiddlewareManager.getInstance();
  assert(fresh !== old);
  fresh.render(0.016);
  middleware.MiddlewareManager.destroyInstance();
  middleware.MiddlewareManager.destroyInstance();  // none: nothing
});

test('Texture2D sizes, index and renderer texture', function() {
  var t = new middleware.Texture2D();
  assertEqual(t.getPixelsWide(), 0);
  t.setPixelsWide(128); t.setPixelsHigh(64); t.setRealTextureIndex(3);
  assertEqual(t.getPixelsWide() + 'x' + t.getPixelsHigh() + '#' + t.getRealTextureIndex(), '128x64#3');
  assertEqual(t.getNativeTexture(), null);
  var g = new gfx.Texture2D();
  t.setNativeTexture(g);
  assert(t.getNativeTexture() === g);
  var cases = [[5, 'Error processing arguments'], ['t', 'Error processing arguments'], [{}, 'Error processing arguments'],
               [new gfx.FrameBuffer(), 'Error processing arguments']];
  cases.forEach(function(c) {
    has(captureLog(function() { t.setNativeTexture(c[0]); }), 'js_tarvo2dx_editor_support_Texture2D_setNativeTexture : ' + c[1]);
    assert(t.getNativeTexture() === g, 'kept');
  });
  t.setNativeTexture(null);
  assertEqual(t.getNativeTexture(), null);
});

test('the texture-parameter callback: five numbers, the texture as this', function() {
  var t = new middleware.Texture2D();
  t.setRealTextureIndex(3);
  var calls = [];
  t.setTexParamCallback(function(index, min, mag, s, tt) { calls.push([this === t, index, min, mag, s, tt]); });
  middlewareTexParameters(t, 9729, 9729, 33071, 33071);
  assertEqual(__describe(calls), '[[true,3,9729,9729,33071,33071]]');
  // setTexParameters from script is always refused and calls nothing
  var log = captureLog(function() { t.setTexParameters({}); });
  has(log, 'js_tarvo2dx_editor_support_Texture2D_setTexParameters : Error processing arguments');
  has(log, 'Failed to invoke');
  has(captureLog(function() { t.setTexParameters(); }), 'wrong number of arguments: 0, was expecting 1');
  assertEqual(calls.length, 1);
  // a throwing callback is dropped for that call only
  t.setTexParamCallback(function() { calls.push('boom'); throw new Error('boom'); });
  middlewareTexParameters(t, 1, 2, 3, 4);
  middlewareTexParameters(t, 1, 2, 3, 4);
  assertEqual(calls.length, 3);
  // a callback that replaces itself while it runs
  t.setTexParamCallback(function() { calls.push('self'); t.setTexParamCallback(null); collectGarbage(); });
  middlewareTexParameters(t, 1, 2, 3, 4);
  middlewareTexParameters(t, 1, 2, 3, 4);
  assertEqual(calls[calls.length - 1], 'self');
  assertEqual(calls.length, 4);
  // null and non-functions clear silently; counts are checked
  t.setTexParamCallback(function() { calls.push('again'); });
  assertEqual(captureLog(function() { t.setTexParamCallback(5); }), '');
  middlewareTexParameters(t, 1, 2, 3, 4);
  assertEqual(calls.length, 4);
  has(captureLog(function() { t.setTexParamCallback(); }), 'wrong number of arguments: 0, was expecting 1');
  has(captureLog(function() { t.setTexParamCallback(null, null); }), 'wrong number of arguments: 2, was expecting 1');
  // the texture's wrapper collected while native code still holds the texture
  var kept = holdNative(t);
  t.setTexParamCallback(function() { calls.push('orphan'); });
  t = null;
  collectGarbage();
  releaseHeld(kept);
});
