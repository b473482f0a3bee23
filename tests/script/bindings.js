// Native classes seen from script: construction, members, class checks on
// `this` and on arguments, and finalization after collection.

test('constructs and calls members', function() {
  var a = new jsb.Animal('rex');
  assertEqual(a.getName(), 'rex');
  a.setName('max');
  assertEqual(a.getName(), 'max');
  assertEqual(a.add3(1, 2, 3), 6);
  assertEqual(a.legs, 4);
  a.legs = 3;
  assertEqual(a.legs, 3);
});

test('subclasses inherit and override', function() {
  var d = new jsb.Dog('d');
  assert(d instanceof jsb.Animal);
  assertEqual(d.speak(), 'woof');
  assertEqual(d.fetch(21), 42);
  assertEqual(new jsb.Animal('a').speak(), '...');
  assert(d.sameAs(d));
});

test('script subclasses of native classes', function() {
  class Puppy extends jsb.Dog {
    constructor() { super('pup'); this.small = true; }
    speak() { return 'yip'; }
  }
  var p = new Puppy();
  assertEqual(p.getName(), 'pup');
  assertEqual(p.speak(), 'yip');
  assertEqual(jsb.Dog.prototype.speak.call(p), 'woof');
  assertEqual(p.fetch(2), 4);
});

test('wrong this is refused, not trusted', function() {
  var log = captureLog(function() {
    assertEqual(jsb.Dog.prototype.fetch.call(new jsb.Animal('a'), 1), undefined);
    assertEqual(jsb.Animal.prototype.getName.call(new jsb.Plain()), undefined);
    assertEqual(jsb.Animal.prototype.getName.call({}), undefined);
    assertEqual(jsb.Animal.prototype.getName.call(42), undefined);
  });
  assert(log.indexOf('js_test_Dog_fetch : Invalid Native Object') >= 0, log);
  assert(log.indexOf('js_test_Animal_getName : Invalid Native Object') >= 0, log);
});

test('wrong arguments are refused', function() {
  var a = new jsb.Animal('a');
  var log = captureLog(function() {
    assertEqual(a.sameAs(new jsb.Plain()), undefined);
    assertEqual(a.sameAs({}), undefined);
    assertEqual(a.add3(1, 2), undefined);
    assertEqual(a.add3(1, 2, 3, 4), undefined);
    assertEqual(a.add3(1, NaN, 3), undefined);
  });
  assert(log.indexOf('js_test_Animal_sameAs : Error processing arguments') >= 0, log);
  assert(log.indexOf('wrong number of arguments: 2, was expecting 3') >= 0, log);
  assert(log.indexOf('wrong number of arguments: 4, was expecting 3') >= 0, log);
  assert(log.indexOf('js_test_Animal_add3 : Error processing arguments') >= 0, log);
  assert(log.indexOf('[ERROR] Failed to invoke js_test_Animal_add3, location: ') >= 0, log);
});

test('text arguments accept any value', function() {
  var a = new jsb.Animal('a');
  a.setName(12);
  assertEqual(a.getName(), '12');
  a.setName(null);
  assertEqual(a.getName(), 'null');
});

test('unreachable objects are finalized', function() {
  collectGarbage();
  var animals = aliveCount('Animal');
  var plains = aliveCount('Plain');
  // Kept until counted: a collection may come at any call.
  var made = [];
  for (var i = 0; i < 100; ++i) { made.push(new jsb.Animal('x')); made.push(new jsb.Plain()); }
  assertEqual(aliveCount('Animal'), animals + 100);
  made = null;
  collectGarbage();
  assertEqual(aliveCount('Animal'), animals);
  assertEqual(aliveCount('Plain'), plains);
});

test('static factory results stay alive while referenced', function() {
  var made = jsb.Animal.create('made');
  collectGarbage();
  assertEqual(made.getName(), 'made');
});

test('_ctor runs after the native constructor', function() {
  jsb.Plain.prototype._ctor = function() { this.ready = this.get() === 0; };
  var p = new jsb.Plain();
  delete jsb.Plain.prototype._ctor;
  assert(p.ready);
});

test('accessors on the bare prototype are refused', function() {
  var log = captureLog(function() {
    assertEqual(jsb.Animal.prototype.legs, undefined);
    jsb.Animal.prototype.legs = 3;
  });
  assert(log.indexOf('js_test_Animal_get_legs : Invalid Native Object') >= 0, log);
  assert(log.indexOf('js_test_Animal_set_legs : Invalid Native Object') >= 0, log);
});

test('objects of a failed construction carry no native object', function() {
  var a;
  captureLog(function() { a = new jsb.Animal(); });  // wrong count: no native object
  var log = captureLog(function() { assertEqual(a.getName(), undefined); });
  assert(log.indexOf('js_test_Animal_getName : Invalid Native Object') >= 0, log);
});

test('proxies and odd receivers are refused without crashing', function() {
  var a = new jsb.Animal('a');
  var log = captureLog(function() {
    assertEqual(jsb.Animal.prototype.getName.call(new Proxy({}, {})), undefined);
    assertEqual(jsb.Animal.prototype.getName.call(new Proxy(a, {})), undefined);
    assertEqual(a.sameAs(new Proxy(a, {})), undefined);
    assertEqual(jsb.Animal.prototype.getName.call(Symbol('s')), undefined);
    assertEqual(a.add3(1, 2, {valueOf() { throw new Error('never called'); }}), undefined);
  });
  assert(log.indexOf('js_test_Animal_getName : Invalid Native Object') >= 0, log);
  assert(log.indexOf('js_test_Animal_sameAs : Error processing arguments') >= 0, log);
  assert(log.indexOf('never called') < 0, log);
  assertEqual(a.getName(), 'a');
});
