// Listeners replaced or cleared inside their own delivery: the running
// function stays alive until it returns, the replacement hears the next
// event, a cleared slot hears nothing. Skeleton data is the "hero" fixture
// ("all": 1 s with events hit 0.25, sound 0.75, hit 1; "short": 0.5 s with
// hit 0.4).

var uuidCount = 0;
function heroNode() {
  var uuid = 'reentrant-hero-' + (++uuidCount);
  spine.initSkeletonData(uuid, spineTest.fixture('hero.json'), spineTest.fixture('hero.atlas'), {}, 1);
  var node = new spine.SkeletonAnimation();
  spine.initSkeletonRenderer(node, uuid);
  return node;
}
function churn() {
  var junk = [];
  for (var i = 0; i < 300; ++i) junk.push({i: i, text: 'g' + i});
  return junk.length;
}

// Each row: the setter, and what makes its event fire once more.
var kRows = [
  ['setStartListener', function (n) { n.setAnimation(0, 'short', false); }],
  ['setInterruptListener', function (n) { n.setAnimation(0, 'short', false); n.setAnimation(0, 'all', false); }],
  ['setEndListener', function (n) { n.setAnimation(0, 'short', false); n.clearTracks(); }],
  ['setDisposeListener', function (n) { n.setAnimation(0, 'short', false); n.clearTracks(); }],
  ['setCompleteListenerNative', function (n) { n.setAnimation(0, 'short', false); n.update(0.6); }],
  ['setEventListener', function (n) { n.setAnimation(0, 'short', false); n.update(0.6); }],
];

test('[listeners] a listener that replaces itself during its delivery: the new one hears the next event', function () {
  kRows.forEach(function (row) {
    var node = heroNode();
    var heard = [];
    node[row[0]](function () {
      heard.push('first');
      node[row[0]](function () { heard.push('second'); });
      churn();
      heard.push('first still running');
    });
    row[1](node);
    assertEqual(heard.slice(0, 2).join(','), 'first,first still running', row[0]);
    heard.length = 0;
    row[1](node);
    assert(heard.length > 0 && heard.every(function (h) { return h === 'second'; }), row[0] + ': ' + heard.join(','));
    node.clearTracks();
    collectGarbage();
  });
});

test('[listeners] a listener that clears itself during its delivery hears nothing after', function () {
  kRows.forEach(function (row) {
    var node = heroNode();
    var heard = 0;
    node[row[0]](function () {
      ++heard;
      node[row[0]](null);
      churn();
    });
    row[1](node);
    assertEqual(heard, 1, row[0]);
    row[1](node);
    assertEqual(heard, 1, row[0] + ' after it was cleared');
    node.clearTracks();
  });
});

test('[listeners] per-track listeners replaced and cleared during their delivery', function () {
  ['setTrackEndListener', 'setTrackDisposeListener', 'setTrackCompleteListenerNative'].forEach(function (setter) {
    var node = heroNode();
    var entry = node.setAnimation(0, 'short', false);
    var heard = [];
    node[setter](entry, function () {
      heard.push('first');
      node[setter](entry, function () { heard.push('second'); });
      node[setter](entry, null);
      churn();
    });
    node.update(0.6);
    node.clearTracks();
    assertEqual(heard[0], 'first', setter);
    assert(heard.indexOf('second') < 0, setter + ': ' + heard.join(','));
  });
});

test('[listeners] repeated replacement inside deliveries over many animations', function () {
  var node = heroNode();
  var count = 0;
  function install() {
    node.setStartListener(function () { ++count; install(); });
    node.setDisposeListener(function () { install(); node.setDisposeListener(function () {}); install(); });
    node.setEndListener(function () { node.setEndListener(null); install(); });
  }
  install();
  for (var i = 0; i < 2000; ++i) {
    node.setAnimation(0, i % 2 ? 'short' : 'all', false);
    if (i % 7 === 0) node.clearTracks();
    if (i % 50 === 0) node.update(0.3);
  }
  assertEqual(count, 2000);
});
