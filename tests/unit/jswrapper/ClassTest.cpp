/*
 * Tests the script classes bound for the test types Animal, Dog, Cat and Plain: construction,
 * methods, properties, default arguments, and the errors logged for wrong arguments or a wrong
 * native `this`. Tests also cover the mapping between native pointers and their script wrappers.
 * Script runs through the BoundEngineTest fixture, and the native side is checked through
 * reference counts, the static s_alive counters, the native object maps and ClassTypeRegistry.
 * Several tests force a collection with collect() or restart the engine with cleanup() and
 * start(). They check that wrappers are finalized when unreachable, kept while rooted, and work
 * again after a restart.
 */
#include "EngineFixture.h"

#include "base/AutoreleasePool.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_spine_auto.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_conversions.h"

namespace jswrapper_test {
namespace {

using testbind::Animal;
using testbind::Cat;
using testbind::Dog;
using testbind::Plain;

using ScriptClasses = BoundEngineTest;

TEST_F(ScriptClasses, ConstructorsMethodsAndProperties) {
    EXPECT_EQ("rex", eval("new jsb.Animal('rex').getName()").toString());
    EXPECT_EQ("woof", eval("new jsb.Dog('d').speak()").toString());
    EXPECT_EQ(6, eval("new jsb.Dog('d').fetch(3)").toInt32());
    // The expected 6.5 from 1, 2 and 3.5 shows that the third argument is not cut to an integer.
    EXPECT_EQ(6.5, eval("new jsb.Animal('a').add3(1, 2, 3.5)").toNumber());
    EXPECT_EQ(3, eval("var a = new jsb.Animal('a'); a.legs = 3; a.legs").toInt32());
    EXPECT_EQ(9, eval("var p = new jsb.Plain(); p.set(9); p.value").toInt32());
    EXPECT_TRUE(eval("new jsb.Dog('d') instanceof jsb.Animal").toBoolean());
}

TEST_F(ScriptClasses, TrailingDefaultArguments) {
    EXPECT_EQ("hi x;", eval("new jsb.Animal('a').greet('x')").toString());
    // The optional count of 2 repeats the greeting; when it is left out, the greeting appears
    // once.
    EXPECT_EQ("hi x;hi x;", eval("new jsb.Animal('a').greet('x', 2)").toString());
}

TEST_F(ScriptClasses, ConstructorCallsCtorHookWithTheSameArguments) {
    // The _ctor hook set on the prototype receives the constructor's argument, so 'b' reaches it
    // as n.
    EXPECT_EQ("ctor:b", eval("jsb.Animal.prototype._ctor = function(n) { this.seen = 'ctor:' + n; };"
                             "new jsb.Animal('b').seen")
                            .toString());
}

TEST_F(ScriptClasses, WrongCountAndWrongArgumentsFailWithoutThrowing) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"new jsb.Animal('a').add3(1, 2)", "wrong number of arguments: 2, was expecting 3"},
        {"new jsb.Animal('a').greet()", "wrong number of arguments: 0, was expecting 2"},
        {"new jsb.Animal('a').add3(1, 'x', 3)", "js_test_Animal_add3 : Error processing arguments"},
        {"new jsb.Animal('a').sameAs({})", "js_test_Animal_sameAs : Error processing arguments"},
        {"new jsb.Animal('a').sameAs(new jsb.Plain())", "js_test_Animal_sameAs : Error processing arguments"},
        {"new jsb.Animal('a').sameAs(7)", "js_test_Animal_sameAs : Error processing arguments"},
        {"jsb.Dog.prototype.fetch.call(new jsb.Animal('a'), 1)", "js_test_Dog_fetch : Invalid Native Object"},
        {"jsb.Animal.prototype.getName.call(new jsb.Plain())", "js_test_Animal_getName : Invalid Native Object"},
        {"jsb.Animal.prototype.getName.call({})", "js_test_Animal_getName : Invalid Native Object"},
        {"Object.create(jsb.Animal.prototype).getName()", "js_test_Animal_getName : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        tarvo2d::ScopedLogCapture capture;
        bool ok = false;
        // ok stays true because a failed binding is logged, not thrown as a script exception, and
        // the call yields undefined.
        se::Value result = eval(c.code, &ok);
        EXPECT_TRUE(ok) << c.code;
        EXPECT_TRUE(result.isUndefined()) << c.code;
        EXPECT_NE(std::string::npos, capture.err().find(c.message)) << c.code << "\n" << capture.err();
        EXPECT_NE(std::string::npos, capture.err().find("[ERROR] Failed to invoke ")) << c.code;
    }
}

