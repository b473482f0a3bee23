// Canvas text in characters the selected face lacks: Chinese and mixed
// lines drawn from the system's fallback faces (ink in every character's
// cell, one shape per character, ink inside the measured width), a loaded
// font lacking a character (that one alone falls back), a character no
// installed font has (skipped), and the same text drawn twice. The loaded
// font is tests/fixtures/fonts/BoxyTest.ttf (family "Boxy Test": solid
// rectangles for "A" and "C", nothing else).

var CHINESE = '你好，世界';
var MIXED = '第3关Boss战HP120分';
var NO_FONT_HAS = '\u0378';  // unassigned: no font maps it

function has(log, text) {
  return log.indexOf(text) >= 0;
}

// A canvas whose latest pixels are in canvas.px; white text, top baseline.
function canvas(w, h, font) {
  var ctx = new jsb.CanvasRenderingContext2D(w, h);
  ctx._setCanvasBufferUpdatedCallback(function(px) { ctx.px = px; });
  ctx.font = font;
  ctx.fillStyle = '#ffffff';
  ctx.textBaseline = 'top';
  return ctx;
}

function draw(font, text, x, w, h) {
  var ctx = canvas(w || 600, h || 80, font);
  ctx.fillText(text, x === undefined ? 10 : x, 10);
  return ctx;
}

// The alpha of the columns [x0, x1) as one text picture ('.' and '#').
function picture(ctx, x0, x1) {
  var w = ctx._width, h = ctx._height, out = '';
  for (var y = 0; y < h; ++y) {
    for (var x = x0; x < x1; ++x) out += ctx.px[(y * w + x) * 4 + 3] > 0 ? '#' : '.';
    out += '\n';
  }
  return out;
}

function inkColumns(ctx, x0, x1) {
  var w = ctx._width, h = ctx._height, min = -1, max = -1, count = 0;
  for (var x = x0; x < x1; ++x) {
    for (var y = 0; y < h; ++y) {
      if (ctx.px[(y * w + x) * 4 + 3] > 0) {
        if (min < 0) min = x;
        max = x;
        ++count;
        break;
      }
    }
  }
  return {min: min, max: max, count: count};
}

