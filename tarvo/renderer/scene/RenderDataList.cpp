#include "renderer/scene/RenderDataList.h"

#include "platform/Log.h"

namespace tarvo2d {
namespace renderer {

// Starts at 1: an assembler's 0 means "never resolved".
uint64_t RenderData::s_changes = 1;

void RenderDataList::updateMesh(size_t index, se::Object* vertices, se::Object* indices) {
    // One entry per mesh; a script index far past the end is refused.
    constexpr size_t kMaxMeshes = 65536;
    if (index >= kMaxMeshes) {
        log("RenderDataList: mesh index %zu refused", index);
        return;
    }
    while (_list.size() <= index) {
        _list.push_back(std::make_unique<RenderData>());
    }
    // (setVertices / setIndices count the change, also when both are null.)
    _list[index]->setVertices(vertices);
    _list[index]->setIndices(indices);
}

void RenderDataList::clear() {
    for (auto& data : _list) {
        data->clear();
    }
    _list.clear();
}

}  // namespace renderer
}  // namespace tarvo2d
