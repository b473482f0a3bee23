// qz.ZemSpeecher over this build's synthesizer and the default player (the
// FMOD-style sound player, on OpenAL Soft's null output here).

test('the class has its methods in order and its start settings', function() {
  var names = Object.getOwnPropertyNames(qz.ZemSpeecher.prototype).filter(function(n) { return n !== 'constructor'; });
  assertEqual(names.join(), 'setSpeecher,SpeakStart,getVolume,isSpeaking,getSpeed,stop,getSpeecher,getId,' +
              'setSpeed,getPlaying,setPitch,speak,setPosition,getPitch,setVolume');
  var s = new qz.ZemSpeecher();
  assertEqual(s.getSpeecher(), 1);
  assertEqual(s.getVolume(), 50);
  assertEqual(s.getPitch(), 50);
  assertEqual(s.getSpeed(), 70);
  s.setVolume(-3);
  assertEqual(s.getVolume(), -3, 'no range check');
});

test('SpeakStart answers 0 at once and the speech plays when ready', function() {
  var shared = qz.ZemSpeecher.getInstance();
  assert(shared === qz.ZemSpeecher.getInstance());
  assertEqual(shared.SpeakStart('\u4f60\u597d, world', false, 0, 0, 0), 0);
  assert(waitFor(function() { return shared.getId() > 0 && !shared.getPlaying(); }, 5000), 'a sound id');
  var id = shared.getId();
  assertEqual(shared.isSpeaking(id), true);
  shared.setPosition(id, -10000, 2, 3);
  shared.stop(id);
  assertEqual(shared.isSpeaking(id), false);
  var id2 = shared.speak('again', false, 1, 2, 3);
  assert(id2 > id, 'speak answers its own sound id');
  assertEqual(shared.getId(), id, 'speak leaves the last request id alone');
});

test('wrong arguments are refused by the binding', function() {
  var s = new qz.ZemSpeecher();
  var result = 1;
  var log = captureLog(function() { result = s.SpeakStart('only text'); });
  assertEqual(result, undefined);
  assert(log.indexOf('wrong number of arguments: 1, was expecting 5') >= 0, log);
  log = captureLog(function() { s.setPosition(1, 'x', 2, 3); });
  assert(log.indexOf('Error processing arguments') >= 0, log);
  assertEqual(s.isSpeaking(99999), false);
});

test('destroy cuts the shared object loose', function() {
  var first = qz.ZemSpeecher.getInstance();
  first.setSpeed(90);
  qz.ZemSpeecher.destroy();
  var log = captureLog(function() { first.getSpeed(); });
  assert(log.indexOf('Invalid Native Object') >= 0, log);
  assertEqual(qz.ZemSpeecher.getInstance().getSpeed(), 70, 'a new instance with the start values');
});

test('speech files are played by the sound player until their end', function() {
  var s = new qz.ZemSpeecher();
  s.setSpeed(100);
  var id = s.speak('hi', false, 0, 0, 0);  // two chunks of 40 ms
  assert(id > 0, 'a sound id');
  assertEqual(s.isSpeaking(id), true);
  s.setPosition(id, 1, 0, 1);
  assert(waitFor(function() { return !s.isSpeaking(id); }, 3000), 'the speech ends by itself');
  s.stop(id);  // already released: nothing
  var next = s.speak('hi', false, 0, 0, 0);
  assert(next > id, 'sound ids are never reused');
  s.stop(next);
  assertEqual(s.isSpeaking(next), false, 'stopped');
});
