// The label renderer's script side: the label component it reports its
// content size to, and the texts a render reads from the renderer's script
// object.
//
// The component's script object is kept with one counted reference (given
// back when the renderer goes, without running script) and, through the
// renderer's script object's property "__jsComponent", kept alive for
// script. A content size goes to `component.node.setContentSize(w, h)`,
// `node` and the function looked up at each call, after the render is done.
//
// Needs: the label renderer. Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace tarvo2d {
class LabelRenderer;
}

// Keeps `component` as the label's component (null drops it; the one kept
// already changes nothing).
void keepLabelComponent(tarvo2d::LabelRenderer* label, se::Object* component);
// The kept component's script object; null when none is kept or its script
// object is gone.
se::Object* labelComponentObject(const tarvo2d::LabelRenderer* label);
// Reads `string` and `fontPath` from the label's script object (when it has
// one) and renders with them.
void renderLabelFromScript(tarvo2d::LabelRenderer* label);
