// The hand-written `spine` functions: skeleton data loaded once per asset
// uuid and shared through the skeleton-data registry —
//   spine.initSkeletonData(uuid, skeleton, atlasText, textures, scale)
//   spine.initSkeletonRenderer(node, uuid)
//   spine.retainSkeletonData(uuid) / spine.disposeSkeletonData(uuid)
// and the process-wide hooks: the texture lookup used while an atlas is
// parsed (page name -> texture of the `textures` object), the runtime's
// object-free notification (detaches script objects of freed runtime
// objects) and the clean-up hook that deletes the registry.
//
// Needs: js_register_tarvo2dx_spine_all run first in the same start.
// Threads: the engine thread only (atlas parsing is synchronous).
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Register callback; always true.
bool js_register_spine_manual(se::Object* global);
