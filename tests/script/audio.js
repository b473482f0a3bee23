// jsb.AudioEngine and jsb.AudioProfile seen from script (OpenAL Soft's null
// output): plays, states, profiles, argument checks and callbacks, which
// arrive on the main thread, never during the call.

var SHORT = '../fixtures/audio/short_mono.ogg';   // 0.5 s
var MP3 = '../fixtures/audio/short_stereo.mp3';   // 0.5 s
var AE = jsb.AudioEngine;

function waitPlaying(id) {
  return waitFor(function() { return AE.getState(id) === 1; }, 5000);
}

test('the classes and their members exist', function() {
  var names = ['lazyInit', 'setCurrentTime', 'getVolume', 'uncache', 'resumeAll', 'stopAll', 'pause', 'end',
               'getMaxAudioInstance', 'isEnabled', 'getDurationFromFile', 'getCurrentTime',
               'setMaxAudioInstance', 'isLoop', 'pauseAll', 'uncacheAll', 'setVolume', 'preload', 'setEnabled',
               'play2d', 'getState', 'resume', 'stop', 'getDuration', 'setLoop', 'getDefaultProfile',
               'setFinishCallback', 'getProfile', 'getPlayingAudioCount'];
  assertEqual(names.length, 29);
  names.forEach(function(n) { assertEqual(typeof AE[n], 'function', n); });
  assertEqual(typeof jsb.AudioProfile, 'function');
  assertEqual(AE.lazyInit(), true);
});

test('play2d with a path plays once at full volume', function() {
  var id = AE.play2d(SHORT);
  assert(id >= 0, 'id ' + id);
  assertEqual(AE.isLoop(id), false);
  assertEqual(AE.getVolume(id), 1);
  assertEqual(AE.getState(id), 0);
  assertEqual(AE.getDuration(id), -1);
  assert(waitPlaying(id), 'playing');
  assert(Math.abs(AE.getDuration(id) - 0.5) < 0.001, 'duration ' + AE.getDuration(id));
  assertEqual(AE.getPlayingAudioCount(), 1);
  AE.stop(id);
  assertEqual(AE.getState(id), -1);
  assertEqual(AE.getPlayingAudioCount(), 0);
});

test('play2d with loop, volume and a profile uses the profile', function() {
  var p = new jsb.AudioProfile();
  assertEqual([p.name, p.maxInstances, p.minDelay].join(), ',0,0');
  p.name = 'sfx';
  p.maxInstances = 1;
  p.minDelay = 0;
  var id = AE.play2d(SHORT, true, 0.5, p);
  assert(id >= 0);
  assertEqual(AE.isLoop(id), true);
  assertEqual(AE.getVolume(id), 0.5);
  var record = AE.getProfile('sfx');
  assert(record instanceof jsb.AudioProfile);
  assertEqual([record.name, record.maxInstances].join(), 'sfx,1');
  assertEqual(AE.getProfile('sfx'), record, 'the same wrapper each time');
  var log = captureLog(function() { assertEqual(AE.play2d(SHORT, false, 1, p), -1); });
  assert(log.indexOf('cause by limited max instance of AudioProfile') >= 0, log);
  assertEqual(AE.getProfile('nothing'), null);
  AE.stopAll();
});

test('getProfile takes its argument as text', function() {
  var p = new jsb.AudioProfile();
  p.name = '3';
  assert(AE.play2d(SHORT, false, 1, p) >= 0);
  assertEqual(AE.getProfile(3).name, '3');
  AE.stopAll();
});

test('argument errors are reported, not thrown', function() {
  var log = captureLog(function() {
    assertEqual(AE.play2d(SHORT, false, 1, null, 5), undefined);
  });
  assert(log.indexOf('wrong number of arguments: 5, was expecting 4') >= 0, log);
  log = captureLog(function() { assertEqual(AE.play2d(SHORT, false, 'loud'), undefined); });
  assert(log.indexOf('js_audioengine_AudioEngine_play2d : Error processing arguments') >= 0, log);
  log = captureLog(function() { AE.play2d(SHORT, false, 1, {}); });
  assert(log.indexOf('Error processing arguments') >= 0, 'a plain object is no profile: ' + log);
  log = captureLog(function() { AE.play2d(SHORT, false, 1, new jsb.Animal('a')); });
  assert(log.indexOf('Error processing arguments') >= 0, 'an object of another class is refused: ' + log);
  log = captureLog(function() { AE.getProfile(); });
  assert(log.indexOf('wrong number of arguments: 0') >= 0, log);
  log = captureLog(function() { AE.preload(); });
  assert(log.indexOf('wrong number of arguments: 0') >= 0, log);
  log = captureLog(function() { AE.setVolume('x', 1); });
  assert(log.indexOf('Error processing arguments') >= 0, log);
  var p = new jsb.AudioProfile();
  log = captureLog(function() { p.maxInstances = 'many'; });
  assert(log.indexOf('Error processing new value') >= 0, log);
  assertEqual(p.maxInstances, 0);
  // Odd values never crash.
  [undefined, null, NaN, -1, 1e20, {}, [], 'text', true].forEach(function(v) {
    captureLog(function() {
      AE.play2d(v, v, v, undefined);
      AE.stop(v); AE.pause(v); AE.resume(v); AE.getState(v); AE.setLoop(v, v); AE.setCurrentTime(v, v);
      AE.uncache(v); AE.setMaxAudioInstance(v); AE.getDurationFromFile(v); AE.preload(v, v);
    });
  });
  // true converts to 1, a valid maximum.
  assertEqual(AE.getMaxAudioInstance(), 1);
  assertEqual(AE.setMaxAudioInstance(32), true);
  AE.stopAll();
});

