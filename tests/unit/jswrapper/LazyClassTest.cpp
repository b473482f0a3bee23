#include "EngineFixture.h"

namespace jswrapper_test {
namespace {

using testbind::Animal;
using testbind::Dog;

// What a script can observe of `jsb` and its classes, touching them only
// through the reads listed (the first read of a lazily installed class is
// the descriptor query).
const char* const kDescribe = R"((function () {
  var out = [];
  out.push(Object.getOwnPropertyNames(jsb).join(','), Object.keys(jsb).join(','));
  var forIn = [];
  for (var k in jsb) forIn.push(k);
  out.push(forIn.join(','));
  Object.getOwnPropertyNames(jsb).forEach(function (n) {
    var d = Object.getOwnPropertyDescriptor(jsb, n);
    out.push(n + ': ' + [typeof d.value, d.writable, d.enumerable, d.configurable, 'get' in d].join('/'));
    var c = d.value;
    var parent = Object.getPrototypeOf(c.prototype);
    out.push('  ' + [c.name, c.length, String(c), Object.getOwnPropertyNames(c).join(','),
        Object.getOwnPropertyNames(c.prototype).join(','),
        parent === Object.prototype ? 'Object' : parent.constructor.name,
        Object.getPrototypeOf(c) === Function.prototype, c.prototype.constructor === c].join(' | '));
  });
  var dog = new jsb.Dog('d');
  out.push([dog instanceof jsb.Dog, dog instanceof jsb.Animal, new jsb.Animal('a') instanceof jsb.Dog,
      new jsb.Plain() instanceof jsb.Animal, Object.prototype.toString.call(dog), dog.getName(), dog.fetch(2),
      jsb.Animal.create('c').getName(), jsb.Dog === jsb.Dog, jsb.Animal.prototype.speak.call(dog)].join(' '));
  return out.join('\n');
})())";

class LazyClasses : public EngineTest {
protected:
    void addRegisterCallbacks() override { _engine->addRegisterCallback(testbind::registerTestClassesLazily); }

    // Cleans the engine up and starts it again with the classes registered
    // by `registerClasses` (none touched yet).
    void restart(se::ScriptEngine::RegisterCallback registerClasses) {
        _engine->cleanup();
        ASSERT_TRUE(enginetest::start({registerClasses}));
    }

    // Whether the script value `expression` is the object `native` holds.
    bool sameObject(se::Object* native, const char* expression) {
        global()->setProperty("__native", se::Value(native));
        const bool same = eval(std::string("__native === (") + expression + ")").toBoolean();
        global()->deleteProperty("__native");
        return same;
    }
};

TEST_F(LazyClasses, ScriptsSeeWhatTheEagerInstallShows) {
    const std::string lazy = eval(kDescribe).toString();
    restart(testbind::registerTestClasses);
    const std::string eager = eval(kDescribe).toString();
    EXPECT_EQ(eager, lazy);
    EXPECT_NE(std::string::npos, lazy.find("Animal,Dog,Plain\nAnimal,Dog,Plain\nAnimal,Dog,Plain\n")) << lazy;
    EXPECT_NE(std::string::npos, lazy.find("Dog: function/true/true/true/false")) << lazy;
    EXPECT_NE(std::string::npos, lazy.find("true true false false [object Object] d 4 c true woof")) << lazy;
}

