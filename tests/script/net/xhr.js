// XMLHttpRequest against the local HTTP peer (ports from the environment):
// ready states, event order, response types, abort, time-out, reuse.
var HTTP = 'http://127.0.0.1:' + env('TARVO_HTTP_PORT');
var HTTPS = 'https://127.0.0.1:' + env('TARVO_HTTPS_PORT');

// A request whose every event is recorded as "name@readyState".
function recorded() {
  var xhr = new XMLHttpRequest();
  xhr.events = [];
  ['onloadstart', 'onload', 'onloadend', 'onreadystatechange', 'onabort', 'onerror', 'ontimeout'].forEach(function (name) {
    xhr[name] = function () { xhr.events.push(name.substring(2) + '@' + xhr.readyState); };
  });
  return xhr;
}

function ended(xhr) {
  return function () { return xhr.events.indexOf('loadend@' + xhr.readyState) >= 0 || xhr.events.some(function (e) { return e.indexOf('loadend') === 0; }); };
}

function run(method, path, body, setup) {
  var xhr = recorded();
  assert(xhr.open(method, path.indexOf('://') > 0 ? path : HTTP + path), 'open');
  if (setup) setup(xhr);
  xhr.send(body);
  assert(waitFor(ended(xhr), 15000), 'no loadend for ' + method + ' ' + path);
  return xhr;
}

test('GET: ready states, event order, status and headers', function () {
  var xhr = run('GET', '/small');
  assertEqual(xhr.events.join(' '), 'readystatechange@1 loadstart@1 readystatechange@4 load@4 loadend@4');
  assertEqual(xhr.readyState, 4);
  assertEqual(xhr.status, 200);
  assertEqual(xhr.statusText, 'OK');
  assertEqual(xhr.responseText, 'ok');
  assertEqual(xhr.response, 'ok');
  assertEqual(xhr.getResponseHeader('CONTENT-TYPE'), 'text/plain');
  assertEqual(xhr.getResponseHeader('x-method'), 'GET');
  assertEqual(xhr.getResponseHeader('missing'), '');
  assert(xhr.getAllResponseHeaders().indexOf('content-type: text/plain\n') >= 0, xhr.getAllResponseHeaders());
  assertEqual(xhr.__mimeType, 'text/plain');
  xhr.overrideMimeType('application/x-test');
  assertEqual(xhr.__mimeType, 'application/x-test');
  assertEqual(xhr.responseXML, null);
});

test('method x status table', function () {
  var methods = ['GET', 'post', 'Put', 'HEAD', 'delete'];
  var statuses = [200, 201, 404, 500];
  var texts = {200: 'OK', 201: 'Created', 404: 'Not Found', 500: 'Internal Server Error'};
  methods.forEach(function (m) {
    statuses.forEach(function (code) {
      var xhr = run(m, '/status/' + code);
      var where = m + ' ' + code;
      assertEqual(xhr.status, code, where);
      assertEqual(xhr.statusText, texts[code], where);
      assertEqual(xhr.getResponseHeader('X-Method'), m.toUpperCase(), where);
      assertEqual(xhr.responseText, m === 'HEAD' ? '' : 'status ' + code, where);
      assertEqual(xhr.events.join(' '), 'readystatechange@1 loadstart@1 readystatechange@4 load@4 loadend@4', where);
    });
  });
});

test('unknown methods fail with onerror', function () {
  var xhr = run('PATCH', '/small');
  assertEqual(xhr.events.join(' '), 'readystatechange@1 loadstart@1 error@1 loadend@1');
  assertEqual(xhr.status, 0);
  assertEqual(xhr.statusText, '');
});

