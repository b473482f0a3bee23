// jsb.FileUtils with paths the file system cannot name, and property lists
// written and read back through the binding.
//
// A script string keeps a NUL character on its way to native code. Every
// file call must refuse such a path (false, '', null or an empty result)
// and leave the folder exactly as it was: before, the name was cut at the
// NUL, so 'keep.txt\0.bak' read, renamed or removed keep.txt, and
// removeDirectory('r05/\0x/') recursed without end.

function folder(name) {
  var fu = jsb.FileUtils.getInstance();
  var dir = tempPath(name + '/');
  fu.removeDirectory(dir);
  assert(fu.createDirectory(dir), 'made ' + dir);
  assert(fu.writeStringToFile('keep', dir + 'keep.txt'));
  assert(fu.writeStringToFile('moved', dir + 'moved.txt'));
  assert(fu.writeValueMapToFile({k: 'v'}, dir + 'dict.plist'));
  assert(fu.writeValueVectorToFile(['v'], dir + 'array.plist'));
  assert(fu.createDirectory(dir + 'r05/sub/'));
  assert(fu.writeStringToFile('inner', dir + 'r05/sub/inner.txt'));
  assert(fu.createDirectory(dir + 'empty/'));
  return dir;
}

// Every entry under dir with its text (folders as 'dir').
function snapshot(dir) {
  var fu = jsb.FileUtils.getInstance();
  var list = [];
  fu.listFilesRecursively(dir, list);
  list.sort();
  return list.map(function(p) {
    return p.slice(dir.length) + '=' + (p.charAt(p.length - 1) === '/' ? 'dir' : fu.getStringFromFile(p));
  }).join('|');
}

function shown(path) { return JSON.stringify(path); }

function emptyData(d) {
  return d === null || d === undefined || (d.byteLength !== undefined ? d.byteLength === 0 : d.length === 0);
}

// JSON text with the keys of every object sorted (the readers' key order is
// not the written one).
function canon(v) {
  if (Array.isArray(v)) return '[' + v.map(canon).join(',') + ']';
  if (v !== null && typeof v === 'object') {
    return '{' + Object.keys(v).sort().map(function(k) { return JSON.stringify(k) + ':' + canon(v[k]); }).join(',') + '}';
  }
  return JSON.stringify(v);
}

function utf8Length(text) { return unescape(encodeURIComponent(text)).length; }

function nameOf(path) { return path.slice(path.lastIndexOf('/') + 1); }

