// The SocketIO script class against the local socket.io 1.7.4 peer (port
// from the environment): connect, listeners, emit and send, a namespace,
// disconnect, errors (also after the close), collection after the close and
// after a namespace is left.
var SIO = 'http://127.0.0.1:' + env('TARVO_SIO_PORT');

function client(path) {
  var c = SocketIO.connect(SIO + (path || '/'));
  c.seen = [];
  ['connect', 'welcome', 'echo', 'message-back', 'news', 'roots', 'disconnect', 'error'].forEach(function (name) {
    c.on(name, function (data) { assert(this === c, 'this'); c.seen.push(name + ' ' + data); });
  });
  return c;
}

function saw(c, entry) {
  return waitFor(function () { return c.seen.indexOf(entry) >= 0; }, 10000);
}

test('connect, events both ways, namespace, disconnect', function () {
  var c = client('/');
  c.emit('echo', 'early');
  assert(c.seen.indexOf('error Client not yet connected') >= 0, c.seen.join(' | '));
  assert(saw(c, 'connect null'), c.seen.join(' | '));
  assert(saw(c, 'welcome {"hello":"world"}'), c.seen.join(' | '));
  c.emit('echo', JSON.stringify({a: 1}));
  assert(saw(c, 'echo "{\\"a\\":1}"'), c.seen.join(' | '));
  c.emit('echo');
  assert(saw(c, 'echo ""'), c.seen.join(' | '));
  c.send('hi');
  assert(saw(c, 'message-back "hi"'), c.seen.join(' | '));
  c.tag = 'root';
  assertEqual(c.tag, 'root');

  var chat = client('/chat');
  assert(saw(chat, 'connect null'), chat.seen.join(' | '));
  chat.on('news', function (data) { chat.seen.push('second ' + data); });  // replaces the first
  chat.emit('echo', 'x');
  assert(saw(chat, 'second "x"'), chat.seen.join(' | '));
  assertEqual(chat.seen.indexOf('news "x"'), -1);

  c.disconnect();
  assert(saw(c, 'disconnect null'), c.seen.join(' | '));
  assert(saw(chat, 'disconnect null'), chat.seen.join(' | '));
});

test('on(name, null) empties the event: the old listener no longer runs', function () {
  var c = client('/');
  assert(saw(c, 'connect null'), c.seen.join(' | '));
  var heard = [];
  c.on('echo', function (data) { heard.push('f ' + data); });
  c.on('echo', null);
  c.emit('echo', 'x');
  c.send('after');  // answered after the echo
  assert(saw(c, 'message-back "after"'), c.seen.join(' | '));
  assertEqual(heard.join(' | '), '');
  assertEqual(c.seen.indexOf('echo "x"'), -1);
  // undefined and a number do the same; a function given again is heard
  c.on('echo', function (data) { heard.push('g ' + data); });
  c.on('echo', undefined);
  c.on('echo', 7);
  c.emit('echo', 'y');
  c.send('after y');
  assert(saw(c, 'message-back "after y"'), c.seen.join(' | '));
  c.on('echo', function (data) { heard.push('h ' + data); });
  c.emit('echo', 'z');
  assert(waitFor(function () { return heard.length > 0; }, 10000));
  assertEqual(heard.join(' | '), 'h "z"');
  c.disconnect();
  assert(saw(c, 'disconnect null'), c.seen.join(' | '));
});

// A /chat client connects; inside its "connect" a second /chat client (the
// first leaves and a new connection is made) and a third (another new
// connection); once the second is connected a root client joins whichever
// connection the table holds. Every client hears "connect" once, and the
// root client its own echo once (and the server's welcome at most once: it
// is sent at open, so a root client made after that never hears it).
test('clients made inside connect hear connect once per join', function () {
  for (var round = 0; round < 4; ++round) {
    var made = {};
    var a = client('/chat');
    made.a = a;
    a.on('connect', function () {
      a.seen.push('connect');
      made.b = client('/chat');
      made.d = client('/chat');
    });
    assert(waitFor(function () { return made.b && made.b.seen.indexOf('connect null') >= 0; }, 10000), 'second not connected');
    var r = client('/');
    assert(saw(r, 'connect null'), r.seen.join(' | '));
    r.emit('echo', 'once');
    assert(saw(r, 'echo "once"'), r.seen.join(' | '));
    assert(saw(made.d, 'connect null'), made.d.seen.join(' | '));
    var where = 'round ' + round;
    assertEqual(r.seen.filter(function (e) { return e !== 'welcome {"hello":"world"}'; }).join(' | '),
                'connect null | echo "once"', where + ': ' + r.seen.join(' | '));
    assert(r.seen.filter(function (e) { return e === 'welcome {"hello":"world"}'; }).length <= 1, where);
    assertEqual(made.b.seen.filter(function (e) { return e === 'connect null'; }).length, 1, where);
    assertEqual(made.d.seen.filter(function (e) { return e === 'connect null'; }).length, 1, where);
    r.disconnect();
    made.b.disconnect();
    made.d.disconnect();
    assert(waitFor(function () {
      return [r, made.b, made.d].every(function (c) { return c.seen.indexOf('disconnect null') >= 0; });
    }, 10000), where);
  }
});