test('bodies: strings, typed arrays, array buffers; GET sends none', function () {
  var post = run('POST', '/echo', 'hello');
  assertEqual(JSON.parse(post.responseText).body, 'hello');
  var bytes = new Uint8Array([9, 65, 66, 67, 9]);
  var typed = run('PUT', '/echo', bytes.subarray(1, 4));
  assertEqual(JSON.parse(typed.responseText).body, 'ABC');
  var buffer = run('POST', '/echo', new Uint8Array([68, 69]).buffer);
  assertEqual(JSON.parse(buffer.responseText).body, 'DE');
  var get = run('GET', '/echo', 'ignored');
  assertEqual(JSON.parse(get.responseText).body, '');
  var log = captureLog(function () {
    var xhr = new XMLHttpRequest();
    xhr.open('POST', HTTP + '/echo');
    xhr.send(42);
  });
  assert(log.indexOf("args[0] type: number isn't supported!") >= 0, log);
});

test('request headers: repeated names join, bad ones are refused', function () {
  var log = '';
  var xhr;
  log = captureLog(function () {
    xhr = run('GET', '/echo', null, function (x) {
      x.setRequestHeader('X-Twice', '1');
      x.setRequestHeader('X-Twice', '2');
      x.setRequestHeader('x-twice', '3');
      x.setRequestHeader('X-Bad', 'a\r\nX-Injected: 1');
      x.setRequestHeader('Bad Name', 'v');
    });
  });
  var headers = JSON.parse(xhr.responseText).headers.map(function (h) { return h[0] + '=' + h[1]; });
  assert(headers.indexOf('X-Twice=1,2') >= 0, headers.join(';'));
  assert(headers.indexOf('x-twice=3') >= 0, headers.join(';'));
  assert(!headers.some(function (h) { return /Injected|Bad/.test(h); }), headers.join(';'));
  assert(log.indexOf('XMLHttpRequest: refused a request header') >= 0, log);
});

test('response types', function () {
  var json = run('GET', '/json', null, function (x) { x.responseType = 'json'; });
  assertEqual(json.responseType, 'json');
  assertEqual(JSON.stringify(json.response), '{"a":1,"b":[true,null]}');
  var notJson = run('GET', '/small', null, function (x) { x.responseType = 'json'; });
  assertEqual(notJson.response, null);
  var bytes = run('GET', '/bytes/300', null, function (x) { x.responseType = 'arraybuffer'; });
  assertEqual(bytes.responseText, '');
  assert(bytes.response instanceof ArrayBuffer);
  var view = new Uint8Array(bytes.response);
  assertEqual(view.length, 300);
  assertEqual(view[0], 0);
  assertEqual(view[299], 299 % 256);
  // Before completion the byte types read null.
  var pending = new XMLHttpRequest();
  pending.responseType = 'arraybuffer';
  assertEqual(pending.response, null);
  var doc = run('GET', '/small', null, function (x) { x.responseType = 'document'; });
  assertEqual(doc.responseType, undefined);
  var log = captureLog(function () { doc.response; });
  assert(log.indexOf('Invalid response type') >= 0, log);
  log = captureLog(function () { doc.responseType = 'blob'; });
  assert(log.indexOf("The response type isn't supported!") >= 0, log);
});

test('abort: events, state, no late event', function () {
  var before = recorded();
  before.abort();
  assertEqual(before.events.length, 0);

  var xhr = recorded();
  xhr.open('GET', HTTP + '/slow/400');
  xhr.onabort = function () { xhr.events.push('abort@' + xhr.readyState); };
  xhr.send();
  xhr.abort();
  assertEqual(xhr.events.join(' '), 'readystatechange@1 loadstart@1 readystatechange@4 abort@4 loadend@4');
  assertEqual(xhr.readyState, 0);
  waitFor(function () { return false; }, 700);  // the transfer ends meanwhile
  assertEqual(xhr.events.length, 5);
  // and the object can be used again
  assert(xhr.open('GET', HTTP + '/small'));
  xhr.send();
  assert(waitFor(function () { return xhr.readyState === 4; }, 10000));
  assertEqual(xhr.responseText, 'ok');
});

