// se::ScriptClass: the definition of a script-visible native class (name,
// namespace object, parent prototype, constructor, functions, properties,
// static members, finalizer). `install` puts the constructor function on the
// namespace object. `installLazily` puts a lazy data property there instead:
// the constructor and its prototype are made the first time a script reads
// the name, native code asks for the prototype, or a subclass is made; until
// then the class costs only its templates. Either way a script sees the same
// function, prototype chain, name, enumerability and property order, and
// native code makes instances with the right prototype (the templates make
// the one function per context). A class is made after its parent, and
// hand-written additions queued with `extendWhenMade` are on its prototype
// and constructor before anything can reach them. Classes live from `create` to the engine's
// clean-up and must be created again at every start (binding modules do so
// in their register callbacks).
// Threads: the engine thread only.
#pragma once

#include "v8.h"

#include <cstddef>
#include <string>
#include <vector>

namespace se {

class Object;

class ScriptClass final {
public:
    using FinalizeFunc = void (*)(void* nativePtr);

    // A new class, or null when the engine refuses the name. `parentProto`
    // (may be null) is the prototype object of the parent class.
    static ScriptClass* create(const std::string& className, Object* nsObject, Object* parentProto,
                               v8::FunctionCallback ctor);
    // The same with the parent given as its class (may be null), so that the
    // parent need not have made its prototype yet.
    static ScriptClass* createWithParent(const std::string& className, Object* nsObject, ScriptClass* parent,
                                         v8::FunctionCallback ctor);

    bool defineFunction(const char* name, v8::FunctionCallback func);
    bool defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                        v8::AccessorNameSetterCallback setter);
    bool defineStaticFunction(const char* name, v8::FunctionCallback func);
    bool defineStaticProperty(const char* name, v8::AccessorNameGetterCallback getter,
                              v8::AccessorNameSetterCallback setter);
    bool defineFinalizeFunction(FinalizeFunc func);
    // What a class's own code puts on each instance it makes (own
    // properties): an instance the collector took while its native object
    // was still mapped is made anew (Object::reviveIfCollected), and
    // `func(object, nativePtr)` then puts that back. A subclass without a
    // function of its own uses its parent's.
    using ReviveFunc = void (*)(Object* object, void* nativePtr);
    void defineReviveFunction(ReviveFunc func) { _reviveFunc = func; }
    ReviveFunc getReviveFunction() const;
    // Member definitions put off until the templates are first used (a
    // constructor or an instance is made): `define(this, rows, count)` runs
    // once then, after the parents' own. `rows` must outlive the class
    // (a binding's static table).
    using DefineMembersFunc = void (*)(ScriptClass* cls, const void* rows, size_t count);
    void deferMembers(DefineMembersFunc define, const void* rows, size_t count);
    // Additions made by code other than the class's own rows (a module's
    // hand-written members): `define(target, data, count)` runs on the
    // prototype object or on the constructor once the class is made, in the
    // order added, right after the class's own members; at once when the
    // class is made already. `data` must outlive the class.
    enum class ExtendTarget { kPrototype, kConstructor };
    using ExtendFunc = void (*)(Object* target, const void* data, size_t count);
    void extendWhenMade(ExtendTarget target, ExtendFunc define, const void* data, size_t count);
    FinalizeFunc getFinalizeFunction() const { return _finalizeFunc; }
    void setCreateProto(bool createProto) { _createProto = createProto; }

    bool install();
    // Inherits the parent's templates now and defines the name on the
    // namespace object as a lazy data property (enumerable, writable,
    // configurable, as `install` leaves it). False when the name cannot be
    // defined there.
    bool installLazily();
    // Whether `installLazily` defers (the default) or installs at once, as
    // `install` does. For a comparison with the eager install; set it before
    // the classes are registered.
    static void setDeferInstalls(bool defer);
    // The prototype object (not owned by the caller; null when the class
    // makes none or the engine refused). Makes the constructor first when
    // the class was installed lazily and not reached yet.
    Object* getProto();
    const std::string& getName() const { return _name; }
    // The class of the parent prototype, or null.
    ScriptClass* getParent() const;
    // True for this class and every class derived from it.
    bool isKindOf(const ScriptClass* other) const;
    // Releases the namespace, prototype and parent objects; disposes the
    // constructor template.
    void destroy();

    static v8::Local<v8::Object> createInstanceHandle(ScriptClass* cls);
    // Destroys every class and queues their deletion after clean-up.
    static void cleanup();
    static void setIsolate(v8::Isolate* isolate);
    static const std::vector<ScriptClass*>& allClasses();

    v8::Local<v8::FunctionTemplate> getTemplate() const;

private:
    ScriptClass();
    ~ScriptClass();
    // `create` and `createWithParent`: the parent given as its prototype or
    // as its class (at most one of the two).
    static ScriptClass* make(const std::string& className, Object* nsObject, Object* parentProto,
                             ScriptClass* parent, v8::FunctionCallback ctor);
    bool init(const std::string& className, Object* nsObject, Object* parentProto, ScriptClass* parent,
              v8::FunctionCallback ctor);
    // Makes the constructor in the current context (one per context: the
    // template caches it) and, the first time, the prototype object. False
    // after `destroy` or when the engine refused.
    bool instantiate(v8::Local<v8::Context> context, v8::Local<v8::Function>* ctor);
    // Runs the deferred member definitions of the parents, then this class's.
    void defineDeferredMembers();
    // Runs the additions of `extendWhenMade` queued so far on the made class.
    void runExtensions(v8::Local<v8::Function> ctor);
    static void lazyConstructorGetter(v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);

    std::string _name;
    Object* _parent = nullptr;
    Object* _parentProto = nullptr;
    ScriptClass* _parentClass = nullptr;
    Object* _proto = nullptr;
    v8::FunctionCallback _ctor = nullptr;
    v8::Persistent<v8::FunctionTemplate> _ctorTemplate;
    FinalizeFunc _finalizeFunc = nullptr;
    ReviveFunc _reviveFunc = nullptr;
    bool _createProto = true;
    DefineMembersFunc _deferredDefine = nullptr;
    const void* _deferredRows = nullptr;
    size_t _deferredCount = 0;
    // The deferred members of this class and its parents are defined.
    bool _membersReady = false;
    // Installed, but the prototype object is not made yet.
    bool _protoPending = false;
    // Made: the prototype object (when the class has one) exists and the
    // additions queued so far ran.
    bool _made = false;
    struct Extension {
        ExtendTarget target;
        ExtendFunc define;
        const void* data;
        size_t count;
    };
    std::vector<Extension> _extensions;
    size_t _extensionsRun = 0;
};

}  // namespace se
