// Script bindings of the audio engine: `jsb.AudioProfile` (a constructible
// record of profile limits: name, maxInstances, minDelay) and
// `jsb.AudioEngine` (29 static functions forwarding to tarvo2d::AudioEngine).
//
// Table-driven on manual/jsb_binding.h. Profiles made by the script
// constructor are owned by their script object; those returned by
// getProfile/getDefaultProfile belong to the engine and are cut loose from
// their script object when `end` deletes the default one. Finish and preload
// callbacks run on the main thread; each script function is held until its
// callback is delivered or its sound or cache is gone.
//
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

extern se::ScriptClass* jsb_tarvo2d_AudioProfile_class;
extern se::ScriptClass* jsb_tarvo2d_AudioEngine_class;

bool js_register_audioengine_AudioProfile(se::Object* ns);
bool js_register_audioengine_AudioEngine(se::Object* ns);
// Gets or makes global `jsb`, then registers AudioProfile and AudioEngine.
bool register_all_audioengine(se::Object* global);
