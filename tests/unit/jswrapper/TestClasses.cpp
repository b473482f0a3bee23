/*
 * Holds the native side of the test bindings: the instance counters, Animal::create, and one
 * member table per class listing its constructor, methods, properties, static functions and
 * finalizer. registerTestClasses defines the classes at once on the jsb object;
 * registerTestClassesLazily hands the same tables to the lazy variant. Dog's table lists only its
 * own members and inherits through Animal, so Animal is defined first in both. Each register
 * function takes the jsb object with one reference and releases it at the end.
 */
#include "TestClasses.h"

#include "scripting/js-bindings/manual/jsb_binding.h"

namespace testbind {

// The constructors increase these counts and the destructors decrease them, so tests can see
// whether finalizers freed the native objects.
int Animal::s_alive = 0;
int Plain::s_alive = 0;

Animal* Animal::create(const std::string& name) {
    Animal* animal = new Animal(name);
    // The caller receives an object owned by the autorelease pool and must retain it to keep it
    // past the pool's drain.
    animal->autorelease();
    return animal;
}

// Filled in through the out pointer passed to defineClass or defineLazyClass; null until then.
se::ScriptClass* js_test_Animal_class = nullptr;
se::ScriptClass* js_test_Dog_class = nullptr;
se::ScriptClass* js_test_Plain_class = nullptr;

namespace {

// greet's row supplies int32_t(1), the default for its last argument when a script omits it.
const se::bind::Member kAnimalMembers[] = {
    SE_ROW_CONSTRUCTOR(js_test_Animal_constructor, js_test_Animal_class, Animal, std::string),
    SE_ROW_METHOD("getName", js_test_Animal_getName, &Animal::getName),
    SE_ROW_METHOD("setName", js_test_Animal_setName, &Animal::setName),
    SE_ROW_METHOD("speak", js_test_Animal_speak, &Animal::speak),
    SE_ROW_METHOD("add3", js_test_Animal_add3, &Animal::add3),
    SE_ROW_METHOD("sameAs", js_test_Animal_sameAs, &Animal::sameAs),
    SE_ROW_METHOD_DEFAULTS("greet", js_test_Animal_greet, &Animal::greet, int32_t(1)),
    SE_ROW_PROPERTY("legs", js_test_Animal_get_legs, &Animal::getLegs, js_test_Animal_set_legs, &Animal::setLegs),
    SE_ROW_STATIC("create", js_test_Animal_create, &Animal::create),
    SE_ROW_FINALIZER(js_test_Animal_finalize, Animal),
};

const se::bind::Member kDogMembers[] = {
    SE_ROW_CONSTRUCTOR(js_test_Dog_constructor, js_test_Dog_class, Dog, std::string),
    SE_ROW_METHOD("fetch", js_test_Dog_fetch, &Dog::fetch),
    SE_ROW_FINALIZER(js_test_Dog_finalize, Dog),
};

const se::bind::Member kPlainMembers[] = {
    SE_ROW_CONSTRUCTOR(js_test_Plain_constructor, js_test_Plain_class, Plain),
    SE_ROW_METHOD("get", js_test_Plain_get, &Plain::get),
    SE_ROW_METHOD("set", js_test_Plain_set, &Plain::set),
    SE_ROW_PROPERTY("value", js_test_Plain_get_value, &Plain::get, js_test_Plain_set_value, &Plain::set),
    SE_ROW_FINALIZER(js_test_Plain_finalize, Plain),
};

// Both paths return an object with a reference the caller must release. An existing jsb object
// gets an extra reference for that; a jsb property that is not an object is replaced by a new
// plain object.
se::Object* jsbObject(se::Object* global) {
    se::Value jsb;
    if (global->getProperty("jsb", &jsb) && jsb.isObject()) {
        jsb.toObject()->incRef();
        return jsb.toObject();
    }
    se::Object* obj = se::Object::createPlainObject();
    global->setProperty("jsb", se::Value(obj));
    return obj;
}

}  // namespace

bool registerTestClasses(se::Object* global) {
    se::Object* ns = jsbObject(global);

    se::bind::defineClass<Animal>("Animal", ns, nullptr, kAnimalMembers, &js_test_Animal_class, nullptr);
    // Dog reads js_test_Animal_class right away for the parent prototype, so Animal has to be
    // defined on the line above.
    se::bind::defineClass<Dog>("Dog", ns, js_test_Animal_class->getProto(), kDogMembers, &js_test_Dog_class, nullptr);
    se::bind::defineClass<Plain>("Plain", ns, nullptr, kPlainMembers, &js_test_Plain_class, nullptr);

    // Releases the reference taken by jsbObject; the jsb property still holds the object.
    ns->decRef();
    return true;
}

bool registerTestClassesLazily(se::Object* global) {
    se::Object* ns = jsbObject(global);

    se::bind::defineLazyClass<Animal>("Animal", ns, nullptr, kAnimalMembers, &js_test_Animal_class);
    // The lazy form takes the parent's class pointer instead of its prototype.
    se::bind::defineLazyClass<Dog>("Dog", ns, js_test_Animal_class, kDogMembers, &js_test_Dog_class);
    se::bind::defineLazyClass<Plain>("Plain", ns, nullptr, kPlainMembers, &js_test_Plain_class);

    ns->decRef();
    return true;
}

}  // namespace testbind
