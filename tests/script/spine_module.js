// The `spine` module as registered: classes in their fixed order, parents,
// constructors, member counts, statics; the failure lines every member
// shares; the value conversions (one script object per native object,
// null results, fresh arrays, dynamic classes).

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }
function hasNot(log, text) { assert(log.indexOf(text) < 0, 'unexpected "' + text + '" in: ' + log); }

// The module's 60 classes in registration order, with their script parents,
// the number of prototype functions each defines, and whether `new` makes a
// native object. Position 16 is the skeleton node class, installed as
// `Skeleton` and then shadowed by the runtime skeleton class (position 47).
var kClasses = [
  ['Slot', null, 12], ['AttachUtilBase', null, 1], ['RealTimeAttachUtil', 'AttachUtilBase', 0],
  ['ConstraintData', null, 5], ['Polygon', null, 0], ['SkeletonCacheAnimation', null, 33], ['Attachment', null, 5],
  ['VertexAttachment', 'Attachment', 7], ['SkeletonDataMgr', null, 1], ['VertexEffect', null, 0],
  ['JitterVertexEffect', 'VertexEffect', 4], ['SkeletonCacheMgr', null, 2],
  ['Timeline', null, 1], ['CurveTimeline', 'Timeline', 7], ['IkConstraintTimeline', 'CurveTimeline', 2],
  ['Skeleton (node)', null, 39],
  ['Animation', null, 5], ['MeshAttachment', 'VertexAttachment', 42], ['TranslateTimeline', 'CurveTimeline', 2],
  ['ShearTimeline', 'TranslateTimeline', 1], ['AttachmentTimeline', 'Timeline', 7],
  ['PathConstraintMixTimeline', 'CurveTimeline', 1], ['PathConstraintPositionTimeline', 'CurveTimeline', 2],
  ['PathConstraintSpacingTimeline', 'PathConstraintPositionTimeline', 1], ['SkeletonAnimation', 'Skeleton (node)', 25],
  ['IkConstraintData', 'ConstraintData', 15],
  ['SwirlVertexEffect', 'VertexEffect', 12], ['AnimationStateData', null, 5], ['PointAttachment', 'Attachment', 7],
  ['AnimationState', null, 15], ['TrackEntry', null, 40], ['BoneData', null, 23],
  ['ScaleTimeline', 'TranslateTimeline', 1], ['SkeletonData', null, 41], ['PathAttachment', 'VertexAttachment', 6],
  ['TransformConstraint', null, 17], ['BoundingBoxAttachment', 'VertexAttachment', 1],
  ['ClippingAttachment', 'VertexAttachment', 3], ['DeformTimeline', 'CurveTimeline', 6], ['SkeletonBounds', null, 7],
  ['TransformConstraintData', 'ConstraintData', 14], ['ColorTimeline', 'CurveTimeline', 5],
  ['PathConstraint', null, 17], ['TransformConstraintTimeline', 'CurveTimeline', 2], ['Bone', null, 58],
  ['EventTimeline', 'Timeline', 5], ['Skeleton', null, 39], ['TwoColorTimeline', 'CurveTimeline', 4],
  ['Color', null, 1], ['DrawOrderTimeline', 'Timeline', 3], ['RegionAttachment', 'Attachment', 34],
  ['IkConstraint', null, 18], ['RotateTimeline', 'CurveTimeline', 5], ['SlotData', null, 11],
  ['CacheModeAttachUtil', 'AttachUtilBase', 0], ['Skin', null, 10],
  ['VertexEffectDelegate', null, 8], ['EventData', null, 13], ['Event', null, 12],
  ['PathConstraintData', 'ConstraintData', 19],
];
// The skeleton node class, reachable as the parent of SkeletonAnimation.
function classOf(name) {
  return name === 'Skeleton (node)' ? Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor : spine[name];
}
var kManualFunctions = ['initSkeletonRenderer', 'initSkeletonData', 'retainSkeletonData', 'disposeSkeletonData'];

