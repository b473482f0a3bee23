// The stencil state each recorded draw of the scene lifetime test is drawn
// with, judged against the mask stage its quads were batched in.
//
// A `StencilWatch` sits over the GL recorder's table (made after it, gone
// before it) and keeps what the recorder does not: the stencil state GL is
// in (test on or off; function, reference, read mask, operations and write
// mask of both faces), the bytes of every buffer, and where the colour
// attribute (location 2) reads. At each draw it reads the colour of every
// vertex the draw's indices reach: scene_ops.js gives each quad it can judge
// a colour of its own (0x800000 | id in the low three bytes; opacity writes
// only the fourth). Before a frame the script hands over its plan (for each
// such id, the stencil state the quad's mask stage needs) with
// lifetest.stencilPlan([[id, mode, func, ref, mask, failOp, writeMask], ...])
// (mode 1: the test off; 2: on, both depth operations KEEP), and after it
// takes the draws that broke it with lifetest.stencilDone() (one line each,
// naming the quad "#id"). lifetest.stencilJudged() counts the quads judged
// inside masks so far.
//
// Threads: the main (GL) thread only.
#pragma once

#include "unit/gfx/GLRecorder.h"

#include "scripting/js-bindings/manual/jsb_binding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace scenelife {

class StencilWatch {
public:
    StencilWatch() {
        using tarvo2d::renderer::GLApi;
        _below = tarvo2d::renderer::gl();
        GLApi api = _below;
        api.BindBuffer = &bindBuffer;
        api.BufferData = &bufferData;
        api.BufferSubData = &bufferSubData;
        api.BindVertexArray = &bindVertexArray;
        api.VertexAttribPointer = &vertexAttribPointer;
        api.EnableVertexAttribArray = &enableVertexAttribArray;
        api.DisableVertexAttribArray = &disableVertexAttribArray;
        api.Enable = &enable;
        api.Disable = &disable;
        api.StencilFunc = &stencilFunc;
        api.StencilFuncSeparate = &stencilFuncSeparate;
        api.StencilOp = &stencilOp;
        api.StencilOpSeparate = &stencilOpSeparate;
        api.StencilMask = &stencilMask;
        api.StencilMaskSeparate = &stencilMaskSeparate;
        api.DrawElements = &drawElements;
        api.DrawArrays = &drawArrays;
        active() = this;
        tarvo2d::renderer::setGLApi(api);
    }
    ~StencilWatch() {
        tarvo2d::renderer::setGLApi(_below);
        active() = nullptr;
    }
    StencilWatch(const StencilWatch&) = delete;
    StencilWatch& operator=(const StencilWatch&) = delete;

    // The `lifetest` functions of the watch.
    static void registerFunctions(se::Object* lifetest) {
        static const se::bind::Member kFunctions[] = {
            SE_ROW_FUNC("stencilPlan", js_lifetest_stencilPlan),
            SE_ROW_FUNC("stencilDone", js_lifetest_stencilDone),
            SE_ROW_FUNC("stencilJudged", js_lifetest_stencilJudged),
        };
        se::bind::defineFunctions(lifetest, kFunctions);
    }

private:
    // A face's stencil state as GL holds it.
    struct Face {
        GLenum func = GL_ALWAYS;
        GLint ref = 0;
        GLuint mask = 0xff;
        GLenum fail = GL_KEEP, zfail = GL_KEEP, zpass = GL_KEEP;
        GLuint writeMask = 0xff;
    };
    // What a planned quad needs: the test off (mode 1) or on (2) with these.
    struct Need {
        int mode = 0;
        GLenum func = 0;
        GLint ref = 0;
        GLuint mask = 0, writeMask = 0;
        GLenum fail = 0;
    };
    struct Pointer {
        GLuint buffer = 0;
        GLint size = 0;
        GLenum type = 0;
        GLsizei stride = 0;
        uintptr_t offset = 0;
        bool known = false;
        bool enabled = false;
    };
    static constexpr GLuint kColor = 2;  // the recorder's a_color location

    static StencilWatch*& active() {
        static StencilWatch* watch = nullptr;
        return watch;
    }
    static StencilWatch& self() { return *active(); }

    GLuint& bound(GLenum target) { return target == GL_ELEMENT_ARRAY_BUFFER ? _elementBuffer : _arrayBuffer; }