TEST_F(ScriptClasses, SubclassObjectsPassWhereTheBaseIsExpected) {
    // A Dog is accepted both as the Animal `this` and as the Animal argument of sameAs.
    EXPECT_TRUE(eval("var d = new jsb.Dog('d'); jsb.Animal.prototype.sameAs.call(d, d)").toBoolean());
    EXPECT_FALSE(eval("new jsb.Animal('a').sameAs(null)").toBoolean());
    EXPECT_EQ("d", eval("jsb.Animal.prototype.getName.call(new jsb.Dog('d'))").toString());
}

TEST_F(ScriptClasses, ConstructorWithoutNewIsRefused) {
    tarvo2d::ScopedLogCapture capture;
    bool ok = false;
    eval("jsb.Animal('x')", &ok);
    // The call without 'new' does not throw; the refusal only appears in the error log.
    EXPECT_TRUE(ok);
    EXPECT_NE(std::string::npos, capture.err().find("without 'new'"));
}

TEST_F(ScriptClasses, MappedPointerGivesTheSameWrapperRootedByTheValue) {
    Animal* animal = new Animal("n");
    se::Value first;
    bool cached = true;
    // The first wrap makes a new wrapper, so cached is false. The wrapper takes a reference,
    // raising the count from 1 to 2.
    ASSERT_TRUE(nativePtrToScriptValue(animal, &first, &cached));
    EXPECT_FALSE(cached);
    EXPECT_EQ(2, animal->getReferenceCount());
    se::Value second;
    // The second wrap finds the pointer in the map. It returns the same object with an auto-rooted
    // value and takes no further reference.
    ASSERT_TRUE(nativePtrToScriptValue(animal, &second, &cached));
    EXPECT_TRUE(cached);
    EXPECT_EQ(first.toObject(), second.toObject());
    EXPECT_TRUE(second.isAutoRoot());
    EXPECT_EQ(2, animal->getReferenceCount());
    // Drops the test's own reference; the wrapper's reference stays until the wrapper is
    // collected.
    animal->release();
}

// The wrapper of a mapped pointer handed back while script no longer reaches
// it: a collection before native code has stored the value (any allocation
// may start one) leaves it whole, whichever routine wraps. The first wrapper
// is made and dropped at once; the second call finds it in the map.
TEST_F(ScriptClasses, AMappedWrapperHandedBackOutlivesACollectionBeforeItIsStored) {
    using Wrap = bool (*)(Animal*, se::Value*);
    struct Case {
        const char* what;
        Wrap wrap;
    };
    const Case cases[] = {
        {"nativePtrToScriptValue", [](Animal* a, se::Value* out) { return nativePtrToScriptValue(a, out); }},
        {"wrapWithClass",
         [](Animal* a, se::Value* out) { return se::bind::wrapWithClass(a, testbind::js_test_Animal_class, out); }},
        {"dbjs::wrap",
         [](Animal* a, se::Value* out) { return dbjs::wrap(a, testbind::js_test_Animal_class, false, out, nullptr); }},
        {"spinebind::toScript", [](Animal* a, se::Value* out) { return spinebind::toScript(a, out); }},
    };
    for (const Case& c : cases) {
        Animal* animal = new Animal(c.what);
        {
            se::Value made;
            // Made inside a block so that nothing roots this first wrapper once the block ends.
            ASSERT_TRUE(nativePtrToScriptValue(animal, &made)) << c.what;
        }
        se::Value back;
        ASSERT_TRUE(c.wrap(animal, &back)) << c.what;
        // The collection runs while only `back` holds the returned wrapper. If the wrapper were
        // lost, back would no longer be an Animal and the check below would print String(back)
        // instead of the name.
        collect();
        global()->setProperty("back", back);
        EXPECT_EQ(c.what, eval("back instanceof jsb.Animal ? back.getName() : String(back)").toString()) << c.what;
        // Once native code and script have let go, the wrapper goes with its retain.
        back.setUndefined();
        eval("back = null;");
        collect();
        // After both sides let go and a collection runs, only the test's own reference remains.
        EXPECT_EQ(1, animal->getReferenceCount()) << c.what;
        animal->release();
    }
}

