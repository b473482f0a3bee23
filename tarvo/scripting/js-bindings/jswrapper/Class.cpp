/*
 * Builds script-visible native classes on V8 function templates and puts their constructors on
 * namespace objects, either at once or behind a lazy data property. Each class enters a
 * process-wide registry when it is constructed and stays there until cleanup destroys it and an
 * after-cleanup hook deletes it. Member definitions may be deferred; they run parents first, just
 * before a template first yields a function or an instance, because a template cannot change after
 * that. The first time a class is made (by install, the lazy getter, getProto or its first
 * instance), it creates its rooted prototype wrapper and then runs the queued extensions in order.
 * setIsolate must come before any create, since every V8 call here uses the stored isolate.
 */
#include "scripting/js-bindings/jswrapper/Class.h"

#include "scripting/js-bindings/jswrapper/HelperMacros.h"
#include "scripting/js-bindings/jswrapper/Object.h"
#include "scripting/js-bindings/jswrapper/ScriptEngine.h"

#include <algorithm>

namespace se {

namespace {

v8::Isolate* s_isolate = nullptr;
// Read by installLazily. It is true by default, so classes install lazily unless
// setDeferInstalls(false) runs before registration.
bool s_deferInstalls = true;

std::vector<ScriptClass*>& registry() {
    // Allocated once and never freed, so the vector outlives static destruction and the
    // after-cleanup hook can still reach it.
    static std::vector<ScriptClass*>* classes = new std::vector<ScriptClass*>();
    return *classes;
}

// Instances of classes without a native constructor still start with a null
// native pointer in their internal field.
void defaultConstructor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.IsConstructCall() && info.This()->InternalFieldCount() > 0) {
        info.This()->SetAlignedPointerInInternalField(0, nullptr);
    }
}

v8::MaybeLocal<v8::String> makeName(const char* name) {
    return v8::String::NewFromUtf8(s_isolate, name, v8::NewStringType::kNormal);
}

// Gives `object` dictionary properties. A lazy property added to an object
// with fast properties costs V8 a conversion to a dictionary and back, which
// grows with the number of properties the object has; and the first read of
// a lazy property leaves the object a dictionary anyway. Deleting a property
// that is not the last one added makes the dictionary: two private entries,
// which no script can see, are added and deleted.
void useDictionaryProperties(v8::Local<v8::Context> context, v8::Local<v8::Object> object) {
    const v8::Local<v8::Private> first = v8::Private::New(s_isolate);
    const v8::Local<v8::Private> second = v8::Private::New(s_isolate);
    const v8::Local<v8::Value> none = v8::Undefined(s_isolate);
    if (object->SetPrivate(context, first, none).FromMaybe(false)) {
        object->SetPrivate(context, second, none).FromMaybe(false);
    }
    object->DeletePrivate(context, first).FromMaybe(false);
    object->DeletePrivate(context, second).FromMaybe(false);
}

}  // namespace

// Every class registers itself, including ones whose init then fails; make removes those again
// before deleting them.
ScriptClass::ScriptClass() { registry().push_back(this); }

ScriptClass::~ScriptClass() { _ctorTemplate.Reset(); }

ScriptClass* ScriptClass::create(const std::string& className, Object* nsObject, Object* parentProto,
                                 v8::FunctionCallback ctor) {
    return make(className, nsObject, parentProto, nullptr, ctor);
}

ScriptClass* ScriptClass::createWithParent(const std::string& className, Object* nsObject, ScriptClass* parent,
                                           v8::FunctionCallback ctor) {
    return make(className, nsObject, nullptr, parent, ctor);
}

ScriptClass* ScriptClass::make(const std::string& className, Object* nsObject, Object* parentProto,
                               ScriptClass* parent, v8::FunctionCallback ctor) {
    ScriptClass* cls = new ScriptClass();
    if (!cls->init(className, nsObject, parentProto, parent, ctor)) {
        // destroy releases the references init took on nsObject and parentProto before its name
        // check could fail. The registry entry is erased before delete, so cleanup never walks a
        // freed pointer.
        cls->destroy();
        auto& classes = registry();
        classes.erase(std::remove(classes.begin(), classes.end(), cls), classes.end());
        delete cls;
        return nullptr;
    }
    return cls;
}

