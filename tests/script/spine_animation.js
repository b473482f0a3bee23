// Animation state, mix table, track entries, events, animations and
// timelines on the "hero" fixture ("all": 1 s with events hit 0.25,
// sound 0.75, hit 1; "short": 0.5 s with hit 0.4). Listener calls reach
// script inside the binding calls that deliver them.

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }
function count(log, text) { return log.split(text).length - 1; }
function hero(listener) {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var skeleton = spineTest.newSkeleton(data);
  return {data: data, skeleton: skeleton, state: spineTest.newState(data, listener)};
}
function recorder(log) {
  return function (type, entry, event) {
    var animation = entry.getAnimation();
    log.push(type + ':' + (animation ? animation.getName() : '-') + (event ? ':' + event.getData().getName() : ''));
  };
}
function step(h, dt) {
  h.state.update(dt);
  spineTest.apply(h.state, h.skeleton);
}

test('[AnimationState] listener calls come in order, inside the calls that deliver them', function () {
  var log = [];
  var h = hero(recorder(log));
  h.state.setAnimation(0, 'short', false);
  assertEqual(log.join(' '), 'start:short');
  h.state.setAnimation(0, 'all', false);
  assertEqual(log.join(' '), 'start:short interrupt:short end:short dispose:short start:all');
  log.length = 0;
  step(h, 0.3);
  assertEqual(log.join(' '), 'event:all:hit');
  log.length = 0;
  h.state.addAnimation(0, 'short', false, 0);
  assertEqual(log.length, 0);
  step(h, 0.8);
  assertEqual(log.join(' '), 'event:all:sound event:all:hit complete:all');
  log.length = 0;
  step(h, 0.5);
  assertEqual(log.join(' '), 'interrupt:all start:short event:short:hit complete:short');
  log.length = 0;
  h.state.clearTracks();
  assertEqual(log.join(' '), 'end:short dispose:short end:all dispose:all');
  assertEqual(h.state.getTracks().length, 0);
});

test('[AnimationState] a held queue delivers nothing until the next delivering call', function () {
  var log = [];
  var h = hero(recorder(log));
  h.state.disableQueue();
  h.state.setAnimation(0, 'all', true);
  assertEqual(log.length, 0);
  h.state.enableQueue();
  assertEqual(log.length, 0);
  h.state.update(0);
  assertEqual(log.join(' '), 'start:all');
});

test('[AnimationState] overloads: animation objects, names, counts', function () {
  var h = hero(), st = h.state, data = h.data;
  var e = st.setAnimation(0, data.findAnimation('all'), 1);
  assert(e instanceof spine.TrackEntry && e.getLoop() === true);
  e = st.setAnimation(1, 'short', '');
  assertEqual(e.getLoop(), false);
  assertEqual(e.getAnimation().getName(), 'short');
  var log = captureLog(function () {
    st.setAnimation('0', 'all', true);
    st.addAnimation(0, 'all', true, 'x');
    st.setAnimation(0, 'all');
    st.setAnimation(0, 'all', true, 1);
  });
  has(log, 'wrong number of arguments: 3\n');
  has(log, 'wrong number of arguments: 4\n');
  has(log, 'wrong number of arguments: 2\n');
  assertEqual(count(log, 'was expecting'), 0);
  // A number as animation is a name; unknown names, null and foreign animations are refused.
  log = captureLog(function () {
    assertEqual(st.setAnimation(0, 5, false), undefined);
    st.setAnimation(0, null, false);
    st.addAnimation(0, undefined, false, 0);
    st.setAnimation(0, spineTest.loadData('hero.json', 'hero.atlas').findAnimation('all'), false);
    st.setAnimation(5000, 'all', false);
    st.setEmptyAnimation(1024, 0);
  });
  assertEqual(count(log, 'Error processing arguments'), 6);
  assertEqual(st.getCurrent(0).getAnimation().getName(), 'all');
  assertEqual(st.getTracks().length, 2);
});

test('[AnimationState] tracks, current entries, time scale, mix table', function () {
  var h = hero(), st = h.state;
  st.setAnimation(0, 'all', true);
  st.setAnimation(2, 'short', true);
  var tracks = st.getTracks();
  assertEqual(tracks.length, 3);
  assertEqual(tracks[1], null);
  assert(tracks[0] === st.getCurrent(0));
  assertEqual(st.getCurrent(7), null);
  assertEqual(st.getCurrent(-1), null);
  st.clearTrack(40);
  st.clearTrack(2);
  assertEqual(st.getCurrent(2), null);
  assert(st.getData() === st.getData());
  var log = captureLog(function () { st.setTimeScale(NaN); st.update(NaN); });
  assertEqual(count(log, 'Error processing arguments'), 2);
  assertEqual(st.getTimeScale(), 1);
  var empty = st.setEmptyAnimation(0, 0.5);
  assertEqual(empty.getAnimation().getName(), '<empty>');
  assertEqual(empty.getAnimation().getDuration(), 0);
  assert(st.addEmptyAnimation(0, 0.1, 0) instanceof spine.TrackEntry);
  st.setEmptyAnimations(0);
  var mix = st.getData();
  assert(mix.getSkeletonData() === h.data);
  mix.setMix('all', 'short', 0.2);
  assertEqual(mix.getMix(h.data.findAnimation('all'), h.data.findAnimation('short')), Math.fround(0.2));
  mix.setDefaultMix(0.3);
  assertEqual(mix.getMix(h.data.findAnimation('short'), h.data.findAnimation('all')), Math.fround(0.3));
  mix.setMix(h.data.findAnimation('short'), h.data.findAnimation('all'), 0.4);
  assertEqual(mix.getMix(h.data.findAnimation('short'), h.data.findAnimation('all')), Math.fround(0.4));
  log = captureLog(function () {
    mix.getMix('all', 'short');
    mix.getMix(null, h.data.findAnimation('all'));
    mix.setMix('all', 'nope', 1);
  });
  assertEqual(count(log, 'Error processing arguments'), 3);
});

