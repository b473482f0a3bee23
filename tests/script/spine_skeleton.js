// Skeletons, bones, slots and their setup data, skeleton data, skins and
// colours through the `spine` classes, on the "hero" fixture skeleton.

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }
function near(a, b, msg) { assert(Math.abs(a - b) < 1e-4, (msg || '') + ': ' + a + ' vs ' + b); }
function hero() {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  return {data: data, skeleton: spineTest.newSkeleton(data)};
}

test('[Skeleton] finders by name and index', function () {
  var h = hero(), sk = h.skeleton;
  assertEqual(sk.findBone('b').getData().getName(), 'b');
  assertEqual(sk.findBoneIndex('c'), 3);
  assertEqual(sk.findBoneIndex('zz'), -1);
  assertEqual(sk.findSlot('zz'), null);
  assertEqual(sk.findSlotIndex('tip'), 5);
  assert(sk.findIkConstraint('ik1') instanceof spine.IkConstraint);
  assert(sk.findTransformConstraint('tc1') instanceof spine.TransformConstraint);
  assert(sk.findPathConstraint('pc1') instanceof spine.PathConstraint);
  assertEqual(sk.findPathConstraint('zz'), null);
  assertEqual(sk.getRootBone().getData().getName(), 'root');
  assertEqual(spineTest.newSkeleton(spineTest.emptyData()).getRootBone(), null);
});

test('[Skeleton] getAttachment tries the slot index first, then names', function () {
  var sk = hero().skeleton;
  assertEqual(sk.getAttachment(0, 'body').getName(), 'body');
  assert(sk.getAttachment(true, 'blob') instanceof spine.MeshAttachment, 'true is slot 1');
  assert(sk.getAttachment('mesh', 'blob') instanceof spine.MeshAttachment, 'by names');
  assertEqual(sk.getAttachment('0', 'body'), null);
  assertEqual(sk.getAttachment('nope', 'body'), null);
  assertEqual(sk.getAttachment(-1, 'body'), null);
  var log = captureLog(function () { sk.getAttachment(0); });
  has(log, 'wrong number of arguments: 1\n');
});

test('[Skeleton] setSkin by object, null and name; foreign skins refused', function () {
  var h = hero(), sk = h.skeleton, data = h.data;
  var alt = data.findSkin('alt');
  sk.setSkin(alt);
  assert(sk.getSkin() === alt, 'switched');
  assertEqual(sk.findSlot('body').getAttachment().getPath(), 'body_alt');
  sk.setSkin(null);
  assertEqual(sk.getSkin(), null);
  sk.setSkin('alt');
  assert(sk.getSkin() === alt);
  sk.setSkin('nope');
  assertEqual(sk.getSkin(), null);
  sk.setSkin({});
  assertEqual(sk.getSkin(), null);
  var other = spineTest.loadData('hero.json', 'hero.atlas');
  sk.setSkin(alt);
  var log = captureLog(function () { sk.setSkin(other.findSkin('alt')); });
  has(log, 'js_tarvo2dx_spine_Skeleton_setSkin : Error processing arguments');
  assert(sk.getSkin() === alt, 'kept');
  log = captureLog(function () { sk.setSkin(); });
  has(log, 'wrong number of arguments: 0\n');
});

test('[Skeleton] setAttachment, setup poses, update and numbers', function () {
  var sk = hero().skeleton;
  var body = sk.findSlot('body');
  sk.setAttachment('body', '');
  assertEqual(body.getAttachment(), null);
  sk.setAttachment('body', 'body');
  assertEqual(body.getAttachment().getName(), 'body');
  sk.setAttachment('body', null);
  assertEqual(body.getAttachment(), null);
  sk.setAttachment('nope', 'body');
  sk.setSlotsToSetupPose();
  assertEqual(body.getAttachment().getName(), 'body');
  var order = sk.getDrawOrder();
  order.reverse();
  assert(sk.getDrawOrder()[0] === sk.getSlots()[0], 'draw order kept');
  sk.setTime(1);
  sk.update(0.5);
  assertEqual(sk.getTime(), 1.5);
  var log = captureLog(function () { sk.update(NaN); sk.setX('3'); });
  has(log, 'js_tarvo2dx_spine_Skeleton_update : Error processing arguments');
  has(log, 'js_tarvo2dx_spine_Skeleton_setX : Error processing arguments');
  assertEqual(sk.getTime(), 1.5);
  sk.setPosition(3, 4);
  assertEqual(sk.getX() + sk.getY(), 7);
  sk.setScaleX(2);
  sk.updateWorldTransform();
  near(sk.getRootBone().getWorldX(), 3);
  assert(sk.getData() === sk.getBones()[0].getSkeleton().getData());
  sk.updateCache();
  sk.setBonesToSetupPose();
  sk.setToSetupPose();
  sk.printUpdateCache();
});

