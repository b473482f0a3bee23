// Global script functions and the `jsb` namespace.
//
// `registerGlobalBindings` is the first register callback of every script
// engine start. It gives the scripts their platform globals (`__getPlatform`,
// `__getOS`, `__getCurrentLanguage`, `__restartVM`, `close`, ...), the module
// loaders (`require`, `requireModule`), the `jsb` namespace object that the
// other binding modules extend, the `__gl` object (the single instance of
// `WebGLRenderingContext`) that the WebGL-style bindings fill, the
// `performance` timer and the text input box calls. It also makes the image
// thread pool that script image loading uses.
//
// Needs: the se layer, the application object, the text input box, the
// script loader (jsb_global.h) and the thread pool.
// Threads: the script engine's thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <memory>
#include <string>

namespace tarvo2d {
class ThreadPool;
}

// The register callback (global object); always true. Runs at every start.
bool registerGlobalBindings(se::Object* global);

// The `jsb` object of the running engine, null outside a start. Borrowed:
// the reference is released after every engine clean-up.
se::Object* getJsbObject();
// The `__gl` object of the running engine, null outside a start. Borrowed,
// as above; the WebGL-style bindings define their functions on it.
se::Object* getWebGLContextObject();
// The image loading pool of the running engine (3 threads), null outside a
// start. Dropped before every engine clean-up.
std::shared_ptr<tarvo2d::ThreadPool> getImageThreadPool();

// When `parent` has an object property `name`, *out is that object with one
// more reference; otherwise a new plain object is stored there and returned.
// The caller owns the reference in *out. Always true.
bool getOrCreatePlainObject(const char* name, se::Object* parent, se::Object** out);

// Makes `<namespace>.<className>.extend` the same function as `qz.Class.extend`
// when all of them exist (returns the assignment's result); otherwise changes
// nothing and returns false.
bool defineClassExtend(const char* namespaceName, const char* className);

// Milliseconds since the engine's start time as `performance.now` gives them
// (whole microseconds, times 0.001).
double performanceNowMilliseconds(int64_t nowNanoseconds, int64_t startNanoseconds);
