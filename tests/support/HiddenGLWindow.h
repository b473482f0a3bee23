// The hidden GL window of tests, fuzz targets and benchmarks: a GLFW window
// that is never shown, with the default (compatibility) context current and
// GL's functions loaded through GLEW. Needs a display: run under
// `xvfb-run -a`. Header only, no test framework.
//
// Terminating GLFW unloads the GL driver, after which the leak checker can
// neither name nor suppress what the driver keeps for the life of the
// process: a program checked for leaks may destroy only the window and
// leave GLFW up.
//
// Needs: GLFW, GLEW. Threads: the main thread only.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace gltest {

// Opens the window (`width` x `height`, `title`) and makes its context
// current. nullptr when there is no display, no window or no GL functions;
// `error` (may be null) then says which. The window belongs to the caller.
inline GLFWwindow* openHiddenGLWindow(int width, int height, const char* title, std::string* error = nullptr) {
    const auto fail = [error](const char* why) -> GLFWwindow* {
        if (error != nullptr) {
            *error = why;
        }
        return nullptr;
    };
    if (!glfwInit()) {
        return fail("no display: run under xvfb-run -a");
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (window == nullptr) {
        return fail("cannot create a GL window");
    }
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        glfwDestroyWindow(window);
        return fail("cannot load GL functions");
    }
    glGetError();  // GLEW may leave an error behind
    return window;
}

// As openHiddenGLWindow, for programs that cannot go on without GL: on
// failure prints "<title>: <why>" and ends the process with status 1.
inline GLFWwindow* requireHiddenGLWindow(int width, int height, const char* title) {
    std::string error;
    GLFWwindow* window = openHiddenGLWindow(width, height, title, &error);
    if (window == nullptr) {
        std::fprintf(stderr, "%s: %s\n", title, error.c_str());
        std::exit(1);
    }
    return window;
}

// Destroys `window` (may be null) and terminates GLFW.
inline void closeHiddenGLWindow(GLFWwindow* window) {
    if (window != nullptr) {
        glfwDestroyWindow(window);
    }
    glfwTerminate();
}

// Whether the current context has an object of `kind` ("texture", "buffer",
// "program", "shader", "framebuffer" or "renderbuffer") named `name`, asked
// of GL itself.
inline bool glNameExists(const std::string& kind, GLuint name) {
    GLboolean result = GL_FALSE;
    if (kind == "texture") {
        result = glIsTexture(name);
    } else if (kind == "buffer") {
        result = glIsBuffer(name);
    } else if (kind == "program") {
        result = glIsProgram(name);
    } else if (kind == "shader") {
        result = glIsShader(name);
    } else if (kind == "framebuffer") {
        result = glIsFramebuffer(name);
    } else if (kind == "renderbuffer") {
        result = glIsRenderbuffer(name);
    }
    return result == GL_TRUE;
}

}  // namespace gltest