// abort() of a request that was sent and has ended leaves the object unsent
// (readyState 0) at once and fires nothing of its own, wherever it is
// called: after the end, or inside the ending request's handlers (whose
// events still to come, load and loadend, come as before). The object can
// be opened and sent again, and hears only its new request.
test('abort of an ended request: readyState 0 at once, no event of its own', function () {
  var REFUSED = 'http://127.0.0.1:1/refused';
  var ON_LOAD = 'readystatechange@1 loadstart@1 readystatechange@4 load@4 loadend@4';
  var cases = [
    // what, url, timeout, the handler that aborts (null: after the end), events
    ['after the load', HTTP + '/small', 0, null, ON_LOAD + ' aborted@0'],
    ['inside readystatechange 4', HTTP + '/small', 0, 'onreadystatechange',
     'readystatechange@1 loadstart@1 readystatechange@4 aborted@0 load@0 loadend@0'],
    ['inside load', HTTP + '/small', 0, 'onload', 'readystatechange@1 loadstart@1 readystatechange@4 load@4 aborted@0 loadend@0'],
    ['inside loadend', HTTP + '/small', 0, 'onloadend', ON_LOAD + ' aborted@0'],
    ['after an error', REFUSED, 0, null, 'readystatechange@1 loadstart@1 error@1 loadend@1 aborted@0'],
    ['inside error', REFUSED, 0, 'onerror', 'readystatechange@1 loadstart@1 error@1 aborted@0 loadend@0'],
    ['inside timeout', HTTP + '/slow/900', 200, 'ontimeout', 'readystatechange@1 loadstart@1 timeout@1 aborted@0 loadend@0'],
    ['after a time-out', HTTP + '/slow/900', 200, null, 'readystatechange@1 loadstart@1 timeout@1 loadend@0 aborted@0'],
  ];
  var failed = [];
  cases.forEach(function (c) {
    try {
      abortAfterTheEnd(c);
    } catch (e) {
      failed.push(String(e.message || e));
    }
  });
  assert(failed.length === 0, failed.join('; '));
  // Opened and not sent: abort leaves it opened.
  var opened = recorded();
  assert(opened.open('GET', HTTP + '/small'));
  opened.abort();
  assertEqual(opened.readyState, 1);
  assertEqual(opened.events.join(' '), 'readystatechange@1');

  function abortAfterTheEnd(c) {
    var where = c[0];
    var xhr = recorded();
    var aborting = c[3];
    var done = false;
    if (aborting) {
      var record = xhr[aborting];
      xhr[aborting] = function () {
        record();
        if (!done && (aborting !== 'onreadystatechange' || xhr.readyState === 4)) {
          done = true;
          var before = xhr.events.length;
          xhr.abort();
          assertEqual(xhr.events.length, before, where + ': abort fired ' + xhr.events.slice(before).join(' '));
          xhr.events.push('aborted@' + xhr.readyState);
        }
      };
    }
    xhr.timeout = c[2];
    assert(xhr.open('GET', c[1]), where + ': open');
    xhr.send();
    assert(waitFor(function () { return xhr.events.some(function (e) { return e.indexOf('loadend') === 0; }); }, 10000),
           where + ': ' + xhr.events.join(' '));
    if (!aborting) {
      xhr.abort();
      xhr.events.push('aborted@' + xhr.readyState);
    }
    waitFor(function () { return false; }, c[2] ? 1000 : 100);  // a late transfer ends meanwhile
    assertEqual(xhr.events.join(' '), c[4], where);
    assertEqual(xhr.readyState, 0, where);
    // unsent: opened and sent again, it hears its own request only
    xhr.events = [];
    xhr.timeout = 0;
    assert(xhr.open('GET', HTTP + '/json'), where + ': opened again');
    xhr.send();
    assert(waitFor(function () { return xhr.readyState === 4 && xhr.events.indexOf('loadend@4') >= 0; }, 10000),
           where + ', again: ' + xhr.events.join(' '));
    assertEqual(xhr.events.join(' '), ON_LOAD, where + ', again');
    assertEqual(xhr.responseText, '{"a":1,"b":[true,null]}', where + ', again');
  }
});

