// A game script's life with DragonBones, seeded: random operations through
// the `dragonBones` script namespace over three data files (the knight, the
// hero and a second copy of the knight), drawn by the middleware manager's
// update and render every frame on the fake-GL device. Files are parsed,
// registered under a second name, removed and cleared with and without
// disposal; displays, free armatures, child armatures and cache displays are
// built, disposed, pooled and built again; displays, skins and animations of
// one file are put on armatures of another; pools are emptied and limited;
// the factory is destroyed and made again; script objects are dropped and
// collected; event listeners (called while the clock advances) and a script
// called in the render pass run operations of their own.
//
// After every step nothing may crash or trip a sanitizer, and every runtime
// object a getter hands the script is alive (or null/undefined): a script
// object still pointing at an object in a pool, or at no live object, is a
// failure. A failure prints the seed, the step and every operation so far
// (also when a sanitizer ends the process), so a run can be reduced.
//
// The operations are grouped by kind; each kind has its switch in kKinds.
#include "EngineFixture.h"

#include "base/Log.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_dragonbones_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_editor_support_auto.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_conversions.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_manual.h"
#include "support/EngineSupport.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace dbengine {
namespace {

// The kinds of operations, each with its switch.
struct OpKind {
    // The key the script receives for this kind. It must equal a property of the script's `ops`
    // table, since runOne calls ops[kind](). It is also the text that the comma-separated off
    // lists are matched against, whole name to whole name.
    const char* name;
    // A kind with `on` false is never sent to the script, whatever the run's own list or
    // TARVO_DB_LIFETIME_OFF say. With true it is sent unless one of those lists names it.
    bool on;
};
// The order here becomes the order of the kinds array that life.start receives. The script's
// runOne picks uniformly from that array, so every kind left on is about equally likely at each
// operation, and turning kinds off raises the share of the rest. life.start also sets on[name] for
// each kind it gets, and other operations read those switches: for example, listeners keep events
// only with keepEvents on. A name absent from `ops` makes the call throw, which runOne catches and
// notes as 'threw'.
const OpKind kKinds[] = {
    {"files", true},           // parse, re-parse, remove (disposed or not), clear, atlases removed
    {"alias", true},           // one data file registered under a second name
    {"build", true},           // displays and free armatures built
    {"dispose", true},         // displays and free armatures disposed
    {"disposeShown", true},    // an armature a slot shows disposed in place
    {"child", true},           // child armatures set, cleared and swapped between slots
    {"replace", true},         // displays of any file put on slots (factory and slot calls)
    {"skins", true},           // skins and animations of any file put on armatures
    {"texture", true},         // replaced textures set and cleared
    {"animation", true},       // play, fade, reset, stop, display index
    {"pools", true},           // pools emptied, pool limits set
    {"factory", true},         // the factory destroyed and made again
    {"cache", true},           // cache displays built, played, disposed; shared caches dropped
    {"listeners", true},       // display listeners that run operations while the clock advances
    {"cacheListeners", true},  // cache display callbacks that run operations
    {"keepEvents", true},      // listeners keep the event object for later steps
    {"returnToPool", true},    // returnToPool on what the script keeps and on free armatures
    {"returnEvent", true},     // event objects given back to the pool (by a listener, or kept ones)
    {"renderScript", true},    // a script run during the render pass runs operations
    {"collect", true},         // references dropped and collected
    {"removedFile", true},     // skins, animations and displays of a file removed with disposal (pools at
                               // zero) put on armatures, checked by what the slots show and what plays
};

// What the failure lines print: filled as the run goes.
struct Trail {
    // Set by run before life.start, so even a run that dies in its first step prints its seed.
    uint64_t seed = 0;
    // Stays -1 until run's loop sets it. Each step's number is stamped into the notes and problems
    // made while that step, its frame and its read-back run, including those from listeners and
    // the render-time script.
    int step = -1;
    // One line per operation, in the order the operations ran. Operations run from a listener or
    // the render script carry the script's '[in 1]' marker after the step number.
    std::vector<std::string> ops;
    // Formats a header with the seed and step, then every operation indented by two spaces. The
    // failed expectation, the sanitizer death message and the trace printout all print this same
    // text.
    std::string text() const {
        std::ostringstream out;
        out << "seed " << seed << ", step " << step << "; operations so far:\n";
        for (const std::string& op : ops) out << "  " << op << "\n";
        return out.str();
    }
};
// Global rather than a fixture member, so the native lifetest callbacks and the sanitizer death
// callback can reach it without a fixture pointer. run replaces it with a fresh Trail at the start
// of every run.
Trail s_trail;
// Filled only by lifetest.problem, from read-back verdicts and the removedFile checks. SetUp
// clears it, and run returns false after the first step that leaves it non-empty, so every printed
// problem belongs to that one step.
std::vector<std::string> s_problems;
bool s_wantCollection = false;

#if defined(__SANITIZE_ADDRESS__)
// Registered in SetUp as the address sanitizer's death callback. It writes with fputs straight to
// stderr, so the seed, step and operations appear even when the process ends before any
// expectation can report.
void printTrailOnDeath() {
    const std::string text = "\nDragonBones lifetime run that failed: " + s_trail.text();
    std::fputs(text.c_str(), stderr);
}
#endif

// The set of live runtime objects (by the address script objects carry),
// with whether each is in its pool.
std::unordered_map<const void*, bool> liveObjects() {
    // Walks every object BaseObject still tracks, pooled ones included. Each object is keyed by
    // dbjs::mostDerived, so the key can match the private-data address a script object holds, and
    // the value is the object's isInPool flag at the moment of the call.
    std::unordered_map<const void*, bool> live;
    for (BaseObject* object : BaseObject::getAllObjects()) {
        live[dbjs::mostDerived(object)] = object->isInPool;
    }
    return live;
}

// Taken once for a read-back check (the getters change nothing).
std::optional<std::unordered_map<const void*, bool>> s_live;

// ---- the `lifetest` script namespace -------------------------------------------

struct Host {
    // Maps a texture name from the script to a middleware texture the fixture owns. SetUp sends
    // any name other than knight, sword and hero to the spare texture, so the script's 'spare' and
    // any unknown name get the same one.
    std::function<tarvo2d::middleware::Texture2D*(const std::string&)> texture;
    // Gives a real-time or cache display its own node and the effect, so the following frames draw
    // it. An object of any other type is left as it is.
    std::function<void(se::Object*)> show;
    std::function<void()> onFrame;
};
// Points at the running fixture's Host from SetUp until TearDown. The lifetest texture and show
// functions dereference it without a check, so they may run only while a fixture is up.
Host* s_host = nullptr;

// Answers the whole text of the named fixture file; with no argument the name is empty. The script
// reads its five files once in life.start and parses those texts later, whenever loadFile runs.
bool js_lifetest_fixture(se::CallState& s) {
    const std::string name = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    s.rval().setString(tarvo2d::FileUtils::getInstance()->getStringFromFile(fixturePath(name)));
    return true;
}

// Converts the chosen texture into the return value with dbjs::toScript and returns that
// conversion's result, so a failed conversion fails the script call.
bool js_lifetest_texture(se::CallState& s) {
    const std::string name = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    tarvo2d::middleware::Texture2D* texture = s_host->texture(name);
    return dbjs::toScript(texture, &s.rval());
}

// Binds a display (real-time or cached) to a node of its own and the effect.
bool js_lifetest_show(se::CallState& s) {
    // Only a call with exactly one object argument does anything. Any other call still returns
    // true, and the script sees undefined.
    if (s.args().size() == 1 && s.args()[0].isObject()) {
        s_host->show(s.args()[0].toObject());
    }
    return true;
}

// Prefixes the text with the current step number. The script's own note has already added the
// depth marker for operations run from a listener or the render script.
bool js_lifetest_note(se::CallState& s) {
    const std::string text = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    s_trail.ops.push_back(std::to_string(s_trail.step) + ": " + text);
    return true;
}

// Records a problem found by the script's own checks, with the step it happened in. run ends the
// run after the step in which the first such problem lands.
bool js_lifetest_problem(se::CallState& s) {
    const std::string text = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    s_problems.push_back("step " + std::to_string(s_trail.step) + ": " + text);
    return true;
}

// Only records the request; run performs the collection once the current step's script call has
// returned.
bool js_lifetest_collect(se::CallState&) {
    s_wantCollection = true;
    return true;
}

// lifetest.alive(value): "" when `value` is not a script object, is cut loose
// from its native object, or carries a live runtime object not in a pool;
// else what is wrong.
bool js_lifetest_alive(se::CallState& s) {
    // Stays empty, which the script reads as no problem, in three cases: the argument is not an
    // object, the object has no private data, or its native address is live and not in a pool.
    std::string verdict;
    if (!s.args().empty() && s.args()[0].isObject()) {
        const void* native = s.args()[0].toObject()->getPrivateData();
        if (native != nullptr) {
            // The snapshot is taken lazily, at the first object with private data in a read-back
            // pass, and is then shared by the rest of that pass.
            if (!s_live.has_value()) {
                s_live = liveObjects();
            }
            const auto& live = *s_live;
            // The keys are most-derived addresses, the same form script objects carry, so an
            // object the binding reached through a base-class pointer is still found.
            auto found = live.find(native);
            if (found == live.end()) {
                verdict = "a script object points at no live runtime object";
            } else if (found->second) {
                verdict = "a script object points at an object in its pool";
            }
        }
    }
    s.rval().setString(verdict);
    return true;
}

// lifetest.shows(slot[, raw]): what the slot shows now, [display name, data
// file] (the file's script object), or null when it shows no definition.
// With `raw` true: the definition of the slot's skin list at its display
// index (what it shows unless Slot.replaceDisplayData put another there).
bool js_lifetest_shows(se::CallState& s) {
    Slot* slot = nullptr;
    // A missing first argument, one that does not convert to a Slot, or a null slot all answer
    // null, the same answer as a slot that shows no definition.
    if (s.args().empty() || !scriptValueToNativePtr(s.args()[0], &slot) || slot == nullptr) {
        s.rval().setNull();
        return true;
    }
    // By default reports the definition the slot uses now, including one that replaceDisplayData
    // or a replaced display put in place.
    const DisplayData* shown = slot->_displayData;
    // Only a boolean true in the second place selects the raw entry; any other second argument
    // keeps the current definition.
    if (s.args().size() > 1 && s.args()[1].isBoolean() && s.args()[1].toBoolean()) {
        const int index = slot->getDisplayIndex();
        const std::vector<DisplayData*>* raw = slot->_rawDisplayDatas;
        // The raw entry is taken only when the display index lies inside the raw list. Index -1,
        // or an index past the end, answers null. For example, with a raw list of one entry, index
        // 0 gives that entry and index 1 gives null.
        shown = raw != nullptr && index >= 0 && static_cast<std::size_t>(index) < raw->size()
                    ? (*raw)[static_cast<std::size_t>(index)]
                    : nullptr;
    }
    if (shown == nullptr) {
        s.rval().setNull();
        return true;
    }
    // dataFileOf finds the file the definition belongs to. The removedFile checks compare this
    // second element with what getDragonBonesData returned, so both values come through
    // dbjs::toScript.
    DragonBonesData* file = dataFileOf(shown);
    se::Value fileValue;
    dbjs::toScript(file, &fileValue);
    // A two-element array of name and file. The decRef after setObject drops this function's own
    // reference once the return value holds the array.
    se::Object* pair = se::Object::createArrayObject(2);
    pair->setArrayElement(0, se::Value(shown->name));
    pair->setArrayElement(1, fileValue);
    s.rval().setObject(pair);
    pair->decRef();
    return true;
}

// Each row gives the name the script calls on the lifetest namespace and the native function
// behind it.
const se::bind::Member kLifeTestFunctions[] = {
    SE_ROW_FUNC("fixture", js_lifetest_fixture), SE_ROW_FUNC("texture", js_lifetest_texture),
    SE_ROW_FUNC("show", js_lifetest_show),       SE_ROW_FUNC("note", js_lifetest_note),
    SE_ROW_FUNC("problem", js_lifetest_problem), SE_ROW_FUNC("collect", js_lifetest_collect),
    SE_ROW_FUNC("alive", js_lifetest_alive),     SE_ROW_FUNC("shows", js_lifetest_shows),
};

// Passed to enginetest::start together with the generated and manual DragonBones registrations, so
// the lifetest namespace exists before the life script is evaluated.
bool registerLifeTest(se::Object* global) {
    se::Object* obj = se::bind::namespaceObject(global, "lifetest");
    se::bind::defineFunctions(obj, kLifeTestFunctions);
    obj->decRef();
    return true;
}

// A producer of the middleware manager that calls the script in the render
// pass, as a game's render-time script would run beside the displays.
class RenderScript : public tarvo2d::middleware::IMiddleware {
public:
    // Has nothing to advance; this producer exists only for its render call.
    void update(float) override {}
    // Runs on each render pass of the middleware manager, and the validity check keeps it from
    // evaluating script on an engine that is not running. life.duringRender runs an operation only
    // when renderScript is on, no other operation is nesting, and one draw in six of the script's
    // generator lets it through.
    void render(float) override {
        if (se::ScriptEngine::getInstance()->isValid()) {
            enginetest::eval("life.duringRender();");
        }
    }
    uint32_t getRenderOrder() const override { return 0; }
};

// The script: a world of what a game holds, the operations by kind, and the
// read-back check. Every random choice comes from its own generator seeded
// by the test.
const char* const kLifeScript = R"js(
var db = dragonBones;
var life = (function () {
  var state = 1;
  function rnd(n) {  // xorshift32
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return n > 0 ? state % n : 0;
  }
  function pick(list) { return list.length ? list[rnd(list.length)] : undefined; }
  function coin() { return rnd(2) === 0; }

  var FILES = {
    knight: {ske: 'knight_ske.json', atlases: [['knight_tex.json', 'knight'], ['sword_tex.json', 'sword']]},
    hero: {ske: 'hero_ske.json', atlases: [['hero_tex.json', 'hero']]},
    other: {ske: 'knight_ske.json', atlases: [['knight_tex.json', 'knight'], ['sword_tex.json', 'sword']]},
  };
  var FILE_NAMES = ['knight', 'hero', 'other'];
  var ALIASES = ['alias', 'twin', 'hero', 'other'];
  var ARMATURES = {knight: ['knight', 'sword'], hero: ['hero', 'sword'], other: ['knight', 'sword']};
  // slot name -> display names, per armature
  var SLOTS = {
    knight: {body: ['body'], cape: ['body'], arm: ['arm'], weapon: ['sword'], shield: ['shield']},
    hero: {body: ['body'], arm: ['armMesh'], shadow: ['armShadow'], weapon: ['sword'], hitbox: ['hit'],
           head: ['headBox'], poly: ['polyBox']},
    sword: {blade: ['blade']},
  };
  // The image or mesh each slot's skin shows first (at display index 0).
  var FIRST_SHOWN = {
    knight: {body: 'body', cape: 'body', arm: 'arm', shield: 'shield'},
    hero: {body: 'body', arm: 'armMesh', shadow: 'armShadow'},
    sword: {blade: 'blade'},
  };
  var ANIMATIONS = ['walk', 'idle', 'swing', 'spin', '', 'none'];
  var EVENTS = ['start', 'loopComplete', 'complete', 'frameEvent', 'soundEvent', 'fadeIn', 'fadeInComplete',
                'fadeOut', 'fadeOutComplete'];
  var texts = {};
  var on = {};
  var factory = db.QZFactory.getInstance();
  var names = ['knight'];  // names the script registered (and may remove)
  var displays = [];       // {id, d}
  var caches = [];         // {id, c}
  var free = [];           // {id, a}: armatures built without a display of their own
  var kept = [];           // objects read back and kept: {what, v}
  var nextId = 1;
  var depth = 0;
  var listenerCalls = 0;

  function note(text) { lifetest.note((depth > 0 ? '  [in ' + depth + '] ' : '') + text); }
  function keep(what, v) {
    if (v === null || v === undefined) return;
    kept.push({what: what, v: v});
    if (kept.length > 24) kept.splice(rnd(kept.length), 1);
  }
  // A game works on one character for a while: half the picks take the
  // armature (and a third the slot) the last operation used.
  var focus = null, focusSlot = null;
  var MAX_HELD = 4;  // a small world: older displays and armatures are disposed
  function held(list, entry, dispose) {
    list.push(entry);
    if (list.length > MAX_HELD) dispose(list.shift());
  }
  function anyDisplay() { var e = pick(displays); return e; }
  function anyArmature() {
    if (focus && coin()) {
      var a = focus.get();
      if (a) return {id: focus.id, a: a};
    }
    var choices = [];
    displays.forEach(function (e) { choices.push({id: e.id, get: function () { return e.d.armature(); }}); });
    caches.forEach(function (e) { choices.push({id: e.id, get: function () { return e.c.armature(); }}); });
    free.forEach(function (e) { choices.push({id: e.id, get: function () { return e.a; }}); });
    var c = pick(choices);
    if (c) focus = c;
    return c ? {id: c.id, a: c.get()} : undefined;
  }
  function anySlot() {
    if (focusSlot && rnd(3) === 0) return focusSlot;
    focusSlot = anySlotAnew();
    return focusSlot;
  }
  function anySlotAnew() {
    var e = anyArmature();
    if (!e || !e.a) return undefined;
    var slots = e.a.getSlots();
    if (!slots || !slots.length) return undefined;
    var slot = pick(slots);
    if (coin()) {  // a slot of a child armature
      var child = slot.getChildArmature();
      if (child) {
        var inner = child.getSlots();
        if (inner && inner.length) return {id: e.id + '/child', s: pick(inner)};
      }
    }
    return {id: e.id, s: slot};
  }
  function slotName(s) { try { return s.getName(); } catch (e) { return '?'; } }
  // The names registered now (a few picks miss on purpose).
  function registered() {
    var out = [];
    FILE_NAMES.concat(['alias', 'twin']).forEach(function (n) { if (factory.getDragonBonesData(n)) out.push(n); });
    return out.length && rnd(8) !== 0 ? out : FILE_NAMES;
  }
  function anyDisplayData() {
    var file = pick(registered());
    var data = factory.getDragonBonesData(file);
    if (!data) return undefined;
    var armName = pick(ARMATURES[FILES[file] ? file : 'knight']);
    var armature = data.getArmature(armName);
    if (!armature) return undefined;
    var skin = armature.getDefaultSkin();
    if (!skin) return undefined;
    var slots = SLOTS[armName] || {};
    var slot = pick(Object.keys(slots));
    if (!slot) return undefined;
    var name = pick(slots[slot]);
    var dd = skin.getDisplay(slot, name);
    return dd ? {text: file + ':' + armName + ':' + slot + ':' + name, dd: dd, file: file, arm: armName,
                 slot: slot, name: name} : undefined;
  }
  function anySkin() {
    var file = pick(registered());
    var data = factory.getDragonBonesData(file);
    if (!data) return undefined;
    var armName = pick(ARMATURES[FILES[file] ? file : 'knight']);
    var armature = data.getArmature(armName);
    return armature ? {text: file + ':' + armName, armature: armature, skin: armature.getDefaultSkin()} : undefined;
  }

  // A listener: it may keep the event, give it back, and run an operation.
  function listener(where) {
    return function (ev) {
      listenerCalls++;
      if (on.keepEvents && rnd(4) === 0) keep('event', ev);
      if (on.returnEvent && rnd(12) === 0) { note(where + ' listener: ev.returnToPool()'); ev.returnToPool(); }
      if (depth < 1 && rnd(3) === 0) {
        depth++;
        try { runOne(where + ' listener'); } finally { depth--; }
      }
    };
  }

  function loadFile(name) {
    if (factory.getDragonBonesData(name)) {
      var again = factory.parseDragonBonesDataByPath(texts[FILES[name].ske], name);
      keep('data', again);
      return 'parse again ' + name;
    }
    var data = factory.parseDragonBonesDataByPath(texts[FILES[name].ske], name);
    keep('data', data);
    FILES[name].atlases.forEach(function (a) {
      keep('atlas', factory.parseTextureAtlasData(texts[a[0]], lifetest.texture(a[1]), name));
    });
    if (names.indexOf(name) < 0) names.push(name);
    return 'load ' + name;
  }

  var ops = {
    files: function () {
      // Loads most often (so the world has files to work with), the whole
      // factory cleared seldom.
      var r = rnd(20);
      switch (r < 9 ? 0 : r < 13 ? 2 : r === 13 ? 3 : r < 16 ? 4 : 5) {
        case 0: case 1: return loadFile(pick(FILE_NAMES));
        case 2: {
          var n = pick(names), d = coin();
          factory.removeDragonBonesData(n, d);
          return 'removeDragonBonesData(' + n + ', ' + d + ')';
        }
        case 3: { var d2 = rnd(3) !== 0; factory.clear(d2); return 'factory.clear(' + d2 + ')'; }
        case 4: {
          var n2 = pick(names), d3 = coin();
          factory.removeTextureAtlasData(n2, d3);
          return 'removeTextureAtlasData(' + n2 + ', ' + d3 + ')';
        }
        default: {
          var n3 = pick(names);
          keep('data', factory.getDragonBonesData(n3));
          return 'getDragonBonesData(' + n3 + ')';
        }
      }
    },
    alias: function () {
      var from = pick(FILE_NAMES), to = pick(ALIASES);
      var data = factory.getDragonBonesData(from);
      if (!data) return loadFile(from);
      factory.addDragonBonesData(data, to);
      if (names.indexOf(to) < 0) names.push(to);
      return 'addDragonBonesData(data of ' + from + ', ' + to + ')';
    },
    build: function () {
      var file = pick(registered()), data = factory.getDragonBonesData(file);
      var arm = data && rnd(8) !== 0 ? pick(data.getArmatureNames() || []) : pick(['knight', 'hero', 'sword']);
      if (rnd(3) !== 0) {
        var d = factory.buildArmatureDisplay(arm, file, '', coin() ? '' : pick(names));
        if (!d) return 'buildArmatureDisplay(' + arm + ', ' + file + ') -> null';
        var id = 'd' + nextId++;
        lifetest.show(d);
        factory.add(d.armature());
        if (on.listeners && coin()) {
          var type = pick(EVENTS);
          d.addDBEventListener(type, listener('display ' + id + ' ' + type));
        }
        d.armature().getAnimation().play(pick(ANIMATIONS), rnd(3));
        held(displays, {id: id, d: d}, function (old) {
          note('(' + old.id + '.dispose(): too many)');
          old.d.dispose();
        });
        return 'buildArmatureDisplay(' + arm + ', ' + file + ') -> ' + id;
      }
      var a = factory.buildArmature(arm, file);
      if (!a) return 'buildArmature(' + arm + ', ' + file + ') -> null';
      var aid = 'a' + nextId++;
      held(free, {id: aid, a: a}, function (old) {
        if (!old.a.getParent() || on.disposeShown) { note('(' + old.id + '.dispose(): too many)'); old.a.dispose(); }
      });
      return 'buildArmature(' + arm + ', ' + file + ') -> ' + aid;
    },
    dispose: function () {
      if (coin() && displays.length) {
        var i = rnd(displays.length), e = displays[i];
        e.d.dispose(coin());
        if (coin()) displays.splice(i, 1);
        return e.id + '.dispose()';
      }
      var f = pick(free);
      if (!f) return 'nothing to dispose';
      // A free armature given to a slot is shown there: disposing it is the
      // kind below.
      if (f.a.getParent() && !on.disposeShown) return f.id + ' is shown by a slot';
      f.a.dispose();
      return f.id + '.dispose()';
    },
    disposeShown: function () {
      var e = anySlot();
      if (!e) return 'no slot';
      var child = e.s.getChildArmature();
      if (!child) return 'no child armature in ' + e.id + ':' + slotName(e.s);
      child.dispose();
      return e.id + ':' + slotName(e.s) + '.getChildArmature().dispose()';
    },
    child: function () {
      var e = anySlot();
      if (!e) return 'no slot';
      switch (rnd(4)) {
        case 0: e.s.setChildArmature(null); return e.id + ':' + slotName(e.s) + '.setChildArmature(null)';
        case 1: {
          var f = pick(free);
          if (!f) return 'no free armature';
          e.s.setChildArmature(f.a);
          return e.id + ':' + slotName(e.s) + '.setChildArmature(' + f.id + ')';
        }
        case 2: {
          var f2 = pick(free);
          if (!f2) return 'no free armature';
          e.s.setDisplay(f2.a, 1);
          return e.id + ':' + slotName(e.s) + '.setDisplay(' + f2.id + ', Armature)';
        }
        default: {
          var other = anySlot();
          if (!other) return 'no slot';
          var c = other.s.getChildArmature();
          e.s.setChildArmature(c);  // refused while another slot shows it
          return e.id + ':' + slotName(e.s) + '.setChildArmature(child of ' + other.id + ':' + slotName(other.s) + ')';
        }
      }
    },
    replace: function () {
      var e = anySlot();
      if (!e) return 'no slot';
      var where = e.id + ':' + slotName(e.s);
      var index = rnd(3) - 1;
      switch (rnd(5)) {
        case 4: {  // the slot's own display put back
          var armature = e.s.getArmature(), ad = armature && armature.getArmatureData();
          var file = ad && ad.getParent();
          var own = ad && SLOTS[ad.name] && SLOTS[ad.name][slotName(e.s)];
          if (!file || !own) return 'no own display';
          factory.replaceSlotDisplay(file.name, ad.name, slotName(e.s), own[0], e.s, index);
          return 'replaceSlotDisplay(own ' + file.name + ':' + ad.name + ':' + slotName(e.s) + ', ' + where + ', ' +
                 index + ')';
        }
        case 0: {
          var dd = anyDisplayData();
          if (!dd) return 'no display data';
          factory.replaceSlotDisplay(dd.file, dd.arm, dd.slot, dd.name, e.s, index);
          return 'replaceSlotDisplay(' + dd.text + ', ' + where + ', ' + index + ')';
        }
        case 1: {
          var dd2 = anyDisplayData();
          factory.replaceDisplay(e.s, dd2 ? dd2.dd : null, index);
          return 'replaceDisplay(' + where + ', ' + (dd2 ? dd2.text : 'null') + ', ' + index + ')';
        }
        case 2: {
          var dd3 = anyDisplayData();
          if (!dd3) return 'no display data';
          e.s.replaceDisplayData(dd3.dd, index);
          return where + '.replaceDisplayData(' + dd3.text + ', ' + index + ')';
        }
        default: {
          var list = [], text = [];
          for (var k = rnd(3); k > 0; k--) {
            var dd4 = anyDisplayData();
            list.push(dd4 ? dd4.dd : null);
            text.push(dd4 ? dd4.text : 'null');
          }
          e.s.setRawDisplayDatas(list);
          return where + '.setRawDisplayDatas([' + text.join(', ') + '])';
        }
      }
    },
    skins: function () {
      var e = anyArmature();
      if (!e || !e.a) return 'no armature';
      var s = anySkin();
      if (!s) return 'no skin';
      switch (rnd(5)) {
        case 4: {  // dressed in another file's skin, one own piece put back, then maybe the own skin
          var ad2 = e.a.getArmatureData(), file2 = ad2 && ad2.getParent();
          var pieces = ad2 && SLOTS[ad2.name];
          if (!file2 || !pieces) return 'no own skin';
          factory.replaceSkin(e.a, s.skin, false, []);
          var piece = pick(Object.keys(pieces));
          var slot = e.a.getSlot(piece);
          if (slot) factory.replaceSlotDisplay(file2.name, ad2.name, piece, pieces[piece][0], slot, -1);
          var back = coin();
          if (back) factory.changeSkin(e.a, ad2.getDefaultSkin(), []);
          return 'outfit(' + e.id + ', ' + s.text + ', own ' + piece + (back ? ', own skin back)' : ')');
        }
        case 3: {  // the armature's own skin put back
          var ad = e.a.getArmatureData();
          factory.changeSkin(e.a, ad ? ad.getDefaultSkin() : null, []);
          return 'changeSkin(' + e.id + ', own skin)';
        }
        case 0: {
          var o = coin();
          factory.replaceSkin(e.a, s.skin, o, []);
          return 'replaceSkin(' + e.id + ', ' + s.text + ', ' + o + ')';
        }
        case 1: factory.changeSkin(e.a, s.skin, []); return 'changeSkin(' + e.id + ', ' + s.text + ')';
        default: {
          var all = coin();
          factory.replaceAnimation(e.a, s.armature, all);
          return 'replaceAnimation(' + e.id + ', ' + s.text + ', ' + all + ')';
        }
      }
    },
    texture: function () {
      var e = anyArmature();
      if (!e || !e.a) return 'no armature';
      if (rnd(3) === 0) { e.a.invalidUpdate('', true); return e.id + '.invalidUpdate("", true)'; }
      if (coin()) { e.a.setReplacedTexture(null); return e.id + '.setReplacedTexture(null)'; }
      var t = pick(['knight', 'hero', 'spare']);
      e.a.setReplacedTexture(lifetest.texture(t));
      return e.id + '.setReplacedTexture(' + t + ')';
    },
    animation: function () {
      var e = anyArmature();
      if (!e || !e.a) return 'no armature';
      var anim = e.a.getAnimation();
      if (!anim) return 'no animation';
      var name = pick(ANIMATIONS);
      switch (rnd(7)) {
        case 0: keep('state', anim.fadeIn(name, rnd(3) * 0.1, rnd(3) - 1)); return e.id + '.fadeIn(' + name + ')';
        case 1: keep('state', anim.play(name, rnd(3))); return e.id + '.play(' + name + ')';
        case 2: anim.reset(); return e.id + '.reset()';
        case 3: anim.stop(name); return e.id + '.stop(' + name + ')';
        case 4:
          keep('state', anim.gotoAndPlayByTime(name, rnd(10) * 0.1, rnd(3)));
          return e.id + '.gotoAndPlayByTime(' + name + ')';
        case 5: {
          var st = anim.getLastAnimationState();
          if (st) st.fadeOut(0.1);
          return e.id + '.getLastAnimationState().fadeOut()';
        }
        default: {
          var slot = pick(e.a.getSlots() || []);
          if (!slot) return 'no slot';
          var index = rnd(3) - 1;
          slot.displayIndex = index;
          return e.id + ':' + slotName(slot) + '.displayIndex = ' + index;
        }
      }
    },
    pools: function () {
      if (rnd(3) !== 0) { db.BaseObject.clearPool(); return 'BaseObject.clearPool()'; }
      var n = pick([0, 1, 3, 3000]);
      db.BaseObject.setMaxCount(0, n);
      return 'BaseObject.setMaxCount(0, ' + n + ')';
    },
    factory: function () {
      if (rnd(4) !== 0) return 'factory kept';
      db.QZFactory.destroyFactory();
      factory = db.QZFactory.getInstance();
      names = [];
      return 'QZFactory.destroyFactory(); getInstance()';
    },
    cache: function () {
      switch (rnd(4)) {
        case 0: case 1: {
          var file = pick(registered()), data = factory.getDragonBonesData(file), share = coin();
          var arm = data && rnd(8) !== 0 ? pick(data.getArmatureNames() || []) : pick(['knight', 'hero', 'sword']);
          var c = new db.QZArmatureCacheDisplay(arm, file, '', share);
          var id = 'c' + nextId++;
          lifetest.show(c);
          if (on.cacheListeners && coin()) {
            c.setDBEventCallback(listener('cache ' + id));
            c.addDBEventListener(pick(['start', 'complete', 'loopComplete']));
          }
          c.playAnimation(pick(ANIMATIONS), rnd(3));
          held(caches, {id: id, c: c}, function (old) {
            note('(' + old.id + '.dispose(): too many)');
            old.c.dispose();
          });
          return 'new QZArmatureCacheDisplay(' + arm + ', ' + file + ', share ' + share + ') -> ' + id;
        }
        case 2: {
          var e = pick(caches);
          if (!e) return 'no cache display';
          if (coin()) { e.c.dispose(); return e.id + '.dispose()'; }
          e.c.playAnimation(pick(ANIMATIONS), rnd(3));
          return e.id + '.playAnimation()';
        }
        default: {
          var text = pick(names.concat(['']));
          db.ArmatureCacheMgr.getInstance().removeArmatureCache(text);
          return 'ArmatureCacheMgr.removeArmatureCache(' + text + ')';
        }
      }
    },
    listeners: function () {
      var e = anyDisplay();
      if (!e) return 'no display';
      var type = pick(EVENTS);
      e.d.addDBEventListener(type, listener('display ' + e.id + ' ' + type));
      return e.id + '.addDBEventListener(' + type + ')';
    },
    cacheListeners: function () {
      var e = pick(caches);
      if (!e) return 'no cache display';
      e.c.setDBEventCallback(listener('cache ' + e.id));
      e.c.addDBEventListener(pick(['start', 'complete', 'loopComplete']));
      return e.id + '.setDBEventCallback(...)';
    },
    keepEvents: function () {
      var e = anyArmature();
      if (!e || !e.a) return 'no armature';
      keep('armature', e.a);
      var anim = e.a.getAnimation();
      if (anim) keep('state', anim.getLastAnimationState());
      var slot = pick(e.a.getSlots() || []);
      if (slot) keep('origin', slot.getOrigin());
      return 'keep ' + e.id + ', its last state and a slot origin';
    },
    returnToPool: function () {
      var k = pick(kept);
      if (k && coin() && (k.what !== 'event' || on.returnEvent)) {
        k.v.returnToPool();
        return 'kept ' + k.what + '.returnToPool()';
      }
      var f = pick(free);
      if (!f) return 'nothing to return';
      f.a.returnToPool();
      return f.id + '.returnToPool()';
    },
    // A file's skin, armature definition or display read, the file removed
    // with disposal (sometimes while its only armature is a child armature
    // in a slot of the armature worked on), the pools limited to nothing,
    // then the definition put on the armature: the call answers as it
    // should and the slots show, and the animation plays, what was given.
    removedFile: function () {
      var e = anyArmature();
      if (!e || !e.a) return 'no armature';
      if (e.a.getArmatureData() === undefined) return e.id + ' is gone';  // a disposed one the script still lists
      var file = pick(registered()), data = factory.getDragonBonesData(file);
      if (!data) return 'no file ' + file;
      var armName = pick(data.getArmatureNames() || []), ad = armName && data.getArmature(armName);
      if (!ad) return 'no armature data in ' + file;
      var skin = ad.getDefaultSkin(), slotsOf = SLOTS[armName] || {};
      var animNames = (ad.getAnimationNames() || []).slice();
      var slotList = e.a.getSlots() || [];
      var target = pick(slotList), dd = null, ddText = '';
      if (target && skin) {
        var dslot = pick(Object.keys(slotsOf));
        if (dslot) { dd = skin.getDisplay(dslot, slotsOf[dslot][0]); ddText = dslot + ':' + slotsOf[dslot][0]; }
      }
      var text = file + ':' + armName;
      if (coin()) {  // an armature of the file lives on as a child armature only
        var childSlot = pick(slotList), child = factory.buildArmature(pick(data.getArmatureNames()), file);
        if (childSlot && child) {
          childSlot.setChildArmature(child);
          text += ', child in ' + slotName(childSlot);
        } else if (child) {
          child.dispose();
        }
      }
      factory.removeDragonBonesData(file, true);
      db.BaseObject.setMaxCount(0, 0);
      // Nothing used the file: it went at once, and what the script read of
      // it is cut loose (the calls below refuse it).
      if (ad.name === undefined) return 'removeDragonBonesData(' + file + ', true): nothing used it';
      var where = e.id + ', ' + text;
      switch (rnd(3)) {
        case 0: {
          if (!skin) return 'no skin in ' + text;
          var o = coin(), expected = false, idx = {};
          slotList.forEach(function (s) { var n = slotName(s); idx[n] = s.displayIndex; if (slotsOf[n]) expected = true; });
          var res = factory.replaceSkin(e.a, skin, o, []);
          if (res !== expected) lifetest.problem('replaceSkin(' + where + ') answered ' + res);
          slotList.forEach(function (s) {
            var n = slotName(s), first = (FIRST_SHOWN[armName] || {})[n];
            if (!first || idx[n] !== 0) return;
            var shows = lifetest.shows(s, true);
            if (!lifetest.shows(s) || !shows || shows[0] !== first || shows[1] !== data) {
              lifetest.problem('after replaceSkin(' + where + ') slot ' + n + ' shows ' +
                               (shows ? shows[0] : 'nothing') + ', not ' + first + ' of the file');
            }
          });
          return 'replaceSkin(' + where + ', ' + o + ') on a removed file';
        }
        case 1: {
          var all = coin();
          var ok = factory.replaceAnimation(e.a, ad, all);
          if (ok !== !!skin) lifetest.problem('replaceAnimation(' + where + ') answered ' + ok);
          var anim = e.a.getAnimation();
          if (ok && anim) {
            var now = anim.getAnimationNames() || [];
            animNames.forEach(function (n) {
              if (now.indexOf(n) < 0) lifetest.problem('replaceAnimation(' + where + ') lost ' + n);
            });
            if (all && now.length !== animNames.length) lifetest.problem('replaceAnimation(' + where + ', all) kept others');
            var name = pick(animNames);
            if (name) {
              anim.play(name, 0);
              if (anim.getLastAnimationName() !== name || !anim.isPlaying()) {
                lifetest.problem(e.id + ' does not play ' + name + ' of the removed file');
              }
            }
          }
          return 'replaceAnimation(' + where + ', ' + all + ') on a removed file';
        }
        default: {
          if (!target || !dd) return 'no display to put';
          var before = target.displayIndex, index = rnd(2) - 1;
          factory.replaceDisplay(target, dd, index);
          var kind = dd.type;
          if (before === 0 && (kind === 0 || kind === 2) && !target.getChildArmature()) {
            var shown = lifetest.shows(target);
            if (!shown || shown[0] !== dd.name || shown[1] !== data) {
              lifetest.problem('after replaceDisplay(' + e.id + ':' + slotName(target) + ', ' + ddText + ') it shows ' +
                               (shown ? shown[0] : 'nothing'));
            }
          }
          return 'replaceDisplay(' + e.id + ':' + slotName(target) + ', ' + text + ':' + ddText + ', ' + index +
                 ') on a removed file';
        }
      }
    },
    renderScript: function () { return 'render script'; },
    returnEvent: function () { return 'listeners give back events'; },
    collect: function () {
      var lists = [displays, caches, free, kept];
      var list = pick(lists);
      if (list.length) list.splice(rnd(list.length), 1);
      lifetest.collect();
      return 'drop one reference and collect';
    },
  };
  var kinds = [];

  function runOne(where) {
    var kind = pick(kinds);
    var text;
    try {
      text = ops[kind]();
    } catch (e) {
      text = 'threw ' + e;
    }
    note(kind + ': ' + text + (where ? ' (' + where + ')' : ''));
  }

  // Reads back every object the script can reach through getters.
  function check() {
    function guarded(what, fn) {
      try { fn(); } catch (e) { note('check of ' + what + ' threw ' + e); }
    }
    function seen(what, v) {
      var verdict = lifetest.alive(v);
      if (verdict) lifetest.problem(what + ': ' + verdict);
      return v;
    }
    function armature(what, a) {
      if (!seen(what, a)) return;
      seen(what + '.getArmatureData()', a.getArmatureData());
      var anim = seen(what + '.getAnimation()', a.getAnimation());
      if (anim) seen(what + ' last state', anim.getLastAnimationState());
      (a.getSlots() || []).forEach(function (s) {
        var name = slotName(s);
        seen(what + ' slot ' + name, s);
        var origin = s.getOrigin();  // a record inside the definition the slot reads its origin from
        if (origin) void (origin.x + origin.y + origin.rotation + origin.scaleX);
        var child = seen(what + ':' + name + '.getChildArmature()', s.getChildArmature());
        if (child) {
          seen(what + ':' + name + ' child data', child.getArmatureData());
          (child.getSlots() || []).forEach(function (cs) { seen(what + ':' + name + ' child slot', cs); });
        }
      });
      seen(what + '.getParent()', a.getParent());
    }
    displays.forEach(function (e) { guarded(e.id, function () { armature(e.id + '.armature()', e.d.armature()); }); });
    caches.forEach(function (e) {
      guarded(e.id, function () {
        armature(e.id + '.armature()', e.c.armature());
        seen(e.id + '.getAnimation()', e.c.getAnimation());
      });
    });
    free.forEach(function (e) { guarded(e.id, function () { armature(e.id, e.a); }); });
    kept.forEach(function (k) { guarded('kept ' + k.what, function () {
      // (an origin is a record inside a definition, not a runtime object)
      var v = k.what === 'origin' ? k.v : seen('kept ' + k.what, k.v);
      if (!v) return;
      if (k.what === 'event') {
        seen('kept event.getArmature()', v.getArmature());
        seen('kept event.getAnimationState()', v.getAnimationState());
        seen('kept event.getSlot()', v.getSlot());
        seen('kept event.getBone()', v.getBone());
      } else if (k.what === 'data') {
        (v.getArmatureNames() || []).forEach(function (n) {
          seen('kept data.getArmature(' + n + ')', v.getArmature(n));
        });
      } else if (k.what === 'armature') {
        armature('kept armature', v);
      } else if (k.what === 'origin') {
        void (v.x + v.y + v.rotation);  // read where the record points
      } else if (k.what === 'state') {
        seen('kept state.getAnimationData()', v.getAnimationData());
      }
    }); });
    names.concat(['knight', 'hero', 'other', 'alias', 'twin']).forEach(function (n) { guarded(n, function () {
      var data = seen('getDragonBonesData(' + n + ')', factory.getDragonBonesData(n));
      if (data) {
        (data.getArmatureNames() || []).forEach(function (a) {
          var ad = seen(n + '.getArmature(' + a + ')', data.getArmature(a));
          if (ad) seen(n + ':' + a + '.getDefaultSkin()', ad.getDefaultSkin());
        });
      }
    }); });
  }

  return {
    start: function (seed, kindsOn) {
      state = (seed * 2654435761) >>> 0 || 1;
      kinds = kindsOn;
      kinds.forEach(function (k) { on[k] = true; });
      ['knight_ske.json', 'hero_ske.json', 'knight_tex.json', 'sword_tex.json', 'hero_tex.json'].forEach(function (f) {
        texts[f] = lifetest.fixture(f);
      });
    },
    step: function () {
      runOne('');
      if (rnd(3) === 0) runOne('');
    },
    duringRender: function () {
      if (!on.renderScript || depth > 0 || rnd(6) !== 0) return;
      depth++;
      try { runOne('render script'); } finally { depth--; }
    },
    check: check,
    dt: function () { return [0, 1 / 60, 0.1, 0.5][rnd(4)]; },
    listenerCalls: function () { return listenerCalls; },
  };
})();
)js";

