// Script bindings of the particle simulator: `middleware.ParticleSimulator`
// (with `ctor` and `extend`), its 31 emitter properties over the
// simulator's fields, and its methods. `setStopCallback` and
// `setFinishedCallback` take a script function (anything else clears the
// slot); the simulator calls it inside the middleware render pass of the
// frame, with the simulator's script object as `this`.
//
// Needs: the middleware module registered first (the namespace), the
// renderer module (node proxies, effects). Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

extern se::ScriptClass* jsb_tarvo2d_ParticleSimulator_class;

bool register_all_tarvo2dx_particle(se::Object* global);
