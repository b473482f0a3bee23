// Attachments (region, mesh, bounding box, clipping, path, point) and the
// three constraint kinds with their setup data, on the "hero" fixture.

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }
function count(log, text) { return log.split(text).length - 1; }
function hero() {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  return {data: data, skeleton: spineTest.newSkeleton(data), skin: data.findSkin('default')};
}

test('[Attachment] kinds, copies and use counts', function () {
  var h = hero(), skin = h.skin;
  var region = skin.getAttachment(0, 'body'), mesh = skin.getAttachment(1, 'blob');
  var box = skin.getAttachment(2, 'hit'), path = skin.getAttachment(3, 'curve');
  var clip = skin.getAttachment(4, 'mask'), point = skin.getAttachment(5, 'tipPoint');
  assert(region instanceof spine.RegionAttachment && region instanceof spine.Attachment);
  assert(mesh instanceof spine.MeshAttachment && mesh instanceof spine.VertexAttachment);
  assert(box instanceof spine.BoundingBoxAttachment && path instanceof spine.PathAttachment);
  assert(clip instanceof spine.ClippingAttachment && point instanceof spine.PointAttachment);
  var copy = spine.Attachment.prototype.copy.call(clip);
  assert(copy instanceof spine.ClippingAttachment, 'copy of the concrete kind');
  assertEqual(copy.getRefCount(), 0);
  assertEqual(copy.getName(), 'mask');
  assert(copy.getEndSlot() === clip.getEndSlot());
  assert(mesh.copy() instanceof spine.MeshAttachment);
  assertEqual(spineTest.tracked(), 2);
  // dereference only undoes a script reference.
  var log = captureLog(function () { point.dereference(); });
  has(log, 'js_tarvo2dx_spine_Attachment_dereference : Error processing arguments');
  assertEqual(point.getRefCount(), 1);
  point.reference();
  point.reference();
  assertEqual(point.getRefCount(), 3);
  point.dereference();
  point.dereference();
  assertEqual(point.getRefCount(), 1);
  assertEqual(spineTest.tracked(), 2);
});

test('[Attachment] a script reference keeps a removed attachment alive', function () {
  var h = hero(), skin = h.skin;
  var point = skin.getAttachment(5, 'tipPoint');
  point.reference();
  h.skeleton.findSlot('tip').setAttachment(null);
  skin.removeAttachment(5, 'tipPoint');
  assertEqual(point.getRefCount(), 1);
  assertEqual(point.getX(), 3);
});

test('[VertexAttachment] vertices, deform attachment, copyTo, world length', function () {
  var h = hero();
  var box = h.skin.getAttachment(2, 'hit'), clip = h.skin.getAttachment(4, 'mask');
  assert(box.getDeformAttachment() === box, 'itself when made');
  box.setDeformAttachment(null);
  assertEqual(box.getDeformAttachment(), null);
  var v1 = box.getVertices(), v2 = box.getVertices();
  assert(v1 !== v2 && v1.join() === v2.join());
  v1[0] = 99;
  assertEqual(box.getVertices()[0], -5);
  assertEqual(box.getWorldVerticesLength(), 8);
  var log = captureLog(function () { box.setWorldVerticesLength(9); box.copyTo(null); box.copyTo(5); });
  assertEqual(count(log, 'Error processing arguments'), 3);
  assertEqual(box.getWorldVerticesLength(), 8);
  box.setWorldVerticesLength(4);
  assertEqual(box.getWorldVerticesLength(), 4);
  box.copyTo(clip);
  assertEqual(clip.getVertices().join(), box.getVertices().join());
  assertEqual(clip.getWorldVerticesLength(), 4);
  assertEqual(typeof box.getId(), 'number');
  var mesh = h.skin.getAttachment(1, 'blob'), path = h.skin.getAttachment(3, 'curve');
  log = captureLog(function () { mesh.setWorldVerticesLength(9); mesh.setWorldVerticesLength(-2); });
  assertEqual(count(log, 'Error processing arguments'), 2);
  // Meshes and paths keep per-vertex lists of their own: only vertex data of their size is copied in.
  log = captureLog(function () { path.copyTo(mesh); clip.copyTo(path); });
  assertEqual(count(log, 'js_tarvo2dx_spine_VertexAttachment_copyTo : Error processing arguments'), 2);
  assertEqual(mesh.getWorldVerticesLength(), 8);
  assertEqual(path.getWorldVerticesLength(), 12);
  clip.setWorldVerticesLength(8);
  box.setWorldVerticesLength(8);
  box.copyTo(mesh);
  assertEqual(mesh.getVertices().join(), box.getVertices().join());
  mesh.setWorldVerticesLength(8);
});

