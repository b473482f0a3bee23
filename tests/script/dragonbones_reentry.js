// Re-entrant use of an armature from its own event callback: the callback
// plays, disposes its display, removes the skeleton data the armature came
// from and advances the factory again, all while the factory's advance is
// delivering. Nothing may keep pointing into the armature afterwards, not
// even after the pools are emptied and the engine cleans up (each run ends
// with the engine clean-up; the sanitizer build checks every step). The
// namespace, loadKnight and step come from dragonbones/helpers.js.

// The knight data and atlas, registered anew under "knight".
function reloadKnight(factory) {
  factory.removeDragonBonesData('knight', true);
  factory.removeTextureAtlasData('knight', true);
  loadKnight(factory);
}

var kEvents = ['start', 'loopComplete', 'complete', 'fadeIn', 'fadeInComplete', 'fadeOut', 'fadeOutComplete',
  'frameEvent', 'soundEvent'];

// One armature whose callback plays again and advances the factory at every
// event, disposes its display at event `disposeAt` and removes the skeleton
// data at event `removeAt`. Returns the number of events delivered.
function reenter(factory, disposeAt, removeAt) {
  var display = factory.buildArmatureDisplay('knight', 'knight');
  assert(display instanceof db.QZArmatureDisplay, 'built display');
  factory.add(display.armature());
  var animation = display.getAnimation();
  var events = 0;
  display.setDBEventCallback(function () {
    ++events;
    if (events > 40) return;  // each play queues more events: a budget ends the chain
    captureLog(function () { animation.play('walk', 1); });  // refused once the armature is gone
    if (events === disposeAt) display.dispose();
    if (events === removeAt) factory.removeDragonBonesData('knight');
    factory.update(1 / 60);
  });
  kEvents.forEach(function (type) { display.addDBEventListener(type, function () {}); });
  animation.play('walk', 1);
  for (var i = 0; i < 40; ++i) step(1 / 60);
  assertEqual(display.armature(), null, 'disposed at event ' + disposeAt + ' of ' + events);
  return events;
}

test('[Reentry] play, dispose, remove the data and advance from inside the callback, then empty the pools', function () {
  var factory = db.QZFactory.getInstance();
  [[3, 5], [3, 3], [2, 3], [1, 2]].forEach(function (c) {
    reloadKnight(factory);
    reenter(factory, c[0], c[1]);
    db.BaseObject.clearPool(0);
    step(1 / 60);
    db.BaseObject.clearPool(0);
  });
  // The factory still plays fresh data and delivers its events.
  reloadKnight(factory);
  var display = factory.buildArmatureDisplay('knight', 'knight');
  factory.add(display.armature());
  var seen = [];
  display.setDBEventCallback(function (e) { seen.push(e.type); });
  display.addDBEventListener('start', function () {});
  display.getAnimation().play('walk');
  step(1 / 60);
  step(1 / 60);
  assertEqual(seen.join(','), 'start');
  globalThis.keep = display;  // left live for the engine clean-up
});

test('[Reentry] events queued by an inner advance are delivered once each, in order', function () {
  var factory = db.QZFactory.getInstance();
  reloadKnight(factory);
  var display = factory.buildArmatureDisplay('knight', 'knight');
  factory.add(display.armature());
  var seen = [];
  var steps = 0;
  display.setDBEventCallback(function (e) {
    seen.push(e.type + '@' + steps);
    if (seen.length === 1) {
      display.getAnimation().play('walk', 1);  // a second start, queued by the inner advance
      factory.update(1 / 60);
    }
  });
  display.addDBEventListener('start', function () {});
  display.getAnimation().play('walk', 1);
  for (steps = 1; steps <= 3; ++steps) step(1 / 60);
  assertEqual(seen.join(','), 'start@1,start@1');
  display.dispose();
  step(0);
});

test('[Reentry] repeated re-entrant use', function () {
  var factory = db.QZFactory.getInstance();
  for (var round = 0; round < 40; ++round) {
    reloadKnight(factory);
    reenter(factory, 1 + round % 4, 2 + round % 5);
    if (round % 3 === 0) db.BaseObject.clearPool(0);
    if (round % 10 === 0) collectGarbage();
  }
  db.BaseObject.clearPool(0);
});
