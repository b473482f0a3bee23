// Hand-written additions to the `renderer` namespace: the stage registry
// (`renderer.Config.addStage`, `renderer.addStage`, `renderer.stageID`,
// `renderer.stageIDs`), `EffectNative.init` (an effect from its script
// description) and `self` (the effect's address as a number),
// `EffectBase.setProperty`, the camera's and light's scene node
// (`setNode`, `getNode`), the camera's screen <-> world conversions, the
// view's forward direction and position, and `Light.extractView`.
//
// Functions that write a vector fill the plain object passed first with
// "x", "y" and "z" and return it.
//
// Needs: register_all_renderer run first in the same engine start (the
// prototypes are its). Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

bool register_all_renderer_manual(se::Object* global);