test('[ClippingAttachment, PathAttachment, PointAttachment] fields', function () {
  var h = hero();
  var clip = h.skin.getAttachment(4, 'mask'), path = h.skin.getAttachment(3, 'curve');
  var point = h.skin.getAttachment(5, 'tipPoint');
  assertEqual(clip.getEndSlot().getName(), 'mesh');
  clip.setEndSlot(undefined);
  assertEqual(clip.getEndSlot(), null);
  var log = captureLog(function () { clip.setEndSlot(5); });
  has(log, 'js_tarvo2dx_spine_ClippingAttachment_setEndSlot : Error processing arguments');
  assertEqual(path.getLengths().join(), '100,100');
  path.setClosed('');
  assertEqual(path.isClosed(), false);
  path.setClosed({});
  assertEqual(path.isClosed(), true);
  path.setConstantSpeed(1);
  assertEqual(path.isConstantSpeed(), true);
  assertEqual(point.getRotation(), 45);
  log = captureLog(function () { point.setX('1'); point.setX(NaN); point.setX(1, 2); point.getX(0); });
  assertEqual(count(log, 'Error processing arguments'), 2);
  has(log, 'wrong number of arguments: 2, was expecting 1');
  has(log, 'wrong number of arguments: 1, was expecting 0');
  assertEqual(point.getX(), 3);
});

test('[RegionAttachment] values, UVs, offsets, path and colour', function () {
  var region = hero().skin.getAttachment(0, 'body');
  assertEqual(region.getWidth(), 20);
  var offset = region.getOffset();
  assertEqual(offset.length, 8);
  region.setX(11);
  assertEqual(region.getOffset().join(), offset.join());
  region.updateOffset();
  var moved = region.getOffset();
  for (var i = 0; i < 8; i += 2) assert(Math.abs(moved[i] - offset[i] - 10) < 1e-3, 'x moved');
  for (i = 1; i < 8; i += 2) assert(Math.abs(moved[i] - offset[i]) < 1e-3, 'y kept');
  region.setUVs(0, 0, 1, 1, false);
  assertEqual(region.getUVs().join(), '1,1,0,1,0,0,1,0');
  region.setUVs(0, 0, 1, 1, true);
  assertEqual(region.getUVs().join(), '1,0,1,1,0,1,0,0');
  var log = captureLog(function () { region.setUVs(0, 0, 1, 1); region.setUVs(0, '0', 1, 1, true); });
  has(log, 'wrong number of arguments: 4, was expecting 5');
  has(log, 'js_tarvo2dx_spine_RegionAttachment_setUVs : Error processing arguments');
  region.setUVs(0, 0, 1, 1, '');
  assertEqual(region.getUVs().join(), '1,1,0,1,0,0,1,0');
  region.setPath(12);
  assertEqual(region.getPath(), '12');
  region.setPath(null);
  assertEqual(region.getPath(), 'null');
  region.setPath('');
  assertEqual(region.getPath(), '');
  var c = region.getColor();
  assert(c === region.getColor());
  c.r = 0.5;
  assertEqual(region.getColor().r, 0.5);
  var copy = region.copy();
  assertEqual(copy.getOffset().join(), region.getOffset().join());
  assertEqual(copy.getColor().r, 0.5);
  assert(copy.getColor() !== c);
  region.setRegionOriginalWidth(0);
  region.updateOffset();
  assert(!isFinite(region.getOffset()[0]));
});

