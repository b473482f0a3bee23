#include "FrameworkClasses.h"

#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"

namespace fwtest {

int Gadget::s_alive = 0;
int Hub::s_alive = 0;
Hub* Hub::s_instance = nullptr;

Gadget* Gadget::create() {
    Gadget* gadget = new Gadget();
    gadget->autorelease();
    return gadget;
}

Hub* Hub::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new Hub();
    }
    return s_instance;
}

void Hub::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

namespace {

se::ScriptClass* js_fw_Gadget_class = nullptr;
se::ScriptClass* js_fw_Hub_class = nullptr;

using PutOne = int32_t (Gadget::*)(int32_t);
using PutTwo = int32_t (Gadget::*)(const std::string&, int32_t);

SE_FINALIZER(js_fwtest_Gadget_finalize, Gadget)
SE_CONSTRUCTOR_DEFAULT(js_fw_Gadget_constructor, js_fw_Gadget_class, js_fwtest_Gadget_finalize, Gadget)
SE_CTOR_METHOD(js_fw_Gadget_ctor, js_fw_Gadget_constructor, js_fw_Gadget_class, js_fwtest_Gadget_finalize)
SE_METHOD(js_fw_Gadget_getValue, &Gadget::getValue)
SE_METHOD(js_fw_Gadget_setValue, &Gadget::setValue)
SE_GETTER(js_fw_Gadget_get_value, &Gadget::getValue)
SE_SETTER(js_fw_Gadget_set_value, &Gadget::setValue)
SE_METHOD_OVERLOADS(js_fw_Gadget_put, static_cast<PutOne>(&Gadget::put), static_cast<PutTwo>(&Gadget::put))
SE_METHOD_DEFAULTS(js_fw_Gadget_scale, &Gadget::scale, int32_t(2))
SE_FACTORY(js_fw_Gadget_create, &Gadget::create)

SE_SINGLETON_GETTER(js_fw_Hub_getInstance, &Hub::getInstance)
SE_SINGLETON_DESTROYER(js_fw_Hub_destroyInstance, Hub, &Hub::destroyInstance)
SE_METHOD(js_fw_Hub_ping, &Hub::ping)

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
    se::ScriptEngine::getInstance()->evalString(kExtend, -1, nullptr, "extend.js");
    se::Object* ns = se::bind::namespaceObject(global, "fw");

    se::ScriptClass* gadget = se::ScriptClass::create("Gadget", ns, nullptr, _SE(js_fw_Gadget_constructor));
    gadget->defineFunction("ctor", _SE(js_fw_Gadget_ctor));
    gadget->defineFunction("getValue", _SE(js_fw_Gadget_getValue));
    gadget->defineFunction("setValue", _SE(js_fw_Gadget_setValue));
    gadget->defineFunction("put", _SE(js_fw_Gadget_put));
    gadget->defineFunction("scale", _SE(js_fw_Gadget_scale));
    gadget->defineProperty("value", _SE(js_fw_Gadget_get_value), _SE(js_fw_Gadget_set_value));
    gadget->defineStaticFunction("create", _SE(js_fw_Gadget_create));
    gadget->defineFinalizeFunction(_SE(js_fwtest_Gadget_finalize));
    gadget->install();
    ClassTypeRegistry::registerClass<Gadget>(gadget);
    js_fw_Gadget_class = gadget;
    defineClassExtend("fw", "Gadget");

    se::ScriptClass* hub = se::ScriptClass::create("Hub", ns, nullptr, nullptr);
    hub->defineFunction("ping", _SE(js_fw_Hub_ping));
    hub->defineStaticFunction("getInstance", _SE(js_fw_Hub_getInstance));
    hub->defineStaticFunction("destroyInstance", _SE(js_fw_Hub_destroyInstance));
    hub->install();
    ClassTypeRegistry::registerClass<Hub>(hub);
    js_fw_Hub_class = hub;

    ns->decRef();
    return true;
}

}  // namespace fwtest