// One run: its seed, and the kinds it leaves out (besides those switched
// off in kKinds).
struct Run {
    // Added to TARVO_DB_LIFETIME_SEED in the test. life.start multiplies it into the generator's
    // state and uses 1 if that state would be zero, so each seed gives its own sequence of
    // operations and frame times.
    uint64_t seed;
    // Comma-separated kind names, each matched whole against kKinds. An empty string leaves on
    // every kind that kKinds switches on.
    const char* off;
    // The step count used when TARVO_DB_LIFETIME_STEPS is unset. Each step runs one operation, or
    // in one step in three two operations, then a frame and a read-back.
    int steps = 400;
};

// GoogleTest calls this to print the parameter, so a failing instance shows its seed and left-out
// kinds rather than the struct's raw bytes.
void PrintTo(const Run& run, std::ostream* out) { *out << "seed " << run.seed << " without [" << run.off << "]"; }

// The engine fixture with the script engine started: the `dragonBones`,
// `middleware` and `lifetest` namespaces and the script above.
class DragonBonesScriptTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The hero atlas's texture and the spare texture the script falls back to. Both are
        // released only after the base fixture's TearDown.
        heroTexture = makeTexture(64, 64, 3);
        spareTexture = makeTexture(16, 16, 4);
        // The pools operation changes the pool limit with setMaxCount(0, n), and removedFile sets
        // it to zero. TearDown puts this saved value back.
        _defaultMaxCount = BaseObject::getDefaultMaxCount();
        host.texture = [this](const std::string& name) {
            return name == "knight" ? knightTexture
                   : name == "sword" ? swordTexture
                   : name == "hero"  ? heroTexture
                                     : spareTexture;
        };
        // Tries the real-time display type first and the cache display type second. Whichever
        // converts gets a new node from makeNode and the fixture's effect.
        host.show = [this](se::Object* object) {
            QZArmatureDisplay* display = nullptr;
            QZArmatureCacheDisplay* cached = nullptr;
            se::Value value(object);
            if (scriptValueToNativePtr(value, &display) && display != nullptr) {
                display->bindNodeProxy(makeNode());
                display->setEffect(effect);
            } else if (scriptValueToNativePtr(value, &cached) && cached != nullptr) {
                cached->bindNodeProxy(makeNode());
                cached->setEffect(effect);
            }
        };
        // Must be set before the script can call lifetest.texture or lifetest.show, both of which
        // go through it.
        s_host = &host;
        // Problems left by an earlier test would otherwise end this test's first step.
        s_problems.clear();
        // Counts the log lines and keeps the last one, which is reported if the script fails to
        // evaluate. The sink replaced here is put back in TearDown.
        _previousSink = tarvo2d::setLogSink([this](tarvo2d::LogStream, const std::string& text) {
            ++logLines;
            lastLog = text;
        });
        // Starts from a default RuntimeOwner; TearDown sets the same default again once the script
        // engine is gone.
        dbjs::setRuntimeOwner(dbjs::RuntimeOwner{});
        // Registers the editor-support bindings, the generated and manual DragonBones bindings,
        // and the lifetest namespace as the script engine starts. The fixture stops at once if the
        // start fails.
        ASSERT_TRUE(enginetest::start({register_all_tarvo2dx_editor_support, register_all_tarvo2dx_dragonbones,
                                       register_all_dragonbones_manual, registerLifeTest}));
        bool ok = false;
        // Only defines the `db` and `life` globals; nothing runs until run calls life.start.
        enginetest::eval(kLifeScript, &ok, "lifetime.js");
        ASSERT_TRUE(ok) << lastLog;
        // From here on, every frame's render pass also calls life.duringRender.
        MiddlewareManager::getInstance()->addMiddleware(&renderScript);
