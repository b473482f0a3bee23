// Every member of every runtime class called on live objects with hostile
// argument lists (wrong kinds, NaN, infinities, huge and negative indexes,
// objects of other classes, every count up to nine), then the skeleton is
// animated and posed again: nothing may crash or corrupt memory (run under
// the sanitizers), and the objects stay usable.

function instances() {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var sk = spineTest.newSkeleton(data);
  var state = spineTest.newState(data, function () {});
  var entry = state.setAnimation(0, 'all', true);
  state.addAnimation(1, 'short', true, 0);
  var skin = data.findSkin('default');
  var all = data.findAnimation('all');
  var holder = new spine.VertexEffectDelegate();
  var byClass = {
    Slot: sk.findSlot('mesh'), SlotData: data.findSlot('mesh'), Bone: sk.findBone('b'), BoneData: data.findBone('b'),
    Skeleton: sk, SkeletonData: data, Skin: data.findSkin('alt'), AnimationState: state,
    AnimationStateData: state.getData(), TrackEntry: entry, Animation: all, Event: all.getTimelines().filter(function (t) { return t instanceof spine.EventTimeline; })[0].getEvents()[0],
    EventData: data.findEvent('hit'), Color: sk.findSlot('mesh').getColor(),
    RegionAttachment: skin.getAttachment(0, 'body'), MeshAttachment: skin.getAttachment(1, 'blob'),
    BoundingBoxAttachment: skin.getAttachment(2, 'hit'), PathAttachment: skin.getAttachment(3, 'curve'),
    ClippingAttachment: skin.getAttachment(4, 'mask'), PointAttachment: skin.getAttachment(5, 'tipPoint'),
    IkConstraint: sk.findIkConstraint('ik1'), IkConstraintData: data.findIkConstraint('ik1'),
    TransformConstraint: sk.findTransformConstraint('tc1'), TransformConstraintData: data.findTransformConstraint('tc1'),
    PathConstraint: sk.findPathConstraint('pc1'), PathConstraintData: data.findPathConstraint('pc1'),
    VertexEffectDelegate: holder, JitterVertexEffect: new spine.VertexEffectDelegate().initJitter(1, 1),
    SwirlVertexEffect: new spine.VertexEffectDelegate().initSwirlWithPow(10, 2),
    SkeletonBounds: spineTest.newBounds(sk),
  };
  all.getTimelines().forEach(function (t) {
    for (var name in spine) if (t.constructor === spine[name]) byClass[name] = t;
  });
  return {data: data, skeleton: sk, state: state, byClass: byClass};
}

test('[hostile] every member with hostile arguments', function () {
  var live = instances();
  var others = [live.skeleton.findBone('a'), live.skeleton.findSlot('body'), live.data.findSkin('default'),
                live.byClass.MeshAttachment, live.byClass.RotateTimeline, live.byClass.Color, live.state];
  var values = [undefined, null, -1, 0, 1, 2.5, 1e9, -1e9, 4294967295, Infinity, -Infinity, NaN, '', 'x', '0', true,
                false, {}, [], [1, 'a'], {length: 1e9}, function () {}];
  var calls = 0;
  captureLog(function () {
    Object.keys(live.byClass).forEach(function (className) {
      var object = live.byClass[className];
      var proto = spine[className].prototype;
      var names = [];
      for (var p = proto; p && p !== Object.prototype; p = Object.getPrototypeOf(p)) {
        Object.getOwnPropertyNames(p).forEach(function (n) {
          var d = Object.getOwnPropertyDescriptor(p, n);
          if (n !== 'constructor' && d && typeof d.value === 'function') names.push(n);
        });
      }
      names.forEach(function (name) {
        var fn = object[name];
        for (var arity = 0; arity <= 9; ++arity) {
          var lists = arity === 0 ? [[]] : values.concat(others).map(function (v) {
            var list = [];
            for (var i = 0; i < arity; ++i) list.push(v);
            return list;
          });
          if (arity > 0) {
            // Mixed lists: an index, a name, an object of another class, a number.
            lists.push([0, 'all', live.skeleton, 1, 2, 3, 4, 5, 6].slice(0, arity));
            lists.push([-1, null, others[3], NaN, 'x', {}, 0, 0, 0].slice(0, arity));
          }
          lists.forEach(function (args) {
            ++calls;
            try { fn.apply(object, args); } catch (e) { /* script-side errors are fine */ }
          });
        }
      });
      // Properties of colours.
      if (className === 'Color') values.forEach(function (v) { object.r = v; object.a = v; });
    });
  });
  assert(calls > 10000, 'calls ' + calls);
  // Still usable: animate and pose.
  live.state.setAnimation(0, 'all', true);
  for (var i = 0; i < 30; ++i) {
    live.state.update(0.05);
    spineTest.apply(live.state, live.skeleton);
  }
  assertEqual(live.skeleton.getBones().length, 5);
  assertEqual(typeof live.skeleton.findBone('a').getWorldX(), 'number');
});
