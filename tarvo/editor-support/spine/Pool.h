// spine::Pool: a free list of objects for reuse. Thread: main thread only.
#pragma once

#include "editor-support/spine/Vector.h"

namespace spine {

template <typename T>
class Pool : public SpineObject {
public:
    Pool() = default;
    ~Pool() override { deleteOwned(_objects); }

    /// Returns a free object or a new one; the caller hands it back with free().
    T* obtain() {
        if (_objects.size() > 0) {
            T* object = _objects[_objects.size() - 1];
            _objects.removeAt(_objects.size() - 1);
            return object;
        }
        return new (__FILE__, __LINE__) T();
    }

    /// Takes object back; a second release of the same object is ignored.
    void free(T* object) {
        if (!_objects.contains(object)) _objects.add(object);
    }
    void release(T* object) { free(object); }

    size_t freeCount() const { return _objects.size(); }

private:
    Vector<T*> _objects;
};

}  // namespace spine