test('[Skeleton] getColor is a live view of the skeleton colour', function () {
  var sk = hero().skeleton;
  var c = sk.getColor();
  assert(c === sk.getColor(), 'same object');
  c.a = 0.25;
  assertEqual(sk.getColor().a, 0.25);
  c.r = 2;
  assert(c.clamp() === c, 'clamp returns the same object');
  assertEqual(c.r, 1);
  var log = captureLog(function () { c.g = 'x'; c.b = true; });
  has(log, 'js_tarvo2dx_spine_Color_set_g : Error processing new value');
  has(log, 'Failed to invoke js_tarvo2dx_spine_Color_set_g');
  has(log, 'js_tarvo2dx_spine_Color_set_b : Error processing new value');
  log = captureLog(function () { c.clamp(1); });
  has(log, 'wrong number of arguments: 1, was expecting 0');
});

test('[Bone] transforms, world values and statics', function () {
  var sk = hero().skeleton;
  var root = sk.getRootBone(), a = sk.findBone('a'), d = sk.findBone('d');
  assertEqual(root.getParent(), null);
  assertEqual(d.getChildren().length, 0);
  var k1 = root.getChildren(), k2 = root.getChildren();
  assert(k1 !== k2 && k1[0] === k2[0]);
  assert(a.getParent() === root);
  var x = a.getWorldX();
  a.setX(5);
  assertEqual(a.getX(), 5);
  assertEqual(a.getWorldX(), x);
  a.updateWorldTransform(1, 2, 3, 4, 5, 6, 7);
  assertEqual(a.getAX(), 1);
  assert(a.isAppliedValid());
  var wx = a.getWorldX(), b0 = a.getB();
  a.rotateWorld(90);
  assert(a.getB() !== b0);
  assertEqual(a.getWorldX(), wx);
  assert(!a.isAppliedValid());
  a.updateWorldTransform();
  a.setToSetupPose();
  assertEqual(a.getX(), 5);
  a.update();
  a.setActive(0);
  assert(!a.isActive());
  a.setActive('yes');
  assert(a.isActive());
  near(a.getWorldScaleX(), Math.sqrt(a.getA() * a.getA() + a.getC() * a.getC()));
  assertEqual(typeof a.getWorldToLocalRotationX(), 'number');
  assertEqual(spine.Bone.isYDown(), false);
  spine.Bone.setYDown(true);
  assertEqual(spine.Bone.isYDown(), true);
  spine.Bone.setYDown(false);
  // Bones at one index of two skeletons share their setup data.
  var other = spineTest.newSkeleton(sk.getData());
  assert(other.findBone('a').getData() === a.getData());
});