#if defined(__SANITIZE_ADDRESS__)
        // From here on, an address sanitizer report also prints the trail of the run.
        __sanitizer_set_death_callback(printTrailOnDeath);
#endif
    }

    // Undoes SetUp in reverse order. The render producer leaves the manager before the script
    // engine is cleaned up, so no later render pass evaluates script. The pool limit and log sink
    // are restored, and the two extra textures are released only after the base TearDown.
    void TearDown() override {
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(nullptr);
#endif
        MiddlewareManager::getInstance()->removeMiddleware(&renderScript);
        // The script engine may already be invalid; cleanup runs only on a valid one.
        if (se::ScriptEngine::getInstance()->isValid()) {
            se::ScriptEngine::getInstance()->cleanup();
        }
        dbjs::setRuntimeOwner(dbjs::RuntimeOwner{});
        tarvo2d::setLogSink(_previousSink);
        s_host = nullptr;
        // Restores the pool limit that the pools and removedFile operations change.
        BaseObject::setMaxCount(0, _defaultMaxCount);
        // The script can destroy the factory and make another, so the fixture's pointer is dropped
        // before the base TearDown rather than used.
        factory = nullptr;
        EngineTest::TearDown();
        heroTexture->release();
        spareTexture->release();
    }

    // The lifetest functions reach this through s_host.
    Host host;
    // Added to the middleware manager in SetUp and removed in TearDown, so it stays registered
    // only while this fixture exists.
    RenderScript renderScript;
    tarvo2d::middleware::Texture2D* heroTexture = nullptr;
    tarvo2d::middleware::Texture2D* spareTexture = nullptr;
    std::size_t logLines = 0;
    // The last logged line, shown when the life script fails to evaluate.
    std::string lastLog;

