// Vertex effects and their holder, skeleton bounds, and what happens to
// script objects when the runtime frees their native objects: they are
// detached (with the colour objects bound inside them) and report
// "Invalid Native Object"; script-made attachments and references are
// given back; collected holders release their native object.

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }
function count(log, text) { return log.split(text).length - 1; }

test('[VertexEffectDelegate] states and effects', function () {
  var holder = new spine.VertexEffectDelegate();
  assertEqual(holder.getEffectType(), 'none');
  assertEqual(holder.getVertexEffect(), null);
  var jitter = holder.initJitter(3, 4);
  assert(jitter instanceof spine.JitterVertexEffect && jitter instanceof spine.VertexEffect);
  assertEqual(jitter.getJitterX() + jitter.getJitterY(), 7);
  assertEqual(holder.getEffectType(), 'jitter');
  assert(holder.getVertexEffect() === jitter && holder.getJitterVertexEffect() === jitter);
  assertEqual(holder.getSwirlVertexEffect(), null);
  var swirl = holder.initSwirlWithPow(100, 2);
  assertEqual(holder.getEffectType(), 'swirl');
  assertEqual(swirl.getRadius(), 100);
  assertEqual(swirl.getAngle() + swirl.getCenterX() + swirl.getWorldY(), 0);
  swirl.setAngle(90);
  assert(Math.abs(swirl.getAngle() - 1.5708) < 1e-4);
  // The replaced effect was freed: its object is detached.
  var log = captureLog(function () { assertEqual(jitter.getJitterX(), undefined); });
  has(log, 'js_tarvo2dx_spine_JitterVertexEffect_getJitterX : Invalid Native Object');
  log = captureLog(function () { holder.initSwirlWithPow(100, 'x'); holder.initJitter(1); });
  has(log, 'js_tarvo2dx_spine_VertexEffectDelegate_initSwirlWithPow : Error processing arguments');
  has(log, 'wrong number of arguments: 1, was expecting 2');
  assert(holder.getSwirlVertexEffect() === swirl, 'kept');
  assertEqual(holder.initSwirlWithPowOut(10, true).getRadius(), 10);
  holder.clear();
  holder.clear();
  assertEqual(holder.getEffectType(), 'none');
});

test('[VertexEffectDelegate] a collected holder releases its native object and effect', function () {
  var before = spineTest.liveWrappers();
  (function () {
    for (var i = 0; i < 20; ++i) new spine.VertexEffectDelegate().initJitter(i, i);
  })();
  collectGarbage();
  collectGarbage();
  assert(spineTest.liveWrappers() <= before + 2, 'wrappers ' + before + ' -> ' + spineTest.liveWrappers());
});

test('[SkeletonBounds, Polygon] queries', function () {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var sk = spineTest.newSkeleton(data);
  var bounds = spineTest.newBounds(sk);
  assertEqual(bounds.getWidth(), 10);
  assertEqual(bounds.getHeight(), 10);
  assert(bounds.aabbcontainsPoint(5, 5));
  assert(!bounds.aabbcontainsPoint(5.5, 0));
  assert(bounds.aabbintersectsSegment(-10, 0, 10, 0));
  var box = bounds.containsPoint(0, 0);
  assert(box instanceof spine.BoundingBoxAttachment);
  assertEqual(bounds.containsPoint(50, 50), null);
  var polygon = bounds.getPolygon(box);
  assert(polygon instanceof spine.Polygon);
  assertEqual(bounds.containsPoint(polygon, 1, 1), true);
  assertEqual(bounds.intersectsSegment(polygon, -10, 0, 10, 0), true);
  assert(bounds.intersectsSegment(-10, 0, 10, 0) === box);
  assertEqual(bounds.getPolygon(null), null);
  var log = captureLog(function () {
    bounds.containsPoint('a', 1);
    bounds.containsPoint(1);
    bounds.containsPoint(null, 1, 1);
    bounds.intersectsSegment(undefined, 0, 0, 1, 1);
    bounds.aabbcontainsPoint('x', 'y');
  });
  has(log, 'wrong number of arguments: 2\n');
  has(log, 'wrong number of arguments: 1\n');
  assertEqual(count(log, 'Error processing arguments'), 3);
  spineTest.free(bounds);
  log = captureLog(function () { polygon.constructor; bounds.getWidth(); });
  has(log, 'js_tarvo2dx_spine_SkeletonBounds_getWidth : Invalid Native Object');
});

