// The shared GL context of a pixel test program: the hidden window as a
// global environment.
#include "gl/support/GLContext.h"

namespace {

[[maybe_unused]] ::testing::Environment* const s_env =
    ::testing::AddGlobalTestEnvironment(new tarvo2d::renderer::testing::GLContextEnvironment);

}  // namespace
