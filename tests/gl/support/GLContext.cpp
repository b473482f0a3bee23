// The shared GL context of a pixel test program: the hidden window as a
// global environment, and the software driver kept loaded.
#include "gl/support/GLContext.h"

#include <dlfcn.h>

namespace {

// Mesa's software driver keeps a few allocations past the context's end and
// is unloaded at exit, which leaves the leak checker frames it cannot name
// (so its suppression of the driver cannot match). Keeping the driver
// mapped lets those frames carry its name.
[[maybe_unused]] void* const s_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);

[[maybe_unused]] ::testing::Environment* const s_env =
    ::testing::AddGlobalTestEnvironment(new tarvo2d::renderer::testing::GLContextEnvironment);

}  // namespace
