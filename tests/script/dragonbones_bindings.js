// The dragonBones namespace: registration, the road of one typical use
// (parse, build, listen, play), the members' messages, and the lifetime of
// script objects against the runtime's pools. The namespace, logOf and
// assertLogs come from dragonbones/helpers.js.

function hero() {
  var data = dbtest.parse(dbtest.fixture('hero_ske.json'));
  assert(data instanceof db.DragonBonesData, 'parsed data');
  var armature = dbtest.build(data, 'hero');
  assert(armature instanceof db.Armature, 'built armature');
  return {data: data, armature: armature};
}

test('[Registration] the classes stand in their order with their parents', function () {
  // The 35 classes in their order, then the handle classes.
  var expected = ['BaseObject', 'TransformObject', 'Slot', 'AttachUtilBase', 'RealTimeAttachUtil', 'Matrix',
    'BoundingBoxData', 'PolygonBoundingBoxData', 'Transform', 'Animation', 'TextureData', 'QZTextureData',
    'BaseFactory', 'QZFactory', 'WorldClock', 'TextureAtlasData', 'QZArmatureDisplay', 'AnimationState',
    'BoneData', 'EllipseBoundingBoxData', 'ArmatureData', 'QZTextureAtlasData', 'QZSlot', 'Armature', 'Bone',
    'UserData', 'RectangleBoundingBoxData', 'CacheModeAttachUtil', 'ArmatureCacheMgr', 'SkinData', 'EventObject',
    'SlotData', 'DragonBonesData', 'AnimationData', 'QZArmatureCacheDisplay',
    'AnimationConfig', 'DisplayData', 'ConstraintData', 'TimelineData', 'ColorTransform', 'Rectangle',
    'ArmatureCache'];
  assertEqual(expected.indexOf('QZArmatureCacheDisplay'), 34);
  assertEqual(Object.keys(db).join(','), expected.join(','));
  var parents = [['TransformObject', 'BaseObject'], ['Slot', 'TransformObject'], ['Bone', 'TransformObject'],
    ['Armature', 'BaseObject'], ['PolygonBoundingBoxData', 'BoundingBoxData'], ['BoundingBoxData', 'BaseObject'],
    ['QZTextureData', 'TextureData'], ['QZTextureAtlasData', 'TextureAtlasData'], ['EventObject', 'BaseObject'],
    ['DragonBonesData', 'BaseObject'], ['RealTimeAttachUtil', 'AttachUtilBase'],
    ['CacheModeAttachUtil', 'AttachUtilBase'], ['QZFactory', 'BaseFactory'], ['QZSlot', 'Slot']];
  ['AttachUtilBase', 'BaseFactory', 'QZArmatureDisplay', 'ArmatureCacheMgr', 'QZArmatureCacheDisplay'].forEach(
    function (name) { assertEqual(Object.getPrototypeOf(db[name].prototype), Object.prototype, name); });
  parents.forEach(function (p) {
    assertEqual(Object.getPrototypeOf(db[p[0]].prototype), db[p[1]].prototype, p[0]);
  });
  assertEqual(typeof db.AnimationData.prototype.returnToPool, 'undefined', 'AnimationData has no BaseObject parent');
  assertEqual(typeof db.ArmatureData.prototype.returnToPool, 'function');
  assertEqual(typeof db.Transform.normalizeRadian, 'function', 'static on the class');
  assertEqual(typeof db.RectangleBoundingBoxData.prototype.rectangleIntersectsSegment, 'undefined');
});

test('[Road] parse, build, listen, play: start comes with the next step, then frame and sound events', function () {
  var h = hero();
  assertEqual(h.data.armatureNames.join(','), 'hero,sword');
  assertEqual(h.data.getArmatureNames().join(','), 'hero,sword');
  var events = [];
  dbtest.onEvent(function (type, event) {
    events.push(type + ':' + event.name);
    assert(event instanceof db.EventObject);
  });
  var animation = h.armature.getAnimation();
  assert(animation instanceof db.Animation);
  var state = animation.play('walk');
  assert(state instanceof db.AnimationState);
  assertEqual(state.name, 'walk');
  assertEqual(events.length, 0, 'nothing before the next step');
  dbtest.advance(0);
  assert(events.indexOf('start:') >= 0, 'start after the step: ' + events.join(' '));
  for (var i = 0; i < 12; ++i) dbtest.advance(1 / 24);
  dbtest.advance(0);
  assert(events.indexOf('frameEvent:step') >= 0, 'frame event: ' + events.join(' '));
  assert(events.indexOf('soundEvent:footstep') >= 0, 'sound event: ' + events.join(' '));
  assert(animation.isPlaying());
  assertEqual(animation.getLastAnimationName(), 'walk');
  assertEqual(animation.getAnimationNames().slice().sort().join(','), 'idle,walk');
  assert(h.armature.getBone('weapon') instanceof db.Bone);
  assertEqual(h.armature.getBone('nothing'), null);
  dbtest.onEvent(null);
});

test('[Road] event objects read in a listener; returnToPool there empties them at once', function () {
  var h = hero();
  var seen = null;
  dbtest.onEvent(function (type, event) {
    if (type !== 'frameEvent' || seen) return;
    seen = {name: event.name, armature: event.getArmature(), data: event.getData(), bone: event.getBone()};
    assertEqual(event.armature, h.armature);
    event.returnToPool();
    assertEqual(event.name, undefined, 'a pooled event has no native object');
  });
  h.armature.getAnimation().play('walk');
  for (var i = 0; i < 12; ++i) dbtest.advance(1 / 24);
  dbtest.onEvent(null);
  assert(seen, 'frame event seen');
  assertEqual(seen.name, 'step');
  assertEqual(seen.armature, h.armature);
  assert(seen.data instanceof db.UserData);
  assertEqual(seen.data.getInt(0), 1);
  assertEqual(seen.data.getString(0), 'left');
  assertEqual(seen.data.getInt(5), 0);
  assertEqual(seen.data.getString(5), '');
});

