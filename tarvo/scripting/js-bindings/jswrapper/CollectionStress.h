// Collector stress at call boundaries (test support). Object's stress
// setting (se::Object::setCollectionStress(N)) forces a full collection at
// every Nth point where native code has made a script object or is about to
// set a property or an element or to call into script. With the call points
// on as well, the same N also counts, on a counter of their own:
//   - the entry of every native binding call (its arguments converted, its
//     body not yet run) and its exit (the result handed to the engine):
//     functions, constructors, property getters and setters;
//   - the return of every call into script (a callback, a listener);
//   - the end of every property or element read, since a read can run
//     script (a getter, a proxy) and any script can collect.
// So what a binding has read and still uses meets a collection after every
// step that could run script, as it would when that script collects.
// Off by default; never during a collection's finalizers or the engine's
// clean-up.
//
// Threads: the engine thread only.
#pragma once

#include <cstdint>

namespace se {

void setCollectionStressAtCalls(bool on);
bool collectionStressAtCalls();
// Number of collections the call points forced so far.
uint64_t callStressCollections();

namespace detail {
extern bool g_callStressOn;
void callStressPointSlow();
// One call point (see above).
inline void callStressPoint() {
    if (g_callStressOn) {
        callStressPointSlow();
    }
}
}  // namespace detail

}  // namespace se
