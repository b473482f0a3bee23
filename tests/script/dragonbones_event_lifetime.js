// What a delivered event object lets script read after the objects it names
// go away: the runtime's return queues when the factory is destroyed or the
// pools are emptied in the frame of a delivery, and the script objects the
// bindings made for events at the engine's clean-up. The namespace, logOf,
// assertLogs, loadKnight and step come from dragonbones/helpers.js.

// A knight display on the shared clock playing `animation`, whose callback
// keeps the first event it receives; one middleware update delivers "start".
function knightWithKeptEvent(animation) {
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var display = factory.buildArmatureDisplay('knight', 'knight');
  var armature = display.armature();
  factory.add(armature);
  var got = {display: display, armature: armature, event: null};
  display.setDBEventCallback(function (event) {
    if (got.event === null) {
      got.event = event;
    }
  });
  display.addDBEventListener('start', function () {});
  got.state = display.getAnimation().play(animation);
  step(1 / 60);
  assert(got.event instanceof db.EventObject, 'an event was delivered');
  assertEqual(got.event.type, 'start');
  assertEqual(got.event.getArmature(), armature, 'the delivered event names its armature');
  assertEqual(got.event.getAnimationState(), got.state, 'and its animation state');
  return got;
}

// A call on a script object whose native object went back to its pool:
// nothing reached, the call answers undefined.
function assertDetached(fn, what) {
  var got = logOf(fn);
  assert(got.text.indexOf(' : Invalid Native Object') >= 0, what + ': log was ' + JSON.stringify(got.text));
  assertEqual(got.result, undefined, what);
}

test('[Queues] destroying the factory returns the delivered events: a kept event no longer names its armature', function () {
  var k = knightWithKeptEvent('walk');
  db.QZFactory.destroyFactory();
  k.display.dispose();
  db.BaseObject.clearPool();
  assertDetached(function () { return k.event.getArmature(); }, 'kept event after the runtime went');
  assertDetached(function () { return k.event.armature; }, 'its armature field');
  assertDetached(function () { return k.event.getAnimationState(); }, 'its animation state');
  db.QZFactory.getInstance();
  step(1 / 60);
});

test('[Queues] destroying the factory returns the armatures disposed in its last frame', function () {
  var k = knightWithKeptEvent('walk');
  k.display.dispose();
  assertEqual(k.armature.getName(), 'knight', 'a disposed armature waits for the next step');
  db.QZFactory.destroyFactory();
  assertDetached(function () { return k.armature.getName(); }, 'disposed armature after the runtime went');
  db.QZFactory.getInstance();
  step(1 / 60);
  db.BaseObject.clearPool();
  assertDetached(function () { return k.armature.getName(); }, 'after a step and emptied pools');
});

// Each way the objects an event names go back to their pools in the frame
// the event was delivered, before the next step returns the event itself.
[
  {what: 'the animation reset', drop: function (k) { k.armature.getAnimation().reset(); }},
  {what: 'the armature returned', drop: function (k) { k.armature.returnToPool(); }},
  {what: 'the display disposed', drop: function (k) { k.display.dispose(); }},
].forEach(function (c) {
  test('[Queues] emptying the pools after ' + c.what + ' frees nothing a delivered event names', function () {
    var k = knightWithKeptEvent('walk');
    c.drop(k);
    db.BaseObject.clearPool();
    var after = logOf(function () { return k.event.getAnimationState(); });
    assert(after.result === undefined || after.result === null || after.result === k.state,
      'after the pools were emptied: ' + after.result);
    if (after.result === k.state) {
      assertEqual(k.state.name, 'walk', 'a state still named is alive');
    }
    var armature = logOf(function () { return k.event.getArmature(); });
    assert(armature.result === undefined || armature.result === null || armature.result === k.armature,
      'its armature: ' + armature.result);
    step(1 / 60);
    db.QZFactory.destroyFactory();
  });
});

test('[Queues] a state reset in the frame of a delivery reads as null, and the emptied pools detach the event', function () {
  var k = knightWithKeptEvent('walk');
  k.armature.getAnimation().reset();
  assertEqual(k.event.getAnimationState(), null, 'the reset state went back to its pool');
  assertEqual(k.event.getArmature(), k.armature, 'the armature is still alive');
  db.BaseObject.clearPool();
  assertDetached(function () { return k.event.getAnimationState(); }, 'the delivered event went back first');
  assertEqual(k.armature.getName(), 'knight', 'the armature was not touched');
  step(1 / 60);
  db.QZFactory.destroyFactory();
});

test('[Queues] a delivered event script gave back leaves the queue: borrowed again, it serves its new display', function () {
  var k = knightWithKeptEvent('walk');
  k.event.returnToPool();
  var cached = new db.QZArmatureCacheDisplay('knight', 'knight', 'knight', false);
  var seen = [];
  cached.setDBEventCallback(function (event) { seen.push(event.type); });
  cached.addDBEventListener('start');
  cached.addDBEventListener('loopComplete');
  cached.playAnimation('walk', 0);
  step(1 / 60);
  db.BaseObject.clearPool();
  for (var i = 0; i < 240 && seen.indexOf('loopComplete') < 0; ++i) {
    step(1 / 60);
  }
  assertEqual(seen[0], 'start');
  assert(seen.indexOf('loopComplete') >= 0, 'later loops are delivered: ' + seen.join(','));
  cached.dispose();
  db.QZFactory.destroyFactory();
});
