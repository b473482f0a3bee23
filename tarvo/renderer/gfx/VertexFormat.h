// Vertex formats: the layout of one interleaved vertex (named elements with
// byte offset, component count, GL component type and normalisation, and the
// total vertex size). Vertex buffers carry one; the graphics device looks an
// element up by the name hash of a program attribute to set the attribute
// pointers.
//
// Needs: base/Ref. Threads: built and read on the main thread; immutable after
// construction and shared by reference counting.
#pragma once

#include "base/Ref.h"
#include "renderer/gfx/NameHash.h"

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvo2d {
namespace renderer {

// Builtin attribute names and their name hashes.
constexpr const char* ATTR_POSITION = "a_position";
constexpr const char* ATTR_NORMAL = "a_normal";
constexpr const char* ATTR_TANGENT = "a_tangent";
constexpr const char* ATTR_BITANGENT = "a_bitangent";
constexpr const char* ATTR_WEIGHTS = "a_weights";
constexpr const char* ATTR_JOINTS = "a_joints";
constexpr const char* ATTR_COLOR = "a_color";
constexpr const char* ATTR_COLOR0 = "a_color0";
constexpr const char* ATTR_COLOR1 = "a_color1";
constexpr const char* ATTR_UV = "a_uv";
constexpr const char* ATTR_UV0 = "a_uv0";
constexpr const char* ATTR_UV1 = "a_uv1";
constexpr const char* ATTR_UV2 = "a_uv2";
constexpr const char* ATTR_UV3 = "a_uv3";
constexpr const char* ATTR_UV4 = "a_uv4";
constexpr const char* ATTR_UV5 = "a_uv5";
constexpr const char* ATTR_UV6 = "a_uv6";
constexpr const char* ATTR_UV7 = "a_uv7";

namespace detail {
constexpr size_t constHashName(const char* name) {
    size_t length = 0;
    while (name[length] != '\0') ++length;
    return hashName(name, length);
}
}  // namespace detail

constexpr size_t ATTR_POSITION_HASH = detail::constHashName(ATTR_POSITION);
constexpr size_t ATTR_NORMAL_HASH = detail::constHashName(ATTR_NORMAL);
constexpr size_t ATTR_TANGENT_HASH = detail::constHashName(ATTR_TANGENT);
constexpr size_t ATTR_BITANGENT_HASH = detail::constHashName(ATTR_BITANGENT);
constexpr size_t ATTR_WEIGHTS_HASH = detail::constHashName(ATTR_WEIGHTS);
constexpr size_t ATTR_JOINTS_HASH = detail::constHashName(ATTR_JOINTS);
constexpr size_t ATTR_COLOR_HASH = detail::constHashName(ATTR_COLOR);
constexpr size_t ATTR_COLOR0_HASH = detail::constHashName(ATTR_COLOR0);
constexpr size_t ATTR_COLOR1_HASH = detail::constHashName(ATTR_COLOR1);
constexpr size_t ATTR_UV_HASH = detail::constHashName(ATTR_UV);
constexpr size_t ATTR_UV0_HASH = detail::constHashName(ATTR_UV0);
constexpr size_t ATTR_UV1_HASH = detail::constHashName(ATTR_UV1);
constexpr size_t ATTR_UV2_HASH = detail::constHashName(ATTR_UV2);
constexpr size_t ATTR_UV3_HASH = detail::constHashName(ATTR_UV3);
constexpr size_t ATTR_UV4_HASH = detail::constHashName(ATTR_UV4);
constexpr size_t ATTR_UV5_HASH = detail::constHashName(ATTR_UV5);
constexpr size_t ATTR_UV6_HASH = detail::constHashName(ATTR_UV6);
constexpr size_t ATTR_UV7_HASH = detail::constHashName(ATTR_UV7);

class VertexFormat : public Ref {
public:
    struct Info {
        std::string name;
        uint32_t num = 0;
        uint16_t type = GL_FLOAT;
        bool normalize = false;
    };

    struct Element {
        std::string name;
        uint32_t offset = 0;
        uint32_t stride = 0;
        int32_t stream = -1;
        uint32_t num = 0;
        uint32_t bytes = 0;
        uint16_t type = 0;
        bool normalize = false;
    };

    // Lays the elements out in the order given. An element of an unknown
    // component type is logged and takes 0 bytes. Count 1, caller owns.
    explicit VertexFormat(const std::vector<Info>& infos);
    ~VertexFormat() override;

    // The element with that name hash, or null. Borrowed; lives as long as
    // the format.
    const Element* getElement(size_t nameHash) const;
    uint32_t getBytes() const { return _bytes; }
    // Process-wide unique number of this format (never 0, never reused), so
    // a lookup made against one format can be kept and recognised later.
    uint64_t getSerial() const { return _serial; }
    const std::vector<std::string>& getNames() const { return _names; }

    // Bytes of one component of a GL type; 0 for types outside the table.
    static uint32_t componentBytes(uint16_t type);

private:
    std::vector<std::string> _names;
    std::unordered_map<size_t, Element> _elements;
    // The same elements as (name hash, element) pairs: a few integer
    // compares find one faster than a hash-map probe (formats are small).
    std::vector<std::pair<size_t, const Element*>> _lookup;
    uint32_t _bytes = 0;
    uint64_t _serial = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