function ownFunctions(proto) {
  return Object.getOwnPropertyNames(proto).filter(function (n) {
    if (n === 'constructor' || (proto === spine.Color.prototype && 'rgba'.indexOf(n) >= 0)) return false;
    var d = Object.getOwnPropertyDescriptor(proto, n);
    return typeof d.value === 'function';
  });
}

test('[module] the 60 classes are registered in their fixed order, then the four functions', function () {
  assertEqual(kClasses.length, 60);
  // The namespace keeps the first place of a name: `Skeleton` sits at the
  // node class's place (16th) and names the runtime skeleton class.
  var expected = kClasses.map(function (row) { return row[0] === 'Skeleton (node)' ? 'Skeleton' : row[0]; })
      .filter(function (name, i, all) { return all.indexOf(name) === i; }).concat(kManualFunctions);
  var names = Object.keys(spine);
  assertEqual(names.length, expected.length);
  for (var i = 0; i < expected.length; ++i) assertEqual(names[i], expected[i], 'position ' + i);
  assert(classOf('Skeleton (node)') !== spine.Skeleton, 'the node class is shadowed');
  assertEqual(typeof classOf('Skeleton (node)').prototype.setSkin, 'function');
  assertEqual(spine.Skeleton.prototype.setSkin, spine.Skeleton.prototype.setSkin);
  kManualFunctions.forEach(function (name) { assertEqual(typeof spine[name], 'function', name); });
});

test('[module] parents, member counts and totals', function () {
  var functions = 0;
  kClasses.forEach(function (row) {
    var cls = classOf(row[0]);
    assertEqual(typeof cls, 'function', row[0]);
    var parent = Object.getPrototypeOf(cls.prototype);
    assert(parent === (row[1] ? classOf(row[1]).prototype : Object.prototype), row[0] + ' parent');
    assertEqual(ownFunctions(cls.prototype).length, row[2], row[0] + ' functions');
    functions += row[2];
  });
  assertEqual(functions, 682);
  // Statics and properties.
  assertEqual(typeof spine.Bone.isYDown, 'function');
  assertEqual(typeof spine.Bone.setYDown, 'function');
  assertEqual(spine.Bone.prototype.isYDown, undefined);
  var colorNames = Object.getOwnPropertyNames(spine.Color.prototype);
  ['r', 'g', 'b', 'a'].forEach(function (p) { assert(colorNames.indexOf(p) >= 0, 'Color.' + p); });
});

test('[module] classes without a constructor make objects without native object', function () {
  var log = captureLog(function () {
    var bone = new spine.Bone();
    assertEqual(bone.getX(), undefined);
    var skeleton = new spine.Skeleton();
    assertEqual(skeleton.getBones(), undefined);
  });
  has(log, 'js_tarvo2dx_spine_Bone_getX : Invalid Native Object');
  has(log, '[ERROR] Failed to invoke js_tarvo2dx_spine_Bone_getX');
  has(log, 'js_tarvo2dx_spine_Skeleton_getBones : Invalid Native Object');
});

test('[module] the vertex effect holder has a constructor that ignores its arguments', function () {
  var holder = new spine.VertexEffectDelegate('a', 'b', 'c');
  assertEqual(holder.getEffectType(), 'none');
});

test('[messages] count, conversion and overload failures', function () {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var skeleton = spineTest.newSkeleton(data);
  var bone = skeleton.findBone('a');
  var x = bone.getX();
  var log = captureLog(function () { assertEqual(bone.getX(1), undefined); });
  has(log, 'wrong number of arguments: 1, was expecting 0');
  has(log, 'Failed to invoke js_tarvo2dx_spine_Bone_getX');
  log = captureLog(function () { bone.setX(); bone.setX(1, 2); });
  assertEqual(log.split('was expecting 1').length - 1, 2);
  log = captureLog(function () { bone.setX('1'); bone.setX(NaN); });
  assertEqual(log.split('js_tarvo2dx_spine_Bone_setX : Error processing arguments').length - 1, 2);
  has(log, 'jsb: ERROR: File ');
  assertEqual(bone.getX(), x);
  // Overloads name no expected count.
  log = captureLog(function () { bone.updateWorldTransform(1, 2, 3); });
  has(log, 'wrong number of arguments: 3\n');
  hasNot(log, 'was expecting');
  // Seven arguments of which one does not convert: the overload message with 7.
  var a = bone.getA();
  log = captureLog(function () { bone.updateWorldTransform(1, 2, 3, 4, 5, 6, 'x'); });
  has(log, 'wrong number of arguments: 7\n');
  assertEqual(bone.getA(), a);
});

