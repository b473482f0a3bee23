// Autorelease pools: objects made for one frame.
//
// `Ref::autorelease` lists an object in the current pool, which then holds
// that reference. The frame loop empties the current pool after every frame
// (and in its start sequence), releasing each listing once. Pools form a
// process-wide stack; the first pool, "autorelease pool", is created with the
// stack on first use. A pool constructed later becomes the current pool until
// it is destroyed.
//
// Threads: main thread only; nothing is locked.
#pragma once

#include "base/Ref.h"

#include <string>
#include <vector>

namespace tarvo2d {

class AutoreleasePool {
public:
    // Both constructors push the new pool onto the stack (creating the stack
    // with its first pool if needed), so it becomes the current pool.
    AutoreleasePool();
    explicit AutoreleasePool(const std::string& name);
    // Empties the pool, then takes it off the stack.
    ~AutoreleasePool();

    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    // Lists `object` once more; the pool takes over one reference to it.
    void add(Ref* object);

    // Releases every listing once, in order of addition. Objects
    // autoreleased while this runs are listed again and kept for the next
    // clear.
    void clear();

    // Whether `object` is listed (linear search).
    bool contains(Ref* object) const;

    const std::string& getName() const { return _name; }
    // Number of listings (an object autoreleased twice counts twice).
    size_t getObjectCount() const { return _managedObjects.size(); }

private:
    std::vector<Ref*> _managedObjects;
    std::string _name;
};

class AutoreleasePoolStack {
public:
    // The process-wide stack, created on first use with its first pool,
    // named "autorelease pool".
    static AutoreleasePoolStack* instance();
    static AutoreleasePoolStack* getInstance() { return instance(); }

    // Deletes every pool from the top down, then the stack itself; the next
    // `instance` call starts afresh.
    static void destroy();

    // The top pool. When every pool has been destroyed a new first pool is
    // made, so there always is one.
    AutoreleasePool* currentPool();
    AutoreleasePool* getCurrentPool() { return currentPool(); }

    // Whether any pool on the stack lists `object`.
    bool anyPoolContains(Ref* object) const;

    // Number of pools on the stack.
    size_t getPoolCount() const { return _pools.size(); }

private:
    friend class AutoreleasePool;

    AutoreleasePoolStack();
    ~AutoreleasePoolStack() = default;

    void push(AutoreleasePool* pool);
    void remove(AutoreleasePool* pool);

    static AutoreleasePoolStack* s_instance;

    std::vector<AutoreleasePool*> _pools;
};

}  // namespace tarvo2d