test('preload calls back on the main thread; a non-function is ignored', function() {
  var got = [];
  AE.preload(MP3, function(ok) { got.push(ok); });
  assertEqual(got.length, 0);
  assert(waitFor(function() { return got.length === 1; }, 5000));
  assertEqual(got[0], true);
  AE.preload(SHORT, 7);
  AE.preload('missing.ogg', function(ok) { got.push(ok); });
  assertEqual(got.join(), 'true,false');
  assert(waitFor(function() { return AE.getDurationFromFile(SHORT) > 0; }, 5000));
});

test('the finish callback receives id and path', function() {
  var id = AE.play2d(SHORT);
  var holder = { calls: [] };
  AE.setFinishCallback(id, function(audioId, path) { holder.calls.push([audioId, path]); });
  assertEqual(holder.calls.length, 0);
  assert(waitFor(function() { return holder.calls.length > 0; }, 5000), 'finished');
  assertEqual(holder.calls.length, 1);
  assertEqual(holder.calls[0][0], id);
  assertEqual(holder.calls[0][1], SHORT);
  // A throwing callback is cleared; the engine goes on.
  var id2 = AE.play2d(SHORT);
  AE.setFinishCallback(id2, function() { throw new Error('from the callback'); });
  captureLog(function() {
    assert(waitFor(function() { return AE.getState(id2) === -1; }, 5000));
  });
  assert(AE.play2d(SHORT) >= 0);
  AE.stopAll();
});

test('pause, resume, loop, volume and time', function() {
  var id = AE.play2d(SHORT, true, 2);
  assertEqual(AE.getVolume(id), 1);
  assert(waitPlaying(id));
  AE.pause(id);
  assertEqual(AE.getState(id), 2);
  AE.resume(id);
  assertEqual(AE.getState(id), 1);
  AE.setVolume(id, -1);
  assertEqual(AE.getVolume(id), 0);
  AE.setLoop(id, false);
  assertEqual(AE.isLoop(id), false);
  assertEqual(AE.setCurrentTime(id, 0.25), true);
  assert(AE.getCurrentTime(id) >= 0.2, 'time ' + AE.getCurrentTime(id));
  AE.pauseAll();
  assertEqual(AE.getState(id), 2);
  AE.resumeAll();
  assertEqual(AE.getState(id), 1);
  assertEqual(AE.setMaxAudioInstance(0), false);
  assertEqual(AE.setMaxAudioInstance(33), false);
  AE.setEnabled(false);
  assertEqual(AE.isEnabled(), false);
  assertEqual(AE.getState(id), -1);
  assertEqual(AE.play2d(SHORT), -1);
  AE.setEnabled(true);
  AE.uncacheAll();
});

test('profiles made by script are collected; the default survives collection', function() {
  for (var i = 0; i < 50; ++i) {
    var p = new jsb.AudioProfile();
    p.name = 'tmp' + i;
  }
  var d = AE.getDefaultProfile();
  d.maxInstances = 2;
  d = null;
  collectGarbage();
  var again = AE.getDefaultProfile();
  assertEqual(again.maxInstances, 2);
  again.maxInstances = 0;
});

test('a default-profile wrapper does not outlive end', function() {
  var d = AE.getDefaultProfile();
  d.name = 'before';
  AE.end();
  var log = captureLog(function() { assertEqual(d.name, undefined); });
  assert(log.indexOf('Invalid Native Object') >= 0, log);
  var fresh = AE.getDefaultProfile();
  assert(fresh !== d, 'a new record, a new wrapper');
  assertEqual(fresh.name, '');
  // After end everything starts from scratch.
  var id = AE.play2d(SHORT);
  assertEqual(id, 0);
  assert(waitPlaying(id));
  AE.end();
});
