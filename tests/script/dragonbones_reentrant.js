// The armature display's event callback and listeners replaced or cleared
// inside their own delivery: the running function stays alive until it
// returns, the replacement serves the next event, a cleared one none. The
// namespace, loadKnight and step come from dragonbones/helpers.js.

function churn() {
  var junk = [];
  for (var i = 0; i < 300; ++i) junk.push({i: i, text: 'g' + i});
  return junk.length;
}
function knightDisplay() {
  var factory = db.QZFactory.getInstance();
  if (!factory.getDragonBonesData('knight')) {
    loadKnight(factory);
  }
  var display = factory.buildArmatureDisplay('knight', 'knight');
  factory.add(display.armature());
  return display;
}

test('[events] the event callback replaces itself, then clears itself, during its delivery', function () {
  var display = knightDisplay();
  var heard = [];
  display.setDBEventCallback(function (event) {
    heard.push('first:' + event.type);
    display.setDBEventCallback(function (e) {
      heard.push('second:' + e.type);
      display.setDBEventCallback(null);
      churn();
    });
    churn();
  });
  display.addDBEventListener('start', function () {});
  display.getAnimation().play('idle', 1);
  step(1 / 60);
  display.getAnimation().play('idle', 1);
  step(1 / 60);
  display.getAnimation().play('idle', 1);
  step(1 / 60);
  assertEqual(heard.join(','), 'first:start,second:start');
  display.dispose();
  step(1 / 60);
});

test('[events] repeated replacement inside deliveries over many animations', function () {
  var display = knightDisplay();
  var count = 0;
  function install() {
    display.setDBEventCallback(function () { ++count; install(); display.setDBEventCallback(null); install(); churn(); });
  }
  install();
  display.addDBEventListener('start', function () {});
  for (var i = 0; i < 400; ++i) {
    display.getAnimation().play('idle', 1);
    step(1 / 60);
  }
  assert(count >= 400, 'deliveries: ' + count);
  display.dispose();
  step(1 / 60);
});
