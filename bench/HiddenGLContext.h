// A hidden 16x16 window with its GL context current and GLEW ready, for the
// benchmarks that draw or call GL. Without a display the program ends with a
// message (run them under xvfb-run -a).
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

namespace tarvo2d {
namespace bench {

inline GLFWwindow* openHiddenGLContext() {
    if (!glfwInit()) {
        std::fprintf(stderr, "no display: run under xvfb-run -a\n");
        std::exit(1);
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(16, 16, "bench", nullptr, nullptr);
    if (window == nullptr) {
        std::exit(1);
    }
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    glewInit();
    return window;
}

}  // namespace bench
}  // namespace tarvo2d
