// se::ScriptClass: the definition of a script-visible native class (name,
// namespace object, parent prototype, constructor, functions, properties,
// static members, finalizer). `install` puts the constructor function on the
// namespace object. Classes live from `create` to the engine's clean-up and
// must be created again at every start (binding modules do so in their
// register callbacks).
// Threads: the engine thread only.
#pragma once

#include "v8.h"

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

    bool defineFunction(const char* name, v8::FunctionCallback func);
    bool defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                        v8::AccessorNameSetterCallback setter);
    bool defineStaticFunction(const char* name, v8::FunctionCallback func);
    bool defineStaticProperty(const char* name, v8::AccessorNameGetterCallback getter,
                              v8::AccessorNameSetterCallback setter);
    bool defineFinalizeFunction(FinalizeFunc func);
    FinalizeFunc getFinalizeFunction() const { return _finalizeFunc; }
    void setCreateProto(bool createProto) { _createProto = createProto; }

    bool install();
    Object* getProto() const { return _proto; }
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
    bool init(const std::string& className, Object* nsObject, Object* parentProto, v8::FunctionCallback ctor);

    std::string _name;
    Object* _parent = nullptr;
    Object* _parentProto = nullptr;
    Object* _proto = nullptr;
    v8::FunctionCallback _ctor = nullptr;
    v8::Persistent<v8::FunctionTemplate> _ctorTemplate;
    FinalizeFunc _finalizeFunc = nullptr;
    bool _createProto = true;
};

}  // namespace se