TEST_F(ScriptClasses, WrapsWithTheClassOfTheDynamicType) {
    Dog* dog = new Dog("d");
    Cat* cat = new Cat();
    se::Value dogVal;
    se::Value catVal;
    // Both pointers are passed as Animal*. The Dog still gets the Dog class, while the Cat gets
    // the Animal class and answers speak() with "meow".
    ASSERT_TRUE(nativePtrToScriptValue(static_cast<Animal*>(dog), &dogVal));
    ASSERT_TRUE(nativePtrToScriptValue(static_cast<Animal*>(cat), &catVal));
    EXPECT_EQ(testbind::js_test_Dog_class, dogVal.toObject()->getClass());
    EXPECT_EQ(testbind::js_test_Animal_class, catVal.toObject()->getClass());
    global()->setProperty("cat", catVal);
    EXPECT_EQ("meow", eval("cat.speak()").toString());
    dog->release();
    cat->release();
}

TEST_F(ScriptClasses, UnregisteredTypeGivesNullAndFalse) {
    struct Unknown {};
    Unknown unknown;
    se::Value v(1);
    tarvo2d::ScopedLogCapture capture;
    // The failure also overwrites v, which held 1, with null and logs the missing class.
    EXPECT_FALSE(nativePtrToScriptValue(&unknown, &v));
    EXPECT_TRUE(v.isNull());
    EXPECT_NE(std::string::npos, capture.err().find("no script class registered"));
}

TEST_F(ScriptClasses, SecondRegistrationKeepsTheFirst) {
    // Registering Plain's class for Animal a second time leaves Animal's first class in place.
    ClassTypeRegistry::registerClassOf<Animal>(testbind::js_test_Plain_class);
    EXPECT_EQ(testbind::js_test_Animal_class, ClassTypeRegistry::findClassOf<Animal>());
    EXPECT_EQ(nullptr, ClassTypeRegistry::findClassOf<int>());
}

