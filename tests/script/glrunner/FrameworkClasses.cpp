/*
 * Sets up the script side of two native test classes. Gadget is a reference-counted class whose
 * `create` factory calls autorelease on a fresh object. Hub is a lazily built singleton that
 * `destroyInstance` deletes. The Ref base class is from the `tarvo2d` headers. Two member tables
 * map script names onto native methods, and `registerFrameworkClasses` puts both classes into the
 * `fw` namespace. Before that it evaluates a small script that supplies `qz.Class.extend` when the
 * host has none.
 */
#include "FrameworkClasses.h"

#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"

namespace fwtest {

// The constructors raise these counters and the destructors lower them, so tests can count live
// native objects.
int Gadget::s_alive = 0;
int Hub::s_alive = 0;
Hub* Hub::s_instance = nullptr;

// The object is handed out after autorelease, in the usual create-factory form, so script and
// native callers get it the same way.
Gadget* Gadget::create() {
    Gadget* gadget = new Gadget();
    gadget->autorelease();
    return gadget;
}

// Built on the first call only. Later calls return the same object until `destroyInstance` clears
// the pointer.
Hub* Hub::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new Hub();
    }
    return s_instance;
}

// Deletes outright, whatever the reference count, then clears the pointer so the next
// `getInstance` builds a fresh Hub. Deleting a null pointer does nothing, so a second call is
// harmless.
void Hub::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

namespace {

se::ScriptClass* js_fw_Gadget_class = nullptr;
se::ScriptClass* js_fw_Hub_class = nullptr;

using PutOne = int32_t (Gadget::*)(int32_t);
using PutTwo = int32_t (Gadget::*)(const std::string&, int32_t);

// The two casts pick which `put` overload each entry binds: one takes an int, the other a string
// and an int. `scale` carries a default of 2.
const se::bind::Member kGadgetMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_fw_Gadget_constructor, js_fw_Gadget_class, Gadget),
    SE_ROW_CTOR_METHOD("ctor", js_fw_Gadget_constructor, js_fw_Gadget_class, Gadget),
    SE_ROW_METHOD("getValue", js_fw_Gadget_getValue, &Gadget::getValue),
    SE_ROW_METHOD("setValue", js_fw_Gadget_setValue, &Gadget::setValue),
    SE_ROW_OVERLOADS("put", js_fw_Gadget_put, static_cast<PutOne>(&Gadget::put), static_cast<PutTwo>(&Gadget::put)),
    SE_ROW_METHOD_DEFAULTS("scale", js_fw_Gadget_scale, &Gadget::scale, int32_t(2)),
    SE_ROW_PROPERTY("value", js_fw_Gadget_get_value, &Gadget::getValue, js_fw_Gadget_set_value, &Gadget::setValue),
    SE_ROW_FACTORY("create", js_fw_Gadget_create, &Gadget::create),
    SE_ROW_FINALIZER(js_fwtest_Gadget_finalize, Gadget),
};

const se::bind::Member kHubMembers[] = {
    SE_ROW_METHOD("ping", js_fw_Hub_ping, &Hub::ping),
    SE_ROW_SINGLETON_GETTER("getInstance", js_fw_Hub_getInstance, &Hub::getInstance),
    SE_ROW_SINGLETON_DESTROYER("destroyInstance", js_fw_Hub_destroyInstance, Hub, &Hub::destroyInstance),
};

// Each `Sub` runs `ctor` with the constructor's arguments, when there is one. Its prototype chains
// to the parent's and gets every key of `props` copied in. It also copies `extend`, so a subclass
// can itself be extended.
const char kExtend[] = R"JS(
if (typeof qz !== 'object') { var qz = {}; }
if (typeof qz.Class !== 'object') { qz.Class = {}; }
if (typeof qz.Class.extend !== 'function') {
  qz.Class.extend = function(props) {
    var parent = this;
    function Sub() { if (this.ctor) this.ctor.apply(this, arguments); }
    Sub.prototype = Object.create(parent.prototype);
    for (var k in props) Sub.prototype[k] = props[k];
    Sub.prototype.constructor = Sub;
    Sub.extend = parent.extend;
    return Sub;
  };
}
)JS";

}  // namespace

bool registerFrameworkClasses(se::Object* global) {
    // Evaluated before any class is defined, and skipped piece by piece where `qz.Class.extend`
    // already exists.
    se::ScriptEngine::getInstance()->evalString(kExtend, -1, nullptr, "extend.js");
    se::Object* ns = se::bind::namespaceObject(global, "fw");

    se::bind::defineClass<Gadget>("Gadget", ns, nullptr, kGadgetMembers, &js_fw_Gadget_class, nullptr);
    // Only Gadget gets the extend hookup. Hub has no constructor row, matching its private native
    // constructor.
    defineClassExtend("fw", "Gadget");
    se::bind::defineClass<Hub>("Hub", ns, nullptr, kHubMembers, &js_fw_Hub_class, nullptr);

    ns->decRef();
    return true;
}

}  // namespace fwtest
