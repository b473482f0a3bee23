// Script-visible probes into the graphics device for the gfx script tests:
// reference counts, held native objects (to rewrap after collection), vertex
// format layouts, the device's recorded state and stored uniforms, buffer
// data callbacks, frame-buffer attachments, pixels read back and the view
// size of a forward renderer. Every
// object argument is unwrapped through the class-checked conversion.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace gfxprobe {

// Register callback: defines the probe functions on the global object.
bool registerGfxProbe(se::Object* global);

}  // namespace gfxprobe
