// Script callbacks replaced or cleared inside their own delivery (canvas
// buffer callback, jsb.onError): the running function stays alive until it
// returns, the replacement serves the next event, a cleared slot serves none.

function churn() {
  var junk = [];
  for (var i = 0; i < 300; ++i) junk.push({i: i, text: 'g' + i});
  return junk.length;
}

test('canvas: the buffer callback replaces itself, then clears itself, during its delivery', function() {
  var ctx = new jsb.CanvasRenderingContext2D(8, 4);
  var heard = [];
  ctx._setCanvasBufferUpdatedCallback(function(data) {
    heard.push('first');
    ctx._setCanvasBufferUpdatedCallback(function() {
      heard.push('second');
      ctx._setCanvasBufferUpdatedCallback(null);
      churn();
      heard.push(this === ctx ? 'second this' : 'second lost this');
    });
    churn();
    heard.push(data instanceof Uint8Array && this === ctx ? 'first whole' : 'first broken');
  });
  ctx.fillRect(0, 0, 1, 1);
  ctx.fillRect(0, 0, 1, 1);
  ctx.fillRect(0, 0, 1, 1);
  assertEqual(heard.join(','), 'first,first whole,second,second this');
});

test('canvas: repeated replacement inside deliveries over many canvases', function() {
  var count = 0;
  for (var i = 0; i < 300; ++i) {
    var ctx = new jsb.CanvasRenderingContext2D(2, 2);
    (function(c) {
      function install() {
        c._setCanvasBufferUpdatedCallback(function() { ++count; install(); c._setCanvasBufferUpdatedCallback(null); install(); });
      }
      install();
    })(ctx);
    ctx.fillRect(0, 0, 1, 1);
    ctx.fillRect(0, 0, 1, 1);
  }
  assertEqual(count, 600);
});

test('jsb.onError: a handler that replaces itself during its delivery', function() {
  var heard = [];
  var ctx = new jsb.CanvasRenderingContext2D(2, 2);
  ctx._setCanvasBufferUpdatedCallback(function() { throw new Error('from the canvas callback'); });
  jsb.onError(function(location, message) {
    heard.push('first');
    jsb.onError(function(l, m) { heard.push('second:' + (m.indexOf('from the canvas callback') >= 0)); });
    churn();
    heard.push('first:' + (message.indexOf('from the canvas callback') >= 0));
  });
  captureLog(function() {
    ctx.fillRect(0, 0, 1, 1);
    ctx.fillRect(0, 0, 1, 1);
  });
  assertEqual(heard.join(','), 'first,first:true,second:true');
  jsb.onError(function() {});
});