test('time-out: ontimeout, then loadend only; abort cancels it', function () {
  var xhr = recorded();
  xhr.timeout = 300;
  assertEqual(xhr.timeout, 300);
  xhr.open('GET', HTTP + '/slow/1200');
  xhr.send();
  assert(waitFor(function () { return xhr.events.indexOf('timeout@1') >= 0; }, 5000), xhr.events.join(' '));
  assertEqual(xhr.readyState, 0);
  assert(waitFor(ended(xhr), 10000));
  assertEqual(xhr.events.join(' '), 'readystatechange@1 loadstart@1 timeout@1 loadend@0');

  var aborted = recorded();
  aborted.timeout = 200;
  aborted.open('GET', HTTP + '/slow/800');
  aborted.send();
  aborted.abort();
  waitFor(function () { return false; }, 1200);
  assertEqual(aborted.events.indexOf('timeout@0'), -1, aborted.events.join(' '));
  assertEqual(aborted.events.indexOf('timeout@1'), -1, aborted.events.join(' '));

  var log = captureLog(function () { aborted.timeout = 20; });
  assert(log.indexOf('The timeout value (20 ms) is too small') >= 0, log);
  assertEqual(aborted.timeout, 20);
  log = captureLog(function () { aborted.timeout = 'soon'; });
  assert(log.indexOf("args[0] isn't a number") >= 0, log);
});

// After a time-out or an abort the old transfer never reaches the object:
// a request opened and sent on it gets its own events and answer only, also
// when a handler of the ending request opens and sends it (then the ending
// request's remaining events are not delivered: they would read as the new
// one's).
test('a request sent after a time-out or an abort gets only its own answer', function () {
  var cases = [
    ['time-out, then open and send', function (xhr) {
      xhr.timeout = 200;
      xhr.open('GET', HTTP + '/slow/900');
      xhr.send();
      assert(waitFor(function () { return xhr.events.indexOf('timeout@1') >= 0; }, 5000), xhr.events.join(' '));
      assert(xhr.open('GET', HTTP + '/json'), 'opened again after the time-out');
      xhr.send();
    }, 'readystatechange@1 loadstart@1 timeout@1 loadend@0 readystatechange@1 loadstart@1 readystatechange@4 load@4 loadend@4'],
    ['time-out whose handler opens and sends', function (xhr) {
      xhr.timeout = 200;
      xhr.ontimeout = function () {
        xhr.events.push('timeout@' + xhr.readyState);
        assert(xhr.open('GET', HTTP + '/json'), 'opened inside ontimeout');
        xhr.send();
      };
      xhr.open('GET', HTTP + '/slow/900');
      xhr.send();
    }, 'readystatechange@1 loadstart@1 timeout@1 readystatechange@1 loadstart@1 readystatechange@4 load@4 loadend@4'],
    ['abort whose handler opens and sends', function (xhr) {
      xhr.onabort = function () {
        xhr.events.push('abort@' + xhr.readyState);
        assert(xhr.open('GET', HTTP + '/json'), 'opened inside onabort');
        xhr.send();
      };
      xhr.open('GET', HTTP + '/slow/900');
      xhr.send();
      xhr.abort();
    }, 'readystatechange@1 loadstart@1 readystatechange@4 abort@4 readystatechange@1 loadstart@1 readystatechange@4 load@4 loadend@4'],
  ];
  cases.forEach(function (c) {
    var xhr = recorded();
    c[1](xhr);
    assert(waitFor(function () { return /load@4 loadend@4$/.test(xhr.events.join(' ')); }, 10000),
           c[0] + ': ' + xhr.events.join(' '));
    waitFor(function () { return false; }, 1200);  // the old transfer ends meanwhile
    assertEqual(xhr.events.join(' '), c[2], c[0]);
    assertEqual(xhr.status, 200, c[0]);
    assertEqual(xhr.responseText, '{"a":1,"b":[true,null]}', c[0]);
    assertEqual(xhr.readyState, 4, c[0]);
    // and abort after the end changes nothing
    xhr.abort();
    assertEqual(xhr.events.join(' '), c[2], c[0] + ', aborted after the end');
  });
});

