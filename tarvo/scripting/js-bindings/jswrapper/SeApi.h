// The script wrapper (namespace se) over V8: values, objects, script classes,
// call state, binding wrappers, native object maps and the engine itself.
//
// Needs: V8 10.2 (tarvo_v8), platform/Log.h. Threads: the engine's thread
// only (the one that ran ScriptEngine::init); other threads hand work to it
// through the scheduler.
#pragma once

#include "scripting/js-bindings/jswrapper/Class.h"
#include "scripting/js-bindings/jswrapper/ClassTypeRegistry.h"
#include "scripting/js-bindings/jswrapper/HandleObject.h"
#include "scripting/js-bindings/jswrapper/HeldFunction.h"
#include "scripting/js-bindings/jswrapper/HelperMacros.h"
#include "scripting/js-bindings/jswrapper/Log.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/Object.h"
#include "scripting/js-bindings/jswrapper/ScriptCallback.h"
#include "scripting/js-bindings/jswrapper/ScriptEngine.h"
#include "scripting/js-bindings/jswrapper/State.h"
#include "scripting/js-bindings/jswrapper/Utils.h"
#include "scripting/js-bindings/jswrapper/Value.h"
