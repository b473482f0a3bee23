// What the dragonbones_*.js files share, evaluated before each of them by
// script_dragonbones_runner: the namespace, the messages a call writes, and
// the knight fixture loaded into a factory and driven by the middleware
// manager.

var db = dragonBones;

// The error text a call writes (and its result).
function logOf(fn) {
  var result;
  var text = captureLog(function () { result = fn(); });
  return {text: text, result: result};
}

function assertLogs(fn, expected, what) {
  var got = logOf(fn);
  assert(got.text.indexOf(expected) >= 0, (what || expected) + ': log was ' + JSON.stringify(got.text));
  return got.result;
}

// A 64x64 middleware texture for an atlas.
function texture() {
  var t = new middleware.Texture2D();
  t.setPixelsWide(64);
  t.setPixelsHigh(64);
  return t;
}

// The knight data and its atlas registered with `factory` under "knight".
function loadKnight(factory) {
  var data = factory.parseDragonBonesDataByPath(dbtest.fixture('knight_ske.json'), 'knight');
  assert(data instanceof db.DragonBonesData, 'parsed data');
  var tex = texture();
  var atlas = factory.parseTextureAtlasData(dbtest.fixture('knight_tex.json'), tex, 'knight');
  assert(atlas instanceof db.QZTextureAtlasData, 'parsed atlas');
  return {data: data, atlas: atlas, texture: tex};
}

// One frame of the middleware manager (which advances the factories).
function step(dt) {
  middleware.MiddlewareManager.getInstance().update(dt);
}