TEST_F(ScriptClasses, ScriptValueToNativePtrTable) {
    // out starts non-null so each check can see whether it was overwritten with null.
    Animal* out = reinterpret_cast<Animal*>(0x10);
    // Undefined and null both succeed and give a null pointer. A boolean, a plain object or a
    // Plain wrapper is refused, and a Dog converts to Animal*. An Animal does not convert to Dog*.
    EXPECT_TRUE(scriptValueToNativePtr(se::Value(), &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_TRUE(scriptValueToNativePtr(se::Value::Null, &out));
    EXPECT_FALSE(scriptValueToNativePtr(se::Value(true), &out));
    EXPECT_FALSE(scriptValueToNativePtr(eval("({})"), &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_FALSE(scriptValueToNativePtr(eval("new jsb.Plain()"), &out));
    EXPECT_TRUE(scriptValueToNativePtr(eval("new jsb.Dog('x')"), &out));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ("x", out->getName());
    Dog* dog = nullptr;
    EXPECT_FALSE(scriptValueToNativePtr(eval("new jsb.Animal('y')"), &dog));
}

TEST_F(ScriptClasses, CollectedObjectsAreFinalized) {
    const int animals = Animal::s_alive;
    const int plains = Plain::s_alive;
    // Each of the 50 turns makes an Animal and a Dog, which both count as Animals, so Animals rise
    // by 100 and Plains by 50.
    eval("for (var i = 0; i < 50; ++i) { new jsb.Animal('a' + i); new jsb.Dog('d'); new jsb.Plain(); }");
    EXPECT_EQ(animals + 100, Animal::s_alive);
    EXPECT_EQ(plains + 50, Plain::s_alive);
    collect();
    EXPECT_EQ(animals, Animal::s_alive);
    EXPECT_EQ(plains, Plain::s_alive);
    // Once every wrapper is finalized, both native object maps must be empty.
    EXPECT_EQ(0u, se::NativeObjectMap::size());
    EXPECT_EQ(0u, se::NonRefObjectMap::size());
}

TEST_F(ScriptClasses, RootedObjectsSurviveCollection) {
    const int animals = Animal::s_alive;
    // The se::Value roots the wrapper, so the collection must keep it until the value is cleared.
    se::Value kept = eval("new jsb.Animal('kept')");
    collect();
    EXPECT_EQ(animals + 1, Animal::s_alive);
    kept.setUndefined();
    collect();
    EXPECT_EQ(animals, Animal::s_alive);
}

TEST_F(ScriptClasses, NativeObjectsReachingScriptAreNotDeletedWithoutRefCounting) {
    // A stack object must outlive its wrapper: finalizing a wrapper of a type without reference
    // counting must not delete it.
    Plain plain;
    const int plains = Plain::s_alive;
    {
        se::Value v;
        ASSERT_TRUE(nativePtrToScriptValue(&plain, &v));
    }
    collect();
    EXPECT_EQ(plains, Plain::s_alive);  // still alive: the finalizer did not delete it
}

TEST_F(ScriptClasses, AutoreleasedResultIsOwnedByItsWrapper) {
    const int animals = Animal::s_alive;
    // The object from create() is autoreleased; clearing the pool must leave it alive because its
    // wrapper holds it.
    eval("var made = jsb.Animal.create('c'); made.getName()");
    tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(animals + 1, Animal::s_alive);
    EXPECT_EQ("c", eval("made.getName()").toString());
    eval("made = null");
    collect();
    EXPECT_EQ(animals, Animal::s_alive);
}

TEST_F(ScriptClasses, CleanupFinalizesEveryMappedObject) {
    const int animals = Animal::s_alive;
    eval("var keep = [new jsb.Animal('a'), new jsb.Dog('b'), new jsb.Plain()]");
    EXPECT_EQ(animals + 2, Animal::s_alive);
    // cleanup() finalizes even objects still reachable through the global `keep` array, and the
    // registry no longer knows Animal afterwards.
    _engine->cleanup();
    EXPECT_EQ(animals, Animal::s_alive);
    EXPECT_EQ(nullptr, ClassTypeRegistry::findClassOf<Animal>());
    // Started again: classes exist only after their register callback ran.
    _engine->addBeforeInitHook([] { ClassTypeRegistry::init(); });
    _engine->addAfterCleanupHook([] { ClassTypeRegistry::destroy(); });
    _engine->addRegisterCallback(testbind::registerTestClasses);
    ASSERT_TRUE(_engine->start());
    EXPECT_EQ("z", eval("new jsb.Animal('z').getName()").toString());
}

// The native `this` and object arguments are read through what is known of
// each object's hidden class between collections: objects of many shapes,
// made and dropped around forced collections and an engine restart, must
// each still give their own native object or be refused.
TEST_F(ScriptClasses, ThisAndArgumentsHoldAcrossCollectionsShapesAndRestart) {
    // Each turn is refused twice, once for a forged plain object and once for an object made from
    // the prototype, so 40 turns give 80 refusals. Each wrapped object passes sameAs, which gives
    // 40, and the names add to a known length.
    const std::string round =
        "var refused = 0, names = '', same = 0;"
        "for (var i = 0; i < 40; ++i) {"
        "  var forged = {}; forged['k' + i] = i;"  // a new shape every turn
        "  if (jsb.Animal.prototype.getName.call(forged) === undefined) ++refused;"
        "  var sub = Object.create(jsb.Animal.prototype); sub['s' + i] = i;"
        "  if (sub.getName() === undefined) ++refused;"
        "  var a = i % 2 ? new jsb.Animal('a' + i) : new jsb.Dog('d' + i);"
        "  a['p' + i] = i;"  // the wrapped object moves to a shape of its own
        "  names += a.getName();"
        "  if (a.sameAs(a) && !a.sameAs(null)) ++same;"
        "}"
        "refused + ',' + same + ',' + names.length";
    // The name length is worked out in script with the same names. For example, i = 0 gives "d0"
    // (2 characters) and i = 11 gives "a11" (3 characters).
    const std::string expected = "80,40," + std::to_string(eval(
        "var n = 0; for (var i = 0; i < 40; ++i) n += ((i % 2 ? 'a' : 'd') + i).length; n").toInt32());
    for (int pass = 0; pass < 2; ++pass) {
        for (int turn = 0; turn < 3; ++turn) {
            tarvo2d::ScopedLogCapture capture;
            EXPECT_EQ(expected, eval(round).toString()) << "pass " << pass << " turn " << turn;
            size_t refusals = 0;
            for (size_t at = capture.err().find("Invalid Native Object"); at != std::string::npos;
                 at = capture.err().find("Invalid Native Object", at + 1)) {
                ++refusals;
            }
            // Every refusal must be logged as "Invalid Native Object", so there must be exactly 80
            // of them per round.
            EXPECT_EQ(80u, refusals);
            eval("forged = sub = a = null");
            collect();
        }
        _engine->cleanup();
        // Restarting between passes registers the classes again, so the second pass checks the
        // same results on a freshly started engine.
        ASSERT_TRUE(enginetest::start({testbind::registerTestClasses}));
    }
}

}  // namespace
}  // namespace jswrapper_test
