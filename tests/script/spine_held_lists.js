// Attachment lists read from script arrays: reading an element can run
// script (a getter) that destroys what an earlier element belongs to. What
// the call was handed stays alive until it returns, or the call refuses a
// list whose object went while it was read; it never hands back a pointer
// to an attachment that is gone.

function has(log, text) { assert(log.indexOf(text) >= 0, 'missing "' + text + '" in: ' + log); }

test('[held lists] an attachment whose data goes while a later element is read', function () {
  for (var round = 0; round < 3; ++round) {
    var doomed = spineTest.loadData('hero.json', 'hero.atlas');
    var kept = spineTest.loadData('hero.json', 'hero.atlas');
    var skin = kept.findSkin('default');
    var list = [doomed.findSkin('default').getAttachment(0, 'body')];
    var second = skin.getAttachment(0, 'body');
    Object.defineProperty(list, 1, {
      enumerable: true,
      get: function () {
        spineTest.free(doomed);
        collectGarbage();
        return second;
      },
    });
    var found;
    var log = captureLog(function () { found = skin.findAttachmentsForSlot(1, list); });
    // The first element's attachment is gone: the list is refused, and
    // nothing is read through it.
    has(log, 'Error processing arguments');
    assert(found === undefined || found === null, 'round ' + round + ': ' + found);
    assertEqual(skin.findAttachmentsForSlot(1, [second]).length, 2);
    spineTest.free(kept);
  }
});

test('[held lists] attachments that stay are all handed back', function () {
  var data = spineTest.loadData('hero.json', 'hero.atlas');
  var skin = data.findSkin('default');
  var list = [skin.getAttachment(0, 'body')];
  Object.defineProperty(list, 1, {
    enumerable: true,
    get: function () {
      var first = list[0];
      list[0] = null;
      collectGarbage();
      return first;
    },
  });
  var found = skin.findAttachmentsForSlot(1, list);
  assertEqual(found.length, 3);
  assertEqual(found[0].getName(), 'body');
  assert(found[0] === found[1], 'one attachment, one script object');
  assert(found[2] instanceof spine.MeshAttachment);
  spineTest.free(data);
});
