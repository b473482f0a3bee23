#include "renderer/scene/assembler/MoreAssemblers.h"

#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"

namespace tarvo2d {
namespace renderer {

void TiledMapAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    // The node is this call's only: the same map may be handled again for a
    // node drawn below (restored after), and a commit of the map that its
    // own handle did not start (a mask's clear sub-handle) finds none.
    NodeProxy* const outerNode = _node;
    ModelBatcher* const outerBatcher = _batcher;
    Scene* const outerScene = _scene;
    _node = node;
    _batcher = batcher;
    _scene = scene;
    if (_nodes.count(_ranges.size()) != 0) {
        renderNodes(_ranges.size());
    }
    Assembler::handle(node, batcher, scene);
    _node = outerNode;
    _batcher = outerBatcher;
    _scene = outerScene;
}

void TiledMapAssembler::beforeFillBuffers(size_t index) { renderNodes(index); }

void TiledMapAssembler::renderNodes(size_t index) {
    auto found = _nodes.find(index);
    NodeProxy* const node = _node;
    ModelBatcher* const batcher = _batcher;
    Scene* const scene = _scene;
    if (found == _nodes.end() || node == nullptr || batcher == nullptr) {
        return;
    }
    // While the children are drawn the map has no node: a commit of this
    // map among them (a mask's clear sub-handle) copies its ranges only and
    // never draws these children again from inside themselves.
    _node = nullptr;
    for (const std::string& id : found->second) {
        NodeProxy* child = node->getChildByID(id);
        if (child == nullptr || !child->isValid()) {
            continue;
        }
        child->enableVisit(true);
        child->enableUpdateWorldMatrix(false);
        child->updateLocalMatrix();
        child->setWorldMatrix(node->getWorldMatrix() * child->getLocalMatrix());
        NodeProxy::visit(child, batcher, scene);
        child->disableVisit();
        child->enableUpdateWorldMatrix(true);
    }
    _node = node;
    batcher->setCommitState(ModelBatcher::STATE_COMMON);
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

MeshAssembler::~MeshAssembler() { _datas->release(); }

void MeshAssembler::setNode(NodeProxy* node) { _node = NodeProxy::refTo(node); }

NodeProxy* MeshAssembler::getNode() const { return NodeProxy::find(_node); }

void MeshAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene*) {
    if (batcher == nullptr) {
        return;
    }
    NodeProxy* own = getNode();
    NodeProxy* target = own != nullptr ? own : node;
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
