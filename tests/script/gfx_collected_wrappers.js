// Getters that hand back an existing native object while the collector is
// between its two passes over that object's old script object: the first
// pass (inside a collection the allocations below trigger) empties the
// handle, the finalizer waits for the next task pump (after the case). Each
// call must still answer a live object of the right class.

function churn() {
  var junk = [];
  for (var i = 0; i < 4000; ++i) junk.push({i: i, text: 'garbage ' + i, list: [i, i + 1]});
  return junk.length;
}

test('a singleton getter answers a live object under collection pressure', function() {
  var dead = 0;
  for (var i = 0; i < 150; ++i) {
    middleware.MiddlewareManager.getInstance().tag = i;  // dropped at once
    churn();
    var m = middleware.MiddlewareManager.getInstance();
    if (!(m instanceof middleware.MiddlewareManager)) { ++dead; continue; }
    m.update(0.016);
  }
  assertEqual(dead, 0, 'calls that answered no object');
  // the finalizers of the collected script objects run now: the live
  // wrapper and the singleton stay
  var kept = middleware.MiddlewareManager.getInstance();
  collectGarbage();
  assert(kept === middleware.MiddlewareManager.getInstance(), 'the live wrapper stays the instance\'s object');
  kept.render(0.016);
});

test('a getter of an owned object answers a live object after the script dropped it', function() {
  var scene = new renderer.Scene();
  var dead = 0;
  for (var i = 0; i < 150; ++i) {
    var camera = new renderer.Camera();
    camera.setPriority(i);
    scene.addCamera(camera);
    camera = null;
    churn();
    var got = scene.getCamera(i);
    if (!(got instanceof renderer.Camera) || got.getPriority() !== i) { ++dead; continue; }
    got = null;
    churn();
    // asked again after the answer itself was dropped
    got = scene.getCamera(i);
    if (!(got instanceof renderer.Camera) || got.getPriority() !== i) ++dead;
  }
  assertEqual(dead, 0, 'calls that answered no live camera');
  collectGarbage();  // every pending finalizer: the scene's cameras stay whole
  assertEqual(scene.getCameraCount(), 150);
  for (var j = 0; j < 150; ++j) assertEqual(scene.getCamera(j).getPriority(), j);
  collectGarbage();
  assertEqual(scene.getCamera(149).getPriority(), 149);
  scene = null;
  collectGarbage();
});

test('a wrapper made again keeps the reference counts right: the camera goes with its last holder', function() {
  var scene = new renderer.Scene();
  scene.addCamera(new renderer.Camera());
  for (var i = 0; i < 40; ++i) {
    churn();
    scene.getCamera(0).setPriority(i);
  }
  collectGarbage();
  assertEqual(scene.getCamera(0).getPriority(), 39);
  scene.removeCamera(scene.getCamera(0));
  assertEqual(scene.getCameraCount(), 0);
  scene = null;
  collectGarbage();  // under the sanitizer build: no leak, no double release
});
