// Script bindings of the middleware buffers: the namespace `middleware` with
// `MiddlewareManager` (the per-frame driver of the animation runtimes and
// particles; `getInstance` gives the singleton's script object, not rooted:
// it may be collected and a later call makes a new one; `new
// middleware.MiddlewareManager()` makes a manager of its own) and `Texture2D`
// (the texture handle the animation runtimes use: size, index, renderer
// texture, and a script callback through which native code asks script to
// apply texture parameters).
//
// Safety: `destroyInstance` cuts the singleton's script objects loose first
// (later calls report "Invalid Native Object") and is refused, like a
// manager's own `update` and `render`, while that manager is in its update
// or render pass (a particle callback runs inside it).
//
// Needs: the gfx module (renderer textures). Threads: the engine thread only;
// the texture callback is called synchronously on it.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

extern se::ScriptClass* jsb_tarvo2d_middleware_MiddlewareManager_class;
extern se::ScriptClass* jsb_tarvo2d_middleware_Texture2D_class;

bool register_all_tarvo2dx_editor_support(se::Object* global);
