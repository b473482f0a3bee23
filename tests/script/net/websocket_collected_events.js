// WebSocket events and payloads the native side builds, with collections
// forced while it builds them: a setter a script put on Object.prototype
// runs the collector when the native side sets a property of the event.
var WS = 'ws://127.0.0.1:' + env('TARVO_WS_PORT');

// Runs fn with a setter for `name` on Object.prototype that collects and
// then stores the value as the object's own property.
function withCollectingSetter(name, fn) {
  Object.defineProperty(Object.prototype, name, {
    configurable: true,
    set: function (v) {
      __jsb_gc__();
      Object.defineProperty(this, name, {value: v, writable: true, enumerable: true, configurable: true});
    }
  });
  try {
    fn();
  } finally {
    delete Object.prototype[name];
  }
}

function echoSocket() {
  var ws = new WebSocket(WS + '/echo');
  ws.got = [];
  ws.opened = false;
  ws.onopen = function () { ws.opened = true; };
  ws.onmessage = function (e) { ws.got.push({type: e.type, target: e.target === ws, data: e.data}); };
  assert(waitFor(function () { return ws.opened; }, 10000), 'no open');
  return ws;
}

// Each case: the property whose setter collects, the messages sent and
// how each must arrive.
[
  {setter: 'type', kind: 'binary'},
  {setter: 'target', kind: 'binary'},
  {setter: 'type', kind: 'text'},
].forEach(function (c) {
  test('every ' + c.kind + ' message arrives whole when a "' + c.setter + '" setter collects', function () {
    var ws = echoSocket();
    var count = 5;
    withCollectingSetter(c.setter, function () {
      for (var i = 0; i < count; ++i) {
        if (c.kind === 'binary') {
          ws.send(new Uint8Array([i, i + 1, i + 2, 200]).buffer);
        } else {
          ws.send('text ' + i);
        }
      }
      assert(waitFor(function () { return ws.got.length === count; }, 10000), 'got ' + ws.got.length);
    });
    for (var j = 0; j < count; ++j) {
      var m = ws.got[j];
      assertEqual(m.type, 'message', 'message ' + j);
      assert(m.target, 'message ' + j + ': target');
      if (c.kind === 'binary') {
        assert(m.data instanceof ArrayBuffer, 'message ' + j + ': data is ' + m.data);
        assertEqual(Array.prototype.join.call(new Uint8Array(m.data)), [j, j + 1, j + 2, 200].join(','));
      } else {
        assertEqual(m.data, 'text ' + j);
      }
    }
    ws.close();
    waitFor(function () { return ws.readyState === 3; }, 10000);
  });
});
