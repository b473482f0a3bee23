/*
 * Updates every node's local matrix, world matrix and real opacity, then runs a flow's frame.
 * `updateNodeMatrices` first rebuilds the per-level records from the process-wide level lists when
 * they are stale and collects the units of every live node pool. The local pass then composes
 * local matrices from TRS data and turns each local request into a world request. The world pass
 * then walks levels from index 0 upward, combining each entry's local data with its parent's. The
 * single worker runs the task set in the constructor, which reads `_parallelStage` to pick either
 * its half of the units or the world range `[_workerBegin, _workerEnd)`.
 */
#include "renderer/scene/RenderFlow.h"

#include "editor-support/middleware/MiddlewareManager.h"
#include "math/Mat4.h"
#include "platform/Log.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"

#include <algorithm>
#include <cstring>

namespace tarvo2d {
namespace renderer {

namespace {

// The most recently constructed flow; only that flow's destructor clears it.
RenderFlow* s_flow = nullptr;
// The level lists of the process: every valid node proxy placed in the tree
// (`NodeProxy::updateLevel`), whichever flow was current then. Every flow's
// world pass walks them.
constexpr size_t kMinLevels = 3;
// A function-local static, so the lists exist before any flow and outlive every flow; it starts
// with kMinLevels empty levels.
std::vector<std::vector<NodeProxy*>>& nodeLevels() {
    static std::vector<std::vector<NodeProxy*>> levels = [] {
        std::vector<std::vector<NodeProxy*>> made(kMinLevels);
        for (auto& level : made) level.reserve(100);
        return made;
    }();
    return levels;
}
// Bumped by every change that can make a flow's world-pass records stale;
// starts above a new flow's record generation (0).
uint64_t s_levelGeneration = 1;
// Every flow between its construction and its destruction.
LiveSet<RenderFlow>& liveFlows() {
    static LiveSet<RenderFlow> flows;
    return flows;
}

// [begin, end) of `n` items for a thread index.
void splitRange(size_t n, int threadIndex, size_t* begin, size_t* end) {
    // Example with n = 7: thread 0 gets [0, 3), thread 1 gets [3, 7), and any other index (such as
    // -1) gets [0, 7).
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

// Every flow whose `_recordsGeneration` differs from this count rebuilds its records at its next
// pass.
void RenderFlow::levelsChanged() { ++s_levelGeneration; }

LiveRef<RenderFlow> RenderFlow::refTo(RenderFlow* flow) { return liveFlows().refTo(flow); }

RenderFlow* RenderFlow::find(const LiveRef<RenderFlow>& ref) { return liveFlows().get(ref); }

// Each live flow drawing the scene drops it and tells its batcher to do the same, so that flow's
// later frames never reach the destroyed scene.
void RenderFlow::sceneDestroyed(const Scene* scene) {
    for (RenderFlow* flow : liveFlows().objects()) {
        if (flow->_scene == scene) {
            flow->_scene = nullptr;
            flow->_batcher->forgetScene();
        }
    }
}

RenderFlow::RenderFlow(DeviceGraphics* device, Scene* scene, ForwardRenderer* forward)
    : _batcher(std::make_unique<ModelBatcher>(scene)),
      _device(DeviceGraphics::refTo(device)),
      _scene(scene),
      _forward(forward) {
    // One worker with index 0, and one task registered once for both passes: the stage it loads
    // picks the work, and the acquire load pairs with the release store made before each
    // `beginAllTasks`.
    _parallelTask = std::make_unique<ParallelTask>();
    _parallelTask->init(1);
    _parallelTask->setTask(0, [this](int index) {
        const int stage = _parallelStage.load(std::memory_order_acquire);
        if (stage == STAGE_LOCAL) {
            calculateLocalMatrix(index);
        } else if (stage == STAGE_WORLD) {
            updateLevelRange(_workerBegin, _workerEnd);
        }
    });
    s_flow = this;
    liveFlows().add(this);
}

RenderFlow::~RenderFlow() {
    // Removed first, so `find` returns null from here on; the worker is joined before the batcher
    // goes, because its task captures `this`.
    liveFlows().remove(this);
    _parallelTask.reset();
    _batcher.reset();
    // A newer flow that took the instance keeps it.
    if (s_flow == this) {
        s_flow = nullptr;
    }
}

const std::vector<std::vector<NodeProxy*>>& RenderFlow::getLevels() { return nodeLevels(); }

void RenderFlow::insertNodeLevel(int32_t level, NodeProxy* node) {
    if (level < 0 || node == nullptr) {
        return;
    }
    std::vector<std::vector<NodeProxy*>>& levels = nodeLevels();
    if (static_cast<size_t>(level) >= levels.size()) {
        // A deeper level grows the list; the levels in between start empty.
        levels.resize(static_cast<size_t>(level) + 1);
    }
    levels[static_cast<size_t>(level)].push_back(node);
    levelsChanged();
}

void RenderFlow::removeNodeLevel(int32_t level, NodeProxy* node) {
    std::vector<std::vector<NodeProxy*>>& levels = nodeLevels();
    if (level < 0 || static_cast<size_t>(level) >= levels.size()) {
        return;
    }
    std::vector<NodeProxy*>& list = levels[static_cast<size_t>(level)];
    // Only the first match is removed; a node not found changes nothing and bumps no generation.
    auto found = std::find(list.begin(), list.end(), node);
    if (found != list.end()) {
        list.erase(found);
        // Empty deep levels go with the last node in them: the lists live
        // as long as the process, and every pass walks each level.
        while (levels.size() > kMinLevels && levels.back().empty()) {
            levels.pop_back();
        }
        levelsChanged();
    }
}

void RenderFlow::refreshLevelRecords() {
    const std::vector<std::vector<NodeProxy*>>& levels = nodeLevels();
    // A new flow's generation is 0 and the process count starts at 1, so its first pass always
    // rebuilds.
    if (_recordsGeneration == s_levelGeneration && _records.size() == levels.size()) {
        return;
    }
    _flags.resize(levels.size());
    _records.resize(levels.size());
    for (size_t level = 0; level < levels.size(); ++level) {
        std::vector<LevelFlags>& flags = _flags[level];
        std::vector<LevelRecord>& records = _records[level];
        flags.clear();
        records.clear();
        for (NodeProxy* node : levels[level]) {
            // A node without a dirty pointer gets neither flags nor a record, so `_flags` and
            // `_records` stay index-aligned with each other but not with the level list.
            if (node->dirtyPtr() == nullptr) {
                continue;
            }
            LevelFlags entry{node->dirtyPtr(), nullptr};
            LevelRecord record{nullptr,          nullptr,           node->localPtr(),
                               node->worldPtr(), node->opacityPtr(), node->realOpacityPtr()};
            NodeProxy* parent = node->getParent();
            // A parent without a dirty pointer counts as no parent: the node's world is then a
            // copy of its local matrix.
            if (parent != nullptr && parent->dirtyPtr() != nullptr) {
                entry.parentDirty = parent->dirtyPtr();
                record.parentWorld = parent->worldPtr();
                record.parentRealOpacity = parent->realOpacityPtr();
            }
            flags.push_back(entry);
            records.push_back(record);
        }
    }
    _recordsGeneration = s_levelGeneration;
}

void RenderFlow::collectLocalUnits() {
    _localUnits.clear();
    const std::vector<NodeMemPool*>& pools = NodeMemPool::getLivePools();
    // Newest pool first: where two units hold the same arrays, the newest
    // pool's in-use signs are the ones read.
    for (auto p = pools.rbegin(); p != pools.rend(); ++p) {
        const NodeMemPool* pool = *p;
        for (const UnitCommon* common : pool->getCommonList()) {
            if (common == nullptr || common->usedCount() == 0) {
                continue;
            }
            const UnitNode* unit = pool->getNodeUnit(common->unitID);
            const uint8_t* dirty = unit != nullptr ? unit->at(SLOT_DIRTY, 0) : nullptr;
            if (dirty == nullptr) {
                continue;
            }
            // Units are told apart by the address of their dirty array; the scan is linear per
            // unit, so collection grows with the square of the unit count.
            const bool walked = std::any_of(_localUnits.begin(), _localUnits.end(), [dirty](const LocalUnit& other) {
                return other.unit->at(SLOT_DIRTY, 0) == dirty;
            });
            if (!walked) {
                _localUnits.push_back({common, unit});
            }
        }
    }
}

void RenderFlow::calculateLocalMatrix(int threadIndex) {
    size_t begin = 0, end = 0;
    splitRange(_localUnits.size(), threadIndex, &begin, &end);
    for (size_t u = begin; u < end; ++u) {
        const UnitCommon* common = _localUnits[u].common;
        const UnitNode* unit = _localUnits[u].unit;
        // The smaller count keeps both the in-use signs and the node arrays within range.
        const uint32_t count = std::min(common->signCount(), unit->capacity());
        if (count == 0) {
            continue;
        }
        // The unit's arrays are walked in index order, each from its start
        // with its own element size.
        auto* dirtyWords = reinterpret_cast<uint32_t*>(unit->at(SLOT_DIRTY, 0));
        const auto* trsFloats = reinterpret_cast<const float*>(unit->at(SLOT_TRS, 0));
        auto* localFloats = reinterpret_cast<float*>(unit->at(SLOT_LOCAL_MATRIX, 0));
        const uint8_t* is3D = unit->at(SLOT_IS_3D, 0);
        // Bits that make a node's step write anything: the local-transform
        // request and the two per-pass change bits it clears (a change not
        // yet filled stays marked by its unfilled bit).
        constexpr uint32_t work = NODE_LOCAL_TRANSFORM | ~static_cast<uint32_t>(NODE_CLEAR_CHANGES);
        for (uint32_t i = 0; i < count; ++i) {
            // The fast skip is only tried on multiples of 8 with eight nodes left; for count 20,
            // blocks at 0 and 8 are checked and nodes 16–19 are walked one by one.
            if ((i & 7) == 0 && count - i >= 8) {
                // Eight steady nodes (none with a work bit) are passed over
                // at once: their steps would write nothing, in use or not.
                uint32_t any = 0;
                for (uint32_t k = 0; k < 8; ++k) {
                    any |= dirtyWords[i + k];
                }
                if ((any & work) == 0) {
                    // Together with the loop's ++i, this moves on to i + 8.
                    i += 7;
                    continue;
                }
            }
            if (!common->isInUse(i)) {
                continue;
            }
            uint32_t* dirty = dirtyWords + i;
            const uint32_t old = *dirty;
            // Masking with NODE_CLEAR_CHANGES drops the per-pass change bits of the previous pass.
            uint32_t flags = old & NODE_CLEAR_CHANGES;
            if ((flags & NODE_LOCAL_TRANSFORM) != 0) {
                // Strides of 10 TRS floats and 16 matrix floats per node index.
                composeLocalMatrix(trsFloats + static_cast<size_t>(i) * 10, is3D[i] != 0,
                                   localFloats + static_cast<size_t>(i) * 16);
                // The world pass now recomputes this node's world matrix from the new local one.
                flags = (flags & ~static_cast<uint32_t>(NODE_LOCAL_TRANSFORM)) | NODE_WORLD_TRANSFORM;
            }
            if (flags != old) {
                *dirty = flags;  // a steady node's word is only read
            }
        }
    }
}

void RenderFlow::calculateLevelWorldMatrix(int threadIndex) {
    // A level index outside the records does nothing.
    if (_curLevel < 0 || static_cast<size_t>(_curLevel) >= _records.size()) {
        return;
    }
    size_t begin = 0, end = 0;
    splitRange(_records[static_cast<size_t>(_curLevel)].size(), threadIndex, &begin, &end);
    updateLevelRange(begin, end);
}

size_t RenderFlow::updateLevelRange(size_t begin, size_t end) {
    const std::vector<LevelFlags>& entries = _flags[static_cast<size_t>(_curLevel)];
    const std::vector<LevelRecord>& list = _records[static_cast<size_t>(_curLevel)];
    size_t rewritten = 0;
    for (size_t e = begin; e < end; ++e) {
        const LevelFlags& entry = entries[e];
        const uint32_t flags = *entry.dirty;
        uint32_t result = flags;
        if (entry.parentDirty != nullptr) {
            const uint32_t parentFlags = *entry.parentDirty;
            // Nothing to do when the parent changed nothing in this pass and the node has no
            // request of its own.
            if ((parentFlags & (NODE_WORLD_CHANGED | NODE_OPACITY_CHANGED)) == 0 &&
                (flags & (NODE_WORLD_TRANSFORM | NODE_OPACITY)) == 0) {
                continue;  // steady: its record is not read
            }
            const LevelRecord& node = list[e];
            if ((parentFlags & NODE_WORLD_CHANGED) != 0 || (flags & NODE_WORLD_TRANSFORM) != 0) {
                Mat4 world;
                // world = parentWorld × local, built in a temporary and then copied into the
                // node's array.
                Mat4::multiply(*reinterpret_cast<const Mat4*>(node.parentWorld),
                               *reinterpret_cast<const Mat4*>(node.local), &world);
                memcpy(node.world, world.m, sizeof(world.m));
                result = (result & ~static_cast<uint32_t>(NODE_WORLD_TRANSFORM)) | NODE_WORLD_CHANGES;
            }
            // Real opacity scales by the parent's: with opacity 200 and parent real opacity 128,
            // 200 × 128 / 255 ≈ 100.4, stored as 100.
            if ((parentFlags & NODE_OPACITY_CHANGED) != 0 || (flags & NODE_OPACITY) != 0) {
                *node.realOpacity =
                    static_cast<uint8_t>(static_cast<float>(*node.opacity) * *node.parentRealOpacity / 255.0f);
                result = (result & ~static_cast<uint32_t>(NODE_OPACITY)) | NODE_OPACITY_CHANGES;
            }
        } else {
            if ((flags & (NODE_WORLD_TRANSFORM | NODE_OPACITY)) == 0) {
                continue;
            }
            const LevelRecord& node = list[e];
            if ((flags & NODE_WORLD_TRANSFORM) != 0) {
                // Without a parent, world is the 64-byte (16-float) local matrix as it stands.
                memmove(node.world, node.local, 64);
                result = (result & ~static_cast<uint32_t>(NODE_WORLD_TRANSFORM)) | NODE_WORLD_CHANGES;
            }
            if ((flags & NODE_OPACITY) != 0) {
                *node.realOpacity = *node.opacity;
                result = (result & ~static_cast<uint32_t>(NODE_OPACITY)) | NODE_OPACITY_CHANGES;
            }
        }
        // Only changed words are written; the count tells `updateLargeLevel` how busy a block was.
        if (result != flags) {
            *entry.dirty = result;
            ++rewritten;
        }
    }
    return rewritten;
}

void RenderFlow::updateLargeLevel() {
    const size_t count = _flags[static_cast<size_t>(_curLevel)].size();
    size_t done = 0;
    // Example with count 1000 and a 128-entry block: if [0, 128) rewrote 32 or more entries, 872 ≥
    // 500 are left, so middle = 564; the main thread walks [128, 564) and the worker walks [564,
    // 1000). With fewer rewrites the walk goes on; once done = 512, only 488 are left, so the rest
    // stays on the main thread.
    while (done < count) {
        const size_t end = std::min(count, done + kLevelBlock);
        const size_t rewritten = updateLevelRange(done, end);
        done = end;
        // A block where a quarter of the entries or more had work, with
        // enough of the level left: the worker takes the second half of the
        // rest. Entries of one level never read each other, so any split
        // writes the same bytes.
        if (rewritten * 4 >= kLevelBlock && count - done >= kParallelLevelNodes) {
            const size_t middle = done + (count - done) / 2;
            // The range is stored before the release store of the stage, so the worker's acquire
            // load sees it.
            _workerBegin = middle;
            _workerEnd = count;
            _parallelStage.store(STAGE_WORLD, std::memory_order_release);
            _parallelTask->beginAllTasks();
            updateLevelRange(done, middle);
            // The wait must finish before returning, because the next level reads this level's
            // results and `_curLevel` is about to change.
            _parallelTask->waitAllTasks();
            ++_sharedLevelPasses;
            return;
        }
    }
}

void RenderFlow::beginPasses() {
    refreshLevelRecords();
    collectLocalUnits();
}

void RenderFlow::updateNodeMatrices() {
    beginPasses();
    // With 5 or more units, the worker takes the first half (index 0) and the main thread the
    // second.
    if (_localUnits.size() >= kParallelUnits) {
        _parallelStage.store(STAGE_LOCAL, std::memory_order_release);
        _parallelTask->beginAllTasks();
        calculateLocalMatrix(1);
        _parallelTask->waitAllTasks();
    } else {
        _parallelStage.store(STAGE_NONE, std::memory_order_release);
        calculateLocalMatrix(-1);
    }
    const size_t levels = _records.size();
    for (size_t level = 0; level < levels; ++level) {
        _curLevel = static_cast<int32_t>(level);
        // Only levels of 500 entries or more can be shared; smaller ones run entirely here.
        if (_records[level].size() >= kParallelLevelNodes) {
            updateLargeLevel();
        } else {
            _parallelStage.store(STAGE_NONE, std::memory_order_release);
            calculateLevelWorldMatrix(-1);
        }
    }
    // The stage is left at NONE, so a later round of the worker's task does no work until a pass
    // sets a stage.
    _parallelStage.store(STAGE_NONE, std::memory_order_release);
}

// Walks the same ranges as the parallel form, all on the calling thread.
void RenderFlow::updateNodeMatricesSerial() {
    beginPasses();
    _parallelStage.store(STAGE_NONE, std::memory_order_release);
    calculateLocalMatrix(-1);
    const size_t levels = _records.size();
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
    // An empty handle (a flow made without a device) skips the check; otherwise a destroyed or
    // replaced device stops the frame before any pass, so the dirty bits wait for a flow that
    // draws.
    if (!_device.empty() && !DeviceGraphics::inService(_device)) {
        if (!_outOfServiceReported) {
            _outOfServiceReported = true;
            log("renderer: the render flow's graphics device was destroyed: the flow draws nothing (make a new "
                "flow with gfx.Device.getInstance())");
        }
        return;
    }
    middleware::MiddlewareManager* middleware = middleware::MiddlewareManager::getInstance();
    // Middleware updates before the matrix passes and renders after the batch has started.
    middleware->update(dt);
    updateNodeMatrices();
    _batcher->startBatch();
    middleware->render(dt);
    NodeProxy::resetRenderOrderCounter();
    // The retain keeps the root alive while its traverse handle runs.
    root->retain();
    const NodeProxy::TraverseHandle handle = root->getTraverseHandle();
    handle(root, _batcher.get(), _scene);
    root->release();
    _batcher->terminateBatch();
    // The scene is null once `sceneDestroyed` has run; such a flow batches but draws nothing.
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
