#include "renderer/scene/assembler/MoreAssemblers.h"

#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"

namespace tarvo2d {
namespace renderer {

void TiledMapAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    _node = node;
    _batcher = batcher;
    _scene = scene;
    if (_nodes.count(_ranges.size()) != 0) {
        renderNodes(_ranges.size());
    }
    Assembler::handle(node, batcher, scene);
}

void TiledMapAssembler::beforeFillBuffers(size_t index) { renderNodes(index); }

void TiledMapAssembler::renderNodes(size_t index) {
    auto found = _nodes.find(index);
    if (found == _nodes.end() || _node == nullptr || _batcher == nullptr) {
        return;
    }
    for (const std::string& id : found->second) {
        NodeProxy* child = _node->getChildByID(id);
        if (child == nullptr || !child->isValid()) {
            continue;
        }
        child->enableVisit(true);
        child->enableUpdateWorldMatrix(false);
        child->updateLocalMatrix();
        child->setWorldMatrix(_node->getWorldMatrix() * child->getLocalMatrix());
        NodeProxy::visit(child, _batcher, _scene);
        child->disableVisit();
        child->enableUpdateWorldMatrix(true);
    }
    _batcher->setCommitState(ModelBatcher::STATE_COMMON);
}

Particle3DAssembler::~Particle3DAssembler() { safeRelease(_trailFormat); }

void Particle3DAssembler::setTrailVertexFormat(VertexFormat* format) {
    assignRetained(_trailFormat, format);
}

void Particle3DAssembler::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) {
    VertexFormat* format = index == 0 ? _vfmt.get() : _trailFormat;
    if (format != nullptr) {
        copyRange(node, batcher, index, format, false);
    }
}

MeshAssembler::MeshAssembler() : _datas(new RenderDataList()) { _useModel = true; }

MeshAssembler::~MeshAssembler() {
    safeRelease(_node);
    _datas->release();
}

void MeshAssembler::setNode(NodeProxy* node) {
    assignRetained(_node, node);
}

void MeshAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene*) {
    if (batcher == nullptr) {
        return;
    }
    NodeProxy* target = _node != nullptr ? _node : node;
    batcher->commitIA(target, this, node != nullptr ? node->getCullingMask() : 0);
    batcher->flushIA();
}

void MeshAssembler::reset() {
    CustomAssembler::reset();
    _datas->clear();
}

void MeshAssembler::updateIAData(size_t index, VertexFormat* format, se::Object* vertices, se::Object* indices) {
    _datas->updateMesh(index, vertices, indices);
    RenderData* data = _datas->getRenderData(index);
    InputAssembler* ia = data != nullptr ? updateIA(index) : nullptr;
    if (ia == nullptr || format == nullptr || format->getBytes() == 0) {
        return;
    }
    // The vertices the GPU reads: a vertex buffer made earlier keeps the
    // format it was made with, and the indices are checked against that.
    const VertexFormat* readFormat = ia->getVertexBuffer() != nullptr && ia->getVertexBuffer()->getFormat() != nullptr
                                         ? ia->getVertexBuffer()->getFormat()
                                         : format;
    const size_t vertexCount = readFormat->getBytes() > 0 ? data->getVBytes() / readFormat->getBytes() : 0;
    const uint16_t* indices16 = data->getIndices();
    for (size_t i = 0; i < data->getIBytes() / 2; ++i) {
        if (indices16[i] >= vertexCount) {
            log("MeshAssembler: index %u names no vertex of mesh %zu; not uploaded", indices16[i], index);
            return;
        }
    }
    DeviceGraphics* device = DeviceGraphics::getInstance();
    if (IndexBuffer* ib = ia->getIndexBuffer()) {
        ib->update(0, data->getIndices(), data->getIBytes());
    } else {
        auto* fresh = new IndexBuffer();
        fresh->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, data->getIndices(), data->getIBytes(),
                    static_cast<uint32_t>(data->getIBytes() / 2));
        ia->setIndexBuffer(fresh);
        fresh->release();
    }
    if (VertexBuffer* vb = ia->getVertexBuffer()) {
        vb->update(0, data->getVertices(), data->getVBytes());
    } else {
        auto* fresh = new VertexBuffer();
        fresh->init(device, format, GL_STATIC_DRAW, data->getVertices(), data->getVBytes(),
                    static_cast<uint32_t>(data->getVBytes() / format->getBytes()));
        ia->setVertexBuffer(fresh);
        fresh->release();
    }
    ia->setCount(static_cast<int32_t>(ia->getIndexBuffer()->getCount()));
}

}  // namespace renderer
}  // namespace tarvo2d