test('[MeshAttachment] linked meshes, UVs and lists', function () {
  var h = hero();
  var mesh = h.skin.getAttachment(1, 'blob');
  var linked = h.data.findSkin('alt').getAttachment(1, 'blob');
  var tracked = spineTest.tracked();
  assertEqual(mesh.getParentMesh(), null);
  assert(linked.getParentMesh() === mesh);
  assertEqual(linked.getTriangles().join(), mesh.getTriangles().join());
  assertEqual(linked.getHullLength(), mesh.getHullLength());
  var made = mesh.newLinkedMesh();
  assert(made.getParentMesh() === mesh);
  assertEqual(made.getRefCount(), 0);
  assertEqual(made.getName(), 'blob');
  assert(linked.newLinkedMesh().getParentMesh() === mesh, 'parent of the parent');
  assert(linked.copy().getParentMesh() === mesh);
  var plain = mesh.copy();
  assertEqual(plain.getParentMesh(), null);
  assertEqual(plain.getEdges().join(), mesh.getEdges().join());
  var uvs = mesh.getUVs();
  mesh.setRegionU(0.5);
  assertEqual(mesh.getUVs().join(), uvs.join());
  mesh.setRegionDegrees(45);
  mesh.updateUVs();
  mesh.setHullLength(true);
  assertEqual(mesh.getHullLength(), 1);
  var log = captureLog(function () { mesh.setHullLength('3'); mesh.setParentMesh(5); mesh.setParentMesh(mesh); mesh.newLinkedMesh(1); });
  assertEqual(count(log, 'Error processing arguments'), 3);
  has(log, 'wrong number of arguments: 1, was expecting 0');
  linked.setParentMesh(null);
  assertEqual(linked.getParentMesh(), null);
  assertEqual(linked.getTriangles().join(), mesh.getTriangles().join());
  mesh.setPath(undefined);
  assertEqual(mesh.getPath(), 'undefined');
  assert(mesh.getColor() === mesh.getColor());
  assertEqual(spineTest.tracked() - tracked, 4);
});

test('[ConstraintData] order, names, skin flag', function () {
  var data = hero().data;
  var ik = data.findIkConstraint('ik1'), tc = data.findTransformConstraint('tc1');
  assertEqual(ik.getName(), 'ik1');
  assertEqual(tc.getOrder(), 1);
  assertEqual(tc.isSkinRequired(), true);
  ik.setOrder(-1);
  assertEqual(ik.getOrder(), 4294967295);
  var sk = spineTest.newSkeleton(data);
  assertEqual(sk.findIkConstraint('ik1').getOrder(), -1);
  var log = captureLog(function () { ik.setOrder(true); });
  has(log, 'js_tarvo2dx_spine_ConstraintData_setOrder : Error processing arguments');
  ik.setSkinRequired(undefined);
  assertEqual(ik.isSkinRequired(), false);
  ik.setSkinRequired('false');
  assertEqual(ik.isSkinRequired(), true);
});

