// AgoraNative over this build's RTC engine: events fired on the kit's own
// thread reach AgoraNativeCallbackHandler on the main thread, in order.

var got = [];
var AgoraNativeCallbackHandler = {};
['onError', 'onJoinChannelSuccess', 'onRejoinChannelSuccess', 'onLeaveChannel', 'onUserJoined',
 'onUserOffline'].forEach(function(name) {
  AgoraNativeCallbackHandler[name] = function(text) {
    assert(this === globalThis, 'this is the global object');
    assertEqual(arguments.length, 1);
    got.push(name + ':' + text);
  };
});

// Every event caused so far, delivered.
function deliveredEvents() {
  rtcKit.drain();
  runMainThreadQueue();
  var out = got;
  got = [];
  return out.join('|');
}
function rtc() { return JSON.parse(rtcKit.state()); }

test('the global has its nine functions in order', function() {
  assertEqual(Object.keys(AgoraNative).join(),
              'init,joinChannel,leaveChannel,enableLocalAudio,muteLocalAudioStream,' +
              'muteAllRemoteAudioStreams,muteRemoteAudioStream,adjustRecordingSignalVolume,' +
              'adjustPlaybackSignalVolume');
});

test('operations before init fail with -1 and the not-initialized lines', function() {
  var result;
  var log = captureLog(function() { result = AgoraNative.joinChannel('t', 'room', 5); });
  assertEqual(result, -1);
  assert(log.indexOf('[AgoraNative] ERROR: joinChannel failed: engine not initialized.') >= 0, log);
  log = captureLog(function() { result = AgoraNative.leaveChannel(); });
  assertEqual(result, -1);
  assert(log.indexOf('[AgoraNative] ERROR: leaveChannel failed: engine not initialized.') >= 0, log);
  log = captureLog(function() { AgoraNative.muteLocalAudioStream(true); });
  assert(log.indexOf('[AgoraNative] muteLocalAudioStream called with: true') >= 0, log);
});

test('too few arguments log the binding lines and call nothing', function() {
  var result = 1;
  var log = captureLog(function() { result = AgoraNative.joinChannel('t', 'room'); });
  assertEqual(result, undefined);
  assert(log.indexOf('wrong number of arguments: 2, was expecting 3') >= 0, log);
  assert(log.indexOf('Failed to invoke js_agora_joinChannel') >= 0, log);
  assert(log.indexOf('joinChannel called') < 0, log);
  log = captureLog(function() { result = AgoraNative.init(); });
  assertEqual(result, undefined);
  assert(log.indexOf('wrong number of arguments: 0, was expecting 1') >= 0, log);
  log = captureLog(function() { AgoraNative.muteRemoteAudioStream(3); });
  assert(log.indexOf('Failed to invoke js_agora_muteRemoteAudioStream') >= 0, log);
  assert(log.indexOf('wrong number') < 0, log);
});

test('a refused initialise releases the engine and a later init retries', function() {
  rtcKit.setInitializeResult(-101);
  var result = true;
  var log = captureLog(function() { result = AgoraNative.init('0123456789abcdef'); });
  assertEqual(result, false);
  assert(log.indexOf('[AgoraNative] ERROR: Failed to initialize engine, error code: -101') >= 0, log);
  assert(log.indexOf('0123456789abcdef') < 0, 'the id is masked: ' + log);
  assert(log.indexOf('init called with appId: 0123***') >= 0, log);
  assertEqual(rtc().alive, false);
  rtcKit.setInitializeResult(0);
  log = captureLog(function() { result = AgoraNative.init('0123456789abcdef'); });
  assertEqual(result, true);
  assert(log.indexOf('[AgoraNative] Engine initialized successfully.') >= 0, log);
  var made = rtc().createdEngines;
  log = captureLog(function() { result = AgoraNative.init('another-id'); });
  assertEqual(result, true);
  assert(log.indexOf('[AgoraNative] Engine already initialized.') >= 0, log);
  assertEqual(rtc().createdEngines, made, 'one engine');
});