test('[Slot] attachments, colours, deform', function () {
  var sk = hero().skeleton;
  var mesh = sk.findSlot('mesh');
  assert(mesh.getAttachment() instanceof spine.MeshAttachment);
  assertEqual(mesh.getDeform().length, 0);
  assert(mesh.getData().getName() === 'mesh' && mesh.getBone() === sk.findBone('b') && mesh.getSkeleton() === sk);
  assert(mesh.hasDarkColor());
  assertEqual(sk.findSlot('body').hasDarkColor(), false);
  var shown = mesh.getAttachment();
  mesh.setAttachmentTime(2);
  assertEqual(mesh.getAttachmentTime(), 2);
  mesh.setAttachment(shown);
  assertEqual(mesh.getAttachmentTime(), 2);
  mesh.setAttachment(null);
  assertEqual(mesh.getAttachment(), null);
  assertEqual(mesh.getAttachmentTime(), 0);
  var log = captureLog(function () { mesh.setAttachment('blob'); });
  has(log, 'js_tarvo2dx_spine_Slot_setAttachment : Error processing arguments');
  // An attachment that no skin of this skeleton's data holds is refused.
  var foreign = spineTest.newSkeleton(spineTest.loadData('hero.json', 'hero.atlas')).findSlot('mesh').getAttachment();
  log = captureLog(function () { mesh.setAttachment(foreign); });
  has(log, 'Error processing arguments');
  assertEqual(mesh.getAttachment(), null);
  mesh.setToSetupPose();
  assert(mesh.getAttachment() === shown);
  var c = mesh.getColor();
  assert(c === mesh.getColor() && c !== mesh.getDarkColor());
  c.g = 0.25;
  assertEqual(mesh.getColor().g, 0.25);
  var body = sk.findSlot('body');
  near(body.getColor().g, 128 / 255);
});

test('[SlotData] names, blend modes, setup colours', function () {
  var data = hero().data;
  var sd = data.findSlot('body');
  assertEqual(sd.getIndex(), 0);
  assert(sd.getBoneData() === data.findBone('a'));
  assertEqual(data.findSlot('hitbox').getBlendMode(), 0);
  assertEqual(data.findSlot('mesh').getBlendMode(), 1);
  sd.setBlendMode(true);
  assertEqual(sd.getBlendMode(), 1);
  sd.setBlendMode(3);
  assertEqual(sd.getBlendMode(), 3);
  var log = captureLog(function () { sd.setBlendMode(7); sd.setBlendMode('1'); });
  assertEqual(log.split('js_tarvo2dx_spine_SlotData_setBlendMode : Error processing arguments').length - 1, 2);
  assertEqual(sd.getBlendMode(), 3);
  sd.setAttachmentName('');
  assertEqual(sd.getAttachmentName(), '');
  sd.setAttachmentName(undefined);
  assertEqual(sd.getAttachmentName(), 'undefined');
  sd.setHasDarkColor(0.5);
  assertEqual(sd.hasDarkColor(), false);
  sd.setHasDarkColor('x');
  assertEqual(sd.hasDarkColor(), true);
  var setup = sd.getColor();
  assert(setup === sd.getColor());
  setup.b = 0;
  var sk = spineTest.newSkeleton(data);
  sk.findSlot('body').setToSetupPose();
  assertEqual(sk.findSlot('body').getColor().b, 0);
});

test('[BoneData] setup values and transform modes', function () {
  var data = hero().data;
  var bd = data.findBone('c');
  assertEqual(bd.getIndex(), 3);
  assertEqual(data.findBone('root').getParent(), null);
  assertEqual(bd.getTransformMode(), 3);
  assertEqual(data.findBone('d').isSkinRequired(), true);
  bd.setTransformMode(4);
  assertEqual(bd.getTransformMode(), 4);
  var log = captureLog(function () { bd.setTransformMode('noScale'); bd.setTransformMode(7); });
  assertEqual(log.split('js_tarvo2dx_spine_BoneData_setTransformMode : Error processing arguments').length - 1, 2);
  assertEqual(bd.getTransformMode(), 4);
  var sk = spineTest.newSkeleton(data);
  bd.setX(10);
  assertEqual(sk.findBone('c').getX(), -5);
  sk.findBone('c').setToSetupPose();
  assertEqual(sk.findBone('c').getX(), 10);
  log = captureLog(function () { bd.getIndex(1); bd.setLength(); });
  has(log, 'wrong number of arguments: 1, was expecting 0');
  has(log, 'wrong number of arguments: 0, was expecting 1');
});