function samePixels(a, b) {
  if (a.length !== b.length) return false;
  for (var i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

[20, 40].forEach(function(size) {
  var font = size + 'px Arial';
  [CHINESE, MIXED].forEach(function(text) {
    test(size + ' px "' + text + '": ink in every cell, one shape per character, inside the measured width',
         function() {
      var x = 10;
      var ctx = draw(font, text, x);
      var chars = Array.from(text);
      var width = ctx.measureText(text).width;
      assert(width > 0, 'measured');
      var pictures = {}, prefix = '';
      for (var i = 0; i < chars.length; ++i) {
        var from = x + ctx.measureText(prefix).width;
        prefix += chars[i];
        var to = x + ctx.measureText(prefix).width;
        assert(to > from, chars[i] + ' has an advance');
        var cell = inkColumns(ctx, from, to);
        assert(cell.count > 0, 'ink in the cell of ' + chars[i]);
        var p = picture(ctx, from, to);
        for (var other in pictures) {
          if (other !== chars[i]) assert(pictures[other] !== p, chars[i] + ' and ' + other + ' differ');
        }
        pictures[chars[i]] = p;
      }
      assertEqual(ctx.measureText(prefix).width, width);
      // The ink lies inside the measured width, to the pixel.
      var all = inkColumns(ctx, 0, ctx._width);
      assert(all.min >= x - 1, 'ink starts at ' + all.min);
      assert(all.max + 1 <= x + width + 1, 'ink ends at ' + (all.max + 1) + ', measured ' + (x + width));
      // The pen ends where measureText says: a mark drawn there on its own
      // gives the same pixels as the text and the mark drawn together.
      var together = draw(font, text + '|', x);
      var apart = draw(font, text, x);
      apart.fillText('|', x + width, 10);
      assert(samePixels(together.px, apart.px), 'the mark lands at the measured width');
    });
  });
});

test('the same text drawn twice gives the same pixels', function() {
  [CHINESE, MIXED].forEach(function(text) {
    var ctx = draw('20px Arial', text);
    var first = ctx.px.slice();
    ctx.clearRect(0, 0, ctx._width, ctx._height);
    ctx.fillText(text, 10, 10);
    assert(samePixels(first, ctx.px), text + ' again on the same canvas');
    assert(samePixels(first, draw('20px Arial', text).px), text + ' on a new canvas');
  });
});

test('a character no installed font has is skipped in ink and measure', function() {
  ['A' + NO_FONT_HAS + 'B', '你' + NO_FONT_HAS + '好'].forEach(function(text) {
    var without = text.replace(NO_FONT_HAS, '');
    var ctx = draw('20px Arial', text);
    assertEqual(ctx.measureText(text).width, ctx.measureText(without).width, text);
    assert(samePixels(ctx.px, draw('20px Arial', without).px), 'no box, the rest in place: ' + text);
  });
  var only = draw('20px Arial', NO_FONT_HAS + NO_FONT_HAS);
  assertEqual(only.measureText(NO_FONT_HAS).width, 0);
  assertEqual(inkColumns(only, 0, only._width).count, 0);
});

function loadBoxy() {
  var fu = jsb.FileUtils.getInstance();
  var dir = tempPath('boxy/');
  fu.createDirectory(dir);
  var bytes = fu.getDataFromFile('../fixtures/fonts/BoxyTest.ttf');
  assert(bytes && bytes.byteLength > 0, 'the fixture font is read');
  assert(fu.writeDataToFile(bytes, dir + 'BoxyTest.ttf'), 'the fixture font is copied');
  fu.addSearchPath(dir);
  assertEqual(jsb.loadFont('Boxy Test', "url('BoxyTest.ttf')"), 'Boxy Test');
}

test('a quoted family names a loaded font with a space in its name', function() {
  loadBoxy();
  ['30px "Boxy Test"', "30px 'Boxy Test'", 'bold 30px "Boxy Test"'].forEach(function(font) {
    var ctx = draw(font, 'A', 10, 60, 50);
    // Boxy's A is a solid block (500 x 700 units at 30 px).
    var solid = 0;
    for (var i = 3; i < ctx.px.length; i += 4) if (ctx.px[i] === 255) ++solid;
    assert(solid >= 14 * 20, font + ': the solid block of the loaded font, ' + solid + ' pixels');
    assertEqual(ctx.font, font);
  });
});

test('a loaded font lacking a character falls back for that character only', function() {
  loadBoxy();
  var boxy = '30px "Boxy Test"';
  var ctx = draw(boxy, 'AB');
  var a = draw(boxy, 'A');
  var aWidth = a.measureText('A').width;
  assert(aWidth > 0);
  // B comes from the default face (the family is unknown to the system).
  var b = draw('30px sans-serif', 'B', 10 + aWidth);
  var union = new Uint8Array(a.px.length);
  for (var i = 0; i < union.length; ++i) union[i] = Math.max(a.px[i], b.px[i]);
  assert(samePixels(ctx.px, union), 'A from the loaded font, B from the fallback, side by side');
  assertEqual(ctx.measureText('AB').width, aWidth + b.measureText('B').width);
  // A Chinese character falls back too; the loaded font's C stays its own.
  var mixed = draw(boxy, 'C你C');
  var c = draw(boxy, 'C');
  var cWidth = c.measureText('C').width;
  assert(samePixels(picture(mixed, 10, 10 + cWidth), picture(c, 10, 10 + cWidth)), 'C unchanged');
  assert(inkColumns(mixed, 10 + cWidth, 10 + mixed.measureText('C你').width).count > 0, 'ink of 你');
});
