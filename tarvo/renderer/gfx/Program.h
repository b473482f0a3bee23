// Shader programs: one vertex and one fragment GLSL source compiled and
// linked into a GL program whose active attributes and uniforms are recorded
// with their name hashes, so the graphics device matches vertex elements and
// stored uniform values by hash alone. Each uniform carries the GL upload
// function that suits its type.
//
// Needs: a current GL context for `link`. Threads: main (GL context) thread.
#pragma once

#include "renderer/gfx/GraphicsHandle.h"
#include "renderer/gfx/VertexFormat.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

// Element type of a stored uniform value.
enum class UniformElementType : uint8_t { FLOAT = 0, INT = 1 };

class Program : public GraphicsHandle {
public:
    // Uploads `count` elements read from `value` (stored as `type`) to
    // `location`, converting each element between int and float when the GL
    // type wants the other kind.
    using UniformSetter = void (*)(GLint location, GLsizei count, const void* value,
                                   UniformElementType type);

    struct Attribute {
        std::string name;
        size_t hashName = 0;
        GLint size = 0;
        GLint location = -1;
        GLenum type = 0;
    };

    struct Uniform {
        std::string name;  // without an array subscript
        size_t hashName = 0;
        GLint size = -1;  // GL array size, -1 for a single uniform
        GLint location = -1;
        GLenum type = 0;
        UniformSetter setter = nullptr;  // null for a GL type without a setter
        // Bytes of one element of `type`, worked out by `link`; 0 in a
        // record made elsewhere (then computed per upload).
        uint32_t elementBytes = 0;

        // Uploads a stored value of `bytes` bytes holding `count` elements
        // of `type`: one element for a single uniform, at most `size` for an
        // array. Never reads beyond `bytes`; nothing happens without a setter
        // or when the value is too short for one element.
        void setUniform(const void* value, UniformElementType elementType, size_t count,
                        size_t bytes) const {
            if (setter == nullptr || value == nullptr) {
                return;
            }
            // Elements are made of 4-byte scalars.
            const size_t elementBytes = this->elementBytes != 0
                                            ? this->elementBytes
                                            : static_cast<size_t>(componentsOf(type)) * 4;
            if (size == -1) {
                // A single uniform: one element.
                if (bytes >= elementBytes) {
                    setter(location, 1, value, elementType);
                }
                return;
            }
            size_t n = size >= 1 ? std::min(static_cast<size_t>(size), count) : count;
            // The division is only needed for a value shorter than the
            // elements asked for.
            if (n > static_cast<size_t>(INT_MAX) || bytes < n * elementBytes) {
                n = std::min(n, bytes / elementBytes);
                if (n > static_cast<size_t>(INT_MAX)) {
                    return;
                }
            }
            if (n == 0) {
                return;
            }
            setter(location, static_cast<GLsizei>(n), value, elementType);
        }
        // GL scalar components of one element of the uniform's type.
        static constexpr int componentsOf(GLenum type) {
            switch (type) {
                case GL_FLOAT_VEC2:
                case GL_INT_VEC2:
                case GL_BOOL_VEC2:
                    return 2;
                case GL_FLOAT_VEC3:
                case GL_INT_VEC3:
                case GL_BOOL_VEC3:
                    return 3;
                case GL_FLOAT_VEC4:
                case GL_INT_VEC4:
                case GL_BOOL_VEC4:
                case GL_FLOAT_MAT2:
                    return 4;
                case GL_FLOAT_MAT3:
                    return 9;
                case GL_FLOAT_MAT4:
                    return 16;
                default:
                    return 1;
            }
        }
    };

    Program();
    ~Program() override;

    // Copies both sources (the device is not kept: any device in service
    // draws with the program); takes the next
    // program serial number. Always true.
    bool init(DeviceGraphics* device, const char* vertSource, const char* fragSource);
    // Compiles and links once; failures are logged and leave it unlinked.
    void link();

    uint32_t getID() const { return _id; }
    bool isLinked() const { return _linked; }
    const std::vector<Attribute>& getAttributes() const { return _attributes; }
    const std::vector<Uniform>& getUniforms() const { return _uniforms; }
    uint32_t getKey() const { return _key; }
    void setKey(uint32_t key) { _key = key; }

    // The setter tables (17 GL types each); null for other types.
    static UniformSetter singleSetter(GLenum type);
    static UniformSetter arraySetter(GLenum type);

private:
    static GLuint compile(GLenum type, const std::string& source);

    std::vector<Attribute> _attributes;
    std::vector<Uniform> _uniforms;
    // The graphics device's stored value for each entry of `_uniforms` (null
    // where it has none), matched once instead of looked up every draw. The
    // device fills it and trusts it only while `_uniformValuesLayout` equals
    // the layout stamp of its value table; `link` clears the stamp.
    friend class DeviceGraphics;
    std::vector<void*> _uniformValues;
    uint64_t _uniformValuesLayout = 0;
    // The element of one vertex format matched to each entry of
    // `_attributes` (null where the format lacks it), likewise kept by the
    // device for the format whose serial is `_attributeElementsFormat`.
    std::vector<const VertexFormat::Element*> _attributeElements;
    uint64_t _attributeElementsFormat = 0;
    std::string _vertSource;
    std::string _fragSource;
    uint32_t _id = 0;
    bool _linked = false;
    uint32_t _key = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