bool ScriptClass::init(const std::string& className, Object* nsObject, Object* parentProto, ScriptClass* parent,
                       v8::FunctionCallback ctor) {
    _name = className;
    _parent = nsObject;
    if (_parent != nullptr) {
        _parent->incRef();
    }
    _parentProto = parentProto;
    if (_parentProto != nullptr) {
        _parentProto->incRef();
        // A parent prototype overrides the parent class argument: the parent class becomes the
        // class that prototype's wrapper was made with.
        parent = _parentProto->getClass();
    }
    _parentClass = parent;
    _ctor = ctor;
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> name;
    if (!makeName(className.c_str()).ToLocal(&name)) {
        return false;
    }
    v8::Local<v8::FunctionTemplate> tmpl =
        v8::FunctionTemplate::New(s_isolate, ctor != nullptr ? ctor : defaultConstructor);
    tmpl->SetClassName(name);
    // The single internal field holds the native pointer, which createInstanceHandle and
    // defaultConstructor start at null.
    tmpl->InstanceTemplate()->SetInternalFieldCount(1);
    // The persistent handle keeps the template across handle scopes until destroy or the
    // destructor resets it.
    _ctorTemplate.Reset(s_isolate, tmpl);
    return true;
}

// Callers need an open HandleScope, since the result is a local handle.
v8::Local<v8::FunctionTemplate> ScriptClass::getTemplate() const { return _ctorTemplate.Get(s_isolate); }

bool ScriptClass::defineFunction(const char* name, v8::FunctionCallback func) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> key;
    if (!makeName(name).ToLocal(&key)) {
        return false;
    }
    // Functions on the prototype template are shared by every instance through the prototype
    // chain.
    getTemplate()->PrototypeTemplate()->Set(key, v8::FunctionTemplate::New(s_isolate, func));
    return true;
}

bool ScriptClass::defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                                 v8::AccessorNameSetterCallback setter) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> key;
    if (!makeName(name).ToLocal(&key)) {
        return false;
    }
    getTemplate()->PrototypeTemplate()->SetAccessor(key, getter, setter);
    return true;
}

bool ScriptClass::defineStaticFunction(const char* name, v8::FunctionCallback func) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> key;
    if (!makeName(name).ToLocal(&key)) {
        return false;
    }
    // Set on the function template itself, so the member appears on the constructor, not on
    // instances.
    getTemplate()->Set(key, v8::FunctionTemplate::New(s_isolate, func));
    return true;
}

bool ScriptClass::defineStaticProperty(const char* name, v8::AccessorNameGetterCallback getter,
                                       v8::AccessorNameSetterCallback setter) {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::String> key;
    if (!makeName(name).ToLocal(&key)) {
        return false;
    }
    getTemplate()->SetNativeDataProperty(key, getter, setter);
    return true;
}

bool ScriptClass::defineFinalizeFunction(FinalizeFunc func) {
    _finalizeFunc = func;
    return true;
}

ScriptClass::ReviveFunc ScriptClass::getReviveFunction() const {
    const ScriptClass* cls = this;
    // Returns the nearest function found up the parent chain. A chain deeper than 64, or a cycle,
    // yields null instead of looping.
    for (int depth = 0; cls != nullptr && depth < 64; ++depth, cls = cls->_parentClass) {
        if (cls->_reviveFunc != nullptr) {
            return cls->_reviveFunc;
        }
    }
    return nullptr;
}

void ScriptClass::deferMembers(DefineMembersFunc define, const void* rows, size_t count) {
    _deferredDefine = define;
    _deferredRows = rows;
    _deferredCount = count;
    // Cleared so the next template use runs the new definition, even after an earlier one already
    // ran.
    _membersReady = false;
}

void ScriptClass::defineDeferredMembers() {
    if (_membersReady) {
        return;
    }
    // A parent chain is short and made of earlier classes, so this ends.
    if (_parentClass != nullptr) {
        _parentClass->defineDeferredMembers();
    }
    if (_deferredDefine != nullptr && !_ctorTemplate.IsEmpty()) {
        const DefineMembersFunc define = _deferredDefine;
        // Cleared before the call, so a re-entrant defineDeferredMembers from inside `define`
        // cannot run the same rows twice.
        _deferredDefine = nullptr;
        define(this, _deferredRows, _deferredCount);
    }
    // Set even when the template is empty after destroy, so later calls return at once.
    _membersReady = true;
}

void ScriptClass::extendWhenMade(ExtendTarget target, ExtendFunc define, const void* data, size_t count) {
    if (define == nullptr) {
        return;
    }
    _extensions.push_back(Extension{target, define, data, count});
    // If the class is already made, the new addition runs now against the constructor of the
    // current context. runExtensions starts at _extensionsRun, so earlier additions do not run
    // again.
    if (_made && s_isolate != nullptr) {
        v8::HandleScope scope(s_isolate);
        v8::Local<v8::Function> ctor;
        v8::TryCatch tryCatch(s_isolate);
        if (getTemplate()->GetFunction(s_isolate->GetCurrentContext()).ToLocal(&ctor)) {
            runExtensions(ctor);
        }
    }
}

