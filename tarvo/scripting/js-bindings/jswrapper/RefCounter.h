// se::RefCounter: the reference-counting base of the script wrapper's objects.
// The count starts at 1; the last decRef deletes through the virtual destructor.
// Threads: the engine thread only (not atomic).
#pragma once

#include <cstdint>

namespace se {

class RefCounter {
public:
    // Adds one reference.
    void incRef() { ++_refCount; }
    // Drops one reference; the object is deleted when it held the last one.
    void decRef() {
        if (_refCount == 1) {
            _refCount = 0;
            delete this;
            return;
        }
        --_refCount;
    }
    uint32_t getRefCount() const { return _refCount; }

protected:
    RefCounter() = default;
    virtual ~RefCounter() = default;
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

private:
    uint32_t _refCount = 1;
};

}  // namespace se
