// require and requireModule with the module cache and directory resolution.

test('require returns the completion value and leaves module alone', function() {
  window.module = undefined;
  assertEqual(require('modules/plain.js'), 42);
  assertEqual(window.module, undefined);
});

test('requireModule returns exports and caches them', function() {
  var first = requireModule('modules/counter');
  var second = requireModule('modules/counter.js');
  assertEqual(first.count, 1);
  assert(first === second, 'cached exports');
  assertEqual(window.counterLoads, 1);
});

test('a module that assigns nothing exports an empty object', function() {
  var e = requireModule('modules/empty');
  assertEqual(typeof e, 'object');
  assertEqual(Object.keys(e).length, 0);
});

test('nested modules resolve against their own directory and keep exports', function() {
  var outer = requireModule('modules/nested/outer');
  assertEqual(outer.name, 'outer');
  assertEqual(outer.inner.name, 'inner');
  assertEqual(outer.lib.name, 'lib-index');
  assertEqual(outer.dir.slice(-14), 'modules/nested');
});

test('missing modules fail without throwing', function() {
  var log = captureLog(function() { assertEqual(requireModule('modules/none'), undefined); });
  assert(log.indexOf('doModuleRequire modules/none, buffer is empty!') >= 0, log);
  assert(log.indexOf('Failed to invoke moduleRequire') >= 0, log);
});
