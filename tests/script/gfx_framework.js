// The binding helpers' shared forms seen from script, through the `fw` test
// classes: counts and conversion messages, overloads, defaults, factories,
// singletons, ctor/extend, _ctor, finalization and detaching on destroy.

function logOf(fn) { return captureLog(fn); }
function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }

test('argument counts and conversions report with the binding name', function() {
  var g = new fw.Gadget();
  var cases = [
    [function() { return g.getValue(1); }, 'wrong number of arguments: 1, was expecting 0'],
    [function() { return g.setValue(); }, 'wrong number of arguments: 0, was expecting 1'],
    [function() { return g.setValue('x'); }, 'js_fw_Gadget_setValue : Error processing arguments'],
    [function() { return g.setValue({}); }, 'js_fw_Gadget_setValue : Error processing arguments'],
    [function() { return g.scale(); }, 'wrong number of arguments: 0, was expecting 2'],
    [function() { return g.scale(1, 2, 3); }, 'wrong number of arguments: 3, was expecting 2'],
    [function() { return fw.Gadget.prototype.getValue.call({}); }, 'js_fw_Gadget_getValue : Invalid Native Object'],
  ];
  cases.forEach(function(c) {
    var result = 0;
    var log = logOf(function() { result = c[0](); });
    assertEqual(result, undefined, c[1]);
    has(log, c[1]);
    has(log, 'Failed to invoke');
  });
});

test('a boolean converts to an integer; the failed call changes nothing', function() {
  var g = new fw.Gadget();
  g.setValue(true);
  assertEqual(g.getValue(), 1);
  logOf(function() { g.setValue('9'); });
  assertEqual(g.getValue(), 1);
});

test('a property setter reports its own message', function() {
  var g = new fw.Gadget();
  g.value = 5;
  assertEqual(g.value, 5);
  var log = logOf(function() { g.value = 'no'; });
  has(log, 'js_fw_Gadget_set_value : Error processing new value');
  assertEqual(g.value, 5);
});

test('overloads are tried in order; none taken gives the short count line', function() {
  var g = new fw.Gadget();
  assertEqual(g.put(4), 4);
  assertEqual(g.put('abc', 2), 6);
  var log = logOf(function() { assertEqual(g.put(1, 2, 3), undefined); });
  has(log, 'wrong number of arguments: 3\n');
  // one argument that is no number: the one-argument form fails its
  // conversion, the two-argument form its count
  log = logOf(function() { assertEqual(g.put({}), undefined); });
  has(log, 'wrong number of arguments: 1\n');
  assert(log.indexOf('was expecting') < 0, log);
});

test('default parameters fill the missing trailing arguments', function() {
  var g = new fw.Gadget();
  assertEqual(g.scale(5), 10);
  assertEqual(g.scale(5, 3), 15);
});

var g_created = [];
test('create makes a new script object each time', function() {
  collectGarbage();
  g_created.push(aliveCount('Gadget'));
  var a = fw.Gadget.create();
  var b = fw.Gadget.create();
  assert(a !== b);
  assert(a instanceof fw.Gadget);
  a.setValue(3);
  assertEqual(a.getValue(), 3);
  assertEqual(aliveCount('Gadget'), g_created[0] + 2);
  g_created.push(a, b);
});

test('a created object is owned by its script object alone once the pool is emptied', function() {
  collectGarbage();
  assertEqual(aliveCount('Gadget'), g_created[0] + 2);
  g_created.length = 1;
  collectGarbage();
  assertEqual(aliveCount('Gadget'), g_created[0]);
});

test('constructed objects are finalized after collection', function() {
  collectGarbage();
  var before = aliveCount('Gadget');
  // Kept until counted: a collection may come at any call.
  var made = [];
  for (var i = 0; i < 50; ++i) made.push(new fw.Gadget());
  assertEqual(aliveCount('Gadget'), before + 50);
  made = null;
  collectGarbage();
  assertEqual(aliveCount('Gadget'), before);
});

test('_ctor runs after the constructor with the same arguments', function() {
  fw.Gadget.prototype._ctor = function(a, b) { this.seen = [a, b, this.getValue()]; };
  try {
    var g = new fw.Gadget(1, 'two');
    assertEqual(__describe(g.seen), '[1,"two",0]');
  } finally {
    delete fw.Gadget.prototype._ctor;
  }
});

test('extend subclasses through ctor; the subclass reaches the native object', function() {
  assertEqual(typeof fw.Gadget.extend, 'function');
  var Sub = fw.Gadget.extend({
    ctor: function(v) { fw.Gadget.prototype.ctor.call(this); this.setValue(v); },
    twice: function() { return this.getValue() * 2; }
  });
  collectGarbage();
  var before = aliveCount('Gadget');
  var s = new Sub(21);
  assert(s instanceof fw.Gadget);
  assertEqual(s.twice(), 42);
  assertEqual(fw.Gadget.prototype.getValue.call(s), 21);
  assertEqual(aliveCount('Gadget'), before + 1);
  s = null;
  collectGarbage();
  assertEqual(aliveCount('Gadget'), before);
});

test('a second ctor on an object that holds a native object is refused', function() {
  var Sub = fw.Gadget.extend({ ctor: function() { fw.Gadget.prototype.ctor.call(this); } });
  var s = new Sub();
  s.setValue(21);
  var log = captureLog(function() { fw.Gadget.prototype.ctor.call(s); });
  has(log, 'already holds a native object');
  assertEqual(s.getValue(), 21);
  has(captureLog(function() { fw.Gadget.prototype.ctor.call(new fw.Gadget()); }), 'already holds a native object');
});

test('the singleton getter returns one rooted object', function() {
  var hub = fw.Hub.getInstance();
  hub.mark = 'kept';
  assertEqual(hub.ping(), 7);
  hub = null;
  collectGarbage();
  var again = fw.Hub.getInstance();
  assertEqual(again.mark, 'kept');
  assert(again === fw.Hub.getInstance());
  var log = logOf(function() { fw.Hub.getInstance(1); });
  has(log, 'wrong number of arguments: 1, was expecting 0');
});

test('destroying the singleton detaches its script object', function() {
  var hub = fw.Hub.getInstance();
  assertEqual(aliveCount('Hub'), 1);
  fw.Hub.destroyInstance();
  assertEqual(aliveCount('Hub'), 0);
  var result = 0;
  var log = logOf(function() { result = hub.ping(); });
  assertEqual(result, undefined);
  has(log, 'js_fw_Hub_ping : Invalid Native Object');
  var fresh = fw.Hub.getInstance();
  assert(fresh !== hub);
  assertEqual(fresh.ping(), 7);
  fw.Hub.destroyInstance();
  collectGarbage();
  assertEqual(aliveCount('Hub'), 0);
});

test('a new on a class without a constructor gives an object without native', function() {
  var h = new fw.Hub();
  var log = logOf(function() { assertEqual(h.ping(), undefined); });
  has(log, 'js_fw_Hub_ping : Invalid Native Object');
});
