/*
 * Builds the interleaved layout of one vertex from an ordered attribute list. Each accepted
 * attribute gets the running byte offset, and the final total becomes its stride. Every format is
 * numbered from a process-wide counter. Elements live in a hash map keyed by name hash and are
 * mirrored into a vector of (hash, pointer) pairs, which getElement scans in a linear search.
 */
#include "renderer/gfx/VertexFormat.h"

#include "renderer/gfx/GFXLog.h"

namespace tarvo2d {
namespace renderer {

uint32_t VertexFormat::componentBytes(uint16_t type) {
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE:
            return 1;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
            return 2;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
            return 4;
        default:
            return 0;
    }
}

namespace {
// Pre-incremented in the constructor, so the first serial is 1 and 0 is never handed out.
uint64_t s_formatSerials = 0;  // main thread only
}  // namespace

VertexFormat::VertexFormat(const std::vector<Info>& infos) : _serial(++s_formatSerials) {
    uint32_t running = 0;
    for (const Info& info : infos) {
        // GL takes 1 to 4 components per attribute; more would also let the
        // byte counts below wrap.
        if (info.num > 4) {
            gfxLog("W/renderer (%d): Vertex attribute %s of %u components refused\n", __LINE__,
                   info.name.c_str(), info.num);
            continue;
        }
        const uint32_t size = componentBytes(info.type);
        // An unknown type still adds the element, but with 0 bytes, so the next element starts at
        // the same offset.
        if (size == 0) {
            gfxLog("W/renderer (47): Unknown ATTR_TYPE: %u\n", static_cast<unsigned>(info.type));
        }
        Element element;
        element.name = info.name;
        // Example: a_position of 3 floats takes 12 bytes at offset 0, a_uv of 2 floats takes 8
        // bytes at 12, and a_color of 4 unsigned bytes takes 4 bytes at 20, giving a 24-byte
        // vertex.
        element.offset = running;
        element.stream = -1;
        element.num = info.num;
        element.bytes = size * info.num;
        element.type = info.type;
        element.normalize = info.normalize;
        _names.push_back(info.name);
        running += element.bytes;
        _elements[hashName(info.name)] = std::move(element);
    }
    _bytes = running;
    // The stride is known only after the loop, so it and the pair list are filled here. The pairs
    // follow the map's iteration order, not the input order.
    _lookup.reserve(_elements.size());
    for (auto& entry : _elements) {
        entry.second.stride = running;
        _lookup.emplace_back(entry.first, &entry.second);
    }
}

VertexFormat::~VertexFormat() = default;

const VertexFormat::Element* VertexFormat::getElement(size_t nameHash) const {
    for (const auto& entry : _lookup) {
        if (entry.first == nameHash) {
            return entry.second;
        }
    }
    return nullptr;
}

}  // namespace renderer
}  // namespace tarvo2d