private:
    // The pool limit in force before the test, restored in TearDown.
    uint32_t _defaultMaxCount = 0;
    // The log sink in place before SetUp installed the counting one.
    tarvo2d::LogSink _previousSink;
};

class LifetimeSequenceTest : public DragonBonesScriptTest, public ::testing::WithParamInterface<Run> {
protected:
    // Runs `steps` steps from `seed`; answers whether every read-back found
    // live objects.
    bool run(uint64_t seed, const std::string& leftOut, int steps) {
        // A fresh trail for every run, so a second run in the same process never prints the first
        // run's operations.
        s_trail = Trail{};
        s_trail.seed = seed;
        // TARVO_DB_LIFETIME_OFF="kind,kind" turns kinds off for one run
        // (to tell apart the faults a long run meets).
        const char* off = std::getenv("TARVO_DB_LIFETIME_OFF");
        // Both lists are joined and wrapped in commas, so a kind is found only as a whole name.
        // With off 'cache', offList is ',cache,,'. That contains ',cache,' but not
        // ',cacheListeners,', so cache displays go off while their listeners stay on. Empty
        // entries from empty lists match no kind.
        const std::string offList = "," + leftOut + "," + std::string(off != nullptr ? off : "") + ",";
        std::string kindsOn = "[";
        for (const OpKind& kind : kKinds) {
            if (kind.on && offList.find("," + std::string(kind.name) + ",") == std::string::npos) {
                // Builds a script array literal of the kinds left on, such as ['files','alias'].
                // The comma goes before every name except the first, which the size check against
                // the lone '[' detects.
                kindsOn += std::string(kindsOn.size() > 1 ? "," : "") + "'" + kind.name + "'";
            }
        }
        kindsOn += "]";
        // Called once per run, before any step. It seeds the script's generator, switches on the
        // kinds and reads the fixture texts.
        enginetest::eval("life.start(" + std::to_string(seed) + ", " + kindsOn + ");");
        for (int step = 0; step < steps; ++step) {
            // Set before anything of the step runs, so notes and problems from its operations, its
            // frame's listeners and render script, and its read-back all carry this number.
            s_trail.step = step;
            enginetest::eval("life.step();");
            if (s_wantCollection) {
                s_wantCollection = false;
                // The collection runs here, between script calls, after any operation that asked
                // for it.
                enginetest::collectGarbage();
            }
            // The frame time also comes from the script's generator, one of 0, 1/60, 0.1 or 0.5
            // seconds, so the whole run follows from the seed.
            const float dt = static_cast<float>(enginetest::eval("life.dt()").toNumber());
            // Advancing the clock can fire event listeners, and rendering runs the render script;
            // both may run operations of their own.
            frame(dt);
            // Dropped before the check, so the snapshot is taken after this step's frame and its
            // nested operations.
            s_live.reset();
            enginetest::eval("life.check();");
            // Dropped again after the check, so no snapshot outlives the read-back it was taken
            // for.
            s_live.reset();
            if (!s_problems.empty()) {
                // The trail's step still names this step, so the failure message points at it.
                return false;
            }
        }
        return true;
    }
};