test('join, users and leave arrive on the main thread in order', function() {
  assertEqual(AgoraNative.joinChannel('token', 'room-1', 4294967296 + 7), 0);
  assertEqual(got.length, 0, 'never delivered inside the call');
  assertEqual(rtc().uid, 7, 'the low 32 bits reach the kit');
  rtcKit.userJoined(42);
  rtcKit.userJoined(43);
  rtcKit.userOffline(42, 1);
  rtcKit.rejoin();
  assertEqual(deliveredEvents(),
              'onJoinChannelSuccess:7|onUserJoined:42|onUserJoined:43|onUserOffline:42|onRejoinChannelSuccess:7');
  assertEqual(AgoraNative.joinChannel('token', 'room-2', 1) < 0, true, 'already in a channel');
  assertEqual(AgoraNative.leaveChannel(), 0);
  assertEqual(deliveredEvents(), 'onLeaveChannel:{}');
  assertEqual(AgoraNative.leaveChannel() < 0, true, 'the kit\'s refusal is handed on');
});

test('the uid of joinChannel is logged in full', function() {
  var log = captureLog(function() { AgoraNative.joinChannel('t', 'room-3', 4294967296 + 7); });
  assert(log.indexOf('joinChannel called. Channel: room-3, UID: 4294967303') >= 0, log);
  assertEqual(AgoraNative.joinChannel('t', 'room-3', 'x') < 0, true);
  AgoraNative.leaveChannel();
  deliveredEvents();
  var log2 = captureLog(function() { AgoraNative.joinChannel('t', 'room-4', 'not a number'); });
  assert(log2.indexOf('UID: 0') >= 0, log2);
  assertEqual(deliveredEvents(), 'onJoinChannelSuccess:10001', 'uid 0 lets the kit choose');
  AgoraNative.leaveChannel();
  deliveredEvents();
});

test('error texts are valid JSON whatever the message holds', function() {
  var cases = [
    ['plain', 'plain'],
    ['say "hi" \\ bye', 'say "hi" \\ bye'],
    ['line\nbreak\ttab\u0001', 'line\nbreak\ttab\u0001'],
    ['', ''],
    [null, ''],
    ['\u4e2d\u6587', '\u4e2d\u6587'],
  ];
  cases.forEach(function(c, i) {
    rtcKit.error(-i - 1, c[0]);
    var text = deliveredEvents();
    assertEqual(text.indexOf('onError:'), 0, text);
    var parsed = JSON.parse(text.substring(8));
    assertEqual(parsed.err, -i - 1);
    assertEqual(parsed.msg, c[1]);
  });
  rtcKit.error(17, 'x');
  assertEqual(deliveredEvents(), 'onError:{"err":17, "msg":"x"}');
});

test('mute and volume settings reach the kit unchanged', function() {
  AgoraNative.enableLocalAudio(false);
  AgoraNative.muteLocalAudioStream(true);
  AgoraNative.muteAllRemoteAudioStreams(true);
  AgoraNative.muteRemoteAudioStream(99, true);
  AgoraNative.adjustRecordingSignalVolume(250);
  AgoraNative.adjustPlaybackSignalVolume(true);
  var s = rtc();
  assertEqual(s.localAudioEnabled, false);
  assertEqual(s.localMuted, true);
  assertEqual(s.allRemoteMuted, true);
  assertEqual(s.mutedRemoteCount, 1);
  assertEqual(s.recordingVolume, 250);
  assertEqual(s.playbackVolume, 1, 'a boolean counts as 1');
  var log = captureLog(function() { AgoraNative.adjustPlaybackSignalVolume(-5); });
  assert(log.indexOf('adjustPlaybackSignalVolume called with volume: -5') >= 0, log);
  assertEqual(rtc().playbackVolume, 1, 'no clamping here; the kit refuses it');
});

test('a handler without the method, or no handler, hears nothing', function() {
  delete AgoraNativeCallbackHandler.onUserJoined;
  AgoraNative.joinChannel('t', 'room-5', 3);
  rtcKit.userJoined(8);
  assertEqual(deliveredEvents(), 'onJoinChannelSuccess:3');
  var saved = AgoraNativeCallbackHandler;
  AgoraNativeCallbackHandler = 5;
  rtcKit.userOffline(8, 0);
  assertEqual(deliveredEvents(), '');
  AgoraNativeCallbackHandler = saved;
  AgoraNative.leaveChannel();
  assertEqual(deliveredEvents(), 'onLeaveChannel:{}');
});
