#include "EngineFixture.h"

#include "scripting/js-bindings/auto/jsb_audioengine_auto.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_dragonbones_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_editor_support_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_extension_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_particle_auto.h"
#include "scripting/js-bindings/manual/jsb_dragonbones_manual.h"
#include "scripting/js-bindings/manual/jsb_gfx_manual.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual.h"
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"
#include "support/HiddenGLWindow.h"

#include <vector>

namespace jswrapper_test {
namespace {

using testbind::Animal;
using testbind::Dog;

// A class of a bound module and its parent (may be null), registered by the
// module's callbacks as the game registers them; the module's hand-written
// additions go on the class or its parents.
struct ModuleClass {
    const char* module;
    std::vector<se::ScriptEngine::RegisterCallback> callbacks;
    const char* ns;  // script expression of the namespace object
    const char* name;
    const char* parent;
    bool needsGL;
};

const std::vector<ModuleClass>& moduleClasses() {
    static const std::vector<ModuleClass> rows = {
        {"renderer", {register_all_renderer, register_all_renderer_manual}, "renderer", "EffectNative", "EffectBase",
         false},
        {"gfx", {register_all_gfx, register_all_gfx_manual}, "gfx", "VertexBuffer", "GraphicsHandle", false},
        {"engine", {registerEngineClasses, registerEngineManualBindings}, "jsb", "LabelRenderer", nullptr, false},
        {"engine statics", {registerEngineClasses, registerEngineManualBindings}, "jsb", "PlistParser", nullptr,
         false},
        {"webgl", {register_all_webgl}, "globalThis", "WebGLTexture", "WebGLObject", true},
        {"dragonBones", {register_all_tarvo2dx_dragonbones, register_all_dragonbones_manual}, "dragonBones", "Slot",
         "TransformObject", false},
        {"audio", {register_all_audioengine}, "jsb", "AudioEngine", nullptr, false},
        {"extension", {register_all_extension}, "jsb", "Manifest", nullptr, false},
        {"particle", {register_all_tarvo2dx_particle}, "middleware", "ParticleSimulator", nullptr, false},
        {"editor support", {register_all_tarvo2dx_editor_support}, "middleware", "Texture2D", nullptr, false},
    };
    return rows;
}

// What a script can observe of a module's namespace, its classes and the
// object `made` (made by native code): the members along the object's
// prototype chain, then every class's descriptor, names, statics, prototype
// members and parent.
const char* const kDescribeModule = R"((function (ns, name, parent) {
  // The object's chain first: before this script reaches any other class.
  var chain = [];
  for (var o = made; o && o !== Object.prototype; o = Object.getPrototypeOf(o)) {
    chain.push(Object.getOwnPropertyNames(o).join(','));
  }
  var out = [chain.join(' > '), Object.getOwnPropertyNames(ns).join(','), Object.keys(ns).join(',')];
  Object.getOwnPropertyNames(ns).forEach(function (n) {
    var d = Object.getOwnPropertyDescriptor(ns, n);
    out.push(n + ': ' + [typeof d.value, d.writable, d.enumerable, d.configurable, 'get' in d].join('/'));
    var c = d.value;
    if (typeof c !== 'function' || typeof c.prototype !== 'object' || c.prototype === null) return;
    var p = Object.getPrototypeOf(c.prototype);
    out.push('  ' + [c.name, c.length, Object.getOwnPropertyNames(c).join(','),
        Object.getOwnPropertyNames(c.prototype).join(','),
        p === Object.prototype ? 'Object' : p === null ? 'null' : typeof p.constructor === 'function' ? p.constructor.name : '?',
        c.prototype.constructor === c].join(' | '));
  });
  out.push([Object.getPrototypeOf(made) === ns[name].prototype, made instanceof ns[name],
      parent ? made instanceof ns[parent] && Object.getPrototypeOf(ns[name].prototype) === ns[parent].prototype : '-',
      JSON.stringify(ns[name]._cfgFields)].join(' '));
  return out.join('\n');
}))";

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

    // Cleans the engine up and starts it again with the module's callbacks,
    // its classes installed lazily or (`deferred` false) at once.
    void restartModule(const ModuleClass& row, bool deferred) {
        _engine->cleanup();
        if (row.needsGL && !openGL()) {
            FAIL() << "no display or GL context (run under xvfb-run -a)";
        }
        se::ScriptClass::setDeferInstalls(deferred);
        _engine->addBeforeInitHook([] { ClassTypeRegistry::init(); });
        _engine->addAfterCleanupHook([] { ClassTypeRegistry::destroy(); });
        for (const auto& callback : row.callbacks) {
            _engine->addRegisterCallback(callback);
        }
        const bool started = _engine->start();
        se::ScriptClass::setDeferInstalls(true);
        ASSERT_TRUE(started);
    }

    // The class record named `name` (registered by the current start).
    static se::ScriptClass* classNamed(const char* name) {
        for (se::ScriptClass* cls : se::ScriptClass::allClasses()) {
            if (cls->getName() == name) {
                return cls;
            }
        }
        return nullptr;
    }

    // An object of the class made by native code, kept as the global `made`.
    void makeNative(const ModuleClass& row) {
        se::ScriptClass* cls = classNamed(row.name);
        ASSERT_NE(nullptr, cls) << row.name;
        se::Object* made = se::Object::createObjectWithClass(cls);
        ASSERT_NE(nullptr, made);
        global()->setProperty("made", se::Value(made));
        made->decRef();
    }

    std::string describeModule(const ModuleClass& row) {
        const std::string call = std::string(kDescribeModule) + "(" + row.ns + ", '" + row.name + "', " +
                                 (row.parent != nullptr ? std::string("'") + row.parent + "'" : "null") + ")";
        return eval(call).toString();
    }

    // The view after an eager install, with the object made natively.
    std::string eagerView(const ModuleClass& row) {
        restartModule(row, false);
        makeNative(row);
        return describeModule(row);
    }

    // The hidden window whose context WebGL's registration reads; it stays
    // open until the process ends.
    static bool openGL() {
        static GLFWwindow* window = gltest::openHiddenGLWindow(64, 64, "lazy classes");
        return window != nullptr;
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

    // A class of every lazily installed module, with the additions of its
    // hand-written bindings.
    for (const ModuleClass& row : moduleClasses()) {
        SCOPED_TRACE(row.module);
        const std::string eager = eagerView(row);
        restartModule(row, true);
        makeNative(row);
        EXPECT_EQ(eager, describeModule(row));
        EXPECT_NE(std::string::npos, eager.find(std::string(row.name) + ": function/true/true/true/false")) << eager;
        EXPECT_NE(std::string::npos, eager.find(row.parent != nullptr ? "true true true" : "true true -")) << eager;
    }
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

    // The module classes: the parent read by a script first, the class
    // alone, an object made natively, the prototype asked for natively.
    for (const ModuleClass& row : moduleClasses()) {
        const std::string eager = eagerView(row);
        for (First first : {First::kScript, First::kSubclassOnly, First::kNativeObject, First::kNativePrototype}) {
            SCOPED_TRACE(std::string(row.module) + " " + std::to_string(static_cast<int>(first)));
            restartModule(row, true);
            const std::string ns = row.ns;
            switch (first) {
                case First::kScript:
                    EXPECT_TRUE(eval("typeof " + ns + "." + (row.parent != nullptr ? row.parent : row.name) +
                                     " === 'function'")
                                    .toBoolean());
                    break;
                case First::kSubclassOnly:
                    EXPECT_TRUE(eval("typeof " + ns + "." + row.name + ".prototype === 'object'").toBoolean());
                    break;
                case First::kNativeObject:
                    makeNative(row);
                    break;
                case First::kNativePrototype: {
                    se::Object* proto = classNamed(row.name)->getProto();
                    ASSERT_NE(nullptr, proto);
                    EXPECT_TRUE(sameObject(proto, (ns + "." + row.name + ".prototype").c_str()));
                    break;
                }
                case First::kNameReplaced:
                    break;
            }
            if (first != First::kNativeObject) {
                makeNative(row);
            }
            EXPECT_EQ(eager, describeModule(row));
        }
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

    // Each module started twice with nothing reached, then in full.
    for (const ModuleClass& row : moduleClasses()) {
        SCOPED_TRACE(row.module);
        const std::string eager = eagerView(row);
        restartModule(row, true);
        restartModule(row, true);
        makeNative(row);
        EXPECT_EQ(eager, describeModule(row));
    }
}

}  // namespace
}  // namespace jswrapper_test