void ScriptClass::runExtensions(v8::Local<v8::Function> ctor) {
    // An addition may add another to this class: it is run by this loop.
    Object* ctorObject = nullptr;
    for (; _extensionsRun < _extensions.size(); ++_extensionsRun) {
        // Copied rather than referenced, because a define that queues another addition may
        // reallocate the vector.
        const Extension extension = _extensions[_extensionsRun];
        // With setCreateProto(false) there is no prototype wrapper, so prototype additions are
        // skipped but still counted as run.
        Object* target = _proto;
        if (extension.target == ExtendTarget::kConstructor) {
            if (ctorObject == nullptr) {
                // One constructor wrapper serves every constructor addition in this pass and is
                // released after it.
                ctorObject = Object::createFromHandle(nullptr, ctor);
            }
            target = ctorObject;
        }
        if (target != nullptr) {
            extension.define(target, extension.data, extension.count);
        }
    }
    if (ctorObject != nullptr) {
        ctorObject->decRef();
    }
}

ScriptClass* ScriptClass::getParent() const { return _parentClass; }

bool ScriptClass::isKindOf(const ScriptClass* other) const {
    // Bounded walk: a parent chain is short, and a cycle cannot hang us.
    const ScriptClass* cls = this;
    for (int depth = 0; cls != nullptr && depth < 64; ++depth) {
        if (cls == other) {
            return true;
        }
        cls = cls->getParent();
    }
    return false;
}

bool ScriptClass::install() {
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::FunctionTemplate> tmpl = getTemplate();
    if (_parentClass != nullptr) {
        // Inherit must come before GetFunction, since the template cannot change once a function
        // is made from it.
        tmpl->Inherit(_parentClass->getTemplate());
    }
    defineDeferredMembers();
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::TryCatch tryCatch(s_isolate);
    v8::Local<v8::Function> ctor;
    if (!tmpl->GetFunction(context).ToLocal(&ctor)) {
        return false;
    }
    v8::Local<v8::String> name;
    // Fails when the namespace object is missing or already released.
    if (!makeName(_name.c_str()).ToLocal(&name) || _parent == nullptr || _parent->isReleased()) {
        return false;
    }
    if (_parent->getHandle()->Set(context, name, ctor).IsNothing()) {
        return false;
    }
    // Marks the prototype as not yet made, so instantiate creates it and runs the additions.
    _protoPending = true;
    return instantiate(context, &ctor);
}

void ScriptClass::setDeferInstalls(bool defer) { s_deferInstalls = defer; }

bool ScriptClass::installLazily() {
    if (!s_deferInstalls) {
        // With deferral off, the lazy path is simply the eager one.
        return install();
    }
    v8::HandleScope scope(s_isolate);
    v8::Local<v8::FunctionTemplate> tmpl = getTemplate();
    if (_parentClass != nullptr) {
        tmpl->Inherit(_parentClass->getTemplate());
    }
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::TryCatch tryCatch(s_isolate);
    v8::Local<v8::String> name;
    if (!makeName(_name.c_str()).ToLocal(&name) || _parent == nullptr || _parent->isReleased()) {
        return false;
    }
    _protoPending = true;
    // Done before the lazy property is added, for the reason given at useDictionaryProperties.
    useDictionaryProperties(context, _parent->getHandle());
    // The class outlives every context it is installed in: the engine deletes
    // classes only after its isolate is gone.
    return _parent->getHandle()
        ->SetLazyDataProperty(context, name, lazyConstructorGetter, v8::External::New(s_isolate, this))
        .FromMaybe(false);
}

void ScriptClass::lazyConstructorGetter(v8::Local<v8::Name> /*name*/,
                                        const v8::PropertyCallbackInfo<v8::Value>& info) {
    // The External holds the class pointer that installLazily stored as the property's data.
    auto* cls = static_cast<ScriptClass*>(info.Data().As<v8::External>()->Value());
    detail::guardNativeCall("se::ScriptClass::lazyConstructorGetter", __FILE__, __LINE__, [&] {
        v8::Local<v8::Function> ctor;
        // On failure nothing is set, so the read yields undefined. V8 replaces a lazy data
        // property with the value its getter returns.
        if (cls->instantiate(info.GetIsolate()->GetCurrentContext(), &ctor)) {
            info.GetReturnValue().Set(ctor);
        }
    });
}