// A handler that starts the next request keeps the object alive through it;
// the last request's end lets it go.
test('requests chained from their own handlers keep the object, the last end lets it go', function () {
  var before = aliveWrappers();
  globalThis.__chain = [];
  (function () {
    var xhr = new XMLHttpRequest();
    var left = 3;
    xhr.onload = function () {
      globalThis.__chain.push(xhr.responseText);
      if (--left > 0) {
        xhr.open('GET', HTTP + '/small');
        xhr.send();
      }
    };
    xhr.open('GET', HTTP + '/small');
    xhr.send();
  })();
  for (var i = 0; i < 3; ++i) {
    collectGarbage();
    waitFor(function () { return false; }, 30);
  }
  assert(waitFor(function () { return globalThis.__chain.length === 3; }, 10000), globalThis.__chain.join());
  runMainThreadQueue();
  collectGarbage();
  collectGarbage();
  assert(aliveWrappers() <= before, 'the finished object was not collected: ' + aliveWrappers() + ' > ' + before);
});

test('open and send rules; reuse after completion and after an error', function () {
  var xhr = recorded();
  var log = captureLog(function () { xhr.send(); });
  assert(log.indexOf('send refused') >= 0, log);
  assertEqual(xhr.events.length, 0);
  assert(xhr.open('GET', HTTP + '/status/404'));
  assertEqual(xhr.open('GET', HTTP + '/small'), false);
  xhr.send();
  assertEqual(xhr.open('GET', HTTP + '/small'), false);  // in flight
  assert(waitFor(ended(xhr), 10000));
  assertEqual(xhr.status, 404);
  // completed: opened again, the old response is gone
  xhr.events = [];
  assert(xhr.open('GET', HTTP + '/redirect/1'));
  xhr.send();
  assert(waitFor(ended(xhr), 10000));
  assertEqual(xhr.status, 200);
  assertEqual(xhr.statusText, 'OK');
  assertEqual(xhr.responseText, 'arrived');
  assertEqual(xhr.getResponseHeader('Location'), '');  // headers of the last response only
  // a network error leaves ready state 1; the object can be opened again
  xhr.events = [];
  assert(xhr.open('GET', 'http://127.0.0.1:1/refused'));
  xhr.send();
  assert(waitFor(ended(xhr), 10000));
  assertEqual(xhr.events.join(' '), 'readystatechange@1 loadstart@1 error@1 loadend@1');
  assertEqual(xhr.status, 0);
  assert(xhr.open('GET', HTTP + '/small'));
  xhr.send();
  assert(waitFor(function () { return xhr.readyState === 4; }, 10000));
  assertEqual(xhr.responseText, 'ok');
});

test('refused schemes and unverified peers give onerror', function () {
  ['file:///etc/hostname', HTTP + '/redirect-to?file:///etc/hostname', HTTPS + '/small'].forEach(function (url) {
    var xhr = run('GET', url);
    assertEqual(xhr.events.join(' '), 'readystatechange@1 loadstart@1 error@1 loadend@1', url);
  });
});

test('a finished request can be collected', function () {
  (function () {
    var xhr = new XMLHttpRequest();
    xhr.open('GET', HTTP + '/small');
    xhr.send();
    globalThis.__done = false;
    xhr.onloadend = function () { globalThis.__done = true; };
  })();
  collectGarbage();  // rooted while in flight
  assert(waitFor(function () { return globalThis.__done; }, 10000));
  collectGarbage();
});

test('bad arguments fail without touching the state', function () {
  var xhr = new XMLHttpRequest();
  var log = captureLog(function () { xhr.open('GET'); });
  assert(log.indexOf('wrong number of arguments: 1, was expecting >=2') >= 0, log);
  assertEqual(xhr.readyState, 0);
  log = captureLog(function () { xhr.getResponseHeader(); });
  assert(log.indexOf('wrong number of arguments: 0, was expecting > 0') >= 0, log);
  log = captureLog(function () { XMLHttpRequest.prototype.open.call({}, 'GET', HTTP); });
  assert(log.indexOf('Invalid Native Object') >= 0, log);
  log = captureLog(function () { xhr.withCredentials; });
  assert(log.indexOf("XMLHttpRequest.withCredentials isn't implemented on JSB!") >= 0, log);
});
