// Shared set-up of the graphics device tests: a recorder with a fake GL whose
// programs expose a small fixed set of attributes and uniforms.
#pragma once

#include "GLRecorder.h"

#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/NameHash.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {
namespace testing {

template <typename... Args>
std::string C(const char* name, Args... args) {
    return GLRecorder::call(name, args...);
}

// Recorder + fresh device per test.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        GLStateCache::invalidate();
        rec.attributes = {{"a_position", 1, GL_FLOAT_VEC3, 0}, {"a_color", 1, GL_FLOAT_VEC4, 1}};
        rec.uniforms = {{"u_tex", 1, GL_SAMPLER_2D, 0},
                        {"u_scale", 1, GL_FLOAT, 1},
                        {"u_color", 1, GL_FLOAT_VEC4, 2}};
        {
            ScopedLogCapture quiet;
            device = DeviceGraphics::getInstance();
        }
        rec.clear();
    }
    void TearDown() override {
        for (Ref* object : owned) object->release();
        owned.clear();
        DeviceGraphics::destroy();
        GLStateCache::invalidate();
    }

    template <typename T>
    T* keep(T* object) {
        owned.push_back(object);
        return object;
    }

    // a_position 3 floats + a_color 4 normalised bytes: 16 bytes per vertex.
    VertexFormat* positionColorFormat() {
        return keep(new VertexFormat({{ATTR_POSITION, 3, GL_FLOAT, false},
                                      {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}));
    }
    VertexBuffer* vertexBuffer(VertexFormat* format = nullptr, uint32_t vertices = 3) {
        auto* buffer = keep(new VertexBuffer());
        std::vector<uint8_t> data(vertices * 16u);
        buffer->init(device, format ? format : positionColorFormat(), GL_STATIC_DRAW, data.data(),
                     data.size(), vertices);
        return buffer;
    }
    Program* program() {
        auto* p = keep(new Program());
        p->init(device, "void main() {}", "void main() {}");
        p->link();
        return p;
    }
    // Sets the minimum every draw needs.
    void basics(VertexBuffer* vb, Program* p) {
        device->setVertexBuffer(0, vb);
        device->setProgram(p);
    }

    GLRecorder rec;
    DeviceGraphics* device = nullptr;
    std::vector<Ref*> owned;
};

}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