// The server joins every connection to the root namespace at open: a root
// client made once a /chat client has joined (or inside its "connect") is
// connected without a join of its own, hears "connect" once, each echo
// once, and the server counts one root join on the connection.
test('a root client made after a namespace client joins the root namespace once', function () {
  [['once /chat joined', false], ['in /chat\'s connect', true]].forEach(function (row) {
    var chat = client('/chat');
    var r = null;
    if (row[1]) chat.on('connect', function (data) { chat.seen.push('connect ' + data); r = r || client('/'); });
    assert(saw(chat, 'connect null'), row[0] + ': ' + chat.seen.join(' | '));
    if (!row[1]) r = client('/');
    assert(saw(r, 'connect null'), row[0] + ': ' + r.seen.join(' | '));
    ['a', 'b', 'c'].forEach(function (data) { r.emit('echo', data); });
    r.emit('roots');  // answered after the echoes
    assert(waitFor(function () { return r.seen.some(function (e) { return e.indexOf('roots ') === 0; }); }, 10000),
           row[0] + ': ' + r.seen.join(' | '));
    assertEqual(r.seen.join(' | '), 'connect null | echo "a" | echo "b" | echo "c" | roots 1', row[0]);
    r.disconnect();
    assert(saw(r, 'disconnect null'), row[0] + ': ' + r.seen.join(' | '));
    assert(saw(chat, 'disconnect null'), row[0] + ': ' + chat.seen.join(' | '));
  });
});

// However a join ends (the server lets the client go inside its "connect":
// its disconnect packet, then the transport's close; or the script leaves),
// the client hears "disconnect" once and nothing after it. The close has
// come when the client object, rooted until then, can be collected.
test('a join ends with one disconnect, whoever ends it', function () {
  [['the server lets it go', function (c) { c.emit('bye'); }],
   ['the script leaves', function (c) { c.disconnect(); }]].forEach(function (row) {
    runMainThreadQueue();
    collectGarbage();
    var before = aliveWrappers();
    var seen;
    (function () {
      var c = client('/');
      seen = c.seen;
      c.on('connect', function () { seen.push('connect'); row[1](c); });
    })();
    assert(waitFor(function () {
      runMainThreadQueue();
      collectGarbage();
      return seen.indexOf('disconnect null') >= 0 && aliveWrappers() <= before;
    }, 10000), row[0] + ': never closed: ' + seen.join(' | '));
    assertEqual(seen.filter(function (e) { return e === 'disconnect null'; }).length, 1,
                row[0] + ': ' + seen.join(' | '));
    assertEqual(seen[seen.length - 1], 'disconnect null', row[0] + ': ' + seen.join(' | '));
  });
});

test('listeners outlive the connection: a late emit reports to "error"', function () {
  var c = client('/');
  assert(saw(c, 'connect null'), c.seen.join(' | '));
  c.disconnect();
  assert(saw(c, 'disconnect null'), c.seen.join(' | '));
  runMainThreadQueue();
  collectGarbage();
  collectGarbage();
  c.seen = [];
  c.emit('echo', 'late');
  c.send('late');
  assertEqual(c.seen.join(' | '), 'error Client not yet connected | error Client not yet connected');
  // A listener given after the close is heard too, and replaces the first.
  c.on('error', function (data) { c.seen.push('second ' + data); });
  c.emit('echo', 'later');
  assertEqual(c.seen[c.seen.length - 1], 'second Client not yet connected');
});

test('argument errors; close does nothing', function () {
  var log = captureLog(function () { SocketIO.connect(); });
  assert(log.indexOf('JSB SocketIO.connect: Wrong number of arguments') >= 0, log);
  log = captureLog(function () { SocketIO.close(1); });
  assert(log.indexOf('Wrong number of arguments: 1, expected: 0') >= 0, log);
  SocketIO.close();
  var c = client('/');
  assert(saw(c, 'connect null'));
  log = captureLog(function () { c.send(); });
  assert(log.indexOf('Wrong number of arguments: 0, expected: 1') >= 0, log);
  log = captureLog(function () { c.on('x'); });
  assert(log.indexOf('Wrong number of arguments: 1, expected: 2') >= 0, log);
  c.emit('bye');
  assert(saw(c, 'disconnect null'), c.seen.join(' | '));
});

