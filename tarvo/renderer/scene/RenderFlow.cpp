#include "renderer/scene/RenderFlow.h"

#include <unordered_set>

#include "editor-support/middleware/MiddlewareManager.h"
#include "math/Mat4.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"

#include <algorithm>
#include <cstring>

namespace tarvo2d {
namespace renderer {

namespace {

RenderFlow* s_flow = nullptr;
// Every flow between its construction and its destruction.
std::unordered_set<RenderFlow*>& liveFlows() {
    static std::unordered_set<RenderFlow*> flows;
    return flows;
}

// [begin, end) of `n` items for a thread index.
void splitRange(size_t n, int threadIndex, size_t* begin, size_t* end) {
    const size_t half = n / 2;
    if (threadIndex == 0) {
        *begin = 0;
        *end = half;
    } else if (threadIndex == 1) {
        *begin = half;
        *end = n;
    } else {
        *begin = 0;
        *end = n;
    }
}

}  // namespace

RenderFlow* RenderFlow::getInstance() { return s_flow; }

bool RenderFlow::isLive(const RenderFlow* flow) {
    return flow != nullptr && liveFlows().count(const_cast<RenderFlow*>(flow)) != 0;
}

void RenderFlow::sceneDestroyed(const Scene* scene) {
    for (RenderFlow* flow : liveFlows()) {
        if (flow->_scene == scene) {
            flow->_scene = nullptr;
            flow->_batcher->forgetScene();
        }
    }
}

RenderFlow::RenderFlow(DeviceGraphics* device, Scene* scene, ForwardRenderer* forward)
    : _batcher(std::make_unique<ModelBatcher>(scene)), _device(device), _scene(scene), _forward(forward) {
    _parallelTask = std::make_unique<ParallelTask>();
    _parallelTask->init(1);
    _parallelTask->setTask(0, [this](int index) {
        const int stage = _parallelStage.load(std::memory_order_acquire);
        if (stage == STAGE_LOCAL) {
            calculateLocalMatrix(index);
        } else if (stage == STAGE_WORLD) {
            calculateLevelWorldMatrix(index);
        }
    });
    _levels.resize(3);
    for (auto& level : _levels) {
        level.reserve(100);
    }
    s_flow = this;
    liveFlows().insert(this);
}

RenderFlow::~RenderFlow() {
    liveFlows().erase(this);
    _parallelTask.reset();
    _batcher.reset();
    _levels.clear();
    if (s_flow == this) {
        s_flow = nullptr;
    }
}

void RenderFlow::insertNodeLevel(int32_t level, NodeProxy* node) {
    if (level < 0 || node == nullptr) {
        return;
    }
    if (static_cast<size_t>(level) >= _levels.size()) {
        _levels.resize(static_cast<size_t>(level) + 1);
    }
    _levels[static_cast<size_t>(level)].push_back(node);
}

void RenderFlow::removeNodeLevel(int32_t level, NodeProxy* node) {
    if (level < 0 || static_cast<size_t>(level) >= _levels.size()) {
        return;
    }
    std::vector<NodeProxy*>& list = _levels[static_cast<size_t>(level)];
    auto found = std::find(list.begin(), list.end(), node);
    if (found != list.end()) {
        list.erase(found);
    }
}

void RenderFlow::calculateLocalMatrix(int threadIndex) {
    NodeMemPool* pool = NodeMemPool::getInstance();
    if (pool == nullptr) {
        return;
    }
    const std::vector<UnitCommon*>& units = pool->getCommonList();
    size_t begin = 0, end = 0;
    splitRange(units.size(), threadIndex, &begin, &end);
    for (size_t u = begin; u < end; ++u) {
        const UnitCommon* common = units[u];
        if (common == nullptr || common->usedCount() == 0) {
            continue;
        }
        const UnitNode* unit = pool->getNodeUnit(common->unitID);
        if (unit == nullptr) {
            continue;
        }
        const uint32_t count = std::min(common->signCount(), unit->capacity());
        for (uint32_t i = 0; i < count; ++i) {
            if (!common->isInUse(i)) {
                continue;
            }
            auto* dirty = reinterpret_cast<uint32_t*>(unit->at(SLOT_DIRTY, i));
            uint32_t flags = *dirty & NODE_CLEAR_CHANGES;
            if ((flags & NODE_LOCAL_TRANSFORM) != 0) {
                const auto* trs = reinterpret_cast<const float*>(unit->at(SLOT_TRS, i));
                auto* local = reinterpret_cast<float*>(unit->at(SLOT_LOCAL_MATRIX, i));
                composeLocalMatrix(trs, *unit->at(SLOT_IS_3D, i) != 0, local);
                flags = (flags & ~static_cast<uint32_t>(NODE_LOCAL_TRANSFORM)) | NODE_WORLD_TRANSFORM;
            }
            *dirty = flags;
        }
    }
}

void RenderFlow::calculateLevelWorldMatrix(int threadIndex) {
    if (_curLevel < 0 || static_cast<size_t>(_curLevel) >= _levels.size()) {
        return;
    }
    const std::vector<NodeProxy*>& list = _levels[static_cast<size_t>(_curLevel)];
    size_t begin = 0, end = 0;
    splitRange(list.size(), threadIndex, &begin, &end);
    for (size_t e = begin; e < end; ++e) {
        NodeProxy* node = list[e];
        uint32_t* dirty = node->dirtyPtr();
        if (dirty == nullptr) {
            continue;
        }
        const uint32_t flags = *dirty;
        uint32_t result = flags;
        NodeProxy* parent = node->getParent();
        if (parent != nullptr && parent->dirtyPtr() != nullptr) {
            const uint32_t parentFlags = *parent->dirtyPtr();
            if ((parentFlags & NODE_WORLD_CHANGED) != 0 || (flags & NODE_WORLD_TRANSFORM) != 0) {
                Mat4 world;
                Mat4::multiply(*reinterpret_cast<const Mat4*>(parent->worldPtr()),
                               *reinterpret_cast<const Mat4*>(node->localPtr()), &world);
                memcpy(node->worldPtr(), world.m, sizeof(world.m));
                result = (result & ~static_cast<uint32_t>(NODE_WORLD_TRANSFORM)) | NODE_WORLD_CHANGED;
            }
            if ((parentFlags & NODE_OPACITY_CHANGED) != 0 || (flags & NODE_OPACITY) != 0) {
                *node->realOpacityPtr() = static_cast<uint8_t>(
                    static_cast<float>(*node->opacityPtr()) * *parent->realOpacityPtr() / 255.0f);
                result = (result & ~static_cast<uint32_t>(NODE_OPACITY)) | NODE_OPACITY_CHANGED;
            }
        } else {
            if ((flags & NODE_WORLD_TRANSFORM) != 0) {
                memmove(node->worldPtr(), node->localPtr(), 64);
                result = (result & ~static_cast<uint32_t>(NODE_WORLD_TRANSFORM)) | NODE_WORLD_CHANGED;
            }
            if ((flags & NODE_OPACITY) != 0) {
                *node->realOpacityPtr() = *node->opacityPtr();
                result = (result & ~static_cast<uint32_t>(NODE_OPACITY)) | NODE_OPACITY_CHANGED;
            }
        }
        *dirty = result;
    }
}

void RenderFlow::updateNodeMatrices() {
    NodeMemPool* pool = NodeMemPool::getInstance();
    if (pool != nullptr && pool->getCommonList().size() >= kParallelUnits) {
        _parallelStage.store(STAGE_LOCAL, std::memory_order_release);
        _parallelTask->beginAllTasks();
        calculateLocalMatrix(1);
        _parallelTask->waitAllTasks();
    } else {
        _parallelStage.store(STAGE_NONE, std::memory_order_release);
        calculateLocalMatrix(-1);
    }
    const size_t levels = _levels.size();
    for (size_t level = 0; level < levels; ++level) {
        _curLevel = static_cast<int32_t>(level);
        if (_levels[level].size() >= kParallelLevelNodes) {
            _parallelStage.store(STAGE_WORLD, std::memory_order_release);
            _parallelTask->beginAllTasks();
            calculateLevelWorldMatrix(1);
            _parallelTask->waitAllTasks();
        } else {
            _parallelStage.store(STAGE_NONE, std::memory_order_release);
            calculateLevelWorldMatrix(-1);
        }
    }
    _parallelStage.store(STAGE_NONE, std::memory_order_release);
}

void RenderFlow::updateNodeMatricesSerial() {
    _parallelStage.store(STAGE_NONE, std::memory_order_release);
    calculateLocalMatrix(-1);
    const size_t levels = _levels.size();
    for (size_t level = 0; level < levels; ++level) {
        _curLevel = static_cast<int32_t>(level);
        calculateLevelWorldMatrix(-1);
    }
}

}  // namespace renderer
}  // namespace tarvo2d

namespace tarvo2d {
namespace renderer {

void RenderFlow::render(NodeProxy* root, float dt, Camera* camera) {
    if (root == nullptr) {
        return;
    }
    middleware::MiddlewareManager* middleware = middleware::MiddlewareManager::getInstance();
    middleware->update(dt);
    updateNodeMatrices();
    _batcher->startBatch();
    middleware->render(dt);
    NodeProxy::resetRenderOrderCounter();
    root->retain();
    const NodeProxy::TraverseHandle handle = root->getTraverseHandle();
    handle(root, _batcher.get(), _scene);
    root->release();
    _batcher->terminateBatch();
    if (_forward != nullptr && _scene != nullptr) {
        if (camera != nullptr) {
            _forward->renderCamera(camera, _scene);
        } else {
            _forward->render(_scene, dt);
        }
    }
}

void RenderFlow::visit(NodeProxy* node) {
    if (node != nullptr) {
        NodeProxy::visit(node, _batcher.get(), _scene);
    }
}

}  // namespace renderer
}  // namespace tarvo2d
