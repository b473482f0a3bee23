/*
 * Counts owners: retain and release assert, when NDEBUG is not defined, that the count is still
 * positive, and autorelease adds the object to the current pool of AutoreleasePoolStack.
 */
#include "base/Ref.h"

#include "base/AutoreleasePool.h"

#include <cassert>

namespace tarvo2d {

Ref::~Ref() = default;

void Ref::retain() {
    assert(_referenceCount > 0 && "retain of a deleted object");
    ++_referenceCount;
}

void Ref::release() {
    assert(_referenceCount > 0 && "release of a deleted object");
    if (--_referenceCount == 0) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    AutoreleasePoolStack::instance()->currentPool()->add(this);
    return this;
}

}  // namespace tarvo2d