test('[Conversions] one script object per native object, rooted until the pool takes it', function () {
  var h = hero();
  var bone = h.armature.getBone('arm');
  assertEqual(h.armature.getBone('arm'), bone, 'same object');
  var slots = h.armature.getSlots(1, 2);
  assertEqual(slots.length, 7, 'arguments ignored');
  assertEqual(h.armature.getSlot(slots[0].getName()), slots[0]);
  assertEqual(h.armature.getBones().length, 6);
  bone.marker = 42;
  bone = null;
  slots = null;
  collectGarbage();
  assertEqual(h.armature.getBone('arm').marker, 42, 'rooted object survived the collection');
  // Interfaces become the object itself.
  assertEqual(h.armature.getAnimatable(), h.armature, 'IAnimatable view is the armature');
  assertEqual(h.armature.getProxy(), null, 'a proxy without script class is null');
  assertEqual(h.armature.getDisplay(), null);
  // The armature's dispose returns it and its parts at the next step.
  var arm = h.armature.getBone('arm');
  var global = arm.getGlobal();
  h.armature.dispose();
  dbtest.advance(0);
  assertLogs(function () { return arm.getName(); }, 'js_tarvo2dx_dragonbones_Bone_getName : Invalid Native Object');
  assertLogs(function () { return global.x; }, 'js_tarvo2dx_dragonbones_Transform_get_x : Invalid Native Object',
    'a record inside a pooled bone');
  assertLogs(function () { return h.armature.getBone('arm'); }, 'Invalid Native Object');
});

test('[Messages] counts, conversions, new values and missing natives', function () {
  var h = hero();
  var a = h.armature;
  var cases = [
    [function () { return a.getBone(); }, 'wrong number of arguments: 0, was expecting 1'],
    [function () { return a.invalidUpdate('a', true, 3); }, 'wrong number of arguments: 3, was expecting 2'],
    [function () { return a.intersectsSegment(1, 2, 3); }, 'wrong number of arguments: 3, was expecting 7'],
    [function () { return a.getDisplay(1); }, 'wrong number of arguments: 1, was expecting 0'],
    [function () { return a.getAnimation().play('walk', 1, 2); }, 'wrong number of arguments: 3, was expecting 2'],
    [function () { return a.getAnimation().fadeIn('a', 1, 1, 1, 'g', 3, 7); }, 'wrong number of arguments: 7, was expecting 6'],
    [function () { return a.getAnimation().stop(); }, 'wrong number of arguments: 0, was expecting 1'],
    [function () { return a.advanceTime('x'); }, 'js_tarvo2dx_dragonbones_Armature_advanceTime : Error processing arguments'],
    [function () { return a.setClock(5); }, 'js_tarvo2dx_dragonbones_Armature_setClock : Error processing arguments'],
    [function () { return a.setClock(a.getBone('arm')); }, 'js_tarvo2dx_dragonbones_Armature_setClock : Error processing arguments'],
    [function () { return db.Armature.prototype.getBone.call({}, 'x'); }, 'js_tarvo2dx_dragonbones_Armature_getBone : Invalid Native Object'],
    [function () { return db.Armature.prototype.getBone.call(a.getBone('arm'), 'x'); }, 'Invalid Native Object'],
    [function () { return db.Transform.normalizeRadian(); }, 'wrong number of arguments: 0, was expecting 1'],
    [function () { return db.Transform.normalizeRadian(1, 2); }, 'wrong number of arguments: 2, was expecting 1'],
    [function () { return db.BaseObject.clearPool(1, 2); }, 'wrong number of arguments: 2, was expecting 1'],
    [function () { return db.SlotData.getDefaultColor(1); }, 'wrong number of arguments: 1, was expecting 0'],
    [function () { return a.getSlot('body').replaceDisplayData(null); }, 'wrong number of arguments: 1, was expecting 2'],
    [function () { return a.getSlot('body').setDisplay(null); }, 'wrong number of arguments: 1, was expecting 2'],
    [function () { return a.getSlot('body').setDisplay(5, 0); }, 'Convert se::Value to dragonBones::DBQZSprite failed!'],
    [function () { return a.getSlot('body').setDisplay(null, 'x'); }, 'Convert se::Value to dragonBones::DisplayType failed!'],
    [function () { return a.getSlot('body').setDisplay(null, 9); }, 'Convert se::Value to dragonBones::DisplayType failed!'],
    [function () { return a.getArmatureData().sortBones(1); }, 'wrong number of arguments: 1, was expecting 0'],
  ];
  // A location line and the message after it carry one line number.
  var location = /E\/jswrapper \((\d+)\): jsb: ERROR: File [^\n]*: Line: (\d+), Function: [^\n]*\nE\/jswrapper \((\d+)\): /;
  cases.forEach(function (c, i) {
    var got = logOf(c[0]);
    assert(got.text.indexOf(c[1]) >= 0, 'case ' + i + ' ' + c[1] + ': ' + JSON.stringify(got.text));
    assert(got.text.indexOf('[ERROR] Failed to invoke') >= 0, 'case ' + i + ' entry line');
    assertEqual(got.result, undefined, 'case ' + i + ' result');
    if (c[1].indexOf('wrong number of arguments') < 0) {
      var lines = location.exec(got.text);
      assert(lines !== null, 'case ' + i + ' location line: ' + JSON.stringify(got.text));
      assertEqual(lines[2], lines[1], 'case ' + i + ' line of the location');
      assertEqual(lines[3], lines[1], 'case ' + i + ' line of the message');
    }
  });
  // Failing setters leave the field.
  var state = a.getAnimation().play('walk');
  assertLogs(function () { state.timeScale = 'fast'; },
    'js_tarvo2dx_dragonbones_AnimationState_set_timeScale : Error processing new value');
  assertEqual(state.timeScale, 1);
  state.playTimes = true;
  assertEqual(state.playTimes, 1);
  var slot = a.getSlot('head');
  slot.displayIndex = true;
  assertEqual(slot.displayIndex, 1);
  assertLogs(function () { slot.displayIndex = 'x'; }, 'js_tarvo2dx_dragonbones_Slot_set_displayIndex : Error processing new value');
  assertEqual(slot.displayIndex, 1);
  assertEqual(typeof new db.Armature().getBone, 'function');
  assertLogs(function () { return new db.Armature().getBone('x'); }, 'Invalid Native Object');
});

