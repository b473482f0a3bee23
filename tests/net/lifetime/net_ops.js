// The operations of the seeded network lifetime test (NetLifetimeTest.cpp),
// as a game script makes them: XMLHttpRequests opened, sent, aborted, timed
// out and opened again on the same object; WebSockets opened (directly, or
// through a proxy that slows them or cuts them in the middle of a message),
// sent to, closed in any state; Socket.IO clients of two namespaces joined
// (on a socket.io 1.x and a 0.9 server), emitted to, left; objects dropped
// and collected; handlers that run operations themselves.
//
// Every handler checks its event against what the script knows of the
// object (netlife.problem names a fault):
//   - an XMLHttpRequest event belongs to the object's live request: open
//     starts a request, send's loadstart comes inside send, one terminal
//     event (load, error, abort, timeout) then loadend, nothing after
//     loadend; a handler that opens the object again ends its request there
//     (the rest of its events never come: every later event is the new
//     request's); a load carries the answer of its own request (every URL
//     holds a request id the answer shows, or content the script can check);
//   - a WebSocket opens at most once, gets messages only while open, closes
//     once; every message is whole (sequence number, length and checksum)
//     and in order (the echo peer answers in order; a cut ends the stream);
//   - a Socket.IO client joins at most once, gets only its own echoes (the
//     payload names the client), each once and in order, and nothing after
//     it left; a root client, also one made after (or inside the "connect"
//     of) a namespace client of its connection, leaves the server counting
//     one root join on the connection ("roots" answers 1, once);
//     clients made inside "disconnect" (of a cut transport, a failed
//     handshake, a leave) are clients like the others; by the end of the run
//     every client has heard "connect", "error" or "disconnect", and every
//     client whose join ended is no longer rooted (life.settle,
//     life.unheard, life.leave, life.joined);
//   - right after abort() of a request that was sent (in flight or ended,
//     also inside its own handlers) readyState reads 0, and abort() of an
//     ended request fires nothing;
//   - a run that ends with a restart or an exit makes it in a turn that
//     queued work of its Socket.IO connections (life.prepareEnd,
//     life.endTurn); every client, connection and WebSocket it made is
//     freed after it (counted by the test).
//
// Operations pick what they work on from the lists the script holds, so the
// notes (netlife.note) read as the run's calls.
'use strict';