test('[TrackEntry] values, links and reuse after dispose', function () {
  var h = hero(), st = h.state;
  var e = st.setAnimation(0, 'all', false);
  assertEqual(e.getTrackEnd(), 3.4028234663852886e38);
  assertEqual(e.getTimeScale(), 1);
  assertEqual(e.getAlpha(), 1);
  assertEqual(e.getNext(), null);
  assertEqual(e.getMixingFrom(), null);
  assertEqual(e.getMixingTo(), null);
  assertEqual(e.getTrackIndex(), 0);
  var next = st.addAnimation(0, 'short', false, 2);
  assert(e.getNext() === next);
  assertEqual(next.getDelay(), 2);
  e.setAnimationLast(0.5);
  assertEqual(e.getAnimationLast(), 0.5);
  e.setLoop(0);
  assertEqual(e.getLoop(), false);
  e.setLoop({});
  assertEqual(e.getLoop(), true);
  e.setMixBlend(true);
  assertEqual(e.getMixBlend(), 1);
  var log = captureLog(function () { e.setTimeScale('2'); e.setTimeScale(NaN); e.getAlpha(1); e.setLoop(); e.setMixBlend(9); });
  assertEqual(count(log, 'Error processing arguments'), 3);
  has(log, 'wrong number of arguments: 1, was expecting 0');
  has(log, 'wrong number of arguments: 0, was expecting 1');
  assertEqual(e.getTimeScale(), 1);
  e.setTrackTime(0.25);
  assertEqual(e.getAnimationTime(), 0.25);
  assertEqual(e.isComplete(), false);
  e.resetRotationDirections();
  // Disposed entries keep their script object, which then stands for the reused entry.
  st.clearTrack(0);
  assertEqual(e.getAnimation(), null);
  assertEqual(e.getNext(), null);
  var again = st.setAnimation(0, 'short', false);
  assert(again === e || again === next, 'a pooled entry comes back with its script object');
});

test('[Event, EventData] values and the one event object per key', function () {
  var events = [];
  var h = hero(function (type, entry, event) { if (event) events.push(event); });
  h.state.setAnimation(0, 'all', true);
  step(h, 0.3);
  step(h, 1);
  assertEqual(events.length, 4);
  assert(events[0] !== events[2] && events[1].getData().getName() === 'sound');
  assert(events[0].getData() === events[2].getData());
  var hit = events[0], sound0 = events[1];
  assertEqual(hit.getTime(), 0.25);
  assertEqual(hit.getIntValue(), 3);
  assertEqual(hit.getStringValue(), 'boom');
  hit.setIntValue(true);
  assertEqual(hit.getIntValue(), 1);
  hit.setStringValue(2);
  assertEqual(hit.getStringValue(), '2');
  var log = captureLog(function () { hit.setIntValue('x'); hit.setVolume(NaN); });
  assertEqual(count(log, 'Error processing arguments'), 2);
  events.length = 0;
  step(h, 0.5);
  assertEqual(events.length, 1);
  assert(events[0] === sound0, 'the same object fires again');
  assertEqual(events[0].getStringValue(), 'step');
  var sound = h.data.findEvent('sound');
  assertEqual(sound.getAudioPath(), 'step.ogg');
  assert(Math.abs(sound.getVolume() - 0.8) < 1e-6);
  var hitData = h.data.findEvent('hit');
  assertEqual(hitData.getVolume(), 1);
  assertEqual(hitData.getBalance(), 0);
  assertEqual(hitData.getAudioPath(), null);
  hitData.setStringValue(undefined);
  assertEqual(hitData.getStringValue(), 'undefined');
});