test('[Animation] defaults of left-out arguments and the states they give', function () {
  var a = hero().armature;
  var animation = a.getAnimation();
  var state = animation.fadeIn('walk');
  assertEqual(state.playTimes, 0, 'walk plays forever (playTimes -1 keeps the data)');
  assertEqual(animation.getState('walk'), state);
  assertEqual(animation.getState('none'), null);
  var stopped = animation.gotoAndStopByFrame('walk');
  assert(stopped instanceof db.AnimationState);
  assertEqual(stopped.isPlaying(), false);
  assertEqual(animation.gotoAndPlayByFrame('walk', 2).isPlaying(), true);
  assertEqual(animation.play('none'), null);
  assertEqual(animation.hasAnimation('idle'), true);
  var s = animation.play('walk');
  s.addBoneMask('body');
  assertEqual(s.containsBoneMask('arm'), true, 'recursive by default');
  s.removeAllBoneMask();
  s.fadeOut(0.1);
  assertEqual(s.isFadeOut(), true);
  assertLogs(function () { return s.advanceTime(1); }, 'wrong number of arguments: 1, was expecting 2');
  assert(s.getAnimationData() instanceof db.AnimationData);
  assertEqual(s.getAnimationData().name, 'walk');
  var config = animation.getAnimationConfig();
  assert(config instanceof db.AnimationConfig, 'config handle');
  assertEqual(animation.playConfig(config) === null || animation.playConfig(config) instanceof db.AnimationState, true);
  assertLogs(function () { return animation.playConfig(a.getBone('arm')); }, 'Error processing arguments');
  assertLogs(function () { return animation.playConfig(null); }, 'Error processing arguments');
  assertLogs(function () { return s.init(a, s.getAnimationData(), config); }, 'Error processing arguments',
    'a state in use is not initialised again');
});

test('[Data] maps by name, lists, setters that keep ownership', function () {
  var h = hero();
  var armatureData = h.armature.getArmatureData();
  assert(armatureData instanceof db.ArmatureData);
  assertEqual(Object.keys(armatureData.bones).join(','), 'arm,body,hand,root,target,weapon');
  assertEqual(armatureData.bones.arm, armatureData.getBone('arm'), 'same BoneData both ways');
  assert(armatureData.slots.head instanceof db.SlotData);
  assert(armatureData.skins[Object.keys(armatureData.skins)[0]] instanceof db.SkinData);
  assert(armatureData.animations.walk instanceof db.AnimationData);
  assertEqual(Object.keys(h.armature.getAnimation().animations).join(','), 'idle,walk');
  assertEqual(armatureData.getAnimationNames().join(','), 'walk,idle', 'order of addition');
  assertEqual(armatureData.getParent(), h.data);
  assertEqual(armatureData.getBone('none'), null);
  var skinName = armatureData.getDefaultSkin().name;
  assert(armatureData.getMesh(skinName, 'arm', 'armMesh') instanceof db.DisplayData, 'mesh display handle');
  assertEqual(armatureData.getMesh(skinName, 'arm', 'none'), null);
  var aabb = armatureData.getAABB();
  assert(aabb instanceof db.Rectangle);
  assertEqual(aabb.width, 100);
  aabb.width = 5;
  assertEqual(armatureData.getAABB().width, 100, 'rectangles are copies');
  // Ownership: definitions of another owner are refused.
  var sword = h.data.getArmature('sword');
  assertLogs(function () { armatureData.setDefaultSkin(sword.getDefaultSkin()); }, 'Error processing arguments');
  assert(armatureData.getDefaultSkin() !== null);
  armatureData.setDefaultSkin(null);
  assertEqual(armatureData.getDefaultSkin(), null);
  assertLogs(function () { h.data.addArmature(null); }, 'Error processing arguments');
  h.data.addArmature(sword);
  assertEqual(h.data.getArmatureNames().length, 2, 'an existing name is kept');
  assertLogs(function () { armatureData.getSkin(skinName).addDisplay('body', armatureData.getMesh(skinName, 'arm', 'armMesh')); },
    'Error processing arguments');
  assertLogs(function () { armatureData.addConstraint(armatureData.getBone('arm')); }, 'Error processing arguments',
    'a bone definition is not a constraint');
  // Bone and slot definitions.
  var body = armatureData.getBone('body');
  assertEqual(body.parent, armatureData.getBone('root'));
  assertLogs(function () { armatureData.getBone('root').setParent(armatureData.getBone('hand')); },
    'Error processing arguments', 'a cycle is refused');
  body.name = 42;
  assertEqual(body.name, '42');
  assertLogs(function () { body.parent = 3; }, 'js_tarvo2dx_dragonbones_BoneData_set_parent : Error processing new value');
  var t = body.getTransfrom();
  assert(t instanceof db.Transform);
  t.x = 10.1;
  assertEqual(body.getTransfrom().x, Math.fround(10.1), 'in place, float32');
  var slotData = armatureData.getSlot('body');
  var color = slotData.getColor();
  assert(color instanceof db.ColorTransform);
  assert(Math.abs(color.alphaMultiplier - 0.8) < 1e-6, 'alpha multiplier of the data');
  var fresh = db.SlotData.createColor();
  fresh.redOffset = 7;
  slotData.setColor(fresh);
  assertEqual(slotData.getColor().redOffset, 7);
  fresh.redOffset = 9;
  assertEqual(slotData.getColor().redOffset, 7, 'set as a copy');
  assertLogs(function () { slotData.setColor(aabb); }, 'Error processing arguments', 'only a colour handle');
  assertLogs(function () { slotData.setColor(h.armature); }, 'Error processing arguments');
  assertEqual(db.SlotData.getDefaultColor().alphaMultiplier, 1);
  var anim = armatureData.getAnimation('walk');
  anim.frameCount = true;
  assertEqual(anim.frameCount, 1);
  assertLogs(function () { anim.duration = 'x'; }, 'js_tarvo2dx_dragonbones_AnimationData_set_duration : Error processing new value');
  assertEqual(anim.getBoneCachedFrameIndices('arm'), null);
  assertEqual(anim.getParent(), armatureData);
});

