// Script objects of native blocks that live inside another native object (a
// colour inside a bone or slot, a matrix or transform record inside a
// bone): the block has no life of its own, so its script object is
// recorded with its owner and cut loose when the owner is freed or pooled.
//
//   se::bind::noteInterior(owner, &owner->color);   // after wrapping the colour
//   se::bind::detachWithInterior(owner);            // the owner is about to go
//
// detachWithInterior is the one detach both skeletal runtimes use for the
// objects they free or pool: the map entries of the object and of the blocks
// inside it go at once, and so does the script side (private data, roots,
// the map's reference), so a later call through one of their script objects
// reports "Invalid Native Object". Only when a finalizer pools an object
// (garbage collection under way, the memory still valid) does the script
// side wait for the autorelease pool's drain at the end of the frame, or for
// the engine's clean-up when that comes first: no script side outlives the
// engine run that made it.
//
// Threads: the engine thread only.
#pragma once

#include <cstddef>

namespace se {
namespace bind {

enum class NativeGone : unsigned char { kFreed, kPooled };

// Records that the script object of `interior` lives inside `owner`.
void noteInterior(const void* owner, void* interior);
// Cuts loose the script object of `native` (also when it was made by
// script) and of every block recorded inside it. Nothing for unmapped
// pointers; nothing once the engine's objects are gone.
void detachWithInterior(void* native, NativeGone gone);
// Forgets every record (the engine's clean-up).
void forgetInteriors();
// How many owners have records (for tests).
size_t interiorOwnerCount();

}  // namespace bind
}  // namespace se
