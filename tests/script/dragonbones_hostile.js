// Every member of every dragonBones class, called on the right object, on
// objects of other classes and on plain objects, with argument lists drawn
// from values a careless or hostile script may pass: nothing may crash or
// reach a native object of the wrong type (the sanitizer run checks that),
// and the runtime must still play afterwards.

var db = dragonBones;

var seed = 12345;
function rand(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}

function world() {
  var data = dbtest.parse(dbtest.fixture('hero_ske.json'));
  var armature = dbtest.build(data, 'hero');
  var animation = armature.getAnimation();
  var state = animation.play('walk');
  var armatureData = armature.getArmatureData();
  var slotData = armatureData.getSlot('body');
  var skinName = armatureData.getDefaultSkin().name;
  var atlas = dbtest.parseAtlas(dbtest.fixture('hero_tex.json'));
  var texture = atlas.getTexture('body');
  return {
    BaseObject: armature, TransformObject: armature.getBone('arm'), Slot: armature.getSlot('weapon'),
    Matrix: armature.getBone('arm').getGlobalTransformMatrix(), BoundingBoxData: new db.RectangleBoundingBoxData(),
    PolygonBoundingBoxData: new db.PolygonBoundingBoxData(), Transform: armature.getBone('body').getGlobal(),
    Animation: animation, TextureData: texture, QZTextureData: atlas.getTexture('arm'), WorldClock: dbtest.clock(),
    TextureAtlasData: atlas, AnimationState: state, BoneData: armatureData.getBone('hand'),
    EllipseBoundingBoxData: new db.EllipseBoundingBoxData(), ArmatureData: armatureData, QZTextureAtlasData: atlas,
    Armature: armature, Bone: armature.getBone('hand'), UserData: null,
    RectangleBoundingBoxData: new db.RectangleBoundingBoxData(), SkinData: armatureData.getDefaultSkin(),
    EventObject: null, SlotData: slotData, DragonBonesData: data, AnimationData: armatureData.getAnimation('walk'),
    AnimationConfig: animation.getAnimationConfig(), DisplayData: armatureData.getMesh(skinName, 'arm', 'armMesh'),
    ConstraintData: armatureData.getConstraint('armIk'), TimelineData: null, ColorTransform: slotData.getColor(),
    Rectangle: armatureData.getAABB(),
  };
}

function values(w) {
  return [undefined, null, 0, 1, -1, 2.5, NaN, Infinity, 'walk', '', 'arm', true, false, {}, {x: 1, y: 2}, [1, 2, 3],
    [], function () {}, w.Armature, w.Bone, w.Slot, w.Animation, w.AnimationState, w.DragonBonesData,
    w.ArmatureData, w.BoneData, w.SlotData, w.SkinData, w.AnimationData, w.WorldClock, w.Matrix, w.Transform,
    w.AnimationConfig, w.DisplayData, w.ConstraintData, w.ColorTransform, w.Rectangle, w.BoundingBoxData,
    w.PolygonBoundingBoxData, w.TextureData, w.TextureAtlasData, w.QZTextureData, db.WorldClock.getStaticClock(), db.Armature.prototype, 'x'.repeat(100)];
}

function argList(pool) {
  var n = rand(9);
  var list = [];
  for (var i = 0; i < n; ++i) list.push(pool[rand(pool.length)]);
  return list;
}

function members(proto) {
  return Object.getOwnPropertyNames(proto).filter(function (name) { return name !== 'constructor'; });
}

function sweep(rounds) {
  var names = Object.keys(db);
  var calls = 0;
  captureLog(function () {
    for (var round = 0; round < rounds; ++round) {
      var w = world();
      var pool = values(w);
      names.forEach(function (className) {
        var cls = db[className];
        var receivers = [w[className], w.Armature, w.Matrix, {}, cls.prototype];
        members(cls.prototype).forEach(function (name) {
          var desc = Object.getOwnPropertyDescriptor(cls.prototype, name);
          receivers.forEach(function (receiver) {
            if (receiver === null || receiver === undefined) return;
            for (var k = 0; k < 4; ++k) {
              var args = argList(pool);
              try {
                if (typeof desc.value === 'function') {
                  desc.value.apply(receiver, args);
                } else {
                  if (desc.get) desc.get.call(receiver);
                  if (desc.set) desc.set.call(receiver, args[0]);
                }
              } catch (e) {
                // Script errors of the arguments themselves are fine.
              }
              ++calls;
            }
          });
        });
        Object.getOwnPropertyNames(cls).forEach(function (name) {
          if (typeof cls[name] !== 'function' || name === 'prototype') return;
          for (var k = 0; k < 6; ++k) {
            try { cls[name].apply(cls, argList(pool)); } catch (e) {}
            ++calls;
          }
        });
        if (rand(4) === 0) dbtest.advance(rand(3) / 24);
      });
      dbtest.advance(0.1);
      collectGarbage();
    }
  });
  return calls;
}

test('[Hostile] every member with hostile arguments and receivers', function () {
  var calls = sweep(6);
  assert(calls > 5000, 'calls made: ' + calls);
});

test('[Hostile] the runtime still plays afterwards', function () {
  var data = dbtest.parse(dbtest.fixture('hero_ske.json'));
  var armature = dbtest.build(data, 'hero');
  var events = [];
  dbtest.onEvent(function (type) { events.push(type); });
  armature.getAnimation().play('walk');
  for (var i = 0; i < 30; ++i) dbtest.advance(1 / 24);
  dbtest.onEvent(null);
  assert(events.indexOf('start') >= 0, 'events: ' + events.join(','));
  assertEqual(armature.getBone('arm').getName(), 'arm');
});