test('[SkeletonData] header values, lists and the default skin', function () {
  var data = hero().data;
  assertEqual(data.getHash(), 'h4sh');
  assertEqual(data.getVersion(), '3.8.99');
  assertEqual(data.getImagesPath(), './images/');
  assertEqual(data.getFps(), 24);
  assertEqual(data.getWidth(), 100);
  assertEqual(data.getBones().length, 5);
  assertEqual(data.getSlots().length, 6);
  assertEqual(data.getSkins().length, 2);
  assertEqual(data.getEvents().length, 2);
  assertEqual(data.getAnimations().length, 2);
  assertEqual(data.getIkConstraints().length + data.getTransformConstraints().length + data.getPathConstraints().length, 3);
  assertEqual(data.findPathConstraintIndex('pc1'), 0);
  assertEqual(data.findSlotIndex('zz'), -1);
  assertEqual(data.findAnimation('zz'), null);
  assertEqual(data.findSkin(undefined), null);
  assert(data.findEvent('hit') instanceof spine.EventData);
  var def = data.getDefaultSkin();
  data.setDefaultSkin(null);
  assertEqual(data.getDefaultSkin(), null);
  data.setDefaultSkin(data.getSkins()[0]);
  assert(data.getDefaultSkin() === def);
  var log = captureLog(function () { data.setDefaultSkin('default'); data.setFps(NaN); });
  has(log, 'js_tarvo2dx_spine_SkeletonData_setDefaultSkin : Error processing arguments');
  has(log, 'js_tarvo2dx_spine_SkeletonData_setFps : Error processing arguments');
  assert(data.getDefaultSkin() === def);
  data.setName('hero');
  assertEqual(data.getName(), 'hero');
});

test('[Skin] entries, merging and lists', function () {
  var data = hero().data;
  var def = data.findSkin('default'), alt = data.findSkin('alt');
  assertEqual(def.getName(), 'default');
  assertEqual(def.getAttachment(0, 'zz'), null);
  assertEqual(def.getAttachment(99, 'body'), null);
  assertEqual(def.getAttachment(1.9, 'blob').getName(), 'blob');
  var log = captureLog(function () { def.getAttachment('0', 'body'); });
  has(log, 'js_tarvo2dx_spine_Skin_getAttachment : Error processing arguments');
  var point = def.getAttachment(5, 'tipPoint');
  def.setAttachment(0, 'extra', point);
  assert(def.getAttachment(0, 'extra') === point);
  assertEqual(point.getRefCount(), 2);
  def.removeAttachment(0, 'zz');
  def.removeAttachment(0, 'extra');
  assertEqual(point.getRefCount(), 1);
  log = captureLog(function () {
    def.setAttachment(0, 'x', null);
    def.setAttachment(70000, 'x', point);
    def.addSkin(null);
    def.copySkin(undefined);
  });
  assertEqual(log.split('Error processing arguments').length - 1, 4);
  assertEqual(point.getRefCount(), 1);
  assert(alt.getConstraints()[0] instanceof spine.TransformConstraintData);
  assertEqual(alt.getBones()[0].getName(), 'd');
  var merged = data.getSkins()[0];
  merged.addSkin(alt);
  merged.addSkin(alt);
  assertEqual(merged.getBones().length, 1);
  assertEqual(merged.getConstraints().length, 1);
  assertEqual(def.findNamesForSlot(1, []).join(','), 'blob');
  log = captureLog(function () { def.findNamesForSlot(1, [1]); def.findAttachmentsForSlot(1, ['x']); def.findNamesForSlot(1, 5); });
  assertEqual(log.split('Error processing arguments').length - 1, 3);
  var found = def.findAttachmentsForSlot(1, []);
  assertEqual(found.length, 1);
  assert(found[0] instanceof spine.MeshAttachment);
});

test('[Skin] copySkin makes new attachments', function () {
  var data = hero().data;
  var alt = data.findSkin('alt'), def = data.findSkin('default');
  var before = spineTest.tracked();
  alt.copySkin(def);
  assert(alt.getAttachment(5, 'tipPoint') !== def.getAttachment(5, 'tipPoint'));
  assertEqual(alt.getAttachment(5, 'tipPoint').getRefCount(), 1);
  // The two entries the copies replaced (body, blob) are kept, not deleted.
  assertEqual(spineTest.tracked(), before + 2);
});
