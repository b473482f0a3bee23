// The engine's own script surface: globals, console replacements, errors.

test('globals', function() {
  assertEqual(window, Function('return this')());
  assertEqual(scriptEngineType, 'V8');
  assertEqual(typeof forceGC, 'function');
  assertEqual(typeof __jsb_gc__, 'function');
});

test('console formats placeholders in order', function() {
  var log = captureLog(function() { console.log('a %d b %s', 1); });
  assertEqual(log, 'D/jswrapper (162): JS: a 1 b %s\n');
  log = captureLog(function() { console.warn('careful'); });
  assertEqual(log, 'D/jswrapper (143): JS: [WARN]: careful\n');
  log = captureLog(function() { console.assert(true, 'quiet'); });
  assertEqual(log, '');
});

test('log writes only strings', function() {
  assertEqual(captureLog(function() { log('x'); log({}); }), 'D/jswrapper (73): JS: x\n');
});

test('a throwing _ctor is reported to __errorHandler, construction completes', function() {
  var seen = null;
  window.__errorHandler = function(file, line, msg) { seen = msg; };
  jsb.Plain.prototype._ctor = function() { throw new Error('ctor failed'); };
  var p;
  var log = captureLog(function() { p = new jsb.Plain(); });
  delete jsb.Plain.prototype._ctor;
  window.__errorHandler = undefined;
  assert(p instanceof jsb.Plain);
  assertEqual(p.get(), 0);
  assertEqual(seen, 'Uncaught Error: ctor failed');
  assert(log.indexOf('E/jswrapper (348): ERROR: Uncaught Error: ctor failed') >= 0, log);
});

test('forceGC keeps rooted objects', function() {
  var a = new jsb.Animal('kept');
  forceGC();
  assertEqual(a.getName(), 'kept');
});
