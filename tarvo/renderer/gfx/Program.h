// Shader programs: one vertex and one fragment GLSL source compiled and
// linked into a GL program whose active attributes and uniforms are recorded
// with their name hashes, so the graphics device matches vertex elements and
// stored uniform values by hash alone. Each uniform carries the GL upload
// function that suits its type.
//
// Needs: a current GL context for `link`. Threads: main (GL context) thread.
#pragma once

#include "renderer/gfx/GraphicsHandle.h"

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

        // Uploads a stored value of `bytes` bytes holding `count` elements
        // of `type`: one element for a single uniform, at most `size` for an
        // array. Never reads beyond `bytes`; nothing happens without a setter
        // or when the value is too short for one element.
        void setUniform(const void* value, UniformElementType type, size_t count,
                        size_t bytes) const;
        // GL scalar components of one element of the uniform's type.
        static int componentsOf(GLenum type);
    };

    Program();
    ~Program() override;

    // Stores the device (borrowed) and copies of both sources; takes the next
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

    DeviceGraphics* _device = nullptr;
    std::vector<Attribute> _attributes;
    std::vector<Uniform> _uniforms;
    std::string _vertSource;
    std::string _fragSource;
    uint32_t _id = 0;
    bool _linked = false;
    uint32_t _key = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
