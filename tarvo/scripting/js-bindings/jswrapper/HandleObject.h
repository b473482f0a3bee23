// se::RootedObject: keeps one se::Object rooted for its own lifetime (scope
// guard for half-built arrays and objects). Takes over one reference of the
// object it is given and releases it on destruction.
// Threads: the engine thread only.
#pragma once

namespace se {

class Object;

class [[nodiscard]] RootedObject final {
public:
    // Roots `object` (when not null); the caller's reference passes to this.
    explicit RootedObject(Object* object);
    ~RootedObject();
    RootedObject(const RootedObject&) = delete;
    RootedObject& operator=(const RootedObject&) = delete;

    Object* get() const { return _object; }
    Object* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    Object* _object;
};

}  // namespace se