test('[UserData] values and copies', function () {
  var h = hero();
  var holder = null;
  dbtest.onEvent(function (type, event) { if (type === 'frameEvent' && !holder) holder = event.getData(); });
  h.armature.getAnimation().play('walk');
  for (var i = 0; i < 12; ++i) dbtest.advance(1 / 24);
  dbtest.onEvent(null);
  assert(holder instanceof db.UserData);
  holder.addInt(true);
  assertEqual(holder.getInts().join(','), '1,1');
  assertLogs(function () { holder.addFloat('x'); }, 'js_tarvo2dx_dragonbones_UserData_addFloat : Error processing arguments');
  assertEqual(holder.getFloats().length, 0);
  var ints = holder.getInts();
  ints.push(5);
  assertEqual(holder.getInts().length, 2, 'a copy');
});

test('[Geometry] matrices and transforms in place; normalizeRadian in float32', function () {
  var a = hero().armature;
  assertEqual(db.Transform.normalizeRadian(Math.PI), 3.1415927410125732);
  assertEqual(db.Transform.normalizeRadian(-Math.PI), 3.1415927410125732);
  var bone = a.getBone('body');
  var g = bone.getGlobal();
  assertEqual(bone.getGlobal(), g);
  g.x = 10;
  assertEqual(bone.getGlobal().x, 10);
  var m = bone.getGlobalTransformMatrix();
  assert(m instanceof db.Matrix);
  var old = m.a;
  assertLogs(function () { m.a = 'x'; }, 'js_tarvo2dx_dragonbones_Matrix_set_a : Error processing new value');
  assertEqual(m.a, old);
  var slot = a.getSlot('body');
  assertEqual(slot.globalTransformMatrix, slot.getGlobalTransformMatrix());
  assert(bone.getOrigin() instanceof db.Transform);
  assertEqual(bone.getOrigin().y, -40, 'the definition\'s setup transform');
});

test('[Slots] displays, child armatures and refused displays', function () {
  var a = hero().armature;
  var weapon = a.getSlot('weapon');
  var sword = weapon.getChildArmature();
  assert(sword instanceof db.Armature, 'child armature');
  assertEqual(sword.getParent(), weapon);
  assertEqual(weapon.getDisplay(), null, 'a child armature without a display object is null');
  var body = a.getSlot('body');
  assertEqual(body.getDisplay(), body, 'a slot showing an image is its own display');
  assertEqual(a.getSlotByDisplay(body), body);
  assertEqual(a.getBoneByDisplay(body), body.getParent());
  assertLogs(function () { weapon.setChildArmature(a); }, 'Error processing arguments', 'own armature refused');
  assertLogs(function () { sword.getSlot('blade').setChildArmature(a); }, 'Error processing arguments',
    'an ancestor refused');
  assertLogs(function () { a.getSlot('body').setDisplay(a, 1); }, 'DBQZSprite', 'the armature itself refused');
  assertLogs(function () { a.getSlot('body').setDisplay(a.getBone('arm'), 0); }, 'DBQZSprite');
  assertLogs(function () { a.getSlot('body').replaceDisplayData(a.getBone('arm'), 0); }, 'Error processing arguments');
  assertLogs(function () { a.getSlot('body').setRawDisplayDatas(a); }, 'Error processing arguments');
  assertLogs(function () { a.getBone('arm').returnToPool(); }, 'Error processing arguments', 'an owned bone stays');
  assertLogs(function () { sword.returnToPool(); }, 'Error processing arguments', 'a child armature stays');
  assertLogs(function () { a._addBone(sword.getBone('root')); }, 'Error processing arguments');
  a.getSlot('body').setDisplay(null, 0);
  assertEqual(a.getSlot('body').getDisplay(), null);
  a.getSlot('body').setDisplay(a.getSlot('body'), 0);
  assertEqual(a.getSlot('body').getDisplay(), a.getSlot('body'), 'the slot itself as display');
  assertLogs(function () { a.getSlot('body').setDisplay(a.getSlot('arm'), 0); }, 'DBQZSprite', 'another slot refused');
  var slot = a.getSlot('body');
  slot._zOrder = 5;
  assertEqual(slot._zOrder, 5);
  assertEqual(slot._setZorder(5), true);
  a.invalidUpdate();
  a.advanceTime(0);
  assertEqual(a.getBoneByDisplay(null), null);
  assertEqual(a.getSlotByDisplay(a), null);
  assertEqual(a.getReplacedTexture(), null);
  assertLogs(function () { a.setReplacedTexture(a); }, 'Error processing arguments', 'only a texture');
  a.setCacheFrameRate(30);
  a.setCacheFrameRate(10);
  assertEqual(a.getCacheFrameRate(), 30);
});