    static void bindBuffer(GLenum target, GLuint buffer) {
        self().bound(target) = buffer;
        self()._below.BindBuffer(target, buffer);
    }
    static void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        std::vector<uint8_t>& bytes = self()._buffers[self().bound(target)];
        bytes.assign(static_cast<size_t>(std::max<GLsizeiptr>(size, 0)), 0);
        if (data != nullptr && size > 0) memcpy(bytes.data(), data, static_cast<size_t>(size));
        self()._below.BufferData(target, size, data, usage);
    }
    static void bufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
        std::vector<uint8_t>& bytes = self()._buffers[self().bound(target)];
        if (data != nullptr && offset >= 0 && size > 0 && static_cast<size_t>(offset + size) <= bytes.size()) {
            memcpy(bytes.data() + offset, data, static_cast<size_t>(size));
        }
        self()._below.BufferSubData(target, offset, size, data);
    }
    static void bindVertexArray(GLuint array) {
        // Another vertex array has bindings of its own: unknown until set.
        self()._color.known = false;
        self()._elementBuffer = 0;
        self()._below.BindVertexArray(array);
    }
    static void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                    const void* pointer) {
        if (index == kColor) {
            Pointer& p = self()._color;
            p.buffer = self()._arrayBuffer;
            p.size = size;
            p.type = type;
            p.stride = stride;
            p.offset = reinterpret_cast<uintptr_t>(pointer);
            p.known = true;
        }
        self()._below.VertexAttribPointer(index, size, type, normalized, stride, pointer);
    }
    static void enableVertexAttribArray(GLuint index) {
        if (index == kColor) self()._color.enabled = true;
        self()._below.EnableVertexAttribArray(index);
    }
    static void disableVertexAttribArray(GLuint index) {
        if (index == kColor) self()._color.enabled = false;
        self()._below.DisableVertexAttribArray(index);
    }
    static void enable(GLenum cap) {
        if (cap == GL_STENCIL_TEST) self()._test = true;
        self()._below.Enable(cap);
    }
    static void disable(GLenum cap) {
        if (cap == GL_STENCIL_TEST) self()._test = false;
        self()._below.Disable(cap);
    }
    template <typename F>
    void faces(GLenum face, F f) {
        if (face == GL_FRONT || face == GL_FRONT_AND_BACK) f(_front);
        if (face == GL_BACK || face == GL_FRONT_AND_BACK) f(_back);
    }
    static void stencilFunc(GLenum func, GLint ref, GLuint mask) { stencilFuncSeparate(GL_FRONT_AND_BACK, func, ref, mask); }
    static void stencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) {
        self().faces(face, [&](Face& f) {
            f.func = func;
            f.ref = ref;
            f.mask = mask;
        });
        self()._below.StencilFuncSeparate(face, func, ref, mask);
    }
    static void stencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
        stencilOpSeparate(GL_FRONT_AND_BACK, fail, zfail, zpass);
    }
    static void stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass) {
        self().faces(face, [&](Face& f) {
            f.fail = fail;
            f.zfail = zfail;
            f.zpass = zpass;
        });
        self()._below.StencilOpSeparate(face, fail, zfail, zpass);
    }
    static void stencilMask(GLuint mask) { stencilMaskSeparate(GL_FRONT_AND_BACK, mask); }
    static void stencilMaskSeparate(GLenum face, GLuint mask) {
        self().faces(face, [&](Face& f) { f.writeMask = mask; });
        self()._below.StencilMaskSeparate(face, mask);
    }
    static void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
        self().judge(count, type, reinterpret_cast<uintptr_t>(indices), true);
        self()._below.DrawElements(mode, count, type, indices);
    }
    static void drawArrays(GLenum mode, GLint first, GLsizei count) {
        self().judge(count, 0, static_cast<uintptr_t>(std::max(first, 0)), false);
        self()._below.DrawArrays(mode, first, count);
    }

    // The vertex numbers a draw reaches, each quad's colour id, and the
    // state in force against the plan of each id.
    void judge(GLsizei count, GLenum type, uintptr_t offset, bool indexed) {
        if (_plan.empty() || count <= 0 || !_color.known || !_color.enabled || _color.size != 4 ||
            _color.type != GL_UNSIGNED_BYTE) {
            return;
        }
        const std::vector<uint8_t>& vertices = _buffers[_color.buffer];
        const size_t stride = _color.stride > 0 ? static_cast<size_t>(_color.stride) : 4;
        _ids.clear();
        const std::vector<uint8_t>* elements = indexed ? &_buffers[_elementBuffer] : nullptr;
        const size_t indexBytes = type == GL_UNSIGNED_INT ? 4 : type == GL_UNSIGNED_SHORT ? 2 : 1;
        for (GLsizei i = 0; i < count; ++i) {
            size_t vertex = offset + static_cast<size_t>(i);
            if (elements != nullptr) {
                const size_t at = offset + static_cast<size_t>(i) * indexBytes;
                if (at + indexBytes > elements->size()) return;
                uint32_t index = 0;
                memcpy(&index, elements->data() + at, indexBytes);
                vertex = index;
            }
            const size_t at = _color.offset + vertex * stride;
            if (at + 4 > vertices.size()) continue;
            uint32_t word;
            memcpy(&word, vertices.data() + at, 4);
            word &= 0xffffff;
            if ((word & 0x800000) == 0) continue;
            const uint32_t id = word & 0x7fffff;
            if (std::find(_ids.begin(), _ids.end(), id) == _ids.end()) _ids.push_back(id);
        }
        for (uint32_t id : _ids) {
            const auto found = _plan.find(id);
            if (found == _plan.end()) continue;
            const Need& need = found->second;
            if (need.mode == 2) ++_judged;
            const std::string broken = compare(need);
            if (!broken.empty() && _problems.size() < 20) {
                _problems.push_back("quad #" + std::to_string(id) + " drawn with " + broken);
            }
        }
    }
    std::string describe(const Face& f) const {
        std::ostringstream out;
        out << "func 0x" << std::hex << f.func << std::dec << " ref " << f.ref << " mask " << f.mask << " ops 0x"
            << std::hex << f.fail << "/0x" << f.zfail << "/0x" << f.zpass << std::dec << " write " << f.writeMask;
        return out.str();
    }
    // "" when the state in force is the one `need` asks for.
    std::string compare(const Need& need) const {
        if (need.mode == 1) return _test ? "the stencil test on (" + describe(_front) + "); no mask is open there" : "";
        Face want;
        want.func = need.func;
        want.ref = need.ref;
        want.mask = need.mask;
        want.fail = need.fail;
        want.writeMask = need.writeMask;
        const auto same = [&want](const Face& f) {
            return f.func == want.func && f.ref == want.ref && (f.mask & 0xff) == want.mask && f.fail == want.fail &&
                   f.zfail == GL_KEEP && f.zpass == GL_KEEP && (f.writeMask & 0xff) == want.writeMask;
        };
        if (!_test) return "the stencil test off; its mask stage needs " + describe(want);
        if (same(_front) && same(_back)) return "";
        return "front " + describe(_front) + ", back " + describe(_back) + "; its mask stage needs " + describe(want);
    }

    static bool js_lifetest_stencilPlan(se::CallState& s) {
        StencilWatch* watch = active();
        if (watch == nullptr || s.args().empty() || !s.args()[0].isObject()) return true;
        watch->_plan.clear();
        watch->_problems.clear();
        se::Object* list = s.args()[0].toObject();
        uint32_t length = 0;
        list->getArrayLength(&length);
        for (uint32_t i = 0; i < length; ++i) {
            se::Value entry;
            if (!list->getArrayElement(i, &entry) || !entry.isObject()) continue;
            int32_t v[7] = {};
            for (uint32_t k = 0; k < 7; ++k) {
                se::Value n;
                if (entry.toObject()->getArrayElement(k, &n) && n.isNumber()) v[k] = n.toInt32();
            }
            Need need;
            need.mode = v[1];
            need.func = static_cast<GLenum>(v[2]);
            need.ref = v[3];
            need.mask = static_cast<GLuint>(v[4]);
            need.fail = static_cast<GLenum>(v[5]);
            need.writeMask = static_cast<GLuint>(v[6]);
            watch->_plan[static_cast<uint32_t>(v[0])] = need;
        }
        return true;
    }
    static bool js_lifetest_stencilDone(se::CallState& s) {
        StencilWatch* watch = active();
        std::string text;
        if (watch != nullptr) {
            for (const std::string& p : watch->_problems) text += (text.empty() ? "" : "\n") + p;
            watch->_plan.clear();
            watch->_problems.clear();
        }
        s.rval().setString(text);
        return true;
    }
    static bool js_lifetest_stencilJudged(se::CallState& s) {
        s.rval().setNumber(active() != nullptr ? static_cast<double>(active()->_judged) : 0.0);
        return true;
    }

    tarvo2d::renderer::GLApi _below;
    std::unordered_map<GLuint, std::vector<uint8_t>> _buffers;
    GLuint _arrayBuffer = 0;
    GLuint _elementBuffer = 0;
    Pointer _color;
    bool _test = false;
    Face _front, _back;
    std::unordered_map<uint32_t, Need> _plan;
    std::vector<uint32_t> _ids;
    std::vector<std::string> _problems;
    uint64_t _judged = 0;
};

}  // namespace scenelife
