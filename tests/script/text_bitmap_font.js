// A font made of bitmap strikes only, loaded the way a pixel-art game loads
// it (jsb.loadFont, then a canvas font string): its text is measured and
// drawn pixel for pixel as the font's pictures say. The font is
// tests/fixtures/fonts/PixelTest.otb; PixelTest.glyphs beside it holds its
// pictures (8 x 16 cells, the baseline under row 11, every advance 8).

var ASCENT = 12, ADVANCE = 8;

function loadPixel() {
  var fu = jsb.FileUtils.getInstance();
  var dir = tempPath('pixel/');
  fu.createDirectory(dir + 'fonts/');
  var bytes = fu.getDataFromFile('../fixtures/fonts/PixelTest.otb');
  assert(bytes && bytes.byteLength > 0, 'the fixture font is read');
  assert(fu.writeDataToFile(bytes, dir + 'fonts/PixelTest.otb'), 'the fixture font is copied');
  fu.addSearchPath(dir);
  assertEqual(jsb.loadFont('Pixel', "url('fonts/PixelTest.otb')"), 'Pixel');
}

// The pictures of the 1-bit strike at 16 px: {character: rows}.
function pictures16() {
  var text = jsb.FileUtils.getInstance().getStringFromFile('../fixtures/fonts/PixelTest.glyphs');
  var glyphs = {}, inStrike = false, rows = null;
  text.split('\n').forEach(function(line) {
    if (line === '' || line === '#' || line.indexOf('# ') === 0) return;
    var words = line.split(' ');
    if (words[0] === 'strike') {
      inStrike = words[1] === '16';
      rows = null;
    } else if (words[0] === 'glyph') {
      rows = inStrike ? (glyphs[words[1]] = []) : null;
    } else if (rows) {
      rows.push(line);
    }
  });
  assert(glyphs.H && glyphs.H.length === 16, 'the pictures are read');
  return glyphs;
}

// The alpha of the whole canvas as text ('#' full, '.' none, '+' between).
function picture(ctx) {
  var out = '';
  for (var y = 0; y < ctx._height; ++y) {
    for (var x = 0; x < ctx._width; ++x) {
      var a = ctx.px[(y * ctx._width + x) * 4 + 3];
      out += a === 255 ? '#' : a === 0 ? '.' : '+';
    }
    out += '\n';
  }
  return out;
}

// What `text` must leave on a w x h canvas, pen at x, baseline at y.
function expected(glyphs, text, x, y, w, h) {
  var out = '';
  for (var row = 0; row < h; ++row) {
    for (var col = 0; col < w; ++col) {
      var i = Math.floor((col - x) / ADVANCE), r = row - (y - ASCENT), c = col - x - i * ADVANCE;
      var rows = i >= 0 && i < text.length ? glyphs[text[i]] : null;
      out += rows && r >= 0 && r < rows.length ? rows[r][c] : '.';
    }
    out += '\n';
  }
  return out;
}

test('a bitmap-only font draws "Hello" where its glyphs are and nowhere else', function() {
  loadPixel();
  var glyphs = pictures16();
  [[0, 16], [3, 18]].forEach(function(at) {
    var ctx = new jsb.CanvasRenderingContext2D(44, 22);
    ctx._setCanvasBufferUpdatedCallback(function(px) { ctx.px = px; });
    ctx.font = '16px Pixel';
    ctx.fillStyle = '#ffffff';
    assertEqual(ctx.measureText('Hello').width, 5 * ADVANCE);
    ctx.fillText('Hello', at[0], at[1]);
    assertEqual(picture(ctx), expected(glyphs, 'Hello', at[0], at[1], 44, 22), 'Hello at ' + at);
  });
});
