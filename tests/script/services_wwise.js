// qz.ZemWwiseEngine over this build's Wwise-style kit: the start sequence,
// banks, game objects, events with marker and end callbacks reaching
// QZToJsUtils on the main thread, RTPC, states and switches.

var got = [];
var QZToJsUtils = {
  QzcToJSAK_EndOfEvent: function(t) { got.push('end:' + t); },
  QzcToJSAK_Marker: function(t) { got.push('marker:' + t); },
};
var base = tempPath('');
writeTextFile(tempPath('Main.bnk'),
              '# the game\'s main bank\n' +
              'event Play_Hit 0\n' +
              'event Play_Voice 40 10 m1 30 m2\n' +
              'event Play_Loop 600000 5 start\n' +
              'trigger Cheer\n');
writeTextFile(tempPath('Broken.bnk'), 'event Play_Bad -4\n');
writeTextFile(tempPath('Sounds.pck'), 'package');

// What reached QZToJsUtils once `last` has arrived (or the time is up).
function deliveredUntil(last) {
  waitFor(function() { return got.length > 0 && got[got.length - 1] === last; }, 5000);
  var out = got;
  got = [];
  return out.join('|');
}
function kitState() { return JSON.parse(wwiseKit.state()); }
var w = null;

test('calls before init reach the kit and fail cleanly', function() {
  w = qz.ZemWwiseEngine.getInstance();
  assert(w === qz.ZemWwiseEngine.getInstance(), 'one shared instance');
  var log = captureLog(function() { assertEqual(w.postEventFun('Play_Hit', 5, 7), 0); });
  assert(log.indexOf('postEvent失败，错误码是0') >= 0, log);
  assertEqual(wwiseKit.liveCookies(), 0, 'a refused event frees its record');
  assertEqual(w.getSourcePosition(1), -1);
});

test('init runs the start sequence over the base path', function() {
  assertEqual(w.init(base), true);
  var s = kitState();
  assertEqual(s.sound, true);
  assertEqual(s.listeners.join(), '0');
  assertEqual(s.positions['0'].join(), '0,0,0,0,0,1,0,1,0');
  assertEqual(w.init(base), false, 'a second start fails at its first step');
});

test('bank serials count every load, failed ones too', function() {
  assertEqual(w.loadBank('Main.bnk'), 1);
  var log = captureLog(function() { assertEqual(w.loadBank('Missing'), 0); });
  assert(log.indexOf('返回的错误码是66') >= 0, log);
  assertEqual(w.loadBank('Broken'), 0, 'a malformed bank is refused');
  assertEqual(w.loadBank('../Main.bnk'), 0, 'names stay inside the base paths');
  assertEqual(w.loadBank('Main.bnk'), 5);
  assertEqual(kitState().banks.join(), 'Main.bnk');
});

test('game-object ids count up on their own', function() {
  var a = qz.ZemWwiseEngine.getGameObjectId();
  assertEqual(qz.ZemWwiseEngine.getGameObjectId(), a + 1);
  w.registerGameObject(5, 'hero');
  assertEqual(qz.ZemWwiseEngine.getGameObjectId(), a + 2);
});

test('markers then the end reach QZToJsUtils in order, and the record is freed', function() {
  var id = w.postEventFun('Play_Voice', 5, 7);
  assert(id > 0, 'playing id ' + id);
  assertEqual(got.length, 0);
  assertEqual(deliveredUntil('end:7'), 'marker:Play_Voice|7|m1||marker:Play_Voice|7|m2||end:7');
  assertEqual(wwiseKit.liveCookies(), 0);
  w.postEventFun('Play_Hit', 5, 4294967295);
  assertEqual(deliveredUntil('end:-1'), 'end:-1', 'cookies from 2^31 read as signed');
  var log = captureLog(function() { assertEqual(w.postEventFun('Play_None', 5, 1), 0); });
  assert(log.indexOf('postEvent失败，错误码是0') >= 0, log);
  assertEqual(wwiseKit.liveCookies(), 0);
});

