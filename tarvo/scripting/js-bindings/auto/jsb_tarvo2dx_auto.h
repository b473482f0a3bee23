// Script classes of the engine on the `jsb` object: CanvasGradient,
// LabelRenderer, CanvasRenderingContext2D, Device (static functions),
// PlistParser (over the SAX parser) and FileUtils (the file-access
// singleton). One row per member; receivers and object arguments are
// class-checked. Canvas contexts and gradients made by `new` belong to their
// script objects; label renderers hold one reference for theirs; FileUtils
// objects only wrap the singleton and are cut loose before `setDelegate`
// replaces it.
//
// Needs: tarvo/2d (canvas, label renderer), platform FileUtils and Device,
// base SAXParser, the renderer's effect and node proxy classes (for
// LabelRenderer arguments, when registered). Threads: the engine thread.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

extern se::ScriptClass* js_engine_CanvasGradient_class;
extern se::ScriptClass* js_engine_LabelRenderer_class;
extern se::ScriptClass* js_engine_CanvasRenderingContext2D_class;
extern se::ScriptClass* js_engine_Device_class;
extern se::ScriptClass* js_engine_PlistParser_class;
extern se::ScriptClass* js_engine_FileUtils_class;

bool registerEngineClasses(se::Object* global);
