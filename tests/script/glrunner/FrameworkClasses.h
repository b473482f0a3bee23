// Native classes that exercise the binding helpers' object-lifetime forms
// from script (namespace `fw`): a reference-counted class with a `ctor`
// method, `extend`, overloads, defaults and a `create` factory
// (fw.Gadget), and a singleton whose destroyer detaches its script object
// (fw.Hub).
#pragma once

#include "base/Ref.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <string>

namespace fwtest {

class Gadget : public tarvo2d::Ref {
public:
    Gadget() { ++s_alive; }
    ~Gadget() override { --s_alive; }
    static Gadget* create();
    int32_t getValue() const { return _value; }
    void setValue(int32_t value) { _value = value; }
    int32_t put(int32_t value) { return _value = value; }
    int32_t put(const std::string& text, int32_t times) { return _value = static_cast<int32_t>(text.size()) * times; }
    int32_t scale(int32_t a, int32_t b) { return a * b; }
    static int s_alive;

private:
    int32_t _value = 0;
};

class Hub : public tarvo2d::Ref {
public:
    static Hub* getInstance();
    static void destroyInstance();
    int32_t ping() const { return 7; }
    static int s_alive;

private:
    Hub() { ++s_alive; }
    ~Hub() override { --s_alive; }
    static Hub* s_instance;
};

// Register callback: defines `qz.Class.extend` (a small script version) when
// missing, then the `fw` classes.
bool registerFrameworkClasses(se::Object* global);

}  // namespace fwtest
