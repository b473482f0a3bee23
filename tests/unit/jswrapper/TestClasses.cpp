#include "TestClasses.h"

#include "scripting/js-bindings/manual/jsb_binding.h"

namespace testbind {

int Animal::s_alive = 0;
int Plain::s_alive = 0;

Animal* Animal::create(const std::string& name) {
    Animal* animal = new Animal(name);
    animal->autorelease();
    return animal;
}

se::ScriptClass* js_test_Animal_class = nullptr;
se::ScriptClass* js_test_Dog_class = nullptr;
se::ScriptClass* js_test_Plain_class = nullptr;

namespace {

SE_FINALIZER(js_test_Animal_finalize, Animal)
SE_CONSTRUCTOR(js_test_Animal_constructor, js_test_Animal_class, js_test_Animal_finalize, Animal, std::string)
SE_METHOD(js_test_Animal_getName, &Animal::getName)
SE_METHOD(js_test_Animal_setName, &Animal::setName)
SE_METHOD(js_test_Animal_speak, &Animal::speak)
SE_METHOD(js_test_Animal_add3, &Animal::add3)
SE_METHOD(js_test_Animal_sameAs, &Animal::sameAs)
SE_METHOD_DEFAULTS(js_test_Animal_greet, &Animal::greet, int32_t(1))
SE_GETTER(js_test_Animal_get_legs, &Animal::getLegs)
SE_SETTER(js_test_Animal_set_legs, &Animal::setLegs)
SE_STATIC(js_test_Animal_create, &Animal::create)

SE_FINALIZER(js_test_Dog_finalize, Dog)
SE_CONSTRUCTOR(js_test_Dog_constructor, js_test_Dog_class, js_test_Dog_finalize, Dog, std::string)
SE_METHOD(js_test_Dog_fetch, &Dog::fetch)

SE_FINALIZER(js_test_Plain_finalize, Plain)
SE_CONSTRUCTOR(js_test_Plain_constructor, js_test_Plain_class, js_test_Plain_finalize, Plain)
SE_METHOD(js_test_Plain_get, &Plain::get)
SE_METHOD(js_test_Plain_set, &Plain::set)
SE_GETTER(js_test_Plain_get_value, &Plain::get)
SE_SETTER(js_test_Plain_set_value, &Plain::set)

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

    se::ScriptClass* animal = se::ScriptClass::create("Animal", ns, nullptr, _SE(js_test_Animal_constructor));
    animal->defineFunction("getName", _SE(js_test_Animal_getName));
    animal->defineFunction("setName", _SE(js_test_Animal_setName));
    animal->defineFunction("speak", _SE(js_test_Animal_speak));
    animal->defineFunction("add3", _SE(js_test_Animal_add3));
    animal->defineFunction("sameAs", _SE(js_test_Animal_sameAs));
    animal->defineFunction("greet", _SE(js_test_Animal_greet));
    animal->defineProperty("legs", _SE(js_test_Animal_get_legs), _SE(js_test_Animal_set_legs));
    animal->defineStaticFunction("create", _SE(js_test_Animal_create));
    animal->defineFinalizeFunction(_SE(js_test_Animal_finalize));
    animal->install();
    ClassTypeRegistry::registerClassOf<Animal>(animal);
    js_test_Animal_class = animal;

    se::ScriptClass* dog = se::ScriptClass::create("Dog", ns, animal->getProto(), _SE(js_test_Dog_constructor));
    dog->defineFunction("fetch", _SE(js_test_Dog_fetch));
    dog->defineFinalizeFunction(_SE(js_test_Dog_finalize));
    dog->install();
    ClassTypeRegistry::registerClassOf<Dog>(dog);
    js_test_Dog_class = dog;

    se::ScriptClass* plain = se::ScriptClass::create("Plain", ns, nullptr, _SE(js_test_Plain_constructor));
    plain->defineFunction("get", _SE(js_test_Plain_get));
    plain->defineFunction("set", _SE(js_test_Plain_set));
    plain->defineProperty("value", _SE(js_test_Plain_get_value), _SE(js_test_Plain_set_value));
    plain->defineFinalizeFunction(_SE(js_test_Plain_finalize));
    plain->install();
    ClassTypeRegistry::registerClassOf<Plain>(plain);
    js_test_Plain_class = plain;

    ns->decRef();
    return true;
}

}  // namespace testbind