test('[Slots] a display index past the most displays a slot holds is refused once and changes nothing', function () {
  var a = hero().armature;
  var slot = a.getSlot('body');
  var before = dbtest.slotLists(slot);
  var cases = [
    {name: 'replaceDisplayData at 2^31 - 1', index: 2147483647,
      call: function () { slot.replaceDisplayData(null, 2147483647); }},
    {name: 'replaceDisplayData at 65536', index: 65536, call: function () { slot.replaceDisplayData(null, 65536); }},
    {name: 'setDisplay at display index 2^31 - 1', index: 2147483647, call: function () {
      slot.displayIndex = 2147483647;
      slot.setDisplay(slot, 0);
    }},
    {name: 'setChildArmature at display index 65536', index: 65536, call: function () {
      slot.displayIndex = 65536;
      slot.setChildArmature(dbtest.build(dbtest.parse(dbtest.fixture('hero_ske.json')), 'sword'));
    }},
  ];
  cases.forEach(function (c) {
    var text = logOf(c.call).text;
    var lines = text.split('\n').filter(function (line) { return line.indexOf('refused') >= 0; });
    assertEqual(lines.length, 1, c.name + ': one line, log was ' + JSON.stringify(text));
    assert(lines[0].indexOf('display index ' + c.index + ' refused') >= 0, c.name + ': ' + lines[0]);
    assertEqual(dbtest.slotLists(slot), before, c.name + ': lists unchanged');
  });
  // The last index a slot may hold still works.
  assertEqual(logOf(function () { slot.replaceDisplayData(null, 65535); }).text, '');
  assertEqual(dbtest.slotLists(slot).split(',')[0], '65536');
  slot.displayIndex = 65535;
  assertEqual(logOf(function () { slot.setDisplay(slot, 0); }).text, '');
  assertEqual(dbtest.slotLists(slot), '65536,65536');
  assertEqual(slot.getDisplay(), slot, 'shown at the last index');
  slot.displayIndex = 0;
  a.advanceTime(1 / 24);
});

test('[Hit tests] point out-arguments: a plain object receives the point, wrappers are refused', function () {
  var a = hero().armature;
  var box = new db.RectangleBoundingBoxData();
  box.width = 10;
  box.height = 10;
  var p = {x: 0, y: 0};
  var code = box.intersectsSegment(-10, 0, 10, 0, p);
  assertEqual(code, 3);
  assertEqual(p.x, -5, 'first intersection written back');
  assertEqual(box.intersectsSegment(-1, 0, 1, 0), -1, 'both ends inside');
  assertLogs(function () { box.intersectsSegment(-10, 0, 10, 0, a); }, 'Error processing arguments');
  assertLogs(function () { box.intersectsSegment(-10, 0, 10, 0, [1, 2]); }, 'Error processing arguments');
  assertLogs(function () { box.intersectsSegment(-10, 0, 10, 0, 5); }, 'Error processing arguments');
  var q = {x: 1};
  assertEqual(db.RectangleBoundingBoxData.rectangleIntersectsSegment(-10, 0, 10, 0, -5, -5, 5, 5, q, null, undefined), 3);
  assertEqual(q.x, -5);
  assertEqual(q.y, 0);
  var hit = a.intersectsSegment(-1000, -1000, 1000, 1000);
  assert(hit === null || hit instanceof db.Slot);
});

test('[Bounding boxes] new shapes, their tests and their messages', function () {
  var rect = new db.RectangleBoundingBoxData();
  assertEqual(rect.getType(), 0);
  assertEqual(rect.width + rect.height + rect.color, 0);
  assertEqual(new db.EllipseBoundingBoxData().getType(), 1);
  var poly = new db.PolygonBoundingBoxData();
  assertEqual(poly.getType(), 2);
  assertEqual(poly.x + poly.y, 0);
  assertEqual(poly.getVertices().length, 0);
  assertEqual(rect.containsPoint(0, 0), true);
  rect.width = 10;
  rect.height = 10;
  assertEqual(rect.containsPoint(5, 5), true);
  assertEqual(rect.containsPoint(5.5, 0), false);
  rect.setType(1);
  assertEqual(rect.getType(), 1);
  assertEqual(rect.containsPoint(5, 5), true, 'still the rectangle test');
  rect.color = true;
  assertEqual(rect.color, 1);
  assertLogs(function () { rect.width = 'x'; }, 'js_tarvo2dx_dragonbones_BoundingBoxData_set_width : Error processing new value');
  assertLogs(function () { rect.intersectsSegment(1, 2, 3); }, 'wrong number of arguments: 3, was expecting 7');
  assertLogs(function () { db.PolygonBoundingBoxData.polygonIntersectsSegment(0, 0, 1, 1, 'x'); },
    'js_tarvo2dx_dragonbones_PolygonBoundingBoxData_polygonIntersectsSegment : Error processing arguments');
  assert(db.PolygonBoundingBoxData.polygonIntersectsSegment(-10, 0, 10, 0, [-5, -5, 5, -5, 5, 5, -5, 5]) > 0, 'crossing');
  assertEqual(db.PolygonBoundingBoxData.polygonIntersectsSegment(-10, 20, 10, 20, [-5, -5, 5, -5, 5, 5, -5, 5]), 0, 'missing');
  assertEqual(typeof db.RectangleBoundingBoxData.getTypeIndex(), 'number');
  rect.returnToPool();
  assertLogs(function () { return rect.getType(); }, 'js_tarvo2dx_dragonbones_BoundingBoxData_getType : Invalid Native Object');
});

