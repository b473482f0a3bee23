// Script classes jsb.AssetsManager, jsb.EventAssetsManager and jsb.Manifest
// over the hot-update manager, its events and manifests. Every object argument
// and receiver is class-checked. Script functions given to the manager (event,
// verify and version-compare callbacks) are kept in properties of the
// manager's script object and called with it as `this`; their exceptions are
// cleared.
//
// Needs: extensions/assets-manager, the script wrapper.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

extern se::ScriptClass* jsb_tarvo2d_extension_AssetsManagerEx_class;
extern se::ScriptClass* jsb_tarvo2d_extension_EventAssetsManagerEx_class;
extern se::ScriptClass* jsb_tarvo2d_extension_Manifest_class;

bool register_all_extension(se::Object* global);