bool ScriptClass::instantiate(v8::Local<v8::Context> context, v8::Local<v8::Function>* ctor) {
    // After destroy the template is reset, so this returns false instead of using released state.
    if (_ctorTemplate.IsEmpty() || context.IsEmpty()) {
        return false;
    }
    // The parent is made first: its additions are on its prototype before
    // anything can reach it through this class.
    if (_parentClass != nullptr && _parentClass->_protoPending) {
        v8::Local<v8::Function> parentCtor;
        // Only a pending parent is made here; its result is ignored, and the child goes on
        // regardless.
        _parentClass->instantiate(context, &parentCtor);
    }
    // Members go onto the template before GetFunction, since they can no longer be added after it.
    defineDeferredMembers();
    v8::TryCatch tryCatch(s_isolate);
    if (!getTemplate()->GetFunction(context).ToLocal(ctor)) {
        return false;
    }
    // Later calls, such as from another context, only fetch that context's function.
    if (!_protoPending) {
        return true;
    }
    // Cleared before the prototype is made, so a nested instantiate from an extension only fetches
    // the function.
    _protoPending = false;
    if (_createProto) {
        v8::Local<v8::Value> protoValue;
        if (!(*ctor)->Get(context, v8::String::NewFromUtf8Literal(s_isolate, "prototype")).ToLocal(&protoValue) ||
            !protoValue->IsObject()) {
            return false;
        }
        _proto = Object::createFromHandle(this, protoValue.As<v8::Object>());
        if (_proto != nullptr) {
            // Rooted so the prototype wrapper is kept while the class holds it; destroy unroots
            // it.
            _proto->root();
        }
    }
    _made = true;
    // Set before the additions run, so extendWhenMade called from one of them sees the class as
    // made.
    runExtensions(*ctor);
    return true;
}

Object* ScriptClass::getProto() {
    // A lazily installed class that no script has reached yet is made now, in the current context.
    if (_protoPending && s_isolate != nullptr) {
        v8::HandleScope scope(s_isolate);
        v8::Local<v8::Function> ctor;
        instantiate(s_isolate->GetCurrentContext(), &ctor);
    }
    return _proto;
}

void ScriptClass::destroy() {
    if (_parent != nullptr) {
        _parent->decRef();
        _parent = nullptr;
    }
    if (_proto != nullptr) {
        // Unrooted before the reference is dropped, matching the root taken in instantiate.
        _proto->unroot();
        _proto->decRef();
        _proto = nullptr;
    }
    if (_parentProto != nullptr) {
        _parentProto->decRef();
        _parentProto = nullptr;
    }
    // With the flags and the template cleared, later instantiate, getProto and extendWhenMade
    // calls do nothing.
    _parentClass = nullptr;
    _protoPending = false;
    _made = false;
    _deferredDefine = nullptr;
    _extensions.clear();
    _extensionsRun = 0;
    _ctorTemplate.Reset();
}

v8::Local<v8::Object> ScriptClass::createInstanceHandle(ScriptClass* cls) {
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    if (cls->_protoPending) {
        // The class (and its parents) made with their additions before the
        // first instance.
        v8::Local<v8::Function> ctor;
        cls->instantiate(context, &ctor);
    } else if (!cls->_membersReady) {
        cls->defineDeferredMembers();
    }
    v8::Local<v8::Object> object;
    if (!cls->getTemplate()->InstanceTemplate()->NewInstance(context).ToLocal(&object)) {
        return v8::Local<v8::Object>();
    }
    if (object->InternalFieldCount() > 0) {
        // Field 0 starts null, so getPrivateData reads null until a native pointer is attached.
        object->SetAlignedPointerInInternalField(0, nullptr);
    }
    return object;
}

void ScriptClass::cleanup() {
    for (ScriptClass* cls : registry()) {
        // Every class drops its script objects first, while the engine can still release them.
        cls->destroy();
    }
    // Deletion waits for the after-cleanup hook. Clearing the registry there lets the next start
    // register its classes anew.
    ScriptEngine::getInstance()->addAfterCleanupHook([]() {
        auto& classes = registry();
        for (ScriptClass* cls : classes) {
            delete cls;
        }
        classes.clear();
    });
}

// Must be set before any class is created.
void ScriptClass::setIsolate(v8::Isolate* isolate) { s_isolate = isolate; }

const std::vector<ScriptClass*>& ScriptClass::allClasses() { return registry(); }

}  // namespace se