test('[Constructors] arguments play no part; _ctor is called only when callable', function () {
  function Sub() {}
  var seen = null;
  var proto = Object.create(db.RectangleBoundingBoxData.prototype);
  proto._ctor = function (a, b, c) { seen = [this, a, b, c]; };
  var Made = function () {};
  Made.prototype = proto;
  var made = Reflect.construct(db.RectangleBoundingBoxData, [1, 2, 3], Made);
  assert(seen !== null, '_ctor ran');
  assertEqual(seen[0], made);
  assertEqual(seen.slice(1).join(','), '1,2,3');
  assertEqual(made.getType(), 0);
  var proto2 = Object.create(db.EllipseBoundingBoxData.prototype);
  proto2._ctor = 5;
  var Other = function () {};
  Other.prototype = proto2;
  var other = Reflect.construct(db.EllipseBoundingBoxData, [], Other);
  assertEqual(other.getType(), 1, 'a _ctor that is not a function is left alone');
  assert(Sub);
});

test('[Lifetime] a shape made with new goes back to its pool when collected', function () {
  collectGarbage();
  var before = dbtest.liveObjects();
  // Kept until counted: a collection may come at any call.
  var made = [];
  for (var i = 0; i < 20; ++i) made.push(new db.PolygonBoundingBoxData());
  assertEqual(dbtest.liveObjects(), before + 20);
  made = null;
  collectGarbage();
  assertEqual(dbtest.liveObjects(), before, 'returned to the pool');
});

test('[Lifetime] handles own their copies; pooled handles detach', function () {
  collectGarbage();
  var before = dbtest.liveObjects();
  (function () {
    for (var i = 0; i < 50; ++i) {
      db.SlotData.createColor();
      db.TextureData.createRectangle();
    }
  })();
  collectGarbage();
  assertEqual(dbtest.liveObjects(), before);
  var h = hero();
  var config = h.armature.getAnimation().getAnimationConfig();
  assert(config instanceof db.AnimationConfig);
  assertLogs(function () { h.armature.getSlot('body').replaceDisplayData(config, 0); }, 'Error processing arguments',
    'a config is not a display definition');
});

test('[WorldClock] static clock, nesting and cycles', function () {
  var a = hero().armature;
  var staticClock = db.WorldClock.getStaticClock();
  assertEqual(db.WorldClock.getStaticClock(), staticClock);
  var clock = dbtest.clock();
  assert(clock instanceof db.WorldClock);
  assertEqual(a.getClock(), clock);
  assertEqual(clock.contains(a), true);
  assertEqual(clock.contains(null), false);
  assertLogs(function () { clock.contains(a.getBone('arm')); }, 'Error processing arguments');
  clock.setClock(staticClock);
  assertEqual(clock.getClock(), staticClock);
  assertEqual(staticClock.contains(a), true, 'through the nested clock');
  assertLogs(function () { staticClock.setClock(clock); }, 'Error processing arguments', 'a cycle');
  assertLogs(function () { clock.setClock(clock); }, 'Error processing arguments', 'itself');
  clock.setClock(null);
  assertEqual(clock.getClock(), null);
  assertEqual(staticClock.contains(a), false);
});

test('[Pools] clearPool and setMaxCount', function () {
  db.BaseObject.setMaxCount(0, 3000);
  db.BaseObject.clearPool();
  db.BaseObject.clearPool(db.RectangleBoundingBoxData.getTypeIndex());
  assertLogs(function () { db.BaseObject.setMaxCount('x', 1); },
    'js_tarvo2dx_dragonbones_BaseObject_setMaxCount : Error processing arguments');
});

test('[Restart] objects left live go through the engine clean-up', function () {
  var h = hero();
  h.armature.getAnimation().play('walk');
  dbtest.onEvent(function () {});
  dbtest.advance(0.1);
  new db.RectangleBoundingBoxData();
  globalThis.keep = [h, h.armature.getBone('arm').getGlobal(), db.SlotData.createColor()];
  assert(dbtest.hasRuntime());
});

