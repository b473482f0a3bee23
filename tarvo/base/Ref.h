// Reference counting: the ownership base of every shared engine object.
//
// A `Ref` starts with a count of 1, owned by whoever created it. `retain`
// adds an owner, `release` drops one and deletes the object when the last
// goes. `autorelease` hands the creator's reference to the current
// autorelease pool, which the frame loop empties after every frame, so an
// object nobody retained during the frame is deleted then.
//
// Needs: base/AutoreleasePool.h (for `autorelease`).
// Threads: main thread only. The count is a plain integer and nothing is
// locked: never retain, release or autorelease from a worker thread.
#pragma once

#include <cstdint>

namespace tarvo2d {

class Ref {
public:
    virtual ~Ref();

    // Adds one reference. Main thread only.
    void retain();

    // Drops one reference; when it was the last one the object is deleted
    // through its virtual destructor. Main thread only.
    void release();

    // Hands the caller's reference to the current autorelease pool (created
    // on first use) and returns this object. Main thread only.
    Ref* autorelease();

    int32_t getReferenceCount() const { return _referenceCount; }

protected:
    Ref() = default;
    // A copy is a new object with its own single reference.
    Ref(const Ref&) : _referenceCount(1) {}
    // Assignment copies the subclass's data, never the count.
    Ref& operator=(const Ref&) { return *this; }

private:
    int32_t _referenceCount = 1;
};

// Retains `object` when not null.
inline void safeRetain(Ref* object) {
    if (object != nullptr) {
        object->retain();
    }
}

// Releases `object` when not null.
inline void safeRelease(Ref* object) {
    if (object != nullptr) {
        object->release();
    }
}

// One reference held for as long as the holder lives: taken when it is made
// (or copied), given back when it is destroyed. A function queued for later
// holds the objects it will use this way, so that the references are given
// back also when the function is dropped unrun (a restart, the exit) instead
// of only at the end of its run. Main thread only, like the count itself.
template <typename T>
class Retained {
public:
    Retained() = default;
    explicit Retained(T* object) : _object(object) { safeRetain(_object); }
    Retained(const Retained& other) : _object(other._object) { safeRetain(_object); }
    Retained(Retained&& other) noexcept : _object(other._object) { other._object = nullptr; }
    Retained& operator=(Retained other) noexcept {
        T* held = _object;
        _object = other._object;
        other._object = held;
        return *this;
    }
    ~Retained() { safeRelease(_object); }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    T* _object = nullptr;
};

// Stores `object` in `slot`, retaining it and releasing what `slot` held
// (retained first, so storing the held object again is safe).
template <typename Slot, typename Object>
void assignRetained(Slot*& slot, Object* object) {
    safeRetain(object);
    safeRelease(slot);
    slot = object;
}

}  // namespace tarvo2d