// The first reach from script, from native code wrapping an object, from
// native code asking for the prototype, and from the subclass alone: every
// order ends with one constructor and one prototype per class.
TEST_F(LazyClasses, EveryFirstReachGivesTheSamePrototypes) {
    enum class First { kScript, kNativeObject, kNativePrototype, kSubclassOnly, kNameReplaced };
    const First orders[] = {First::kScript, First::kNativeObject, First::kNativePrototype, First::kSubclassOnly,
                            First::kNameReplaced};
    for (First first : orders) {
        SCOPED_TRACE(static_cast<int>(first));
        restart(testbind::registerTestClassesLazily);
        Dog* dog = new Dog("n");
        se::Value wrapped;
        switch (first) {
            case First::kScript:
                EXPECT_TRUE(eval("var D = jsb.Dog, A = jsb.Animal; typeof D === 'function'").toBoolean());
                ASSERT_TRUE(nativePtrToScriptValue(dog, &wrapped));
                break;
            case First::kNativeObject:
                ASSERT_TRUE(nativePtrToScriptValue(dog, &wrapped));
                break;
            case First::kNativePrototype:
                ASSERT_NE(nullptr, testbind::js_test_Dog_class->getProto());
                ASSERT_TRUE(nativePtrToScriptValue(dog, &wrapped));
                break;
            case First::kSubclassOnly:
                EXPECT_EQ("Animal", eval("Object.getPrototypeOf(jsb.Dog.prototype).constructor.name").toString());
                EXPECT_EQ("n", eval("Object.getPrototypeOf(jsb.Dog.prototype).getName.call(new jsb.Dog('n'))")
                                   .toString());
                ASSERT_TRUE(nativePtrToScriptValue(dog, &wrapped));
                break;
            case First::kNameReplaced:
                // A script that replaces the name before reading it leaves
                // the class to native code.
                EXPECT_EQ(5, eval("jsb.Dog = 5; jsb.Dog").toInt32());
                ASSERT_TRUE(nativePtrToScriptValue(dog, &wrapped));
                global()->setProperty("made", wrapped);
                EXPECT_TRUE(sameObject(testbind::js_test_Dog_class->getProto(), "Object.getPrototypeOf(made)"));
                EXPECT_TRUE(eval("made.fetch(2) === 4 && made instanceof jsb.Animal && "
                                 "Object.getPrototypeOf(Object.getPrototypeOf(made)) === jsb.Animal.prototype")
                                .toBoolean());
                dog->release();
                continue;
        }
        global()->setProperty("made", wrapped);
        EXPECT_TRUE(eval("Object.getPrototypeOf(made) === jsb.Dog.prototype").toBoolean());
        EXPECT_TRUE(eval("made instanceof jsb.Dog && made instanceof jsb.Animal").toBoolean());
        EXPECT_TRUE(eval("Object.getPrototypeOf(jsb.Dog.prototype) === jsb.Animal.prototype").toBoolean());
        EXPECT_TRUE(eval("made.constructor === jsb.Dog && made.getName() === 'n' && made.fetch(2) === 4").toBoolean());
        EXPECT_TRUE(sameObject(testbind::js_test_Dog_class->getProto(), "jsb.Dog.prototype"));
        EXPECT_TRUE(sameObject(testbind::js_test_Animal_class->getProto(), "jsb.Animal.prototype"));
        EXPECT_EQ(testbind::js_test_Dog_class, wrapped.toObject()->getClass());
        if (first == First::kScript) {
            EXPECT_TRUE(eval("D === jsb.Dog && A === jsb.Animal").toBoolean());
        }
        dog->release();
    }
}

TEST_F(LazyClasses, RestartWithClassesNeverReached) {
    for (int i = 0; i < 2; ++i) {
        // Objects of a class whose constructor no script has read, and
        // classes nothing reached at all, across clean-up and start.
        Animal* animal = new Animal("kept");
        se::Value wrapped;
        ASSERT_TRUE(nativePtrToScriptValue(animal, &wrapped));
        EXPECT_EQ(2, animal->getReferenceCount());
        wrapped.setUndefined();
        restart(testbind::registerTestClassesLazily);
        EXPECT_EQ(1, animal->getReferenceCount());
        animal->release();
    }
    EXPECT_EQ(6, eval("new jsb.Dog('x').fetch(3)").toInt32());
    EXPECT_TRUE(eval("new jsb.Dog('x') instanceof jsb.Animal").toBoolean());
    restart(testbind::registerTestClassesLazily);
    EXPECT_EQ("rex", eval("new jsb.Animal('rex').getName()").toString());
}

}  // namespace
}  // namespace jswrapper_test
