// Small native classes bound for script through the declarative binding
// helpers; used by the native tests and by the script test runner.
//   jsb.Animal(name)  reference counted; getName, setName, speak, add3,
//                     sameAs(animal), legs (property), Animal.create(name)
//   jsb.Dog(name)     derives from Animal; fetch(n)
//   jsb.Plain()       no reference counting; get, set, value (property)
#pragma once

#include "base/Ref.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <string>

namespace testbind {

class Animal : public tarvo2d::Ref {
public:
    explicit Animal(const std::string& name = "animal") : _name(name) { ++s_alive; }
    ~Animal() override { --s_alive; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    virtual std::string speak() const { return "..."; }
    float add3(float a, float b, float c) const { return a + b + c; }
    bool sameAs(Animal* other) const { return other == this; }
    int32_t getLegs() const { return _legs; }
    void setLegs(int32_t legs) { _legs = legs; }
    std::string greet(const std::string& who, int32_t times) const {
        std::string text;
        for (int32_t i = 0; i < times && i < 8; ++i) {
            text += "hi " + who + ";";
        }
        return text;
    }
    // A new animal handed to the current autorelease pool.
    static Animal* create(const std::string& name);

    static int s_alive;

private:
    std::string _name;
    int32_t _legs = 4;
};

class Dog : public Animal {
public:
    explicit Dog(const std::string& name = "dog") : Animal(name) {}
    std::string speak() const override { return "woof"; }
    int32_t fetch(int32_t n) const { return n * 2; }
};

// Derived but not registered: wraps as an Animal.
class Cat : public Animal {
public:
    Cat() : Animal("cat") {}
    std::string speak() const override { return "meow"; }
};

struct Plain {
    Plain() { ++s_alive; }
    ~Plain() { --s_alive; }
    int32_t get() const { return value; }
    void set(int32_t v) { value = v; }
    int32_t value = 0;
    static int s_alive;
};

extern se::ScriptClass* js_test_Animal_class;
extern se::ScriptClass* js_test_Dog_class;
extern se::ScriptClass* js_test_Plain_class;

// The register callback: installs the three classes on `jsb` (made when absent)
// and registers their native types.
bool registerTestClasses(se::Object* global);
// The same classes, names and members installed lazily (each is made when
// first reached).
bool registerTestClassesLazily(se::Object* global);

}  // namespace testbind
