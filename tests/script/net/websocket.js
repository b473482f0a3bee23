// The WebSocket script class against the local "ws" peer (ports from the
// environment): events, message kinds, close forms, constants, collection.
var WS = 'ws://127.0.0.1:' + env('TARVO_WS_PORT');
var WSS = 'wss://127.0.0.1:' + env('TARVO_WSS_PORT');

function recorded(url, protocols, ca) {
  var ws = arguments.length === 1 ? new WebSocket(url) : (arguments.length === 2 ? new WebSocket(url, protocols) : new WebSocket(url, protocols, ca));
  ws.events = [];
  ws.data = [];
  ws.onopen = function (e) { ws.events.push(e.type); assert(e.target === ws, 'target'); };
  ws.onmessage = function (e) { ws.events.push(e.type); ws.data.push(e.data); };
  ws.onerror = function (e) { ws.events.push(e.type); };
  ws.onclose = function (e) { ws.events.push(e.type); };
  return ws;
}

function opened(ws) {
  assert(waitFor(function () { return ws.events.length > 0; }, 10000), 'no event');
  assertEqual(ws.events[0], 'open');
}

// The last close an /echo client sent, as the peer saw it; asks again
// (bounded) until the peer has seen `code`, since its close event may come
// after ours.
function lastClose(code) {
  var seen = null;
  for (var i = 0; i < 40; ++i) {
    var probe = recorded(WS + '/lastclose');
    assert(waitFor(function () { return probe.data.length > 0; }, 10000));
    probe.close();
    seen = JSON.parse(probe.data[0]);
    if (seen.code === code) break;
    waitFor(function () { return false; }, 50);
  }
  return seen;
}

test('open, echo of text and binary, close', function () {
  var ws = recorded(WS + '/echo');
  // (No readyState here: the handshake with a local peer may be done before
  // this line, and the state is OPEN from then on. The state before the
  // handshake is checked where the peer holds it: "after close() only
  // error and close are delivered".)
  assertEqual(ws.url, WS + '/echo');
  assertEqual(ws.URL, WS + '/echo');
  opened(ws);
  assertEqual(ws.readyState, 1);
  ws.send('hello');
  ws.send(new Uint8Array([1, 2, 3, 4, 5, 6, 7]).subarray(2, 5));
  ws.send(new Uint8Array([9, 8]).buffer);
  ws.send({});
  ws.send(42);
  assert(waitFor(function () { return ws.data.length === 4; }, 10000), ws.events.join(' '));
  assertEqual(ws.data[0], 'hello');
  assert(ws.data[1] instanceof ArrayBuffer);
  assertEqual(Array.prototype.join.call(new Uint8Array(ws.data[1])), '3,4,5');
  assertEqual(Array.prototype.join.call(new Uint8Array(ws.data[2])), '9,8');
  assertEqual(ws.data[3].byteLength, 0);  // a plain object sends an empty binary message
  assertEqual(ws.bufferedAmount, 0, 'bufferedAmount');
  assertEqual(ws.extensions, '', 'extensions');
  ws.close();
  assert(ws.readyState >= 2, 'closing');
  assert(waitFor(function () { return ws.events.indexOf('close') >= 0; }, 10000));
  assertEqual(ws.readyState, 3, 'readyState after close');
  assertEqual(ws.events.join(' '), 'open message message message message close');
});

test('close forms', function () {
  var cases = [
    [[4000], {code: 4000, reason: 'no_reason'}],
    [['just a reason'], {code: 1000, reason: 'just a reason'}],
    [[4001, 'both'], {code: 4001, reason: 'both'}],
  ];
  cases.forEach(function (c) {
    var ws = recorded(WS + '/echo');
    opened(ws);
    ws.close.apply(ws, c[0]);
    assert(waitFor(function () { return ws.events.indexOf('close') >= 0; }, 10000));
    var seen = lastClose(c[1].code);
    assertEqual(seen.code, c[1].code, JSON.stringify(c[0]));
    assertEqual(seen.reason, c[1].reason, JSON.stringify(c[0]));
  });
  // A boolean or three arguments do not close.
  var ws = recorded(WS + '/echo');
  opened(ws);
  ws.close(true);
  ws.close(1000, 'a', 'b');
  waitFor(function () { return false; }, 200);
  assertEqual(ws.readyState, 1);
  ws.close();
  assert(waitFor(function () { return ws.readyState === 3; }, 10000));
});