test('stopping, pausing and resuming act on playing events', function() {
  var id = w.postEventFun('Play_Loop', 5, 11);
  waitFor(function() { return got.length > 0; }, 2000);
  assertEqual(got.join(), 'marker:Play_Loop|11|start|');
  got = [];
  var renders = kitState().renderCount;
  assertEqual(w.ExecuteActionOnEvent('Play_Loop', 1, 5, 100, 2), 1);
  assertEqual(kitState().renderCount, renders + 1, 'curve 2 renders once more');
  assertEqual(kitState().actions.pop(), '1 Play_Loop 5 100 2');
  var held = w.getSourcePosition(id);
  assert(held >= 5, 'position ' + held);
  var log = captureLog(function() { assertEqual(w.ExecuteActionOnEvent('Play_Loop', 3, 5, 0, 0), 31); });
  assert(log.indexOf('设置时出错，错误码是31') >= 0, log);
  assertEqual(w.ExecuteActionOnEvent('Play_Loop', 2, 5, 0, 9), 31, 'a curve outside 0..3 executes nothing');
  assertEqual(w.getSourcePosition(id), held, 'still paused');
  w.ExecuteActionOnEvent('Play_Loop', 2, 5, 0, 0);
  w.stopEvent(id, 0);
  assertEqual(deliveredUntil('end:11'), 'end:11');
  w.postEventFun('Play_Loop', 5, 12);
  w.stopGameObjectAll(5);
  var text = deliveredUntil('end:12');
  assert(text === 'end:12' || text === 'marker:Play_Loop|12|start||end:12', text);
});

test('pauseAll holds every clock until resumeAll', function() {
  got = [];
  w.pauseAll();
  assertEqual(kitState().suspended, true);
  w.postEventFun('Play_Voice', 5, 21);
  waitFor(function() { return got.length > 0; }, 100);
  assertEqual(got.length, 0, 'nothing moves while suspended');
  w.resumeAll();
  assertEqual(deliveredUntil('end:21'), 'marker:Play_Voice|21|m1||marker:Play_Voice|21|m2||end:21');
});

test('listeners, positions, volumes, RTPC, states and switches reach the kit', function() {
  w.setListenerPosition(1, 2, 3, 0.6, 0.5, 0.8, 9, 9, 9);
  assertEqual(kitState().positions['0'].join(), '1,2,3,0.6,0,0.8,0,1,0');
  w.setDefaultListener(7);
  assertEqual(kitState().listeners.join(), '7');
  w.setGameObjectPosition(5, 4, 5, 6);
  assertEqual(kitState().positions['5'].join(), '4,5,6,0,0,1,0,1,0');
  var log = captureLog(function() { w.setGameObjectPosition(77, 1, 1, 1); });
  assert(log.indexOf('设置位置失败，错误码是15') >= 0, log);
  w.setIDListenerPosition(7, 8, 9, 5, 0, 0, 0, 0, 0, 0);
  assertEqual(kitState().positions['5'].join(), '7,8,9,0,0,1,0,1,0');
  assertEqual(w.SetRTPCValue('Speed', 42, 5), 1);
  assertEqual(kitState().rtpc['5/Speed'], 42);
  assertEqual(w.setState('Music', 'Battle'), 1);
  assertEqual(kitState().states.Music, 'Battle');
  assertEqual(w.setSwitch('Surface', 'Grass', 5), 1);
  assertEqual(kitState().switches['5/Surface'], 'Grass');
  log = captureLog(function() { assertEqual(w.setSwitch('Surface', 'Grass', 99), 15); });
  assert(log.indexOf('设置switch时失败，错误码是15') >= 0, log);
  assertEqual(w.wwisePostTrigger('Cheer', 5), 1);
  assertEqual(w.GetIDFromString('Play_Hit'), w.GetIDFromString('play_hit'));
});

test('file packages load from the base paths', function() {
  var id = w.loadFilePackage('Sounds.pck');
  assert(id !== 0, 'package id');
  var log = captureLog(function() { assertEqual(w.loadFilePackage('None.pck'), 0); });
  assert(log.indexOf('加载文件包时出错，错误码是66') >= 0, log);
  log = captureLog(function() { w.unloadFilePackage(id); w.unloadFilePackage(id); });
  assert(log.indexOf('卸载pck文件时出错，错误码是15') >= 0, log);
});

test('SetBasePath checks only its arguments', function() {
  w.SetBasePath('/elsewhere');
  var log = captureLog(function() { w.SetBasePath(); });
  assert(log.indexOf('wrong number of arguments: 0, was expecting 1') >= 0, log);
});

test('uninit ends playing events, each with its end', function() {
  w.postEventFun('Play_Loop', 5, 31);
  w.uninit();
  runMainThreadQueue();
  assert(got.join('|').indexOf('end:31') >= 0, got.join('|'));
  got = [];
  assertEqual(wwiseKit.liveCookies(), 0);
  assertEqual(kitState().sound, false);
  assertEqual(kitState().stream, false);
});

test('destroy cuts the shared object loose; script-made instances stay', function() {
  var own = new qz.ZemWwiseEngine();
  qz.ZemWwiseEngine.destroy();
  var log = captureLog(function() { w.update(); });
  assert(log.indexOf('Invalid Native Object') >= 0, log);
  own.update();
  var again = qz.ZemWwiseEngine.getInstance();
  assert(again !== w, 'a new shared instance');
  assertEqual(again.init(base), true);
  again.uninit();
});