test('[IkConstraint] setup data and instance', function () {
  var h = hero(), data = h.data, sk = h.skeleton;
  var ikd = data.findIkConstraint('ik1');
  assertEqual(ikd.getBones().length, 2);
  assertEqual(ikd.getTarget().getName(), 'c');
  assertEqual(ikd.getBendDirection(), -1);
  assertEqual(ikd.getStretch(), true);
  ikd.setBendDirection(true);
  assertEqual(ikd.getBendDirection(), 1);
  ikd.setBendDirection(-1.7);
  assertEqual(ikd.getBendDirection(), -1);
  ikd.setMix(2);
  assertEqual(ikd.getMix(), 2);
  ikd.setUniform(1);
  assertEqual(ikd.getUniform(), true);
  ikd.setTarget(null);
  assertEqual(ikd.getTarget(), null);
  var ik = sk.findIkConstraint('ik1');
  assert(ik.getData() === ik.getData() && ik.getData().getName() === 'ik1');
  assertEqual(ik.getBones().length, 2);
  assert(ik.getTarget() === sk.findBone('c'));
  assertEqual(ik.apply, undefined);
  var log = captureLog(function () {
    ik.setMix(NaN); ik.setMix('0.5'); ik.setMix(1, 2);
    ik.setTarget(null); ik.setTarget({});
    ik.setTarget(spineTest.newSkeleton(data).findBone('c'));
  });
  assertEqual(count(log, 'js_tarvo2dx_spine_IkConstraint_setMix : Error processing arguments'), 2);
  has(log, 'wrong number of arguments: 2, was expecting 1');
  assertEqual(count(log, 'js_tarvo2dx_spine_IkConstraint_setTarget : Error processing arguments'), 3);
  assert(ik.getTarget() === sk.findBone('c'), 'target kept');
  ik.setTarget(sk.findBone('d'));
  assert(ik.getTarget() === sk.findBone('d'));
  ik.setCompress('x');
  assertEqual(ik.getCompress(), true);
  ik.setActive(true);
  ik.update();
  sk.updateWorldTransform();
});

test('[TransformConstraint] setup data and instance', function () {
  var h = hero(), data = h.data, sk = h.skeleton;
  var tcd = data.findTransformConstraint('tc1');
  assertEqual(tcd.getRotateMix(), 0.5);
  assertEqual(tcd.getOffsetRotation(), 10);
  assertEqual(tcd.getOffsetShearY(), 5);
  assertEqual(tcd.isLocal(), false);
  assertEqual(tcd.setRotateMix, undefined);
  var tc = sk.findTransformConstraint('tc1');
  tc.setRotateMix(0.25);
  assertEqual(tc.getRotateMix(), 0.25);
  assertEqual(tcd.getRotateMix(), 0.5);
  var log = captureLog(function () { tc.setShearMix(NaN); tc.apply(1); tc.setTarget(undefined); });
  has(log, 'js_tarvo2dx_spine_TransformConstraint_setShearMix : Error processing arguments');
  has(log, 'wrong number of arguments: 1, was expecting 0');
  has(log, 'js_tarvo2dx_spine_TransformConstraint_setTarget : Error processing arguments');
  tc.setShearMix(1.5);
  assertEqual(tc.getShearMix(), 1.5);
  assertEqual(tc.getOrder(), 1);
  tc.apply();
  tc.update();
});

test('[PathConstraint] setup data and instance', function () {
  var h = hero(), data = h.data, sk = h.skeleton;
  var pcd = data.findPathConstraint('pc1');
  assertEqual(pcd.getPositionMode(), 1);
  assertEqual(pcd.getTarget().getName(), 'track');
  pcd.setSpacingMode(2);
  assertEqual(pcd.getSpacingMode(), 2);
  pcd.setSpacingMode(true);
  assertEqual(pcd.getSpacingMode(), 1);
  var log = captureLog(function () { pcd.setSpacingMode('1'); pcd.setSpacingMode(7); pcd.setTarget(3); });
  assertEqual(count(log, 'Error processing arguments'), 3);
  assertEqual(pcd.getSpacingMode(), 1);
  pcd.setTarget(null);
  assertEqual(pcd.getTarget(), null);
  var pc = sk.findPathConstraint('pc1');
  pc.setPosition(0.75);
  assertEqual(pc.getPosition(), 0.75);
  assertEqual(pcd.getPosition(), 0.5);
  assert(pc.getTarget() === sk.findSlot('track'));
  log = captureLog(function () { pc.setRotateMix(NaN); pc.setTarget(null); });
  assertEqual(count(log, 'Error processing arguments'), 2);
  pc.setTarget(sk.findSlot('body'));
  pc.update();
  pc.apply();
  assertEqual(pc.getBones().length, 1);
});