test('[Atlas] texture atlas data and texture data members', function () {
  var atlas = dbtest.parseAtlas(dbtest.fixture('hero_tex.json'));
  assert(atlas instanceof db.QZTextureAtlasData, 'dynamic class of the atlas');
  assertEqual(atlas.name, 'hero');
  atlas.name = 7;
  assertEqual(atlas.name, '7');
  var body = atlas.getTexture('body');
  assert(body instanceof db.QZTextureData, 'dynamic class of the texture');
  assertEqual(atlas.getTexture('body'), body);
  assertEqual(atlas.getTexture('none'), null);
  assertEqual(body.getParent(), atlas);
  var region = body.getRegion();
  assert(region instanceof db.Rectangle);
  assertEqual(region.width, 60);
  var frame = body.getFrame();
  assert(frame instanceof db.Rectangle);
  assertEqual(frame.width, 68);
  var rect = db.TextureData.createRectangle();
  rect.width = 12;
  body.setFrame(rect);
  rect.width = 13;
  assertEqual(body.getFrame().width, 12, 'the frame is a copy');
  body.setFrame(null);
  assertEqual(body.getFrame(), null);
  assertLogs(function () { body.setFrame(atlas); }, 'Error processing arguments', 'only a rectangle handle');
  // Ownership: a texture of an atlas stays there.
  var other = dbtest.parseAtlas(dbtest.fixture('hero_tex.json'));
  assertLogs(function () { other.addTexture(body); }, 'Error processing arguments', 'a texture of another atlas');
  assertLogs(function () { body.setParent(other); }, 'Error processing arguments');
  assertLogs(function () { body.setParent(null); }, 'Error processing arguments', 'it does not leave its atlas');
  assertLogs(function () { body.returnToPool(); }, 'Error processing arguments', 'so it stays out of the pool');
  body.setParent(atlas);
  assertEqual(body.getParent(), atlas);
  assertEqual(atlas.getTexture('body'), body);
  var made = atlas.createTexture();
  assert(made instanceof db.QZTextureData);
  atlas.addTexture(made);
  assertEqual(made.getParent(), atlas, 'a free texture joins');
  assertEqual(atlas.getTexture(''), made);
  var twin = atlas.createTexture();
  assertLogs(function () { atlas.addTexture(twin); }, 'Error processing arguments', 'a taken name would pool it');
  assertEqual(twin.getParent(), null, 'the refused texture lives on');
  assertLogs(function () { made.returnToPool(); }, 'Error processing arguments', 'a texture of an atlas stays');
  made = twin;
  assertLogs(function () { atlas.setRenderTexture(atlas); }, 'Error processing arguments', 'only a middleware texture');
  atlas.setRenderTexture(null);
  assertEqual(atlas.getRenderTexture(), null);
  made.returnToPool();
  assertLogs(function () { return made.getParent(); }, 'Invalid Native Object');
  other.returnToPool();
  assertLogs(function () { return other.getTexture('body'); }, 'Invalid Native Object');
  assertEqual(dbtest.parseAtlas('{'), null);
});

test('[Armature] invalidUpdate, intersectsSegment, zOrder and flips', function () {
  var a = hero().armature;
  a.advanceTime(0);
  a.setFlipX(true);
  assertEqual(a.getFlipX(), true);
  assertEqual(a.getFlipY(), false);
  a.invalidUpdate('arm', true);
  a.invalidUpdate('arm');
  a.invalidUpdate();
  a.advanceTime(0);
  var slot = a.getSlot('body');
  slot._zOrder = 5;
  assertEqual(slot._zOrder, 5, 'stored only');
  assertEqual(slot._setZorder(4), true);
  assertLogs(function () { slot._zOrder = 'x'; }, 'js_tarvo2dx_dragonbones_Slot_set__zOrder : Error processing new value');
  slot.displayController = 12;
  assertEqual(slot.displayController, '12');
  assertEqual(slot.getName(), 'body');
  assertEqual(slot.getSlotData().name, 'body');
  assertEqual(slot.getParent(), a.getBone('body'));
  assertEqual(a.getBone('hand').getParent(), a.getBone('arm'));
  assertEqual(a.getBone('root').getParent(), null);
  assertEqual(a.getBone('root').contains(a.getBone('hand')), true);
  assertEqual(a.getBone('hand').contains(a.getBone('root')), false);
  var bone = a.getBone('arm');
  bone.setVisible(false);
  assertEqual(bone.getVisible(), false);
  bone.setOffsetMode(2);
  assertEqual(bone.getOffsetMode(), 2);
  assertLogs(function () { bone.init(bone.getBoneData(), a); }, 'Error processing arguments', 'a bone in use');
  var hitbox = a.getSlot('hitbox');
  var box = hitbox.getBoundingBoxData();
  assert(box === null || box instanceof db.BoundingBoxData);
  assertEqual(a.getEventDispatcher(), null);
  assertEqual(a.getName(), 'hero');
  assertEqual(typeof a.getCacheFrameRate(), 'number');
  assertLogs(function () { a._bufferAction(null, true); }, 'Error processing arguments');
  assertLogs(function () { a._addConstraint(null); }, 'Error processing arguments');
});

