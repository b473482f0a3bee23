// Saves as a game makes them: property lists through jsb.FileUtils and
// entries of sys.localStorage. A save answers true (or returns without
// throwing) only when what it wrote reads back as given; otherwise it
// answers false (setItem, which has no answer, throws) and the old save
// stays as it was.

function savesFolder(name) {
  var fu = jsb.FileUtils.getInstance();
  var dir = tempPath(name + '/');
  fu.removeDirectory(dir);
  assert(fu.createDirectory(dir), 'made ' + dir);
  return dir;
}

// JSON text with the keys of every object sorted and -0 shown apart.
function canon(v) {
  if (Array.isArray(v)) return '[' + v.map(canon).join(',') + ']';
  if (v !== null && typeof v === 'object') {
    return '{' + Object.keys(v).sort().map(function(k) { return JSON.stringify(k) + ':' + canon(v[k]); }).join(',') + '}';
  }
  if (typeof v === 'number' && Object.is(v, -0)) return '-0';
  return JSON.stringify(v);
}

test('a property list that cannot hold a text is refused and the old save kept', function() {
  var fu = jsb.FileUtils.getInstance();
  var dir = savesFolder('refused');
  var map = dir + 'save.plist';
  var list = dir + 'list.plist';
  var cases = [
    ['map', 'U+0000 in a string', {name: 'Ann\0Lee'}],
    ['list', 'U+0000 in an array string', ['x\0y']],
    ['map', 'U+0000 in a key alone', {'k\0a': 1}],
    ['map', 'U+0000 in a key beside its prefix', {k: 1, 'k\0a': 2}],
    ['map', 'a lone high surrogate', {name: 'Zo\u00eb\ud83d\ude00'.slice(0, 4)}],
    ['list', 'a lone low surrogate', ['a\ude00b']],
    ['map', 'a lone surrogate in a key', {'\ud800': 'v'}],
    ['map', 'nested', {a: [{b: 'x\0'}]}],
    ['map', 'a surrogate pair cut apart by a key', {k: 'ok', '\udbff': ['\udfff']}],
  ];
  cases.forEach(function(c) {
    var kind = c[0], label = c[1], value = c[2];
    var path = kind === 'map' ? map : list;
    if (kind === 'map') {
      assert(fu.writeValueMapToFile({name: 'old save'}, path), label + ': old save written');
    } else {
      assert(fu.writeValueVectorToFile(['old save'], path), label + ': old save written');
    }
    var before = fu.getStringFromFile(path);
    var answer = kind === 'map' ? fu.writeValueMapToFile(value, path) : fu.writeValueVectorToFile(value, path);
    assertEqual(answer, false, label);
    if (kind === 'map') assertEqual(fu.writeToFile(value, path), false, label + ' (writeToFile)');
    assertEqual(fu.getStringFromFile(path), before, label + ': the old save is unchanged');
    var fresh = dir + 'fresh.plist';
    var freshAnswer = kind === 'map' ? fu.writeValueMapToFile(value, fresh) : fu.writeValueVectorToFile(value, fresh);
    assertEqual(freshAnswer, false, label + ', no file before');
    assertEqual(fu.isFileExist(fresh), false, label + ': no file made');
  });
  // Whole texts, pairs included, are saved and read back.
  var whole = {name: 'Zo\u00eb\ud83d\ude00', '\ud83d\ude00': ['\u6f22\u5b57', '\uffff', '\u0001']};
  assert(fu.writeValueMapToFile(whole, map));
  assertEqual(canon(fu.getValueMapFromFile(map)), canon(whole));
  assert(fu.removeDirectory(dir));
});

test('reals in a property list read back as the same numbers', function() {
  var fu = jsb.FileUtils.getInstance();
  var dir = savesFolder('reals');
  var path = dir + 'score.plist';
  var numbers = [0.1 + 0.2, 1.5e-17, 5e-324, 1.2345678901234568e-10, -0, 0, 0.1, 1e23, -1 / 3,
                 1.7976931348623157e308, 2.2250738585072009e-308, 123456789.125, Infinity, -Infinity];
  // And random ones from every finite bit pattern (seeded).
  var seed = 12345;
  function next() { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return seed; }
  var view = new DataView(new ArrayBuffer(8));
  while (numbers.length < 400) {
    view.setUint32(0, next());
    view.setUint32(4, next());
    var n = view.getFloat64(0);
    if (isFinite(n)) numbers.push(n);
  }
  numbers.forEach(function(n, i) {
    assert(fu.writeToFile({score: n, list: [n]}, path), 'written ' + n);
    var back = fu.getValueMapFromFile(path);
    assert(Object.is(back.score, n), 'case ' + i + ': ' + n + ' read back as ' + back.score);
    assert(Object.is(back.list[0], n), 'case ' + i + ' in an array: ' + n + ' read back as ' + back.list[0]);
    if (isFinite(n)) {
      var parsed = jsb.PlistParser.getInstance().parse(fu.getStringFromFile(path));
      assert(Object.is(parsed.score, n), 'PlistParser.parse, case ' + i + ': ' + n + ' read back as ' + parsed.score);
    }
  });
  assert(fu.writeValueVectorToFile([NaN], path));
  assert(isNaN(fu.getValueVectorFromFile(path)[0]), 'NaN reads back as NaN');
  assert(fu.removeDirectory(dir));
});

test('the local store keeps whole keys and values, or refuses with a throw', function() {
  var ls = sys.localStorage;
  ls.clear();
  ls.setItem('slot', 'level 9 save');
  ls.setItem('slot\0backup', 'empty');
  assertEqual(ls.length, 2, 'a key holding U+0000 is a key of its own');
  assertEqual(ls.getItem('slot'), 'level 9 save');
  assertEqual(ls.getItem('slot\0backup'), 'empty');
  assertEqual(ls.key(1), 'slot\0backup');
  ls.setItem('v', 'ab\0cd');
  assertEqual(ls.getItem('v'), 'ab\0cd');
  ls.setItem('pair', 'Zo\u00eb\ud83d\ude00');
  assertEqual(ls.getItem('pair'), 'Zo\u00eb\ud83d\ude00');
  ls.removeItem('slot\0backup');
  assertEqual(ls.getItem('slot'), 'level 9 save', 'removing the longer key keeps the shorter');
  assertEqual(ls.getItem('slot\0backup'), null);

  var refused = [
    ['slot', 'Zo\u00eb\ud83d\ude00'.slice(0, 4)],
    ['slot', 'a\ude00b'],
    ['slot\ud800', 'v'],
    ['\udfff', 'level 10 save'],
  ];
  refused.forEach(function(item) {
    var length = ls.length;
    var threw = false;
    var log = captureLog(function() {
      try {
        ls.setItem(item[0], item[1]);
      } catch (e) {
        threw = e instanceof Error && e.message.indexOf('JSB_localStorageSetItem: the item was not stored') === 0;
      }
    });
    assert(threw, 'setItem(' + JSON.stringify(item) + ') throws an Error saying so');
    assert(log.indexOf('Error in localStorage.setItem()') >= 0, log);
    assertEqual(ls.length, length, 'nothing added');
    assertEqual(ls.getItem('slot'), 'level 9 save', 'the old entry is kept');
    assertEqual(ls.getItem(item[0]), item[0] === 'slot' ? 'level 9 save' : null);
  });
  ls.clear();
});
