// What a script may free: never an object another runtime object still
// uses. A child armature's dispose makes its slot let go of it first; the
// event object a cache display sends its events with cannot be returned to
// its pool; an object the script returns is forgotten by the runtime's
// queues first, so they never return it again once it serves a new owner.
// A slot takes no armature that is disposed or that a cache plays, and a
// record the script keeps goes with the definition it lies in.
// The namespace, logOf, assertLogs, loadKnight and step come from
// dragonbones/helpers.js.

function knightDisplay(factory) {
  var display = factory.buildArmatureDisplay('knight', 'knight');
  assert(display instanceof db.QZArmatureDisplay, 'display');
  factory.add(display.armature());
  return display;
}

test('[Owned] a child armature disposed in place: its slot lets go of it first', function () {
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var display = knightDisplay(factory);
  var armature = display.armature();
  var weapon = armature.getSlot('weapon');
  var sword = weapon.getChildArmature();
  assert(sword instanceof db.Armature, 'the knight shows its sword');
  assertLogs(function () { sword.returnToPool(); }, 'Error processing arguments', 'a shown child stays');
  sword.dispose();
  assertEqual(weapon.getChildArmature(), null, 'the slot shows nothing');
  assertEqual(sword.getParent(), null, 'the sword is top level');
  step(1 / 60);
  assertLogs(function () { return sword.getName(); }, 'Invalid Native Object', 'the sword went back at the next step');
  // The parent's animation walks its slots' child armatures.
  armature.getAnimation().fadeIn('idle', 0);
  db.BaseObject.clearPool();
  armature.getAnimation().fadeIn('walk', 0);
  step(1 / 60);
  assertEqual(weapon.getChildArmature(), null);
  assertEqual(armature.getName(), 'knight');
  display.dispose();
  step(1 / 60);
});

test('[Owned] a cache display keeps its event object: returning it is refused, later loops are delivered',
  function () {
    var factory = db.QZFactory.getInstance();
    loadKnight(factory);
    var cached = new db.QZArmatureCacheDisplay('knight', 'knight', 'knight', false);
    var seen = [];
    var refused = [];
    cached.setDBEventCallback(function (event) {
      seen.push(event.type);
      refused.push(logOf(function () { return event.returnToPool(); }).text);
      db.BaseObject.clearPool();
    });
    cached.addDBEventListener('start');
    cached.addDBEventListener('loopComplete');
    cached.playAnimation('walk', 0);
    for (var i = 0; i < 150; ++i) step(1 / 60);  // two and a half loops of a one-second walk
    assert(refused.length > 0, 'events delivered');
    refused.forEach(function (text) {
      assert(text.indexOf('Error processing arguments') >= 0, 'refused: ' + JSON.stringify(text));
    });
    assertEqual(seen.join(','), 'start,loopComplete,loopComplete', 'every loop delivered');
    cached.dispose();
    step(1 / 60);
  });

test('[Owned] a delivered event returned by the script is forgotten by the runtime first', function () {
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var display = knightDisplay(factory);
  var cached = null;
  display.setDBEventCallback(function (event) {
    if (cached !== null) return;
    event.returnToPool();
    assertEqual(event.name, undefined, 'a pooled event has no native object');
    // A new owner borrows the event object just returned.
    cached = new db.QZArmatureCacheDisplay('knight', 'knight', 'knight', false);
  });
  display.addDBEventListener('start', function () {});
  display.getAnimation().play('walk');
  step(1 / 60);
  assert(cached !== null, 'start delivered');
  var seen = [];
  cached.setDBEventCallback(function (event) { seen.push(event.type); });
  cached.addDBEventListener('loopComplete');
  cached.playAnimation('walk', 0);
  step(1 / 60);  // the runtime must not return the cache display's event object now
  db.BaseObject.clearPool();
  for (var i = 0; i < 70; ++i) step(1 / 60);
  assertEqual(seen.join(','), 'loopComplete');
  cached.dispose();
  display.dispose();
  step(1 / 60);
});

