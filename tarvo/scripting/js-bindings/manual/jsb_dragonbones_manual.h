// The hand-written members of the `dragonBones` classes (maps and lists of
// runtime objects, the untyped display and texture pointers, the slot's
// display index and matrix, the factories' parseTextureAtlasData with its
// middleware texture) and the two lifetime hooks: the runtime's
// object-destroy callback, which detaches the script object of every pooled
// or destroyed runtime object, and the after-clean-up hook that returns the
// script runtime's objects to their pools. Unless another owner was set
// first (a test runner), the engine factory is installed as the runtime's
// owner: the hook stops its schedule, destroys the armature cache manager,
// returns every live object and destroys the factory.
//
// Needs: register_all_tarvo2dx_dragonbones run first in the same start.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Adds the members to this start's prototypes and installs the hooks. Always
// true; the argument is not read.
bool register_all_dragonbones_manual(se::Object* global);