test('[lifetime] freeing a skeleton detaches its objects and the colours inside them', function () {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var sk = spineTest.newSkeleton(data);
  var bone = sk.findBone('a'), slot = sk.findSlot('body'), ik = sk.findIkConstraint('ik1');
  var slotColor = slot.getColor(), skeletonColor = sk.getColor(), dark = slot.getDarkColor();
  var setupColor = data.findSlot('body').getColor();
  assert(spineTest.free(sk), 'freed');
  var log = captureLog(function () {
    assertEqual(bone.getX(), undefined);
    assertEqual(slot.getBone(), undefined);
    ik.update();
    sk.getBones();
    assertEqual(slotColor.r, undefined);
    skeletonColor.a = 1;
    dark.clamp();
  });
  has(log, 'js_tarvo2dx_spine_Bone_getX : Invalid Native Object');
  has(log, 'js_tarvo2dx_spine_Slot_getBone : Invalid Native Object');
  has(log, 'js_tarvo2dx_spine_IkConstraint_update : Invalid Native Object');
  has(log, 'js_tarvo2dx_spine_Skeleton_getBones : Invalid Native Object');
  has(log, 'js_tarvo2dx_spine_Color_get_r : Invalid Native Object');
  has(log, 'js_tarvo2dx_spine_Color_set_a : Invalid Native Object');
  has(log, 'js_tarvo2dx_spine_Color_clamp : Invalid Native Object');
  // The data lives on.
  assertEqual(setupColor.r, 1);
  // A new skeleton gets new objects, even where an address is reused.
  var again = spineTest.newSkeleton(data);
  assertEqual(again.findBone('a').getData().getName(), 'a');
  assertEqual(bone.getX(), undefined);
});

test('[lifetime] freeing skeleton data detaches data, skins, animations, events, colours', function () {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var skin = data.findSkin('default'), mesh = skin.getAttachment(1, 'blob');
  var animation = data.findAnimation('all'), event = data.findEvent('hit');
  var timeline = animation.getTimelines()[0];
  var regionColor = skin.getAttachment(0, 'body').getColor();
  var copy = mesh.copy();
  mesh.reference();
  assertEqual(spineTest.tracked(), 2);
  var st = spineTest.newState(data);
  var entry = st.setAnimation(0, 'all', true);
  spineTest.free(st);
  assert(spineTest.free(data));
  var log = captureLog(function () {
    data.getBones(); skin.getName(); animation.getName(); event.getName(); timeline.getPropertyId();
    regionColor.r; entry.getAnimation();
  });
  assertEqual(count(log, 'Invalid Native Object'), 7);
  // The script's reference kept the mesh its skin let go of, and the copy is
  // owned by no skin: both stay usable until the engine cleans up.
  assertEqual(mesh.getRefCount(), 1);
  assertEqual(mesh.getUVs().length, 8);
  assertEqual(copy.getName(), 'blob');
  assertEqual(spineTest.tracked(), 2);
});

