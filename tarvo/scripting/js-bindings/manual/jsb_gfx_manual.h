// Hand-written part of the `gfx` namespace: the class gfx.VertexFormatNative
// (a vertex format from script element descriptions), the device's `clear`
// and `setUniform`, the typed-array `init`/`update`/`self` and underscore
// properties of gfx.VertexBuffer and gfx.IndexBuffer, and
// gfx.FrameBuffer.prototype.init with its attachments.
//
// Needs: register_all_gfx (auto/jsb_gfx_auto.h) to have run first in the same
// engine start: the functions are defined on the prototypes it stored.
// Threads: the engine (main) thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

extern se::ScriptClass* jsb_gfx_VertexFormat_class;

// The register callback that runs directly after register_all_gfx (global
// object); true.
bool register_all_gfx_manual(se::Object* global);

bool js_register_gfx_VertexFormat(se::Object* ns);
