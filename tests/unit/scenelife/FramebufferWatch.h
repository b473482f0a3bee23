// Where each recorded draw of the scene lifetime test goes: the frame
// buffer bound at the draw, judged against the frame buffers the script made
// through `__gl`.
//
// A `FramebufferWatch` sits over the GL table (made after the recorder and
// the stencil watch, gone before them) and keeps the frame-buffer binding GL
// would hold, answering GL_FRAMEBUFFER_BINDING with it as GL does (the
// recorder alone answers a fixed number). Frame buffers made while the
// script says they are its own (lifetest.scriptFramebuffers(true), then
// (false)) are the script's: the renderer never draws or clears into one,
// before or after the script deletes it; a camera without a frame buffer
// draws to the window's. lifetest.framebufferDone() hands over the draws
// and clears that broke this since the last call (one line each),
// lifetest.boundFramebuffer() tells the binding now and
// lifetest.windowDraws() counts the draws into the window's frame buffer.
//
// Threads: the main (GL) thread only.
#pragma once

#include "unit/gfx/GLRecorder.h"

#include "platform/AppWindow.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace scenelife {

class FramebufferWatch {
public:
    FramebufferWatch() {
        using tarvo2d::renderer::GLApi;
        _below = tarvo2d::renderer::gl();
        GLApi api = _below;
        api.GenFramebuffers = &genFramebuffers;
        api.DeleteFramebuffers = &deleteFramebuffers;
        api.BindFramebuffer = &bindFramebuffer;
        api.GetIntegerv = &getIntegerv;
        api.Clear = &clear;
        api.DrawElements = &drawElements;
        api.DrawArrays = &drawArrays;
        active() = this;
        tarvo2d::renderer::setGLApi(api);
    }
    ~FramebufferWatch() {
        tarvo2d::renderer::setGLApi(_below);
        active() = nullptr;
    }
    FramebufferWatch(const FramebufferWatch&) = delete;
    FramebufferWatch& operator=(const FramebufferWatch&) = delete;

    // The `lifetest` functions of the watch.
    static void registerFunctions(se::Object* lifetest) {
        static const se::bind::Member kFunctions[] = {
            SE_ROW_FUNC("scriptFramebuffers", js_lifetest_scriptFramebuffers),
            SE_ROW_FUNC("framebufferDone", js_lifetest_framebufferDone),
            SE_ROW_FUNC("boundFramebuffer", js_lifetest_boundFramebuffer),
            SE_ROW_FUNC("windowDraws", js_lifetest_windowDraws),
        };
        se::bind::defineFunctions(lifetest, kFunctions);
    }

private:
    static FramebufferWatch*& active() {
        static FramebufferWatch* watch = nullptr;
        return watch;
    }
    static FramebufferWatch& self() { return *active(); }

    static void genFramebuffers(GLsizei n, GLuint* ids) {
        self()._below.GenFramebuffers(n, ids);
        for (GLsizei i = 0; self()._scriptMaking && ids != nullptr && i < n; ++i) self()._script.insert(ids[i]);
    }
    static void deleteFramebuffers(GLsizei n, const GLuint* ids) {
        for (GLsizei i = 0; ids != nullptr && i < n; ++i) {
            // GL binds 0 in place of a bound frame buffer it deletes.
            if (ids[i] == self()._bound) self()._bound = 0;
        }
        self()._below.DeleteFramebuffers(n, ids);
    }
    static void bindFramebuffer(GLenum target, GLuint framebuffer) {
        if (target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER) self()._bound = framebuffer;
        self()._below.BindFramebuffer(target, framebuffer);
    }
    static void getIntegerv(GLenum pname, GLint* data) {
        self()._below.GetIntegerv(pname, data);
        if (pname == GL_FRAMEBUFFER_BINDING && data != nullptr) *data = static_cast<GLint>(self()._bound);
    }
    static void clear(GLbitfield mask) {
        self().judge("a clear");
        self()._below.Clear(mask);
    }
    static void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
        self().judge("a draw");
        self()._below.DrawElements(mode, count, type, indices);
    }
    static void drawArrays(GLenum mode, GLint first, GLsizei count) {
        self().judge("a draw");
        self()._below.DrawArrays(mode, first, count);
    }

    void judge(const char* what) {
        if (_bound == tarvo2d::windowFramebuffer()) ++_windowDraws;
        if (_script.count(_bound) != 0 && _problems.size() < 20) {
            _problems.push_back(std::string(what) + " went to the script's frame buffer " + std::to_string(_bound) +
                                " (the window's is " + std::to_string(tarvo2d::windowFramebuffer()) + ")");
        }
    }

    static bool js_lifetest_scriptFramebuffers(se::CallState& s) {
        if (active() != nullptr) active()->_scriptMaking = !s.args().empty() && s.args()[0].toBoolean();
        return true;
    }
    static bool js_lifetest_framebufferDone(se::CallState& s) {
        std::string text;
        if (active() != nullptr) {
            for (const std::string& p : active()->_problems) text += (text.empty() ? "" : "\n") + p;
            active()->_problems.clear();
        }
        s.rval().setString(text);
        return true;
    }
    static bool js_lifetest_boundFramebuffer(se::CallState& s) {
        s.rval().setNumber(active() != nullptr ? static_cast<double>(active()->_bound) : -1.0);
        return true;
    }
    static bool js_lifetest_windowDraws(se::CallState& s) {
        s.rval().setNumber(active() != nullptr ? static_cast<double>(active()->_windowDraws) : 0.0);
        return true;
    }

    tarvo2d::renderer::GLApi _below;
    GLuint _bound = 0;
    bool _scriptMaking = false;
    std::unordered_set<GLuint> _script;
    std::vector<std::string> _problems;
    uint64_t _windowDraws = 0;
};

}  // namespace scenelife