test('every file call refuses a path the file system cannot name', function() {
  var fu = jsb.FileUtils.getInstance();
  var dir = folder('hostile');
  var savedPaths = fu.getSearchPaths();
  fu.setSearchPaths([dir]);
  var paths = [
    dir + 'keep.txt\0.bak', dir + 'keep.txt\0', dir + '\0', dir + 'r05/\0x/', dir + 'empty\0/',
    dir + 'newdir\0/x/', '\0' + dir + 'keep.txt', 'keep.txt\0x', 'r05\0/sub/', 'dict.plist\0', '',
  ];
  var calls = {
    getStringFromFile: function(p) { return fu.getStringFromFile(p) === ''; },
    getDataFromFile: function(p) { return emptyData(fu.getDataFromFile(p)); },
    fullPathForFilename: function(p) { return fu.fullPathForFilename(p) === ''; },
    isFileExist: function(p) { return fu.isFileExist(p) === false; },
    // '' names the search path itself, which exists: only the NUL paths.
    isDirectoryExist: function(p) { return p === '' || fu.isDirectoryExist(p) === false; },
    getFileSize: function(p) { return fu.getFileSize(p) === 0; },
    getValueMapFromFile: function(p) { return Object.keys(fu.getValueMapFromFile(p)).length === 0; },
    getValueVectorFromFile: function(p) { return fu.getValueVectorFromFile(p).length === 0; },
    loadFilenameLookup: function(p) {
      fu.loadFilenameLookup(p);
      return fu.fullPathForFilename('keep.txt') === dir + 'keep.txt';
    },
    listFiles: function(p) { return fu.listFiles(p).length === 0; },
    listFilesRecursively: function(p) { var l = []; fu.listFilesRecursively(p, l); return l.length === 0; },
    writeStringToFile: function(p) { return fu.writeStringToFile('x', p) === false; },
    writeDataToFile: function(p) { return fu.writeDataToFile(new Uint8Array([120]), p) === false; },
    writeToFile: function(p) { return fu.writeToFile({a: 1}, p) === false; },
    writeValueMapToFile: function(p) { return fu.writeValueMapToFile({a: 1}, p) === false; },
    writeValueVectorToFile: function(p) { return fu.writeValueVectorToFile([1], p) === false; },
    createDirectory: function(p) { return p === '' || fu.createDirectory(p) === false; },
    removeDirectory: function(p) { return fu.removeDirectory(p) === false; },
    removeFile: function(p) { return fu.removeFile(p) === false; },
    renameFrom: function(p) { return fu.renameFile(p, dir + 'moved.txt') === false; },
    renameTo: function(p) { return fu.renameFile(dir + 'keep.txt', p) === false; },
    renameOldName: function(p) {
      return nameOf(p).indexOf('\0') < 0 || fu.renameFile(dir, nameOf(p), 'x.txt') === false;
    },
    renameNewName: function(p) {
      return nameOf(p).indexOf('\0') < 0 || fu.renameFile(dir, 'keep.txt', nameOf(p)) === false;
    },
    renameInFolder: function(p) { return p.indexOf('\0') < 0 || fu.renameFile(p, 'keep.txt', 'x.txt') === false; },
  };
  var before = snapshot(dir);
  assert(before.indexOf('keep.txt=keep') >= 0, before);
  var wrong = [];
  try {
    paths.forEach(function(p) {
      Object.keys(calls).forEach(function(name) {
        if (!calls[name](p)) wrong.push(name + '(' + shown(p) + ') did not refuse');
        var now = snapshot(dir);
        if (now !== before) throw new Error(name + '(' + shown(p) + ') changed the folder: ' + now);
      });
    });
  } finally {
    fu.setSearchPaths(savedPaths);
  }
  assertEqual(wrong.join('\n'), '');
  assert(fu.removeDirectory(dir));
});

test('property lists read back what was written through the binding', function() {
  var fu = jsb.FileUtils.getInstance();
  var dir = folder('plists');
  var cases = [
    {first: 'one', '': 'two'},
    {'': 'two', z: 'last'},
    {nested: {'': {'': []}}},
    {space: ' ', tabs: '\t\t', crlf: 'a\r\nb', cr: 'a\rb', lf: '\n', ' ': 'blank key', '\r\n': 'crlf key'},
    {'a&<>"\'b': '&lt;<>&', control: '\u0001\u001f\u007f', unicode: '\u00e9\u6f22\ud83d\ude00'},
    {list: [' ', '', '\r', {'': ' '}, [true, false, 7, 2.5]]},
  ];
  cases.forEach(function(map, i) {
    var path = dir + 'case' + i + '.plist';
    assert(fu.writeValueMapToFile(map, path), 'written ' + i);
    var want = canon(map);
    assertEqual(canon(fu.getValueMapFromFile(path)), want, 'getValueMapFromFile, case ' + i);
    var text = fu.getStringFromFile(path);
    assertEqual(canon(fu.getValueMapFromData(text, utf8Length(text))), want, 'getValueMapFromData, case ' + i);
    assertEqual(canon(jsb.PlistParser.getInstance().parse(text)), want, 'PlistParser.parse, case ' + i);
  });
  // Written by another tool: blanks written raw read as blanks, the layout
  // between elements is no value.
  var other = '<?xml version="1.0" encoding="UTF-8"?>\r\n<plist version="1.0">\r\n<dict>\r\n' +
      '\t<key>space</key>\r\n\t<string> </string>\r\n\t<key> </key>\r\n\t<string>\t\t</string>\r\n' +
      '\t<key>list</key>\r\n\t<array>\r\n\t\t<dict>\r\n\t\t</dict>\r\n\t\t<string>a\r\nb</string>\r\n\t</array>\r\n' +
      '</dict>\r\n</plist>\r\n';
  var want = canon({space: ' ', ' ': '\t\t', list: [{}, 'a\nb']});
  assertEqual(canon(fu.getValueMapFromData(other, utf8Length(other))), want, 'getValueMapFromData, other tool');
  assertEqual(canon(jsb.PlistParser.getInstance().parse(other)), want, 'PlistParser.parse, other tool');
  assert(fu.removeDirectory(dir));
});
