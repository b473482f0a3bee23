// qz.OtherTestBrask from script: the class table and its argument checks.

test('the class has its methods and statics', function() {
  var b = qz.OtherTestBrask.getInstance();
  assert(b === qz.OtherTestBrask.getInstance(), 'one shared object');
  ['getManufacturer', 'getModel', 'writeQuavenLog', 'getMacaddr', 'otherQuavenInterface', 'getSystem',
   'uploadlog', 'getDevice', 'restart'].forEach(function(name) {
    assertEqual(typeof b[name], 'function', name);
  });
  assertEqual(b.getManufacturer(), '\u5fae\u8f6f');
  assertEqual(b.getDevice().length, 36);
  assert(/^\d+;\d+;\d+;$/.test(b.getModel()), b.getModel());
  assert(/^linux_(32|64)$/.test(b.getSystem()), b.getSystem());
});

test('wrong argument counts are refused with the binding lines', function() {
  var b = new qz.OtherTestBrask();
  var result = 1;
  var log = captureLog(function() { result = b.getDevice(1); });
  assertEqual(result, undefined);
  assert(log.indexOf('wrong number of arguments: 1, was expecting 0') >= 0, log);
  log = captureLog(function() { result = b.uploadlog('only one'); });
  assertEqual(result, undefined);
  assert(log.indexOf('wrong number of arguments: 1, was expecting 2') >= 0, log);
  log = captureLog(function() { b.restart(); });
  assert(log.indexOf('wrong number of arguments: 0, was expecting 1') >= 0, log);
  log = captureLog(function() { b.otherQuavenInterface('x', 'y'); });
  assert(log.indexOf('Error processing arguments') >= 0, log);
});

test('uploadlog of a missing file answers 0 before any connection', function() {
  var b = new qz.OtherTestBrask();
  var log = captureLog(function() { assertEqual(b.uploadlog(tempPath('missing.log'), 'x.log'), 0); });
  assert(log.indexOf('uploadlog failed: cannot read') >= 0, log);
  assertEqual(b.otherQuavenInterface(1, 'ignored'), undefined);
});

test('destroy cuts the shared object loose and getInstance makes a new one', function() {
  var first = qz.OtherTestBrask.getInstance();
  qz.OtherTestBrask.destroy();
  var log = captureLog(function() { first.getModel(); });
  assert(log.indexOf('Invalid Native Object') >= 0, log);
  var second = qz.OtherTestBrask.getInstance();
  assert(second !== first, 'a new object');
  assertEqual(second.getManufacturer(), '\u5fae\u8f6f');
});