test('[Animation, timelines] classes, ids and frames', function () {
  var data = hero().data;
  var all = data.findAnimation('all');
  assertEqual(all.getName(), 'all');
  assertEqual(all.getDuration(), 1);
  var timelines = all.getTimelines();
  assert(timelines !== all.getTimelines() && timelines[0] === all.getTimelines()[0]);
  var byClass = {};
  timelines.forEach(function (t) {
    assert(t instanceof spine.Timeline);
    for (var name in spine) if (/Timeline$/.test(name) && t.constructor === spine[name]) byClass[name] = t;
    assert(all.hasTimeline(t.getPropertyId()), 'has its own id');
    assertEqual(spine.Timeline.prototype.getPropertyId.call(t), t.getPropertyId());
  });
  ['RotateTimeline', 'TranslateTimeline', 'ScaleTimeline', 'ShearTimeline', 'AttachmentTimeline', 'ColorTimeline',
   'TwoColorTimeline', 'DeformTimeline', 'DrawOrderTimeline', 'EventTimeline', 'IkConstraintTimeline',
   'TransformConstraintTimeline', 'PathConstraintPositionTimeline', 'PathConstraintSpacingTimeline',
   'PathConstraintMixTimeline'].forEach(function (name) { assert(byClass[name], 'a ' + name); });
  assert(byClass.RotateTimeline instanceof spine.CurveTimeline);
  assertEqual(byClass.RotateTimeline.getPropertyId(), byClass.RotateTimeline.getBoneIndex());
  assertEqual(byClass.DrawOrderTimeline.getPropertyId(), 8 << 24);
  assertEqual(byClass.EventTimeline.getPropertyId(), 7 << 24);
  var log = captureLog(function () { all.hasTimeline('1'); });
  has(log, 'js_tarvo2dx_spine_Animation_hasTimeline : Error processing arguments');
  assertEqual(all.hasTimeline(true), all.hasTimeline(1));
  // Curves.
  var rotate = byClass.RotateTimeline;
  assertEqual(rotate.getFrameCount(), 2);
  assertEqual(rotate.getCurveType(0), 2);
  rotate.setStepped(0);
  assertEqual(rotate.getCurveType(0), 1);
  assertEqual(rotate.getCurvePercent(0, 0.7), 0);
  rotate.setLinear(0);
  assertEqual(rotate.getCurvePercent(0, 1.5), 1);
  rotate.setCurve(0, 0.25, 0, 0.75, 1);
  assertEqual(rotate.getCurveType(0), 2);
  log = captureLog(function () { rotate.getCurveType(1); rotate.setLinear(-1); rotate.setCurve(5, 0, 0, 1, 1); });
  assertEqual(count(log, 'Error processing arguments'), 3);
  // Frames.
  var color = byClass.ColorTimeline;
  color.setFrame(1, 0.5, 1, 0, 0, 1);
  assertEqual(color.getFrames().slice(5, 10).join(), '0.5,1,0,0,1');
  log = captureLog(function () { color.setFrame(2, 0, 1, 1, 1, 1); color.setFrame(-1, 0, 1, 1, 1, 1); color.setFrame(0, 0, 1, 1, 1); });
  assertEqual(count(log, 'Error processing arguments'), 2);
  has(log, 'wrong number of arguments: 5, was expecting 6');
  var scale = byClass.ScaleTimeline;
  scale.setFrame(1, 1, 3, 4);
  log = captureLog(function () { scale.setFrame(1, 1, 3); });
  has(log, 'wrong number of arguments: 3, was expecting 4');
  var ik = byClass.IkConstraintTimeline;
  ik.setFrame(0, 0, 0.5, 1, -1, true, false);
  var attachments = byClass.AttachmentTimeline;
  attachments.setFrame(1, 0.5, null);
  attachments.setFrame(0, 0, 5);
  assertEqual(attachments.getAttachmentNames().join(), '5,null');
  assertEqual(attachments.getFrameCount(), 2);
  byClass.TransformConstraintTimeline.setFrame(1, 1, 0, 0.5, 0.25, 0);
  byClass.PathConstraintSpacingTimeline.setFrame(0, 0, 3);
  log = captureLog(function () { byClass.TransformConstraintTimeline.setFrame(2, 1, 0, 0, 0, 0); byClass.PathConstraintPositionTimeline.setFrame(9, 0, 1); });
  assertEqual(count(log, 'Error processing arguments'), 2);
  // Event frames: only the frame's own event; null and other events are refused.
  var eventTimeline = byClass.EventTimeline;
  var events = eventTimeline.getEvents();
  assertEqual(eventTimeline.getFrameCount(), 3);
  eventTimeline.setFrame(1, events[1]);
  log = captureLog(function () { eventTimeline.setFrame(0, null); eventTimeline.setFrame(0, events[1]); eventTimeline.setFrame(3, events[0]); });
  assertEqual(count(log, 'Error processing arguments'), 3);
  assert(eventTimeline.getEvents()[0] === events[0]);
  // Deform timelines need an attachment.
  var deform = byClass.DeformTimeline;
  assert(deform.getAttachment() instanceof spine.MeshAttachment);
  log = captureLog(function () { deform.setAttachment(null); });
  has(log, 'js_tarvo2dx_spine_DeformTimeline_setAttachment : Error processing arguments');
  var id = deform.getPropertyId();
  deform.setSlotIndex(3);
  assert(deform.getPropertyId() !== id && all.hasTimeline(id));
});
