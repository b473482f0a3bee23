// Lists of native objects read from script arrays: reading an element can
// run script (a getter), and that script can drop the elements read before
// it and collect. Every object read stays alive until the call returns, and
// what the call keeps is the object that was read.

var GL = {UNSIGNED_BYTE: 0x1401, RGBA: 0x1908, DEPTH_COMPONENT16: 0x81A5};
var TEXTURE_2D = 29;

function device() { return gfx.Device.getInstance(); }

// A texture of `size` x `size` that only the returned value refers to.
function texture(size) {
  var t = new gfx.Texture2D();
  assertEqual(t.init(device(), {width: size, height: size, images: [null], glFormat: GL.RGBA,
                                glInternalFormat: GL.RGBA, glType: GL.UNSIGNED_BYTE}), true);
  return t;
}

// [made(1), made(2)] where reading element 1 first empties element 0 and
// collects (unless `noCollection`: then the collector stress run collects
// after the read): the object made for element 0 is then reachable only from
// what native code read before. `pad` nulls go first (skipped as no object):
// each is one more read, so the stress run's every-Nth point moves on.
function droppingList(made, noCollection, pad) {
  var list = [];
  for (var i = 0; i < (pad || 0); ++i) list.push(null);
  var first = list.length;
  list.push(made(1));
  var second = made(2);
  Object.defineProperty(list, first + 1, {
    enumerable: true,
    get: function() {
      list[first] = null;
      if (!noCollection) collectGarbage();
      return second;
    },
  });
  return list;
}

// An effect whose one pass holds the texture list `tex`.
function effectWithTextures(value) {
  var e = new renderer.EffectNative();
  e.init([{_passes: [{_programName: 'p', _properties: {tex: {name: 'tex', type: TEXTURE_2D, value: value}}}]}]);
  return e;
}

// The widths of the textures the effect's "tex" holds (collected first, so a
// texture the effect does not hold is gone).
function heldWidths(e) {
  collectGarbage();
  var value = e.getProperty('tex').value;
  assert(Array.isArray(value), 'a texture list: ' + __describe(value));
  return value.map(function(t) { return t === null ? null : t.getWidth(); });
}

var cases = [
  ['effect.setProperty with a texture list', function() {
    var e = effectWithTextures([texture(8), texture(8)]);
    e.setProperty('tex', droppingList(texture), 0, false);
    return heldWidths(e);
  }, [1, 2]],
  ['effect.setProperty with a texture list, no collection in the getter', function(round) {
    var e = effectWithTextures([texture(8), texture(8)]);
    e.setProperty('tex', droppingList(texture, true, round), 0, false);
    return heldWidths(e);
  }, [1, 2]],
  ['EffectNative.init with a texture list in a pass property', function() {
    return heldWidths(effectWithTextures(droppingList(texture)));
  }, [1, 2]],
  ['FrameBuffer.init with a colour list', function() {
    var fb = new gfx.FrameBuffer();
    assertEqual(fb.init(device(), 4, 4, {colors: droppingList(texture)}), true);
    collectGarbage();
    return frameBufferAttachments(fb).colors.map(function(t) { return t === null ? null : t.getWidth(); });
  }, [1, 2]],
];

cases.forEach(function(c) {
  test('[held lists] ' + c[0] + ': an element dropped by a later getter stays held', function() {
    for (var round = 0; round < 4; ++round) {
      assertEqual(JSON.stringify(c[1](round)), JSON.stringify(c[2]), c[0] + ', round ' + round);
    }
  });
});

test('[held lists] elements that are no texture are still skipped or read as null', function() {
  var e = effectWithTextures([texture(8), texture(8)]);
  var t = texture(3);
  e.setProperty('tex', [t, 5, {}, null, t], 0, false);
  // 5 and null are skipped, {} holds no texture
  assertEqual(JSON.stringify(heldWidths(e)), JSON.stringify([3, null, 3]));
});