var life = (function () {
  var CFG = netlife.config();
  var state = 1;
  var on = {};
  var kinds = [];
  var budget = 0;
  var depth = 0;
  var entries = 0;  // JS entries (handlers and steps): tells whether a call fired events
  var serial = 0;
  var xhrs = [];
  var reopenRun = null;  // the object of the fixed run (life.reopen)
  var sockets = [];
  var clients = [];
  var sioAll = [];  // the state of every client made (not the client: dropped ones may go)
  var ending = false;  // the run's end: handlers make no more clients
  var endClients = [];  // the /chat clients of the last turn (life.prepareEnd)
  var stats = {inner: 0, reused: 0, timeouts: 0, cutMessages: 0, wsMessages: 0, sioEchoes: 0, loads: 0,
               closedConnecting: 0, gcInHandler: 0, typeTrap: 0, sioMadeInDisconnect: 0, sioCuts: 0,
               sioRefused: 0, abortsOfEnded: 0, sioRootsAfter: 0, sioRootsAnswered: 0, sio09Echoes: 0};
  var LIMIT = {xhr: 8, ws: 6, sio: 4, madeInDisconnect: 24};

  function rnd(n) {
    state = (state + 0x6D2B79F5) >>> 0;
    var t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) % n;
  }
  function pick(list) { return list.length ? list[rnd(list.length)] : null; }
  function coin() { return rnd(2) === 0; }
  function problem(text) { netlife.problem(text); }
  function note(text) { netlife.note(text); }

  // FNV-1a over character codes or bytes.
  function fnvText(s) {
    var h = 0x811c9dc5;
    for (var i = 0; i < s.length; ++i) { h ^= s.charCodeAt(i) & 0xff; h = Math.imul(h, 16777619) >>> 0; }
    return h >>> 0;
  }
  function fnvBytes(b, end) {
    var h = 0x811c9dc5;
    for (var i = 0; i < end; ++i) { h ^= b[i]; h = Math.imul(h, 16777619) >>> 0; }
    return h >>> 0;
  }
  function bodyText(tag, seq, n) {
    var unit = tag + ':' + seq + ';';
    var s = '';
    while (s.length < n) s += unit;
    return s.substring(0, n);
  }
  var SIZES = [0, 1, 7, 100, 1000, 5000, 20000];
  function size() { return rnd(40) === 0 ? 70000 + rnd(1000) : pick(SIZES) + rnd(3); }

  // Text message "t|sid|seq|n|body|sum"; binary: seq, sid, n (32-bit each),
  // n bytes, the checksum of everything before it.
  function textMessage(sid, seq, n) {
    var head = 't|' + sid + '|' + seq + '|' + n + '|' + bodyText(sid, seq, n);
    return head + '|' + fnvText(head);
  }
  function binaryMessage(sidNum, seq, n) {
    var b = new Uint8Array(16 + n);
    var v = new DataView(b.buffer);
    v.setUint32(0, seq);
    v.setUint32(4, sidNum);
    v.setUint32(8, n);
    for (var i = 0; i < n; ++i) b[12 + i] = (seq * 31 + i * 7 + sidNum) & 255;
    v.setUint32(12 + n, fnvBytes(b, 12 + n));
    return b;
  }
  // The sequence number of a whole text message of `sid`, or a reason.
  function readText(s, sid) {
    var last = s.lastIndexOf('|');
    if (last < 0) return 'no checksum in "' + s.substring(0, 40) + '"';
    var head = s.substring(0, last);
    if (String(fnvText(head)) !== s.substring(last + 1)) return 'checksum mismatch in "' + s.substring(0, 40) + '..." (' + s.length + ' chars)';
    var parts = head.split('|');
    if (parts[0] !== 't' || parts.length !== 5) return 'malformed "' + s.substring(0, 40) + '"';
    if (parts[1] !== sid) return 'message of ' + parts[1] + ' received by ' + sid;
    var seq = Number(parts[2]);
    if (parts[4] !== bodyText(sid, seq, Number(parts[3]))) return 'body mismatch';
    return seq;
  }
  function readBinary(buf, sidNum) {
    if (!(buf instanceof ArrayBuffer)) return 'binary data is ' + (buf === undefined ? 'undefined' : typeof buf);
    if (buf.byteLength < 16) return 'binary message of ' + buf.byteLength + ' bytes';
    var b = new Uint8Array(buf);
    var v = new DataView(buf);
    var n = v.getUint32(8);
    if (n + 16 !== buf.byteLength) return 'binary length ' + buf.byteLength + ' for ' + n + ' payload bytes';
    if (v.getUint32(12 + n) !== fnvBytes(b, 12 + n)) return 'binary checksum mismatch';
    if (v.getUint32(4) !== sidNum) return 'binary message of socket ' + v.getUint32(4) + ' received by ' + sidNum;
    return v.getUint32(0);
  }

  // Handlers run one operation of their own now and then.
  function inner(where) {
    if (!on.inner || depth > 2 || budget <= 0 || rnd(4) !== 0) return;
    --budget;
    ++stats.inner;
    runOne(where);
  }
  // Every handler: counted entry, depth, faults of the check itself.
  function handler(fn) {
    return function (a) {
      ++entries;
      ++depth;
      try {
        return fn.call(this, a);
      } catch (e) {
        problem('a handler threw: ' + e + (e && e.stack ? '\n' + e.stack : ''));
      } finally {
        --depth;
      }
    };
  }

  // ---- XMLHttpRequest ------------------------------------------------------------

  // A record per object: `cur` is its live request {n, rid, route, state,
  // terminal}; states: opened, sent, ended (a terminal event came), done
  // (loadend came).
  function xhrRecord() {
    var R = {id: 'x' + (++serial), x: new XMLHttpRequest(), cur: null, opening: null, inSend: false, n: 0,
             reopenIn: null};
    var x = R.x;
    function live(name) {
      var q = R.opening || R.cur;
      if (!q) problem(R.id + ': ' + name + ' before any open');
      return q;
    }
    // A handler that opens the object again ends its request there: the
    // rest of that request's events (load, loadend) never come, and every
    // event after it is the new request's, whenever it comes.
    function reopenHere(q, name) {
      var fixed = R.reopenIn;
      if (!fixed || fixed.event !== name || R.cur !== q || R.opening) return;
      R.reopenIn = null;
      note(xhrOpenSend(R, fixed.route) + ' (in ' + R.id + '.on' + name + ')');
    }
    // abort() of the object's request, ended or ending, inside one of its
    // handlers: readyState 0 at once, and no event of its own (the events
    // still to come of the request come as before).
    function abortEnded(q, name) {
      if (!on.abortEnded || R.cur !== q || R.opening || rnd(5) !== 0) return;
      var mark = entries;
      x.abort();
      ++stats.abortsOfEnded;
      q.abortedEnded = true;
      note(R.id + '.abort() inside on' + name + ' of request ' + q.n + ' (' + q.state + ')');
      if (entries !== mark) problem(R.id + ' request ' + q.n + ' (' + q.route + '): abort() inside on' + name + ' fired events');
      if (x.readyState !== 0) {
        problem(R.id + ' request ' + q.n + ' (' + q.route + '): readyState ' + x.readyState + ' right after abort() inside on' + name);
      }
    }
    x.onreadystatechange = handler(function () {
      var q = live('readystatechange');
      if (!q) return;
      if (q.state === 'sent' && x.readyState === 4) {
        q.state = 'responding';
      } else if (q.state !== 'opening' && !(q.state === 'opened' && x.readyState === 1)) {
        problem(R.id + ' request ' + q.n + ' (' + q.route + '): readystatechange ' + x.readyState + ' while ' + q.state);
      }
      inner(R.id + '.onreadystatechange');
      if (q.state === 'responding' && x.readyState === 4) abortEnded(q, 'readystatechange');
      if (q.state === 'responding') reopenHere(q, 'readystatechange');
    });
    x.onloadstart = handler(function () {
      var q = live('loadstart');
      if (!q) return;
      if (!R.inSend || q.state !== 'opened') {
        problem(R.id + ' request ' + q.n + ' (' + q.route + '): loadstart ' + (R.inSend ? 'while ' + q.state : 'outside send'));
      }
      q.state = 'sent';
      inner(R.id + '.onloadstart');
    });
    function terminal(name, check) {
      return handler(function () {
        var q = live(name);
        if (!q) return;
        if (q.state !== 'sent' && q.state !== 'responding') {
          problem(R.id + ' request ' + q.n + ' (' + q.route + '): ' + name + ' while ' + q.state +
                  (q.terminal ? ' (after ' + q.terminal + ')' : ''));
        } else {
          q.state = 'ended';
          q.terminal = name;
          if (check && q === R.cur) check(q);  // (a request opened since shows its own state)
        }
        inner(R.id + '.on' + name);
        if (name !== 'abort') abortEnded(q, name);
        reopenHere(q, name);
      });
    }
    x.onload = terminal('load', function (q) { ++stats.loads; checkLoad(R, q); });
    x.onerror = terminal('error', function (q) {
      if (!q.mayFail) problem(R.id + ' request ' + q.n + ' (' + q.route + '): error');
    });
    x.onabort = terminal('abort', function (q) {
      if (!q.aborting) problem(R.id + ' request ' + q.n + ' (' + q.route + '): abort outside abort()');
    });
    x.ontimeout = terminal('timeout', function (q) {
      ++stats.timeouts;
      if (!q.timeout) problem(R.id + ' request ' + q.n + ' (' + q.route + '): timeout without a timeout');
    });
    x.onloadend = handler(function () {
      var q = live('loadend');
      if (!q) return;
      if (q.state !== 'ended') {
        problem(R.id + ' request ' + q.n + ' (' + q.route + '): loadend while ' + q.state +
                (q.terminal ? ' (after ' + q.terminal + ')' : ''));
      }
      q.state = 'done';
      inner(R.id + '.onloadend');
      abortEnded(q, 'loadend');
    });
    return R;
  }

  function checkLoad(R, q) {
    var x = R.x;
    var where = R.id + ' request ' + q.n + ' (' + q.route + '): load ';
    var text = x.responseType === 'arraybuffer' ? null : x.responseText;
    if (q.abortedEnded) {
      // aborted inside its readystatechange 4: unsent, the answer let go
      if (x.readyState !== 0) problem(where + 'at readyState ' + x.readyState + ' after abort()');
      return;
    }
    if (x.readyState !== 4) problem(where + 'at readyState ' + x.readyState);
    if (q.emptyOk && text === '') return;
    if (q.expect === 'echo') {
      var answer = q.rtype === 'json' ? x.response : (function () { try { return JSON.parse(text); } catch (e) { return null; } })();
      if (!answer || typeof answer.path !== 'string' || answer.path.indexOf('rid=' + q.rid) < 0) {
        problem(where + 'with another answer: ' + JSON.stringify(answer ? answer.path || answer : text).substring(0, 120));
      } else if (q.body !== undefined && answer.body !== q.body) {
        problem(where + 'with a body of ' + String(answer.body).length + ' chars for ' + q.body.length);
      }
    } else if (q.expect === 'slow') {
      if (text !== 'slow') problem(where + 'with "' + String(text).substring(0, 60) + '" for a slow answer');
    } else if (q.expect === 'status') {
      if (x.status !== 404 || text !== 'status 404') problem(where + 'with ' + x.status + ' "' + String(text).substring(0, 60) + '"');
    } else if (q.expect === 'bytes' || q.expect === 'file') {
      if (x.status !== 200) problem(where + 'with status ' + x.status);
      var buf = x.response;
      if (!(buf instanceof ArrayBuffer)) { problem(where + 'without an ArrayBuffer'); return; }
      if (buf.byteLength !== q.size) { problem(where + 'with ' + buf.byteLength + ' bytes for ' + q.size); return; }
      var b = new Uint8Array(buf);
      for (var i = 0; i < b.length; ++i) {
        var want = q.expect === 'bytes' ? i % 256 : (i * 7 + q.seed) % 251;
        if (b[i] !== want) { problem(where + 'byte ' + i + ' is ' + b[i] + ', not ' + want); return; }
      }
    }
  }

  // A request the object is given: its route, the URL, what its answer shows.
  function route(q) {
    var r = rnd(q.slowAllowed ? 8 : 7);
    var rid = q.rid;
    switch (r) {
      case 0:
        q.route = 'echo'; q.expect = 'echo'; q.url = CFG.http + '/echo?rid=' + rid;
        q.rtype = pick(['text', 'json']);
        return;
      case 1:
        q.route = 'post'; q.expect = 'echo'; q.method = 'POST'; q.url = CFG.http + '/echo?rid=' + rid;
        q.body = bodyText('p' + rid, 0, size() % 30000); q.rtype = 'text';
        return;
      case 2:
        q.size = pick([0, 10, 1000, 70000]); q.route = 'bytes ' + q.size; q.expect = 'bytes';
        q.url = CFG.http + '/bytes/' + q.size + '?rid=' + rid; q.rtype = 'arraybuffer';
        return;
      case 3: {
        q.size = pick([100, 40000, 300000]); q.seed = rnd(200);
        var cut = coin() ? rnd(q.size) : -1;
        q.route = 'file ' + q.size + (cut >= 0 ? ' cut at ' + cut : ''); q.expect = 'file';
        q.url = CFG.http + '/file?size=' + q.size + '&seed=' + q.seed + '&delay=' + pick([0, 0, 5]) +
                (cut >= 0 ? '&cut=' + cut : '') + '&rid=' + rid;
        q.rtype = 'arraybuffer'; q.mayFail = cut >= 0;
        return;
      }
      case 4:
        q.route = 'status 404'; q.expect = 'status'; q.url = CFG.http + '/status/404?rid=' + rid; q.rtype = 'text';
        return;
      case 5: {
        var cutAt = coin() ? rnd(400) : '-';
        var delay = pick([0, 0, 20, 100]);
        q.route = 'proxy cut ' + cutAt + ' delay ' + delay; q.expect = 'echo'; q.rtype = 'text';
        q.url = CFG.proxy + '/via/' + CFG.httpPort + '/' + cutAt + '/' + delay + '/echo?rid=' + rid;
        q.mayFail = cutAt !== '-';
        // libcurl takes an HTTP/1.0 answer cut inside its header lines
        // (before the length) for a whole answer without a body.
        q.emptyOk = cutAt !== '-' && cutAt < 200;
        return;
      }
      case 6:
      default:
        q.ms = pick([30, 200, 600]);
        q.route = 'slow ' + q.ms; q.expect = 'slow'; q.url = CFG.http + '/slow/' + q.ms + '?rid=' + rid;
        q.rtype = 'text';
        return;
    }
  }

  // Whether the object's last request timed out (and the object may not be
  // used again with the switch off).
  function afterTimeout(R) { return R.cur && R.cur.terminal === 'timeout'; }
  function usable(R) { return on.reuseAfterTimeout || !afterTimeout(R); }

  // Requests of a known end, for the fixed runs (life.reopen).
  var FIXED = {
    echo: function (q) {
      q.route = 'echo'; q.expect = 'echo'; q.url = CFG.http + '/echo?rid=' + q.rid; q.rtype = 'text';
    },
    cut: function (q) {
      q.size = 300000; q.seed = 7; q.route = 'file 300000 cut at 1000'; q.expect = 'file'; q.mayFail = true;
      q.url = CFG.http + '/file?size=300000&seed=7&cut=1000&rid=' + q.rid; q.rtype = 'arraybuffer';
    },
    late: function (q) {
      q.ms = 600; q.route = 'slow 600'; q.expect = 'slow'; q.url = CFG.http + '/slow/600?rid=' + q.rid;
      q.rtype = 'text'; q.timeout = 60;
    },
  };

  // Opens and sends a request on R: a random one, or the FIXED one named.
  function xhrOpenSend(R, fixed) {
    var x = R.x;
    var q = {n: ++R.n, rid: ++serial, state: 'opening', method: 'GET'};
    q.slowAllowed = true;
    if (fixed) {
      FIXED[fixed](q);
    } else {
      route(q);
      if (rnd(3) === 0 || q.expect === 'slow') q.timeout = pick([60, 150, 400]);
    }
    R.opening = q;
    var opened;
    try {
      opened = x.open(q.method, q.url);
    } finally {
      R.opening = null;
    }
    if (!opened) return R.id + '.open refused (' + (R.cur ? R.cur.state : 'new') + ')';
    q.state = 'opened';
    if (R.cur && R.cur.state !== 'done') {
      if (R.cur.terminal === 'timeout') ++stats.reused;
    }
    R.cur = q;
    x.responseType = q.rtype;
    x.timeout = q.timeout || 0;
    if (!fixed && rnd(12) === 0) return R.id + '.open(' + q.method + ', ' + q.route + ') without send';
    return xhrSend(R, q);
  }

  function xhrSend(R, q) {
    R.inSend = true;
    try {
      if (q.body !== undefined) R.x.send(q.body); else R.x.send();
    } finally {
      R.inSend = false;
    }
    if (q.state === 'opened') problem(R.id + ' request ' + q.n + ' (' + q.route + '): send gave no loadstart');
    return R.id + '.open(' + q.method + ', ' + q.route + ').send()' + (q.timeout ? ' timeout ' + q.timeout : '');
  }

  var xhrOps = {
    xhr: function () {
      // A new object, or one the script holds again.
      var R = null;
      if (xhrs.length && rnd(3) !== 0) {
        R = pick(xhrs);
        if (!usable(R)) return R.id + ' timed out: not used again';
        if (R.inAbort && !on.reopenInAbort) return R.id + ' in its abort(): not opened again';
        if (R.cur && R.cur.state === 'opened') return xhrSend(R, R.cur);
      } else {
        R = xhrRecord();
        xhrs.push(R);
        if (xhrs.length > LIMIT.xhr) xhrs.shift();
      }
      return xhrOpenSend(R);
    },
    abort: function () {
      var R = pick(xhrs);
      if (!R || !R.cur) return 'no request to abort';
      var q = R.cur;
      if (!on.abortFinished && q.state !== 'sent') return R.id + ' not in flight: not aborted';
      if (!usable(R)) return R.id + ' timed out: not aborted';
      // Inside open() (a handler of its readystatechange) the object's
      // request is the one being opened, not sent.
      var was = R.opening ? 'opening' : q.state;
      var sent = was !== 'opened' && was !== 'opening';
      q.aborting = true;
      R.inAbort = true;
      try {
        R.x.abort();
      } finally {
        R.inAbort = false;
      }
      // Sent (in flight or ended): unsent at once, unless a handler of its
      // events opened a new request.
      if (on.abortEnded && sent && R.cur === q && !R.opening && R.x.readyState !== 0) {
        problem(R.id + ' request ' + q.n + ' (' + q.route + '): readyState ' + R.x.readyState + ' right after abort() (' + was + ')');
      }
      if (sent && was !== 'sent') {
        ++stats.abortsOfEnded;
        q.abortedEnded = true;  // (its load, when still to come, finds the object unsent)
      }
      return R.id + '.abort() of request ' + q.n + ' (' + was + ')';
    },
  };

  // ---- WebSocket -----------------------------------------------------------------

  function wsRecord() {
    var kind = rnd(6);
    var S = {id: 'w' + (++serial), sidNum: serial, opened: false, closeCalled: false, closedWhile: -1, closed: false,
             sent: 0, received: 0, greetNext: 0, kind: '', cut: false};
    var path;
    if (kind === 0) {
      path = '/greet/' + pick([1, 5, 40]);
      S.kind = 'greet';
    } else if (kind === 1) {
      var cut = rnd(3000);
      S.kind = 'proxy cut ' + cut;
      S.cut = true;
      path = '/via/' + CFG.wsPort + '/' + cut + '/' + pick([0, 10]) + '/echo';
    } else if (kind === 2) {
      S.kind = 'proxy slow';
      path = '/via/' + CFG.wsPort + '/-/' + pick([10, 40]) + '/echo';
    } else {
      S.kind = 'echo';
      path = '/echo';
    }
    S.url = (S.kind.indexOf('proxy') === 0 ? CFG.proxyWs : CFG.ws) + path;
    var ws = S.ws = new WebSocket(S.url);
    var where = function (what) { return S.id + ' (' + S.kind + '): ' + what; };
    function common(e, type) {
      if (e === undefined || e === null) { problem(where(type + ' without an event')); return false; }
      if (e.type !== type) problem(where(type + ' event of type ' + e.type));
      if (e.target !== ws) problem(where(type + ' event without its target'));
      if (S.closed) problem(where(type + ' after close'));
      return true;
    }
    ws.onopen = handler(function (e) {
      common(e, 'open');
      if (S.opened) problem(where('opened twice'));
      if (S.closeCalled && on.wsOpenAfterClose) problem(where('open after close() (called at readyState ' + S.closedWhile + ')'));
      S.opened = true;
      inner(S.id + '.onopen');
    });
    ws.onmessage = handler(function (e) {
      if (!common(e, 'message')) return;
      ++stats.wsMessages;
      if (!S.opened) problem(where('message before open'));
      if (S.closeCalled && on.closeEarly) problem(where('message after close() (called at readyState ' + S.closedWhile + ')'));
      var data = e.data;
      var seq;
      if (typeof data === 'string' && data.charAt(0) === 'g') {
        var parts = data.split('|');
        if (Number(parts[1]) !== S.greetNext) problem(where('greeting ' + parts[1] + ' for ' + S.greetNext));
        S.greetNext = Number(parts[1]) + 1;
      } else {
        seq = typeof data === 'string' ? readText(data, S.id) : readBinary(data, S.sidNum);
        if (typeof seq !== 'number') { problem(where('message not whole: ' + seq)); ++S.received; }
        else if (seq !== S.received) problem(where('message ' + seq + ' for ' + S.received + ' (sent ' + S.sent + ')'));
        else ++S.received;
      }
      inner(S.id + '.onmessage');
    });
    ws.onerror = handler(function (e) {
      common(e, 'error');
      inner(S.id + '.onerror');
    });
    ws.onclose = handler(function (e) {
      common(e, 'close');
      S.closed = true;
      if (ws.readyState !== 3) problem(where('close at readyState ' + ws.readyState));
      if (S.cut && S.received < S.sent) ++stats.cutMessages;
      inner(S.id + '.onclose');
    });
    return S;
  }

  function wsSend(S) {
    var ws = S.ws;
    if (ws.readyState !== 1 || S.closeCalled) return false;
    var n = size();
    if (coin()) ws.send(textMessage(S.id, S.sent, n));
    else {
      var b = binaryMessage(S.sidNum, S.sent, n);
      ws.send(coin() ? b : b.buffer);
    }
    ++S.sent;
    return true;
  }

  var wsOps = {
    ws: function () {
      var S = wsRecord();
      sockets.push(S);
      if (sockets.length > LIMIT.ws) sockets.shift();
      return S.id + ' = new WebSocket(' + S.kind + ')';
    },
    wsSend: function () {
      var S = pick(sockets);
      if (!S) return 'no socket';
      var count = 1 + rnd(6);
      var sent = 0;
      for (var i = 0; i < count; ++i) if (wsSend(S)) ++sent;
      return S.id + ' sent ' + sent + ' (readyState ' + S.ws.readyState + ')';
    },
    wsClose: function () {
      var S = pick(sockets);
      if (!S) return 'no socket';
      var rs = S.ws.readyState;
      if (rs === 0 && !on.closeEarly) return S.id + ' connecting: not closed';
      if (!S.closeCalled) { S.closeCalled = true; S.closedWhile = rs; }
      if (rs === 0) ++stats.closedConnecting;
      var form = rnd(4);
      if (form === 0) S.ws.close();
      else if (form === 1) S.ws.close(4000 + rnd(10));
      else if (form === 2) S.ws.close('bye');
      else S.ws.close(1000, 'done');
      return S.id + '.close() form ' + form + ' at readyState ' + rs;
    },
  };

  // ---- SocketIO ------------------------------------------------------------------

  // The Socket.IO peers a client joins: socket.io 1.x, and 0.9 with its
  // kind on.
  function sioHost() { return on.sio09 && coin() ? CFG.sio09 : CFG.sio; }

  // A client of namespace `ns` on `host` (a Socket.IO peer, or a server
  // whose handshake fails).
  function sioRecord(ns, host) {
    var C = {id: 's' + (++serial), ns: ns, host: host, state: 'connecting', joins: 0, sent: 0, received: 0, left: false,
             listening: true, ordered: true, inCall: false, rootsAsked: 0, rootsHeard: 0, rootAfter: false,
             makeRoot: false};
    // What the end of the run checks: heard "connect", "error" or
    // "disconnect"; its join ended ("disconnect").
    var heard = C.heard = {id: C.id, ns: ns, refused: host === CFG.sioRefused, heard: '', ended: false};
    sioAll.push(heard);
    var c = C.c = SocketIO.connect(host + ns);
    var reply = ns === '/' ? 'echo' : 'news';
    C.reply = reply;
    var where = function (what) { return C.id + ' (' + ns + '): ' + what; };
    function after(name) {
      if (C.left) problem(where(name + ' after disconnect'));
    }
    c.on('connect', handler(function () {
      after('connect');
      ++C.joins;
      if (C.joins > 1 && on.sioJoins) problem(where('connect ' + C.joins + ' times'));
      if (C.state === 'connecting') C.state = 'connected';
      heard.heard = heard.heard || 'connect';
      if (on.sioRootAfter && ns === '/' && C.state === 'connected') {
        // The server's count of root joins on this connection, answered
        // after every echo sent before it.
        ++C.rootsAsked;
        C.inCall = true;
        try { c.emit('roots'); } finally { C.inCall = false; }
        if (C.rootAfter) {
          for (var i = 1 + rnd(3); i > 0; --i) sioEmit(C);
        }
      }
      if (C.makeRoot && !ending) {
        C.makeRoot = false;
        sioRootAfter(C, 'in ' + C.id + ' connect');
      }
      inner(C.id + ' connect');
    }));
    c.on('roots', handler(function (data) {
      after('roots');
      ++C.rootsHeard;
      if (C.rootsHeard > C.rootsAsked) problem(where('"roots" answered ' + C.rootsHeard + ' times for ' + C.rootsAsked));
      if (String(data) !== '1') problem(where('the server counts ' + data + ' root joins on the connection'));
      if (C.rootAfter) ++stats.sioRootsAnswered;
    }));
    C.onReply = handler(function (data) {
      after(reply);
      if (!C.listening && on.sioNullListener) problem(where(reply + ' reached a listener removed by on(name, null)'));
      var text;
      try { text = JSON.parse(data); } catch (e) { text = data; }
      var seq = typeof text === 'string' ? readText(text, C.id) : 'not a string: ' + data;
      if (typeof seq !== 'number') {
        if (on.sioJoins || String(seq).indexOf('received by') < 0) problem(where(reply + ' not its own: ' + seq));
      } else if (C.ordered && seq !== C.received) {
        problem(where(reply + ' ' + seq + ' for ' + C.received + ' (sent ' + C.sent + ')'));
      } else {
        C.received = seq + 1;
        ++stats.sioEchoes;
        if (host === CFG.sio09) ++stats.sio09Echoes;
      }
      inner(C.id + ' ' + reply);
    });
    c.on(reply, C.onReply);
    c.on('disconnect', handler(function () {
      if (on.sioOneDisconnect || !C.left) after('disconnect');
      C.left = true;
      C.state = 'left';
      heard.heard = heard.heard || 'disconnect';
      heard.ended = true;
      // A game reconnects from here: the new client gets a connection of
      // its own (this one is ending) and is a client like any other.
      if (on.sioInDisconnect && !ending && stats.sioMadeInDisconnect < LIMIT.madeInDisconnect && rnd(2) === 0) {
        ++stats.sioMadeInDisconnect;
        var again = sioRecord(pick(['/', '/chat']), host);
        clients.push(again);
        if (clients.length > LIMIT.sio) clients.shift();
        note(again.id + ' = SocketIO.connect(' + again.ns + (again.heard.refused ? ', refused' : '') + ') (in ' + C.id + ' disconnect)');
      }
      inner(C.id + ' disconnect');
    }));
    c.on('error', handler(function (data) {
      if (C.left && !C.inCall) problem(where('error "' + data + '" after disconnect'));
      if (!C.inCall) heard.heard = heard.heard || 'error';
      C.lastError = data;
    }));
    return C;
  }

  function sioEmit(C) {
    var payload = textMessage(C.id, C.sent, size() % 3000);
    C.lastError = undefined;
    C.inCall = true;
    try {
      C.c.emit('echo', payload);
    } finally {
      C.inCall = false;
    }
    if (C.lastError === undefined && C.state === 'connected') ++C.sent;
    else if (C.lastError === undefined) C.ordered = false;  // sent before the model saw it join
  }

  // A root client on the connection of the /chat client C (joined, or
  // inside its "connect"): the server joined that connection to the root
  // namespace at open.
  function sioRootAfter(C, where) {
    var R = sioRecord('/', C.host);
    R.rootAfter = true;
    ++stats.sioRootsAfter;
    clients.push(R);
    if (clients.length > LIMIT.sio) clients.shift();
    note(R.id + ' = SocketIO.connect(/) after ' + C.id + ' (/chat) (' + where + ')');
    return R;
  }

  var sioOps = {
    sio: function () {
      var C = sioRecord(pick(['/', '/chat']), sioHost());
      clients.push(C);
      if (clients.length > LIMIT.sio) clients.shift();
      return C.id + ' = SocketIO.connect(' + C.ns + ')';
    },
    // A client of a server whose handshake fails: "error", then "disconnect".
    sioRefused: function () {
      var C = sioRecord(pick(['/', '/chat']), CFG.sioRefused);
      ++stats.sioRefused;
      clients.push(C);
      if (clients.length > LIMIT.sio) clients.shift();
      return C.id + ' = SocketIO.connect(' + C.ns + ', refused)';
    },
    // The server cuts a client's transport (no packet): every client of the
    // connection hears "disconnect".
    sioCut: function () {
      var C = pick(clients.filter(function (D) { return D.ns === '/' && D.state === 'connected' && D.host === CFG.sio; }));
      if (!C) return 'no joined root client';
      ++stats.sioCuts;
      C.inCall = true;
      try { C.c.emit('cut'); } finally { C.inCall = false; }
      return C.id + ".emit('cut')";
    },
    sioEmit: function () {
      var C = pick(clients);
      if (!C) return 'no client';
      var count = 1 + rnd(4);
      for (var i = 0; i < count; ++i) sioEmit(C);
      return C.id + ' emitted ' + count + ' (' + C.state + ')';
    },
    sioLeave: function () {
      var C = pick(clients);
      if (!C) return 'no client';
      if (coin() && C.ns === '/') {
        C.inCall = true;
        try { C.c.emit('bye'); } finally { C.inCall = false; }
        return C.id + ".emit('bye')";
      }
      C.inCall = true;
      try { C.c.disconnect(); } finally { C.inCall = false; }
      if (!C.left) C.state = 'leaving';
      return C.id + '.disconnect()';
    },
    // A root client made after a /chat client joined its connection, or
    // (when none is joined) inside the "connect" of a new /chat client.
    sioRootAfter: function () {
      var C = pick(clients.filter(function (D) {
        return D.ns === '/chat' && D.state === 'connected' && D.host !== CFG.sioRefused;
      }));
      if (C) return sioRootAfter(C, 'joined').id;
      C = sioRecord('/chat', sioHost());
      C.makeRoot = true;
      clients.push(C);
      if (clients.length > LIMIT.sio) clients.shift();
      return C.id + ' = SocketIO.connect(/chat), a root client in its connect';
    },
    sioNullListener: function () {
      var C = pick(clients);
      if (!C) return 'no client';
      if (C.listening) {
        C.c.on(C.reply, null);
        C.listening = false;
        C.ordered = false;
        return C.id + ".on('" + C.reply + "', null)";
      }
      C.c.on(C.reply, C.onReply);
      C.listening = true;
      return C.id + ".on('" + C.reply + "', listener)";
    },
  };

  // ---- dropping and collecting ---------------------------------------------------

  var typeTrap = false;
  function setTypeTrap(onOff) {
    if (onOff === typeTrap) return;
    typeTrap = onOff;
    if (onOff) {
      // A setter for "type" on every object's prototype that collects: an
      // object native code made and still fills must survive it.
      Object.defineProperty(Object.prototype, 'type', {
        configurable: true,
        get: function () { return undefined; },
        set: function (v) {
          Object.defineProperty(this, 'type', {value: v, writable: true, enumerable: true, configurable: true});
          ++stats.typeTrap;
          __jsb_gc__();
        },
      });
    } else {
      delete Object.prototype.type;
    }
  }

  var otherOps = {
    drop: function () {
      var lists = [xhrs, sockets, clients];
      var list = pick(lists);
      if (!list.length) return 'nothing to drop';
      var item = list.splice(rnd(list.length), 1)[0];
      return 'drop ' + item.id;
    },
    gc: function () {
      if (depth > 0) ++stats.gcInHandler;
      __jsb_gc__();
      return 'gc()';
    },
    typeGC: function () {
      setTypeTrap(!typeTrap);
      return 'collecting "type" setter ' + (typeTrap ? 'on' : 'off');
    },
  };

  var ops = {};
  [xhrOps, wsOps, sioOps, otherOps].forEach(function (table) {
    Object.keys(table).forEach(function (k) { ops[k] = table[k]; });
  });
  // Operations by kind; a kind's switch turns its operations (or its check) on.
  var KINDS = {
    xhr: ['xhr', 'xhr', 'xhr', 'abort'], ws: ['ws', 'wsSend', 'wsSend', 'wsSend', 'wsClose'],
    sio: ['sio', 'sioEmit', 'sioEmit', 'sioLeave'], sioNullListener: ['sioNullListener'],
    sioCut: ['sioCut'], sioRefused: ['sioRefused'], sioRootAfter: ['sioRootAfter', 'sioRootAfter'],
    drop: ['drop'], collect: ['gc', 'gc'], typeGC: ['typeGC'],
  };
  var table = [];

  function runOne(where) {
    var name = pick(table);
    var text;
    try {
      text = ops[name]();
    } catch (e) {
      text = 'threw ' + e;
      problem(name + ' threw ' + e + (e && e.stack ? '\n' + e.stack : ''));
    }
    note(name + ': ' + text + (where ? ' (in ' + where + ')' : ''));
  }

  return {
    start: function (seed, kindsOn) {
      state = (seed * 2654435761) >>> 0 || 1;
      kinds = kindsOn;
      kinds.forEach(function (k) { on[k] = true; });
      table = [];
      kinds.forEach(function (k) { (KINDS[k] || []).forEach(function (op) { table.push(op); }); });
      if (!table.length) table.push('gc');
    },
    step: function () {
      ++entries;
      budget = 6;
      runOne('');
      if (rnd(3) === 0) runOne('');
    },
    // A fixed run of a new object, without random operations: request
    // `first` (a FIXED name) is sent, and inside its event `event` the
    // object is opened and sent again with `second`.
    reopen: function (first, event, second) {
      var R = reopenRun = xhrRecord();
      R.reopenIn = {event: event, route: second};
      note(xhrOpenSend(R, first));
    },
    // Where the fixed run's object stands: "<request> <state> <terminal>".
    reopened: function () {
      var q = reopenRun.cur;
      return q.n + ' ' + q.state + ' ' + (q.terminal || '');
    },
    // The end of a run: the collecting setter goes, sockets stay as they are.
    finish: function () { setTypeTrap(false); },
    // The steps are over: handlers make no more clients and run no more
    // operations.
    settle: function () { ending = true; budget = 0; },
    // A run that ends with a restart or an exit: one /chat client on each
    // Socket.IO server, kept out of the random operations, to be joined
    // when the last turn comes (life.endTurn). Handlers make no more
    // clients (one of the same namespace would end it).
    prepareEnd: function () {
      ending = true;
      endClients = [CFG.sio, CFG.sio09].map(function (host) {
        var C = sioRecord('/chat', host);
        note(C.id + ' = SocketIO.connect(/chat) for the last turn');
        return C;
      });
    },
    // The prepared clients not joined yet ('' once both are). One whose
    // connection ended meanwhile (the work of the steps cut it, or the
    // server let it go) is made again.
    endUnjoined: function () {
      endClients = endClients.map(function (C) {
        if (C.state !== 'left') return C;
        var again = sioRecord('/chat', C.host);
        note(again.id + ' = SocketIO.connect(/chat) for the last turn, ' + C.id + ' left');
        return again;
      });
      return endClients.filter(function (C) { return C.state !== 'connected'; })
          .map(function (C) { return C.id + ' ' + C.state + (C.heard.heard ? ' heard ' + C.heard.heard : ''); })
          .join(', ');
    },
    // The last turn, before the restart or the exit the caller adds to it:
    // a root client on each prepared /chat client's connection (its
    // connect waits for a later turn), and the second /chat client leaves
    // while its root client keeps the connection (its close waits too).
    // Answers what it queued: "roots R, left L".
    endTurn: function () {
      var roots = 0;
      var left = 0;
      endClients.forEach(function (C, i) {
        if (C.state !== 'connected') return;
        note(sioRootAfter(C, 'last turn').id + ' made in the last turn');
        ++roots;
        if (i === 1) {
          C.inCall = true;
          try { C.c.disconnect(); } finally { C.inCall = false; }
          note(C.id + '.disconnect() in the last turn');
          ++left;
        }
      });
      return 'roots ' + roots + ', left ' + left;
    },
    // The clients that have heard none of "connect", "error", "disconnect".
    unheard: function () {
      return sioAll.filter(function (h) { return !h.heard; })
          .map(function (h) { return h.id + ' (' + h.ns + (h.refused ? ', refused' : '') + ')'; }).join(', ');
    },
    // Every client the script still holds leaves; the number of clients
    // whose join has not ended (those dropped while joined stay).
    leave: function () {
      clients.forEach(function (C) {
        C.inCall = true;
        try { C.c.disconnect(); } finally { C.inCall = false; }
      });
      return sioAll.filter(function (h) { return !h.ended; }).length;
    },
    // The clients whose join has not ended: only they may still be rooted.
    joined: function () { return sioAll.filter(function (h) { return !h.ended; }).length; },
    stats: function () { return JSON.stringify(stats); },
    // What the run should have gone through with its kinds on, and did not
    // (echoes may all be cut short in a run: they are counted, not required).
    missed: function () {
      var wanted = [['inner', 'inner'], ['xhr', 'loads']];
      if (on.inner && on.collect) wanted.push(['collect', 'gcInHandler']);
      if (on.xhr) wanted.push(['abortEnded', 'abortsOfEnded']);
      if (on.sio && on.sioRefused) wanted.push(['sioInDisconnect', 'sioMadeInDisconnect']);
      if (on.sio) wanted.push(['sioRootAfter', 'sioRootsAnswered'], ['sio09', 'sio09Echoes']);
      return wanted.filter(function (w) { return on[w[0]] && !stats[w[1]]; })
          .map(function (w) { return w[1]; }).join(', ');
    },
  };
})();
