/*
 * Checks that se::readHeldArray and se::readHeldProperties hold every native object they read from
 * a script array or object, so a getter that drops earlier elements and runs a full collection
 * mid-read cannot free them. droppingArray builds arrays with such a getter, and collectNow gives
 * those scripts the engine's collection. Each test then collects again, uses the held objects, and
 * checks that nothing stays alive once the list is gone. A table covers how each HeldElement rule
 * treats nulls, numbers, strings, plain objects and objects of another class.
 */
#include "EngineFixture.h"

#include "scripting/js-bindings/jswrapper/HeldNative.h"

#include <string>
#include <utility>
#include <vector>

namespace jswrapper_test {
namespace {

using HeldNative = BoundEngineTest;

// `collectNow()` for the scripts below: the engine's full collection.
void collectNow(const v8::FunctionCallbackInfo<v8::Value>&) { enginetest::collectGarbage(); }

// An array whose element `dropAt` is read through a getter that first
// empties elements [0, dropAt) and collects, then gives `last`.
std::string droppingArray(const std::string& first, const std::string& last, int dropAt) {
    // Example: with dropAt 2, index 2 becomes a getter; reading it sets a[0] and a[1] to null,
    // collects, then returns last, so the array still has length 3.
    return "(function() { var a = [" + first + "]; var last = " + last + ";"
           "Object.defineProperty(a, " + std::to_string(dropAt) + ", {get: function() {"
           "for (var i = 0; i < " + std::to_string(dropAt) + "; ++i) a[i] = null;"
           "collectNow(); return last; }});"
           "return a; })()";
}

TEST_F(HeldNative, CountedObjectsReadBeforeAGetterStayAlive) {
    // The scripts built by droppingArray call collectNow, so it must be defined before they are
    // evaluated.
    global()->defineFunction("collectNow", collectNow);
    const int before = testbind::Animal::s_alive;
    {
        se::Value array = eval(droppingArray("new jsb.Animal('a'), new jsb.Dog('b')", "new jsb.Animal('c')", 2));
        ASSERT_TRUE(array.isObject());
        se::HeldList<testbind::Animal> held;
        // Length 3 is passed explicitly; the getter at index 2 runs inside this read, after
        // elements 0 and 1 were taken, so only the holds keep "a" and "b" alive.
        ASSERT_TRUE(se::readHeldArray(array.toObject(), 3, se::HeldElement::kRefuseAll, &held));
        ASSERT_EQ(held.size(), 3u);
        collect();
        std::vector<std::string> names;
        for (testbind::Animal* animal : held.pointers()) {
            names.push_back(animal->getName());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
        // Element 1 is a Dog, so the call through the Animal pointer gives the Dog's answer.
        EXPECT_EQ(held[1]->speak(), "woof");
    }
    // The holds end with the list: nothing is kept beyond it.
    collect();
    EXPECT_EQ(testbind::Animal::s_alive, before);
}

TEST_F(HeldNative, UncountedObjectsKeepTheirScriptObjects) {
    global()->defineFunction("collectNow", collectNow);
    const int before = testbind::Plain::s_alive;
    se::HeldList<testbind::Plain> held;
    se::Value array = eval(droppingArray("(function() { var p = new jsb.Plain(); p.set(7); return p; })()",
                                         "new jsb.Plain()", 1));
    ASSERT_TRUE(se::readHeldArray(array.toObject(), 2, se::HeldElement::kRefuseAll, &held));
    collect();
    // The script objects must survive the getter's collection even though the array no longer
    // references element 0.
    ASSERT_TRUE(held.allAlive());
    EXPECT_EQ(held[0]->get(), 7);
    // Both the list and the array must be dropped before the Plain objects can be collected.
    held.clear();
    array.setUndefined();
    collect();
    EXPECT_EQ(testbind::Plain::s_alive, before);
}

TEST_F(HeldNative, ElementRulesTable) {
    struct Case {
        const char* array;
        se::HeldElement rule;
        bool ok;
        std::vector<std::string> names;  // "-" for a null entry
    };
    const Case cases[] = {
        {"[new jsb.Animal('a'), 5, null, {}, new jsb.Plain()]", se::HeldElement::kSkipNonObject, true, {"a", "-", "-"}},
        {"[new jsb.Animal('a'), 5, null, {}]", se::HeldElement::kNullIfRefused, true, {"a", "-", "-", "-"}},
        {"[new jsb.Animal('a'), new jsb.Dog('d')]", se::HeldElement::kRefuseAll, true, {"a", "d"}},
        {"[new jsb.Animal('a'), null]", se::HeldElement::kRefuseAll, false, {}},
        {"[new jsb.Animal('a'), new jsb.Plain()]", se::HeldElement::kRefuseAll, false, {}},
        {"[new jsb.Animal('a'), 'x']", se::HeldElement::kRefuseAll, false, {}},
    };
    for (const Case& c : cases) {
        // Each case reads the whole array, using its own script length.
        se::Value array = eval(std::string("(") + c.array + ")");
        uint32_t length = 0;
        ASSERT_TRUE(array.toObject()->getArrayLength(&length));
        se::HeldList<testbind::Animal> held;
        // A refused read must leave the list empty, which the empty expected names check.
        EXPECT_EQ(se::readHeldArray(array.toObject(), length, c.rule, &held), c.ok) << c.array;
        std::vector<std::string> names;
        for (testbind::Animal* animal : held.pointers()) {
            names.push_back(animal != nullptr ? animal->getName() : "-");
        }
        EXPECT_EQ(names, c.names) << c.array;
    }
}

TEST_F(HeldNative, PropertiesAreHeldInKeyOrder) {
    global()->defineFunction("collectNow", collectNow);
    se::Value object = eval(
        "(function() { var o = {first: new jsb.Animal('x')}; var y = new jsb.Animal('y');"
        "Object.defineProperty(o, 'second', {enumerable: true, get: function() {"
        "o.first = null; collectNow(); return y; }}); return o; })()");
    std::vector<std::pair<std::string, se::Held<testbind::Animal>>> held;
    // Reading 'second' sets o.first to null and collects while properties are being read; the hold
    // on "x" must keep it alive.
    ASSERT_TRUE(se::readHeldProperties(object.toObject(), se::HeldElement::kRefuseAll, &held));
    collect();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].first, "first");
    EXPECT_EQ(held[0].second.get()->getName(), "x");
    EXPECT_EQ(held[1].second.get()->getName(), "y");
    se::Value bad = eval("({a: new jsb.Animal('a'), b: 3})");
    // The list from the first read is reused; the refused read must empty it rather than keep the
    // earlier two pairs.
    EXPECT_FALSE(se::readHeldProperties(bad.toObject(), se::HeldElement::kRefuseAll, &held));
    EXPECT_TRUE(held.empty());
}

}  // namespace
}  // namespace jswrapper_test