test('a refused handshake reports an error and a disconnect', function () {
  var c = SocketIO.connect('http://127.0.0.1:1/');
  var seen = [];
  c.on('error', function (data) { seen.push('error'); });
  c.on('disconnect', function (data) { seen.push('disconnect ' + data); });
  assert(waitFor(function () { return seen.length === 2; }, 10000), seen.join(' '));
  assertEqual(seen.join(' '), 'error disconnect null');
});

// A game reconnects from "disconnect" (or "error") of a connection that
// ends: its transport cut by the server, its handshake failed. The client it
// makes there gets a connection of its own: it hears "connect" (it is
// answered) or, where the handshake fails again, "error", then its own
// "disconnect"; afterwards neither client is kept alive.
test('a client made while its connection ends gets a new one and is let go', function () {
  var REFUSED = 'http://127.0.0.1:1';
  var failed = [];
  [['transport cut', SIO + '/', SIO + '/chat', 'disconnect', 'connect news disconnect'],
   ['handshake failed, made in disconnect', REFUSED + '/', REFUSED + '/chat', 'disconnect', 'error disconnect'],
   ['handshake failed, made in error', REFUSED + '/', REFUSED + '/chat', 'error', 'error disconnect']].forEach(function (row) {
    runMainThreadQueue();
    collectGarbage();
    var before = aliveWrappers();
    var log = {first: [], second: [], made: false};
    (function () {
      var first = SocketIO.connect(row[1]);
      ['connect', 'disconnect', 'error'].forEach(function (name) {
        first.on(name, function () {
          log.first.push(name);
          if (name === 'connect') first.emit('cut');
          if (name !== row[3] || log.made) return;
          log.made = true;
          var second = SocketIO.connect(row[2]);
          ['connect', 'news', 'disconnect', 'error'].forEach(function (event) {
            second.on(event, function () {
              log.second.push(event);
              if (event === 'connect') second.emit('echo', 'again');
              if (event === 'news') second.disconnect();
            });
          });
        });
      });
    })();
    var done = waitFor(function () {
      runMainThreadQueue();
      collectGarbage();
      return log.second.indexOf('disconnect') >= 0 && aliveWrappers() <= before;
    }, 10000);
    if (!done || log.second.join(' ') !== row[4]) {
      failed.push(row[0] + ': first heard "' + log.first.join(' ') + '", second "' + log.second.join(' ') +
                  '" (expected "' + row[4] + '"), ' + aliveWrappers() + ' objects alive for ' + before);
    }
  });
  assert(failed.length === 0, failed.join('; '));
});

test('a namespace the script leaves is closed and collected; the connection stays', function () {
  var c = client('/');
  assert(saw(c, 'connect null'), c.seen.join(' | '));
  var before = aliveWrappers();
  (function () {
    var chat = client('/chat');
    globalThis.__chatSeen = chat.seen;
    chat.on('connect', function () { chat.disconnect(); });
  })();
  assert(waitFor(function () { return globalThis.__chatSeen.indexOf('disconnect null') >= 0; }, 10000),
         globalThis.__chatSeen.join(' | '));
  runMainThreadQueue();
  collectGarbage();
  collectGarbage();
  assert(aliveWrappers() <= before, 'left namespace not collected: ' + aliveWrappers() + ' > ' + before);
  c.emit('echo', 'still');
  assert(saw(c, 'echo "still"'), c.seen.join(' | '));
  c.disconnect();
  assert(saw(c, 'disconnect null'), c.seen.join(' | '));
});

test('closed clients are collected', function () {
  var before = aliveWrappers();
  (function () {
    var c = SocketIO.connect(SIO + '/');
    globalThis.__sio = {closed: false};
    c.on('connect', function () { c.disconnect(); });
    c.on('disconnect', function () { globalThis.__sio.closed = true; });
  })();
  collectGarbage();
  assert(waitFor(function () { return globalThis.__sio.closed; }, 10000), 'an open client was collected');
  runMainThreadQueue();
  collectGarbage();
  collectGarbage();
  assert(aliveWrappers() <= before, 'closed client not collected: ' + aliveWrappers() + ' > ' + before);
});