// Each seed's steps; TARVO_DB_LIFETIME_SEED (added to each seed) and
// TARVO_DB_LIFETIME_STEPS try other runs without a build,
// TARVO_DB_LIFETIME_TRACE=1 prints the operations of a run that passed.
uint64_t envNumber(const char* name, uint64_t fallback) {
    // An unset or empty variable gives the fallback. Text that does not begin with digits gives 0,
    // as strtoull answers for it.
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

TEST_P(LifetimeSequenceTest, EveryObjectTheScriptReadsBackIsAliveOrNull) {
    // The environment seed is an offset added to every instance's own seed. The step count from
    // the environment replaces each instance's count instead.
    const bool clean = run(GetParam().seed + envNumber("TARVO_DB_LIFETIME_SEED", 0), GetParam().off,
                           static_cast<int>(envNumber("TARVO_DB_LIFETIME_STEPS", GetParam().steps)));
    std::string problems;
    for (const std::string& p : s_problems) problems += p + "\n";
    // Prints the problems first, then the seed, the step and every operation so far, so the run
    // can be repeated and cut down.
    EXPECT_TRUE(clean) << problems << s_trail.text();
    // Any nonzero number prints the trail of a run that passed as well.
    if (envNumber("TARVO_DB_LIFETIME_TRACE", 0) != 0) {
        std::fputs(s_trail.text().c_str(), stdout);
    }
    // Stores how many times listeners ran as a property of the test in GoogleTest's report.
    RecordProperty("listenerCalls", static_cast<int>(enginetest::eval("life.listenerCalls()").toNumber()));
}

// A listener that destroys the factory during a pass and asks for the
// factory again gets the one the pass still uses, which goes when the pass
// ends: its script object goes with it (later calls report and answer
// undefined), whichever road deletes a factory.
TEST_F(DragonBonesScriptTest, AFactoryDestroyedAfterAPassLeavesNoScriptObjectOnIt) {
    {
        // A factory pass is in progress for as long as this scope lives.
        QZFactory::PassScope pass;
        // Inside the pass, the script destroys the factory and then asks for one, keeping the
        // answer in the global `f` for the checks after the pass.
        enginetest::eval("dragonBones.QZFactory.destroyFactory(); var f = dragonBones.QZFactory.getInstance();");
        EXPECT_TRUE(QZFactory::isInit()) << "the pass still uses the factory";
    }
    // The pass has ended and the factory with it, so the fixture's pointer is cleared rather than
    // left pointing at it.
    factory = nullptr;
    EXPECT_FALSE(QZFactory::isInit());
    // Calls on `f` after its factory went answer null or undefined instead of reaching a deleted
    // object.
    EXPECT_TRUE(enginetest::eval("f.getDragonBonesData('knight')").isNullOrUndefined());
    EXPECT_TRUE(enginetest::eval("f.buildArmature('knight', 'knight')").isNullOrUndefined());
    // A script-made factory deleted with its script object takes nothing else along.
    enginetest::eval("var g = new dragonBones.QZFactory(); g = null;");
    // Collects the script-made factory whose only reference was just dropped.
    enginetest::collectGarbage();
    // The singleton still answers after that collection, and a name no file was registered under
    // gives null or undefined.
    EXPECT_TRUE(enginetest::eval("dragonBones.QZFactory.getInstance().getDragonBonesData('x')").isNullOrUndefined());
}

// Every kind on, and one run of the kinds that move display definitions
// between files (files, builds, disposal, child armatures, replaced displays
// and skins, textures, pools, collections) that meets a slot reading its
// origin from a definition of a file that went away.
// Seeds 45, 211 and 262 run longer: they met a disposed armature given to a
// slot, and slot origins kept by the script after their definitions went.
INSTANTIATE_TEST_SUITE_P(Seeds, LifetimeSequenceTest,
                         ::testing::Values(Run{1, ""}, Run{2, ""}, Run{3, ""}, Run{4, ""}, Run{5, ""},
                                           Run{6, ""}, Run{45, "", 800}, Run{211, "", 800}, Run{262, "", 800},
                                           Run{361, "disposeShown,factory,returnEvent,alias,animation,cache,"
                                                    "listeners,cacheListeners,keepEvents,returnToPool,"
                                                    "renderScript"}));

}  // namespace
}  // namespace dbengine
