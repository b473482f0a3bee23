// Linux forms of the window's OS calls: GL entry points come from GLX through
// GLFW.
#include "platform/AppWindowPlatform.h"

#include <GLFW/glfw3.h>

namespace tarvo2d {
namespace appwindow_platform {

void* getGLProcAddress(const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); }

}  // namespace appwindow_platform
}  // namespace tarvo2d