// A texture list yields the textures its objects are, nulls and other
// values skipped; a list that yields one texture is that texture (count 1),
// one that yields none holds nothing (count 0). The same through both calls
// that take a list, and through the copies effects and variants make.
test('[held lists] texture lists of 0, 1 and 2 textures, nulls skipped, through every call and copy', function() {
  var a = texture(5), b = texture(7);
  var lists = [
    [function() { return [a, null]; }, [5]],
    [function() { return [null, b, 5]; }, [7]],
    [function() { return [a]; }, [5]],
    [function() { return []; }, []],
    [function() { return [null]; }, []],
    [function() { return [null, 5, null]; }, []],
    [function() { return [a, b]; }, [5, 7]],
    [function() { return [b, null, a, null]; }, [7, 5]],
  ];
  // What an effect's "tex" holds, as {count, widths}.
  function held(e) {
    var p = e.getProperty('tex', 0);
    var value = p.value;
    var list = value === null ? [] : Array.isArray(value) ? value : [value];
    return JSON.stringify({count: p.count, widths: list.map(function(t) { return t.getWidth(); })});
  }
  var ways = [
    ['setProperty', function(list) {
      var e = effectWithTextures([texture(8), texture(8)]);
      e.setProperty('tex', list, 0, false);
      return e;
    }],
    ['init', function(list) { return effectWithTextures(list); }],
    ['init, effect copy', function(list) {
      var e = new renderer.EffectNative();
      e.copy(effectWithTextures(list));
      return e;
    }],
    ['setProperty on a variant, variant copy', function(list) {
      var v = new renderer.EffectVariant(effectWithTextures(null));
      v.setProperty('tex', list, 0, false);
      var c = new renderer.EffectVariant();
      c.copy(v);
      v.setProperty('tex', [texture(9), texture(9)], 0, false);
      return c;
    }],
  ];
  lists.forEach(function(l) {
    ways.forEach(function(way) {
      var e = way[1](l[0]());
      collectGarbage();
      assertEqual(held(e), JSON.stringify({count: l[1].length, widths: l[1]}),
                  way[0] + ' with ' + l[0]);
    });
  });
});

// A single value given to a texture parameter is null (no texture) or a
// texture. Any other object (typed arrays, buffers, plain objects, native
// objects of other classes) is refused with a log, and the parameter keeps
// the texture it had; at init such a value is logged and holds no texture.
test('[held lists] an object that is no texture is refused and the texture kept', function() {
  function held(e) {
    collectGarbage();
    var p = e.getProperty('tex', 0);
    var value = p.value;
    var list = value === null ? [] : Array.isArray(value) ? value : [value];
    return JSON.stringify({count: p.count, widths: list.map(function(t) { return t === null ? null : t.getWidth(); })});
  }
  var kept = JSON.stringify({count: 1, widths: [8]});
  var others = [
    ['Uint8Array', function() { return new Uint8Array(16); }],
    ['Float32Array', function() { return new Float32Array([1, 2, 3, 4]); }],
    ['empty Uint8Array', function() { return new Uint8Array(0); }],
    ['ArrayBuffer', function() { return new ArrayBuffer(8); }],
    ['plain object', function() { return {width: 8}; }],
    ['effect', function() { return new renderer.EffectNative(); }],
    ['frame buffer', function() { return new gfx.FrameBuffer(); }],
  ];
  var ways = [
    ['effect, pass 0', function(value) {
      var e = effectWithTextures(texture(8));
      return [e, captureLog(function() { e.setProperty('tex', value, 0, false); })];
    }],
    ['effect, every pass, directly', function(value) {
      var e = effectWithTextures(texture(8));
      return [e, captureLog(function() { e.setProperty('tex', value, -1, true); })];
    }],
    ['variant', function(value) {
      var v = new renderer.EffectVariant(effectWithTextures(texture(8)));
      return [v, captureLog(function() { v.setProperty('tex', value, 0, false); })];
    }],
  ];
  others.forEach(function(o) {
    ways.forEach(function(way) {
      var r = way[1](o[1]());
      var what = way[0] + ' given a ' + o[0];
      assertEqual(held(r[0]), kept, what);
      assert(r[1].indexOf('Convert parameter to texture failed!') >= 0, what + ': ' + r[1]);
      assert(r[1].indexOf('js_renderer_EffectBase_setProperty : Error processing arguments') >= 0, what + ': ' + r[1]);
    });
    var log = captureLog(function() {
      assertEqual(held(effectWithTextures(o[1]())), JSON.stringify({count: 1, widths: []}), 'init with a ' + o[0]);
    });
    assert(log.indexOf('Convert Parameter val failed!') >= 0, 'init with a ' + o[0] + ': ' + log);
  });
  // What a texture parameter does take, with no log.
  var e = effectWithTextures(texture(8));
  assertEqual(captureLog(function() { e.setProperty('tex', texture(4), 0, false); }), '');
  assertEqual(held(e), JSON.stringify({count: 1, widths: [4]}));
  assertEqual(captureLog(function() { e.setProperty('tex', null, 0, false); }), '');
  assertEqual(held(e), JSON.stringify({count: 1, widths: []}));
});