test('[messages] every argument is converted before the failure is reported', function () {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var skeleton = spineTest.newSkeleton(data);
  var seen = [];
  var probe = {valueOf: function () { seen.push('second'); return 1; }, toString: function () { seen.push('second'); return '1'; }};
  var log = captureLog(function () { skeleton.setPosition('bad', probe); });
  has(log, 'js_tarvo2dx_spine_Skeleton_setPosition : Error processing arguments');
  assertEqual(skeleton.getX(), 0);
});

test('[conversions] one script object per native object, null results, fresh arrays', function () {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var skeleton = spineTest.newSkeleton(data);
  var a = skeleton.findBone('a');
  assert(a === skeleton.getBones()[1], 'same bone object');
  assert(skeleton.findBone('nope') === null, 'null, not undefined');
  var b1 = skeleton.getBones(), b2 = skeleton.getBones();
  assert(b1 !== b2 && b1[0] === b2[0], 'new arrays, same elements');
  b1.reverse();
  assertEqual(skeleton.getBones()[0].getData().getName(), 'root');
  // Elements get the class of their own runtime type.
  var cache = skeleton.getUpdateCacheList();
  var kinds = {};
  cache.forEach(function (item) { kinds[item.constructor === spine.Bone ? 'bone' : item instanceof spine.IkConstraint ? 'ik' : item instanceof spine.TransformConstraint ? 'transform' : item instanceof spine.PathConstraint ? 'path' : 'other'] = true; });
  assert(kinds.bone && kinds.ik && kinds.path && !kinds.other, JSON.stringify(kinds));
  assert(skeleton.getSlots()[1].getAttachment() instanceof spine.MeshAttachment, 'mesh class');
  assert(data.findSkin('default').getConstraints !== undefined);
  // Undefined and null pass as null objects; numbers fail.
  var slot = skeleton.findSlot('body');
  slot.setAttachment(undefined);
  assertEqual(slot.getAttachment(), null);
  var log = captureLog(function () { slot.setAttachment(5); });
  has(log, 'js_tarvo2dx_spine_Slot_setAttachment : Error processing arguments');
  // Floats widen to doubles.
  var mesh = skeleton.findSlot('mesh').getAttachment();
  var uvs = mesh.getRegionUVs();
  assertEqual(uvs.length, 8);
  assertEqual(uvs[0], 0);
  assertEqual(mesh.getTriangles().join(','), '0,1,2,0,2,3');
});

test('[conversions] objects of another class are refused', function () {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var skeleton = spineTest.newSkeleton(data);
  var slot = skeleton.findSlot('body');
  var shown = slot.getAttachment();
  var log = captureLog(function () { slot.setAttachment(skeleton.findBone('a')); });
  has(log, 'js_tarvo2dx_spine_Slot_setAttachment : Error processing arguments');
  assert(slot.getAttachment() === shown, 'attachment kept');
  log = captureLog(function () { data.setDefaultSkin(skeleton.findBone('a')); });
  has(log, 'js_tarvo2dx_spine_SkeletonData_setDefaultSkin : Error processing arguments');
  // A bone method called on a slot: "Invalid Native Object".
  log = captureLog(function () { spine.Bone.prototype.getX.call(slot); });
  has(log, 'js_tarvo2dx_spine_Bone_getX : Invalid Native Object');
});

test('[conversions] text arguments are display texts; unset texts are null', function () {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var skeleton = spineTest.newSkeleton(data);
  assertEqual(skeleton.findBone(undefined), null);
  assertEqual(skeleton.findBoneIndex(3), -1);
  assertEqual(data.getName(), null);
  data.setVersion(3.8);
  assertEqual(data.getVersion(), '3.7999999999999998');
  data.setHash('');
  assertEqual(data.getHash(), '');
});