test('server close, refused connection, unverified wss, sub-protocols', function () {
  var closed = recorded(WS + '/close/4002');
  assert(waitFor(function () { return closed.events.indexOf('close') >= 0; }, 10000));
  assertEqual(closed.events.indexOf('error'), -1);

  var refused = recorded('ws://127.0.0.1:1/');
  assert(waitFor(function () { return refused.events.indexOf('close') >= 0; }, 10000));
  assertEqual(refused.events.join(' '), 'error close');

  var unverified = recorded(WSS + '/echo');
  assert(waitFor(function () { return unverified.events.indexOf('close') >= 0; }, 10000));
  assertEqual(unverified.events.join(' '), 'error close');

  var verified = recorded(WSS + '/echo', [], env('TARVO_WSS_CA'));
  opened(verified);
  verified.close();

  var chat = recorded(WS + '/protocol', ['chat', 'superchat']);
  opened(chat);
  assertEqual(chat.protocol, 'chat');
  chat.close();
  var single = recorded(WS + '/protocol', 'superchat');
  opened(single);
  assertEqual(single.protocol, 'superchat');
  single.close();
  assert(waitFor(function () { return chat.readyState === 3 && single.readyState === 3 && verified.readyState === 3; }, 10000));
});

// The first message the peer sends on `path` (a probe socket).
function askPeer(path) {
  var probe = recorded(WS + path);
  assert(waitFor(function () { return probe.events.indexOf('close') >= 0; }, 10000), path);
  return probe.data[0];
}

// A socket the script closed delivers no open and no message any more, only
// error and close: the peer holds the opening handshake, the script closes
// while connecting (or once the socket is open but before its events ran),
// then the peer answers with three messages in the same write.
test('after close() only error and close are delivered', function () {
  [true, false].forEach(function (whileConnecting) {
    var ws = recorded(WS + '/hold-open/3');
    var held = false;
    for (var i = 0; i < 200 && !held; ++i) held = askPeer('/held-opens') === '1';
    assert(held, 'the peer holds the opening handshake');
    assertEqual(ws.readyState, 0);
    if (whileConnecting) ws.close(4000, 'early');
    new WebSocket(WS + '/release-open');  // its answer needs no main-thread turn
    if (!whileConnecting) {
      for (var end = Date.now() + 10000; ws.readyState === 0 && Date.now() < end;) {}  // no turn: events wait
      assertEqual(ws.readyState, 1);
      ws.close(4000, 'early');
    }
    assert(waitFor(function () { return ws.events.indexOf('close') >= 0; }, 10000), ws.events.join(' '));
    waitFor(function () { return false; }, 100);
    assertEqual(ws.events.join(' '), 'close', whileConnecting ? 'closed while connecting' : 'closed once open');
    assertEqual(ws.readyState, 3);
  });
});

test('constants and argument errors', function () {
  assertEqual(WebSocket.CLOSED, 3);
  assertEqual(WebSocket.CONNECTING, 0);
  var ws = new WebSocket(WS + '/echo');
  assertEqual(ws.OPEN, 1);
  assertEqual(ws.CLOSING, 2);
  var log = captureLog(function () { try { new WebSocket(); } catch (e) {} });
  assert(log.indexOf('wrong number of arguments: 0, was expecting 1<= and <=3') >= 0, log);
  log = captureLog(function () { try { new WebSocket('a', 'b', 'c', 'd'); } catch (e) {} });
  assert(log.indexOf('wrong number of arguments: 4, was expecting 1<= and <=3') >= 0, log);
  log = captureLog(function () { try { new WebSocket(''); } catch (e) {} });
  assert(log.indexOf('WebSocket init failed!') >= 0, log);
  log = captureLog(function () { ws.send(); });
  assert(log.indexOf('wrong number of arguments: 0, was expecting 1') >= 0, log);
  ws.close();
  assert(waitFor(function () { return ws.readyState === 3; }, 10000));
});

test('closed sockets are collected, open ones are kept', function () {
  var before = aliveWrappers();
  (function () {
    var ws = new WebSocket(WS + '/echo');
    globalThis.__ws = {closed: false};
    ws.onopen = function () { ws.close(); };
    ws.onclose = function () { globalThis.__ws.closed = true; };
  })();
  collectGarbage();  // rooted: still open
  assert(waitFor(function () { return globalThis.__ws.closed; }, 10000), 'the unreferenced open socket was not kept');
  runMainThreadQueue();
  collectGarbage();
  collectGarbage();
  assert(aliveWrappers() <= before, 'closed socket not collected: ' + aliveWrappers() + ' > ' + before);
});

// Left open for the engine's clean-up: sockets in every state (open,
// connecting with odd sub-protocol lists, refused, beyond what a handshake
// carries, closed already) are closed once each before the engine goes and
// freed with it; the sanitizer run reports no leak or double release.
test('sockets left open at exit', function () {
  var big = 'x'.repeat(1 << 20);
  var open = recorded(WS + '/echo');
  opened(open);
  var refused = recorded('ws://127.0.0.1:1/', ['', 'a b', 'chat', 'chat']);
  var huge = recorded(big, big);
  recorded(WS + '/echo', ['p'.repeat(70000)]);
  recorded(WS + '/echo', ['chat', 'superchat']);
  assert(waitFor(function () { return refused.events.indexOf('close') >= 0 && huge.events.indexOf('close') >= 0; }, 10000));
  assertEqual(huge.events.join(), 'error,close');
  globalThis.__leftOpen = [open, refused, huge];
});
