// Linux forms of the device services: the screen comes from GLFW's primary
// monitor (X11 RandR underneath).
#include "platform/DevicePlatform.h"

#include "platform/AppWindow.h"

#include <GLFW/glfw3.h>

namespace tarvo2d {
namespace device_platform {

bool getScreenWidth(int* pixels, int* millimetres) {
    // GLFW is initialised exactly while the window exists.
    if (AppWindow::getInstance() == nullptr) {
        return false;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) {
        return false;
    }
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    int widthMM = 0;
    int heightMM = 0;
    glfwGetMonitorPhysicalSize(monitor, &widthMM, &heightMM);
    *pixels = mode != nullptr ? mode->width : 0;
    *millimetres = widthMM;
    return true;
}

}  // namespace device_platform
}  // namespace tarvo2d