// The members of each class as the tables list them (hand-written members
// follow their class's own).
var kMembers = {
  BaseObject: ['returnToPool'],
  TransformObject: ['getOffset', 'getGlobal', 'getOrigin', 'getGlobalTransformMatrix', 'getArmature', 'updateGlobalTransform'],
  Slot: ['displayController', '_zOrder', '_updateColor', 'setRawDisplayDatas', 'getVisible', 'getSlotData', 'getName',
    '_setZorder', 'invalidUpdate', 'getChildArmature', 'intersectsSegment', 'update', 'updateTransformAndMatrix',
    'getParent', 'getBoundingBoxData', 'setChildArmature', 'replaceDisplayData', 'containsPoint', 'setVisible',
    'globalTransformMatrix', 'displayIndex', 'getDisplay', 'setDisplay'],
  Matrix: ['a', 'b', 'c', 'd', 'tx', 'ty'],
  BoundingBoxData: ['color', 'width', 'height', 'intersectsSegment', 'containsPoint', 'getType', 'setType'],
  PolygonBoundingBoxData: ['x', 'y', 'getVertices'],
  Transform: ['x', 'y', 'skew', 'rotation', 'scaleX', 'scaleY'],
  Animation: ['timeScale', 'init', 'gotoAndPlayByTime', 'fadeIn', 'playConfig', 'isCompleted', 'play', 'getState', 'stop',
    'getLastAnimationName', 'getLastAnimationState', 'getAnimationNames', 'advanceTime', 'isPlaying',
    'gotoAndPlayByProgress', 'getAnimationConfig', 'reset', 'hasAnimation', 'gotoAndStopByTime',
    'gotoAndStopByProgress', 'gotoAndPlayByFrame', 'gotoAndStopByFrame', 'animations'],
  TextureData: ['getParent', 'setFrame', 'getRegion', 'getFrame', 'setParent'],
  QZTextureData: [],
  WorldClock: ['render', 'clear', 'contains', 'getClock', 'advanceTime', 'setClock'],
  TextureAtlasData: ['name', 'createTexture', 'getTexture', 'addTexture'],
  AnimationState: ['additiveBlending', 'displayControl', 'playTimes', 'timeScale', 'weight', 'autoFadeOutTime',
    'fadeTotalTime', 'name', 'isCompleted', 'play', 'fadeOut', 'getName', 'stop', 'setCurrentTime', 'getCurrentTime',
    'getTotalTime', 'init', 'isFadeIn', 'addBoneMask', 'containsBoneMask', 'removeAllBoneMask', 'getAnimationData',
    'isFadeComplete', 'advanceTime', 'isPlaying', 'removeBoneMask', 'getCurrentPlayTimes', 'isFadeOut'],
  BoneData: ['name', 'parent', 'setParent', 'getTransfrom', 'setUserData', 'getUserData', 'getParent'],
  EllipseBoundingBoxData: [],
  ArmatureData: ['frameRate', 'name', 'getBone', 'addAction', 'setUserData', 'getSlot', 'getSkin', 'setDefaultAnimation',
    'setType', 'setParent', 'getDefaultSkin', 'getMesh', 'setDefaultSkin', 'getAnimationNames', 'getType',
    'addConstraint', 'getUserData', 'getAABB', 'getParent', 'getDefaultAnimation', 'getAnimation', 'getConstraint',
    'sortBones', 'animations', 'bones', 'skins', 'slots'],
  QZTextureAtlasData: ['setRenderTexture', 'getRenderTexture'],
  Armature: ['getBone', 'getClock', 'render', 'getSlot', 'setClock', '_bufferAction', '_addBone', 'getAnimatable',
    'getName', 'dispose', 'invalidUpdate', 'getCacheFrameRate', 'getFlipY', 'getFlipX', 'intersectsSegment',
    'setCacheFrameRate', '_addConstraint', 'setFlipY', 'setFlipX', '_addSlot', 'advanceTime', 'getAnimation',
    'getParent', 'getArmatureData', 'getEventDispatcher', 'containsPoint', 'getProxy', 'getDisplay', 'getSlots',
    'getBones', 'getBoneByDisplay', 'getSlotByDisplay', 'setReplacedTexture', 'getReplacedTexture'],
  Bone: ['getOffsetMode', 'getParent', 'getName', 'contains', 'update', 'updateByConstraint', 'getVisible', 'init',
    'invalidUpdate', 'setOffsetMode', 'setVisible', 'getBoneData'],
  UserData: ['getFloat', 'getFloats', 'getString', 'getInts', 'getInt', 'addInt', 'getStrings', 'addFloat', 'addString'],
  RectangleBoundingBoxData: [],
  SkinData: ['name', 'addDisplay', 'getDisplay'],
  EventObject: ['type', 'name', 'armature', 'bone', 'slot', 'animationState', 'getBone', 'getData', 'getAnimationState',
    'getArmature', 'getSlot'],
  SlotData: ['name', 'parent', 'setUserData', 'setColor', 'getUserData', 'getColor', 'setBlendMode', 'getBlendMode',
    'setParent', 'getParent'],
  DragonBonesData: ['name', 'setUserData', 'getUserData', 'getFrameIndices', 'getArmature', 'getArmatureNames',
    'addArmature', 'armatureNames'],
  AnimationData: ['frameCount', 'playTimes', 'duration', 'fadeInTime', 'name', 'getActionTimeline', 'setParent',
    'setActionTimeline', 'getSlotCachedFrameIndices', 'addConstraintTimeline', 'getBoneCachedFrameIndices',
    'getZOrderTimeline', 'setZOrderTimeline', 'getParent'],
};
var kStatics = {
  BaseObject: ['clearPool', 'setMaxCount'],
  PolygonBoundingBoxData: ['getTypeIndex', 'polygonIntersectsSegment'],
  Transform: ['normalizeRadian'],
  TextureData: ['createRectangle'],
  WorldClock: ['getStaticClock'],
  EllipseBoundingBoxData: ['getTypeIndex', 'ellipseIntersectsSegment'],
  RectangleBoundingBoxData: ['rectangleIntersectsSegment', 'getTypeIndex'],
  EventObject: ['actionDataToInstance'],
  SlotData: ['createColor', 'getDefaultColor'],
};

test('[Tables] every class has exactly the members of its table', function () {
  Object.keys(kMembers).forEach(function (name) {
    var own = Object.getOwnPropertyNames(db[name].prototype).filter(function (n) { return n !== 'constructor'; });
    assertEqual(own.slice().sort().join(','), kMembers[name].slice().sort().join(','), name + ' members');
  });
  Object.keys(kStatics).forEach(function (name) {
    kStatics[name].forEach(function (fn) {
      assertEqual(typeof db[name][fn], 'function', name + '.' + fn);
    });
  });
});
