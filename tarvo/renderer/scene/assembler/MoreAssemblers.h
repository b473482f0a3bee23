// The remaining assembler kinds: tiled maps (child nodes drawn between the
// map's layer ranges), 3D particles (a second vertex format for trails, no
// world transform) and meshes (ready-made GPU buffers filled from script
// render data, drawn with the node's matrix).
//
// Needs: ModelBatcher, RenderFlow, the graphics device. Threads: main only.
#pragma once

#include "base/LiveSet.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <map>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

class TiledMapAssembler : public Assembler {
public:
    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void beforeFillBuffers(size_t index) override;
    // The child node ids drawn before range `index` (index == range count: first).
    void updateNodes(size_t index, const std::vector<std::string>& ids) { _nodes[index] = ids; }
    void clearNodes(size_t index) { _nodes.erase(index); }

private:
    void renderNodes(size_t index);
    std::map<size_t, std::vector<std::string>> _nodes;
    // The node, batcher and scene of the handle call under way (none
    // outside one, and none while its child nodes are drawn).
    NodeProxy* _node = nullptr;
    ModelBatcher* _batcher = nullptr;
    Scene* _scene = nullptr;
};

class Particle3DAssembler : public Assembler {
public:
    ~Particle3DAssembler() override;
    // Range 0 in the main format, the others in the trail format; no world transform.
    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override;
    void setParticleSpace(uint8_t space) { _particleSpace = space; }
    void setTrailSpace(uint8_t space) { _trailSpace = space; }
    void setTrailModuleEnable(bool enable) { _trailEnabled = enable; }
    void setTrailVertexFormat(VertexFormat* format);

protected:
    // Only the colour is written (the copies take no world transform).
    const char* misfit() const override { return colourMisfit(); }

private:
    uint8_t _particleSpace = 1;
    uint8_t _trailSpace = 1;
    bool _trailEnabled = false;
    VertexFormat* _trailFormat = nullptr;
};

// A mesh assembler drawn with a node of its own (`setNode`) only refers to
// that node (a checked handle): the node may hold this assembler, and a
// node that is gone draws as none set (the traversed node's matrix).
class MeshAssembler : public CustomAssembler {
public:
    MeshAssembler();
    ~MeshAssembler() override;
    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void reset() override;
    void setNode(NodeProxy* node);
    // The node set, or null when unset or gone.
    NodeProxy* getNode() const;
    // Stores the arrays and uploads them into the input assembler's buffers
    // (made on first use).
    void updateIAData(size_t index, VertexFormat* format, se::Object* vertices, se::Object* indices);

private:
    LiveRef<NodeProxy> _node;
    RenderDataList* _datas;
};

}  // namespace renderer
}  // namespace tarvo2d