test('[lifetime] attachments a script drops from their last skin stay until the engine cleans up', function () {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var sk = spineTest.newSkeleton(data);
  var skin = data.findSkin('default');
  var before = spineTest.tracked();
  // The path slot still shows "curve" while its skin drops it: the path
  // constraint and the skeleton keep reading it safely.
  var curve = skin.getAttachment(3, 'curve');
  skin.removeAttachment(3, 'curve');
  assertEqual(skin.getAttachment(3, 'curve'), null);
  assert(sk.findSlot('track').getAttachment() === curve);
  sk.findPathConstraint('pc1').update();
  sk.updateWorldTransform();
  assertEqual(curve.getLengths().length, 2);
  // Replacing an entry keeps the replaced attachment the same way.
  var body = skin.getAttachment(0, 'body');
  var copy = body.copy();
  skin.setAttachment(0, 'body', copy);
  assertEqual(copy.getRefCount(), 1);
  assertEqual(body.getName(), 'body');
  assertEqual(spineTest.tracked(), before + 2);
  // Put back into a skin, it belongs to the skin again.
  skin.setAttachment(3, 'curve', curve);
  assertEqual(curve.getRefCount(), 1);
  assertEqual(spineTest.tracked(), before + 1);
  // Merging skins that replace entries keeps what they drop.
  var alt = data.findSkin('alt');
  var altBody = alt.getAttachment(0, 'body'), altMesh = alt.getAttachment(1, 'blob');
  alt.addSkin(skin);
  assert(alt.getAttachment(0, 'body') === copy);
  assertEqual(altBody.getPath(), 'body_alt');
  assert(altMesh.getParentMesh() === skin.getAttachment(1, 'blob'));
  assertEqual(spineTest.tracked(), before + 3);
});

test('[lifetime] meshes linked to meshes of other data outlive that data', function () {
  var mine = spineTest.loadData('hero.json', 'hero.atlas');
  var other = spineTest.loadData('hero.json', 'hero.atlas');
  var mesh = mine.findSkin('default').getAttachment(1, 'blob');
  var parent = other.findSkin('default').getAttachment(1, 'blob');
  mesh.setParentMesh(parent);
  mesh.setDeformAttachment(parent);
  assert(mesh.getParentMesh() === parent && mesh.getDeformAttachment() === parent);
  // A skin of this data given meshes linked to the other data's.
  var alt = mine.findSkin('alt');
  alt.copySkin(other.findSkin('default'));
  var linked = alt.getAttachment(1, 'blob');
  assert(linked.getParentMesh() === parent);
  assert(spineTest.free(other));
  // The links answer null; what is made from the meshes takes their own lists.
  assertEqual(mesh.getParentMesh(), null);
  assertEqual(mesh.getDeformAttachment(), null);
  assertEqual(linked.getParentMesh(), null);
  var made = [mesh.newLinkedMesh(), mesh.copy(), linked.newLinkedMesh(), linked.copy()];
  made.forEach(function (m, i) {
    assertEqual(m.getTriangles().join(), '0,1,2,0,2,3', 'made ' + i);
    assertEqual(m.getUVs().length, 8, 'made ' + i);
  });
  assert(made[0].getParentMesh() === mesh && made[2].getParentMesh() === linked);
  assertEqual(made[1].getParentMesh(), null);
  var skin = mine.findSkin('default');
  skin.copySkin(alt);
  var copied = skin.getAttachment(1, 'blob');
  assert(copied.getParentMesh() === linked);
  assertEqual(copied.getTriangles().join(), '0,1,2,0,2,3');
});

test('[lifetime] a slot showing an attachment of other data shows nothing once that data goes', function () {
  var mine = spineTest.loadData('hero.json', 'hero.atlas');
  var other = spineTest.loadData('hero.json', 'hero.atlas');
  var sk = spineTest.newSkeleton(mine);
  var skin = mine.findSkin('default');
  var point = other.findSkin('default').getAttachment(5, 'tipPoint');
  // Shown through a skin of its own data, which then drops it: the other
  // data's skin still holds it.
  skin.setAttachment(5, 'borrowed', point);
  var slot = sk.findSlot('tip');
  slot.setAttachment(point);
  assert(slot.getAttachment() === point);
  skin.removeAttachment(5, 'borrowed');
  assert(slot.getAttachment() === point);
  assert(spineTest.free(other));
  assertEqual(slot.getAttachment(), null);
  sk.updateWorldTransform();
  slot.setToSetupPose();
  assertEqual(slot.getAttachment().getName(), 'tipPoint');
});