test('[Owned] an armature the script returns is forgotten by the runtime first', function () {
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var first = factory.buildArmature('knight', 'knight');
  first.dispose();  // waits for the next step
  first.returnToPool();  // top level: the script may return it now
  assertLogs(function () { return first.getName(); }, 'Invalid Native Object');
  // The new armature and its sword borrow the objects just returned.
  var second = factory.buildArmature('knight', 'knight');
  step(1 / 60);
  assertEqual(second.getName(), 'knight', 'the new armature stays');
  var sword = second.getSlot('weapon').getChildArmature();
  assert(sword instanceof db.Armature, 'the new sword stays shown');
  assertEqual(sword.getName(), 'sword');
  second.dispose();
  step(1 / 60);
  db.BaseObject.clearPool();
});

test('[Owned] the armature a cache plays goes only with its cache', function () {
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var cached = new db.QZArmatureCacheDisplay('knight', 'knight', 'knight', false);
  var armature = cached.armature();
  assert(armature instanceof db.Armature, 'the cache plays an armature');
  assertLogs(function () { armature.returnToPool(); }, 'Error processing arguments', 'returnToPool refused');
  assertLogs(function () { armature.dispose(); }, 'Error processing arguments', 'dispose refused');
  assertLogs(function () { armature.getDisplay().dispose(); }, 'Error processing arguments',
    'its display\'s dispose refused');
  step(1 / 60);
  assertEqual(cached.armature(), armature, 'still the cache\'s');
  var seen = [];
  cached.setDBEventCallback(function (event) { seen.push(event.type); });
  cached.addDBEventListener('start');
  cached.playAnimation('walk', 0);
  step(1 / 60);
  assertEqual(seen.join(','), 'start', 'the cache still records and plays');
  cached.dispose();
  step(1 / 60);
});

test('[Owned] a slot takes no armature that is disposed or that a cache plays', function () {
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var display = knightDisplay(factory);
  var slot = display.armature().getSlot('body');
  var cached = new db.QZArmatureCacheDisplay('sword', 'knight', 'knight', false);
  var cases = [
    { name: 'disposed, waiting for its return', make: function () {
      var a = factory.buildArmature('sword', 'knight');
      a.dispose();
      return a;
    } },
    { name: 'played by a cache', make: function () { return cached.armature(); } },
  ];
  cases.forEach(function (c) {
    [
      [function (a) { slot.setChildArmature(a); }, 'Error processing arguments'],
      [function (a) { slot.setDisplay(a, 1); }, 'DBQZSprite failed'],  // 1: the armature type
    ].forEach(function (row, i) {
      var give = row[0];
      var armature = c.make();
      assert(armature instanceof db.Armature, c.name + ': an armature');
      assertLogs(function () { give(armature); }, row[1], c.name + ': refused (' + i + ')');
      assertEqual(slot.getChildArmature(), null, c.name + ': the slot shows no child');
      step(1 / 60);
      db.BaseObject.clearPool();
      assertEqual(slot.getChildArmature(), null, c.name + ': still none after the pools are emptied');
    });
  });
  assertEqual(cached.armature().getName(), 'sword', 'the cache keeps its armature');
  cached.dispose();
  display.dispose();
  step(1 / 60);
});

test('[Owned] a slot origin the script keeps goes with the definition it lies in', function () {
  var factory = db.QZFactory.getInstance();
  loadKnight(factory);
  var other = factory.parseDragonBonesDataByPath(dbtest.fixture('knight_ske.json'), 'other');
  assert(other instanceof db.DragonBonesData, 'a second file');
  var display = knightDisplay(factory);
  var armature = display.armature();
  var slot = armature.getSlot('body');
  var ownSkin = armature.getArmatureData().getDefaultSkin();
  assert(factory.replaceSkin(armature, other.getArmature('knight').getDefaultSkin(), false, []), 'other skin');
  step(1 / 60);
  var origin = slot.getOrigin();
  assert(origin instanceof db.Transform, 'the origin read from the other file');
  var y = origin.y;
  assert(factory.replaceSkin(armature, ownSkin, false, []), 'own skin back');
  step(1 / 60);
  factory.removeDragonBonesData('other', true);
  db.BaseObject.clearPool();
  assertLogs(function () { return origin.y; }, 'Invalid Native Object', 'the record went with its definition');
  assertEqual(slot.getOrigin().y, y, 'the own definition holds the same setup');
  display.dispose();
  step(1 / 60);
});
