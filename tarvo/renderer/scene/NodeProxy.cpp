#include "renderer/scene/NodeProxy.h"

#include "platform/Log.h"
#include "renderer/scene/ModelBatcherCommit.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/WalkCopy.h"
#include "renderer/scene/assembler/AssemblerBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace tarvo2d {
namespace renderer {

static_assert(sizeof(Mat4) == 64, "node matrices are read in place as Mat4");

namespace {
int32_t s_renderOrder = 0;
uint64_t s_keptChildrenMade = 0;
bool s_childrenKept = true;
const Mat4 kIdentity;

const Mat4& asMat4(const float* data) {
    return data != nullptr ? *reinterpret_cast<const Mat4*>(data) : kIdentity;
}

// Node entry (its address in a unit's node array) → the proxy bound to it.
std::unordered_map<const uint8_t*, NodeProxy*>& boundEntries() {
    static std::unordered_map<const uint8_t*, NodeProxy*> entries;
    return entries;
}

// The mark a bound proxy writes into its node entry → that proxy. A mark
// read from an array is only ever a key into this table.
std::unordered_map<int64_t, NodeProxy*>& boundMarks() {
    static std::unordered_map<int64_t, NodeProxy*> marks;
    return marks;
}

int64_t markOf(const NodeProxy* proxy) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(proxy)); }

LiveSet<NodeProxy>& liveProxies() {
    static LiveSet<NodeProxy> proxies;
    return proxies;
}
// The node's change (its unfilled bits in `*dirty`) goes to its assembler,
// which owes it until a fill writes it, and leaves the node (the change
// rule in RenderFlow.h). `subHandles`: through the kind's own override (a
// mask hands it to its sub-handles too); else the base class's, for the
// walks that know the exact class.
inline void handOverChanges(AssemblerBase* assembler, uint32_t* dirty, bool subHandles) {
    const uint32_t changes = *dirty & NODE_UNFILLED;
    if (changes == 0) {
        return;
    }
    if (subHandles) {
        assembler->takeNodeChanges(changes);
    } else {
        assembler->AssemblerBase::takeNodeChanges(changes);
    }
    *dirty &= ~static_cast<uint32_t>(NODE_UNFILLED);
}

}  // namespace

NodeProxy* NodeProxy::findByNodeEntry(const uint8_t* entry) {
    const auto& entries = boundEntries();
    auto found = entry != nullptr ? entries.find(entry) : entries.end();
    return found != entries.end() && found->second->isValid() ? found->second : nullptr;
}

NodeProxy* NodeProxy::findByEntryMark(const uint8_t* entry) {
    if (entry == nullptr) {
        return nullptr;
    }
    int64_t mark = 0;
    memcpy(&mark, entry, sizeof(mark));
    const auto& marks = boundMarks();
    auto found = marks.find(mark);
    return found != marks.end() && found->second->isValid() ? found->second : nullptr;
}

LiveRef<NodeProxy> NodeProxy::refTo(NodeProxy* node) { return liveProxies().refTo(node); }

NodeProxy* NodeProxy::find(const LiveRef<NodeProxy>& ref) { return liveProxies().get(ref); }

void composeLocalMatrix(const float* trs, bool is3D, float* out) {
    const float x = trs[0], y = trs[1], z = is3D ? trs[2] : 0.0f;
    const float qx = trs[3], qy = trs[4], qz = trs[5], qw = trs[6];
    const float sx = trs[7], sy = trs[8], sz = is3D ? trs[9] : 1.0f;
    const float x2 = qx + qx, y2 = qy + qy, z2 = qz + qz;
    const float xx2 = qx * x2, yy2 = qy * y2, zz2 = qz * z2;
    const float xy2 = qx * y2, xz2 = qx * z2, yz2 = qy * z2;
    const float wx2 = qw * x2, wy2 = qw * y2, wz2 = qw * z2;
    out[0] = (1.0f - yy2 - zz2) * sx;
    out[1] = (xy2 + wz2) * sx;
    out[2] = (xz2 - wy2) * sx;
    out[3] = 0.0f;
    out[4] = (xy2 - wz2) * sy;
    out[5] = (1.0f - xx2 - zz2) * sy;
    out[6] = (yz2 + wx2) * sy;
    out[7] = 0.0f;
    out[8] = (xz2 + wy2) * sz;
    out[9] = (yz2 - wx2) * sz;
    out[10] = (1.0f - xx2 - yy2) * sz;
    out[11] = 0.0f;
    out[12] = x;
    out[13] = y;
    out[14] = z;
    out[15] = 1.0f;
}

// What the render traversal reads of one child. `quadKept`: a simple
// sprite of one range with an effect and no model matrix, on a valid,
// visible, childless node walked by `render`, drawn from these fields;
// otherwise the child takes the general step, which reads the proxy itself
// (`assembler` is then only used to start loads ahead).
struct NodeProxy::KeptChild {
    NodeProxy* node;
    AssemblerBase* assembler;
    EffectBase* effect;
    uint32_t* dirty;
    const int32_t* cullingMask;
    const float* world;
    SpriteQuadSource quad;
    bool quadKept;
};

// The kept children of a parent, in child order, with the versions they
// were made at.
struct NodeProxy::KeptChildren {
    uint64_t version = 0;
    uint64_t dataCount = 0;
    std::vector<KeptChild> children;
};

// Node data of a proxy made without a unit.
struct NodeProxy::OwnData {
    uint32_t dirty = 0;
    float trs[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    Mat4 local;
    Mat4 world;
    int32_t parent[2] = {-1, -1};
    int32_t zOrder = 0;
    int32_t cullingMask = 1;
    uint8_t opacity = 255;
    uint8_t is3D = 1;
    uint8_t node[8] = {};
    float skew[2] = {0, 0};
};

NodeProxy::NodeProxy() : _own(std::make_unique<OwnData>()) {
    liveProxies().add(this);
    uint8_t* const slots[NODE_SLOT_COUNT] = {
        reinterpret_cast<uint8_t*>(&_own->dirty),       reinterpret_cast<uint8_t*>(_own->trs),
        reinterpret_cast<uint8_t*>(_own->local.m),      reinterpret_cast<uint8_t*>(_own->world.m),
        reinterpret_cast<uint8_t*>(_own->parent),       reinterpret_cast<uint8_t*>(&_own->zOrder),
        reinterpret_cast<uint8_t*>(&_own->cullingMask), &_own->opacity,
        &_own->is3D,                                    _own->node,
        reinterpret_cast<uint8_t*>(_own->skew)};
    pointAt(slots);
    writeNodeEntry();
}

NodeProxy::NodeProxy(uint32_t unitID, uint32_t index, const std::string& id, const std::string& name)
    : _id(id), _name(name), _unitID(unitID), _index(index) {
    liveProxies().add(this);
    NodeMemPool* pool = NodeMemPool::getInstance();
    UnitNode* unit = pool != nullptr ? pool->getNodeUnit(unitID) : nullptr;
    if (unit == nullptr) {
        log("renderer: node proxy of unit %u has no node data", unitID);
        return;
    }
    if (index >= unit->capacity()) {
        log("renderer: node %u of unit %u lies past the unit's arrays", index, unitID);
        return;
    }
    NodeProxy* previous = unit->setProxy(index, this);
    _inUnit = true;
    _pool = pool;
    _pool->retain();
    if (previous != nullptr && previous != this) {
        log("renderer: node %u of unit %u had a proxy already; the old one is let go", index, unitID);
        previous->leaveUnit();
    }
    bindArrays(unit);
    if (!isValid()) {
        return;
    }
    *_dirty &= ~static_cast<uint32_t>(NODE_SPRITE_ASSEMBLER);
    _parentPair[0] = -1;
    _parentPair[1] = -1;
}

NodeProxy::~NodeProxy() {
    liveProxies().remove(this);
    leaveLevels();
    if (_inUnit) {
        leaveUnit();
    }
    for (NodeProxy* child : _children) {
        child->_parent = nullptr;
        child->release();
    }
    if (!_children.empty()) {
        RenderFlow::levelsChanged();
    }
    _children.clear();
    AssemblerBase* assembler = _assembler;
    _assembler = nullptr;
    safeRelease(assembler);
}

void NodeProxy::pointAt(uint8_t* const slots[NODE_SLOT_COUNT]) {
    for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) {
        if (slots[i] == nullptr) {
            unbindArrays();
            return;
        }
    }
    _dirty = reinterpret_cast<uint32_t*>(slots[SLOT_DIRTY]);
    _trs = reinterpret_cast<float*>(slots[SLOT_TRS]);
    _localMatrix = reinterpret_cast<float*>(slots[SLOT_LOCAL_MATRIX]);
    _worldMatrix = reinterpret_cast<float*>(slots[SLOT_WORLD_MATRIX]);
    _parentPair = reinterpret_cast<int32_t*>(slots[SLOT_PARENT]);
    _zOrder = reinterpret_cast<int32_t*>(slots[SLOT_Z_ORDER]);
    _cullingMask = reinterpret_cast<int32_t*>(slots[SLOT_CULLING_MASK]);
    _opacity = slots[SLOT_OPACITY];
    _is3D = slots[SLOT_IS_3D];
    _nodeEntry = slots[SLOT_NODE];
    _skew = reinterpret_cast<float*>(slots[SLOT_SKEW]);
    RenderFlow::levelsChanged();
}

void NodeProxy::bindArrays(const UnitNode* unit) {
    if (_level < 0) {
        return;  // destroyed
    }
    unbindNodeEntry();
    uint8_t* slots[NODE_SLOT_COUNT];
    for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) {
        slots[i] = unit->at(static_cast<NodeSlot>(i), _index);
    }
    pointAt(slots);
    if (!isValid()) {
        log("renderer: node %u of unit %u lies past the unit's arrays", _index, _unitID);
        return;
    }
    bindNodeEntry();
    writeNodeEntry();
}

void NodeProxy::bindNodeEntry() {
    NodeProxy*& bound = boundEntries()[_nodeEntry];
    NodeProxy* previous = bound;
    bound = this;
    _entryBound = true;
    boundMarks()[markOf(this)] = this;
    if (previous != nullptr && previous != this) {
        // Another pool's proxy over the same arrays (or a unit sharing this
        // node array): one proxy per node.
        log("renderer: node %u of unit %u had a proxy already; the old one is let go", _index, _unitID);
        previous->_entryBound = false;
        boundMarks().erase(markOf(previous));
        previous->leaveUnit();
    }
}

void NodeProxy::unbindNodeEntry() {
    if (!_entryBound) {
        return;
    }
    _entryBound = false;
    auto& entries = boundEntries();
    auto found = entries.find(_nodeEntry);
    if (found != entries.end() && found->second == this) {
        entries.erase(found);
    }
    boundMarks().erase(markOf(this));
}

void NodeProxy::leaveUnit() {
    unbindArrays();
    if (_inUnit) {
        _inUnit = false;
        NodeMemPool* pool = _pool;
        _pool = nullptr;
        if (UnitNode* unit = pool->getNodeUnit(_unitID)) {
            unit->clearProxy(_index, this);
        }
        pool->release();
    }
}

void NodeProxy::joinUnit(NodeMemPool* pool, UnitNode* unit, uint32_t index) {
    NodeMemPool* old = _inUnit ? _pool : nullptr;
    if (old != nullptr) {
        if (UnitNode* listing = old->getNodeUnit(_unitID)) {
            listing->clearProxy(_index, this);
        }
    }
    pool->retain();
    _pool = pool;
    _inUnit = true;
    _unitID = unit->unitID;
    _index = index;
    unit->setProxy(index, this);  // a free index: the unit asks for no other
    if (old != nullptr) {
        old->release();  // last: the old pool may go with it
    }
}

void NodeProxy::unbindArrays() {
    unbindNodeEntry();
    leaveLevels();
    _dirty = nullptr;
    _trs = nullptr;
    _localMatrix = nullptr;
    _worldMatrix = nullptr;
    _parentPair = nullptr;
    _zOrder = nullptr;
    _cullingMask = nullptr;
    _opacity = nullptr;
    _is3D = nullptr;
    _nodeEntry = nullptr;
    _skew = nullptr;
    RenderFlow::levelsChanged();
}

void NodeProxy::writeNodeEntry() {
    // The proxy's address for script, and its mark: native code only looks
    // a value read back up in its table of bound proxies (findByEntryMark).
    const int64_t mark = markOf(this);
    memcpy(_nodeEntry, &mark, sizeof(mark));
}

void NodeProxy::leaveLevels() {
    if (!_inLevel) {
        return;
    }
    RenderFlow::removeNodeLevel(_level, this);
    _inLevel = false;
}

void NodeProxy::resetRenderOrderCounter() { s_renderOrder = 0; }

uint64_t NodeProxy::keptChildrenMade() { return s_keptChildrenMade; }

void NodeProxy::setChildrenKept(bool kept) { s_childrenKept = kept; }

bool NodeProxy::isSelfOrAncestor(const NodeProxy* node) const {
    for (const NodeProxy* p = this; p != nullptr; p = p->_parent) {
        if (p == node) return true;
    }
    return false;
}

void NodeProxy::addChild(NodeProxy* child) {
    if (child == nullptr || child->_parent != nullptr || isSelfOrAncestor(child)) {
        return;
    }
    if (_children.empty()) {
        _children.reserve(4);
    }
    child->retain();
    _children.push_back(child);
    child->_parent = this;
    RenderFlow::levelsChanged();
}

void NodeProxy::removeChild(NodeProxy* child) {
    auto found = std::find(_children.begin(), _children.end(), child);
    if (found == _children.end()) {
        return;
    }
    child->_parent = nullptr;
    _children.erase(found);
    child->release();
    RenderFlow::levelsChanged();
}

NodeProxy* NodeProxy::getChildByName(const std::string& name) const {
    for (NodeProxy* child : _children) {
        if (child->_name == name) return child;
    }
    return nullptr;
}

NodeProxy* NodeProxy::getChildByID(const std::string& id) const {
    for (NodeProxy* child : _children) {
        if (child->_id == id) return child;
    }
    return nullptr;
}

void NodeProxy::notifyUpdateParent() {
    if (!isValid()) {
        return;
    }
    const int32_t parentUnit = _parentPair[0];
    const int32_t parentIndex = _parentPair[1];
    if (parentIndex == -1) {
        if (_parent != nullptr) {
            _parent->removeChild(this);
        }
        updateLevel();
        return;
    }
    // The parent pair names an entry of this proxy's own pool (the pool
    // that bound it, whether or not it is still the instance).
    NodeMemPool* pool = _pool != nullptr ? _pool : NodeMemPool::getInstance();
    UnitNode* unit = pool != nullptr && parentUnit >= 0 ? pool->getNodeUnit(static_cast<uint32_t>(parentUnit))
                                                        : nullptr;
    NodeProxy* parent = unit != nullptr && parentIndex >= 0
                            ? findByNodeEntry(unit->at(SLOT_NODE, static_cast<uint32_t>(parentIndex)))
                            : nullptr;
    if (parent == nullptr) {
        log("renderer: node %u of unit %u names parent (%d, %d), which has no proxy", _index, _unitID,
            parentUnit, parentIndex);
        return;
    }
    if (parent == _parent) {
        return;
    }
    if (parent->isSelfOrAncestor(this)) {
        log("renderer: node %u of unit %u cannot be placed below itself", _index, _unitID);
        return;
    }
    if (_parent != nullptr) {
        retain();  // the old parent may hold the last reference
        _parent->removeChild(this);
        parent->addChild(this);
        release();
    } else {
        parent->addChild(this);
    }
    updateLevel();
}

void NodeProxy::updateLevel() {
    leaveLevels();
    _level = _parent != nullptr ? _parent->_level + 1 : 0;
    if (isValid()) {
        RenderFlow::insertNodeLevel(_level, this);
        _inLevel = true;
    }
    for (NodeProxy* child : _children) {
        child->updateLevel();
    }
}

void NodeProxy::sortChildren() {
    _children.stableSort(
        [](const NodeProxy* a, const NodeProxy* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
    *_dirty &= ~static_cast<uint32_t>(NODE_REORDER_CHILDREN);
}

void NodeProxy::enableVisit(bool visit) { _needVisit = visit; }

void NodeProxy::setTraverseHandle(TraverseHandle handle) { _traverseHandle = handle; }

void NodeProxy::setAssembler(AssemblerBase* assembler) {
    if (assembler != _assembler) {
        assignRetained(_assembler, assembler);
        // What the new one owes is read at its next fill.
        _fillOwed = true;
    }
    if (_dirty != nullptr) {
        if (assembler != nullptr && assembler->isSpriteAssembler()) {
            *_dirty |= NODE_SPRITE_ASSEMBLER;
        } else {
            *_dirty &= ~static_cast<uint32_t>(NODE_SPRITE_ASSEMBLER);
        }
    }
}

void NodeProxy::clearAssembler() {
    assignRetained(_assembler, static_cast<AssemblerBase*>(nullptr));
    if (_dirty != nullptr) {
        *_dirty &= ~static_cast<uint32_t>(NODE_SPRITE_ASSEMBLER);
    }
}

void NodeProxy::destroyImmediately() {
    // The parent may hold the last reference: keep this alive to the end.
    retain();
    if (_parent != nullptr) {
        _parent->removeChild(this);
    }
    leaveLevels();
    assignRetained(_assembler, static_cast<AssemblerBase*>(nullptr));
    leaveUnit();
    _level = -1;
    release();
}

void NodeProxy::setOpacity(uint8_t opacity) {
    if (_opacity == nullptr || *_opacity == opacity) {
        return;
    }
    *_opacity = opacity;
    *_dirty |= NODE_OPACITY;
}

void NodeProxy::setLocalZOrder(int32_t zOrder) {
    if (_zOrder == nullptr || *_zOrder == zOrder) {
        return;
    }
    *_zOrder = zOrder;
    if (_parent != nullptr) {
        _parent->addDirtyFlag(NODE_REORDER_CHILDREN);
    }
}

const Mat4& NodeProxy::getLocalMatrix() const { return asMat4(_localMatrix); }

const Mat4& NodeProxy::getWorldMatrix() const { return asMat4(_worldMatrix); }

void NodeProxy::setWorldMatrix(const Mat4& matrix) {
    if (_worldMatrix == nullptr) {
        return;
    }
    memcpy(_worldMatrix, matrix.m, sizeof(matrix.m));
    *_dirty = (*_dirty & ~static_cast<uint32_t>(NODE_WORLD_TRANSFORM)) | NODE_WORLD_CHANGES;
    if (_own) {
        Vec3 scale(1, 1, 1), translation;
        Quaternion rotation;
        if (!matrix.decompose(&scale, &rotation, &translation)) {
            matrix.getTranslation(&translation);
            rotation = Quaternion();
            scale = Vec3(1, 1, 1);
        }
        const float trs[10] = {translation.x, translation.y, translation.z, rotation.x, rotation.y,
                               rotation.z,    rotation.w,    scale.x,       scale.y,    scale.z};
        memcpy(_own->trs, trs, sizeof(trs));
        _own->local = matrix;
    }
}

void NodeProxy::getWorldPosition(Vec3* out) const {
    if (_trs == nullptr) {
        *out = Vec3();
        return;
    }
    Vec3 position(_trs[0], _trs[1], _trs[2]);
    for (const NodeProxy* p = _parent; p != nullptr && p->_trs != nullptr; p = p->_parent) {
        const float* t = p->_trs;
        position.x *= t[7];
        position.y *= t[8];
        position.z *= t[9];
        const Quaternion q(t[3], t[4], t[5], t[6]);
        position = q * position;
        position.x += t[0];
        position.y += t[1];
        position.z += t[2];
    }
    *out = position;
}

void NodeProxy::getWorldRotation(Quaternion* out) const {
    if (_trs == nullptr) {
        *out = Quaternion();
        return;
    }
    Quaternion rotation(_trs[3], _trs[4], _trs[5], _trs[6]);
    for (const NodeProxy* p = _parent; p != nullptr && p->_trs != nullptr; p = p->_parent) {
        const float* t = p->_trs;
        Quaternion::multiply(Quaternion(t[3], t[4], t[5], t[6]), rotation, &rotation);
    }
    *out = rotation;
}

void NodeProxy::getWorldRT(Mat4* out) const {
    Vec3 position;
    Quaternion rotation;
    getWorldPosition(&position);
    getWorldRotation(&rotation);
    Mat4::createTranslation(position, out);
    Mat4 r;
    Mat4::createRotation(rotation, &r);
    out->multiply(r);
}

void NodeProxy::updateRealOpacity() {
    if (_dirty == nullptr) {
        return;
    }
    const bool own = (*_dirty & NODE_OPACITY) != 0;
    if (_parent != nullptr) {
        if (own || (_parent->getDirtyFlag() & NODE_OPACITY_CHANGED) != 0) {
            _realOpacity = static_cast<uint8_t>(static_cast<float>(*_opacity) * _parent->_realOpacity / 255.0f);
            *_dirty = (*_dirty & ~static_cast<uint32_t>(NODE_OPACITY)) | NODE_OPACITY_CHANGES;
        }
    } else if (own) {
        _realOpacity = *_opacity;
        *_dirty = (*_dirty & ~static_cast<uint32_t>(NODE_OPACITY)) | NODE_OPACITY_CHANGES;
    }
}

void NodeProxy::updateLocalMatrix() {
    if (_dirty == nullptr) {
        return;
    }
    const bool skewed = std::fabs(_skew[0]) > 1e-6f || std::fabs(_skew[1]) > 1e-6f;
    if ((*_dirty & NODE_LOCAL_TRANSFORM) == 0 && !skewed) {
        return;
    }
    composeLocalMatrix(_trs, is3DNode(), _localMatrix);
    if (skewed) {
        float* m = _localMatrix;
        const float tx = std::tan(_skew[0] * 0.017453292f);
        const float ty = std::tan(_skew[1] * 0.017453292f);
        const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5];
        m[0] = m0 + ty * m4;
        m[1] = m1 + ty * m5;
        m[4] = m4 + tx * m0;
        m[5] = m5 + tx * m1;
    }
    *_dirty = (*_dirty & ~static_cast<uint32_t>(NODE_LOCAL_TRANSFORM)) | NODE_WORLD_TRANSFORM;
}

void NodeProxy::updateWorldMatrix() {
    if (_dirty == nullptr || !_updateWorldMatrix) {
        return;
    }
    const bool own = (*_dirty & NODE_WORLD_TRANSFORM) != 0;
    if (_parent != nullptr && _parent->_worldMatrix != nullptr) {
        if (!own && (_parent->getDirtyFlag() & NODE_WORLD_CHANGED) == 0) {
            return;
        }
        Mat4 world;
        Mat4::multiply(asMat4(_parent->_worldMatrix), asMat4(_localMatrix), &world);
        memcpy(_worldMatrix, world.m, sizeof(world.m));
    } else {
        if (!own) {
            return;
        }
        memmove(_worldMatrix, _localMatrix, 64);
    }
    *_dirty = (*_dirty & ~static_cast<uint32_t>(NODE_WORLD_TRANSFORM)) | NODE_WORLD_CHANGES;
}

namespace {

// How many children ahead the traversal starts loading a node, its
// assembler, and the assembler's render data (each stage needs the one
// before it to have arrived).
constexpr size_t kPrefetchNode = 12;
constexpr size_t kPrefetchAssembler = 6;
constexpr size_t kPrefetchSources = 3;
// Children from which a parent's render traversal keeps them (see
// WalkCopy.h), and how many kept children ahead it starts loading a child's
// proxy and arrays.
constexpr size_t kKeptChildren = 8;
constexpr size_t kPrefetchKept = 8;

}  // namespace

NodeProxy::KeptChildren* NodeProxy::keepChildren() {
    if (!_kept) {
        _kept = std::make_unique<KeptChildren>();
    }
    KeptChildren& kept = *_kept;
    kept.children.clear();
    kept.children.reserve(_children.size());
    for (NodeProxy* child : _children) {
        AssemblerBase* assembler = child->_assembler;
        KeptChild step{child, assembler, nullptr, nullptr, nullptr, nullptr, {}, false};
        if (assembler != nullptr && child->_traverseHandle == &NodeProxy::render && child->_children.empty() &&
            child->_needVisit && child->isValid() &&
            assembler->getCommitPath() == AssemblerBase::CommitPath::SimpleSprite) {
            auto* sprite = static_cast<SimpleSprite2D*>(assembler);
            if (sprite->getRangeCount() == 1 && !sprite->getUseModel() && sprite->getEffect(0) != nullptr) {
                step.quadKept = true;
                step.effect = sprite->getEffect(0);
                step.dirty = child->_dirty;
                step.cullingMask = child->_cullingMask;
                step.world = child->_worldMatrix;
                step.quad = sprite->quadSource();
            }
        }
        kept.children.push_back(step);
    }
    kept.version = WalkCopy::version();
    kept.dataCount = RenderData::changeCount();
    ++s_keptChildrenMade;
    return &kept;
}

// renderDirectLeaf for the kept sprites, reading the kept fields; every
// other child takes the general step. A child's handle may change anything:
// once the kept copy is out of date, the rest is left to the general walk.
__attribute__((flatten)) size_t NodeProxy::renderKeptChildren(NodeProxy* node, ModelBatcher* batcher,
                                                               Scene* scene) {
    const uint64_t version = WalkCopy::version();
    const uint64_t dataCount = RenderData::changeCount();
    KeptChildren* kept = node->_kept.get();
    if (kept == nullptr || kept->version != version || kept->dataCount != dataCount) {
        kept = node->keepChildren();
    }
    const KeptChild* children = kept->children.data();
    const size_t count = kept->children.size();
    for (size_t i = 0; i < count; ++i) {
        // Loads started ahead: a kept sprite's proxy fields and arrays; for
        // a child of the general step, its proxy and assembler, and later
        // what the assembler reads first.
        if (i + kPrefetchKept < count) {
            const KeptChild& ahead = children[i + kPrefetchKept];
            if (ahead.quadKept) {
                __builtin_prefetch(&ahead.node->_renderOrder, 1);
                __builtin_prefetch(ahead.quad.vertices);
                __builtin_prefetch(ahead.quad.indices);
            } else {
                ahead.node->prefetchForTraversal();
                __builtin_prefetch(ahead.assembler);
            }
        }
        if (i + kPrefetchSources < count) {
            const KeptChild& ahead = children[i + kPrefetchSources];
            if (!ahead.quadKept && ahead.assembler != nullptr) ahead.assembler->prefetchSources();
        }
        const KeptChild& step = children[i];
        NodeProxy* child = step.node;
        if (!step.quadKept) {
            if (renderDirectLeaf(child, batcher)) {
                continue;
            }
            child->retain();
            const NodeProxy::TraverseHandle handle = child->getTraverseHandle();
            handle(child, batcher, scene);
            child->release();
            if (WalkCopy::version() != version || RenderData::changeCount() != dataCount) {
                return i + 1;
            }
            continue;
        }
        child->_renderOrder = s_renderOrder++;
        if (child->_realOpacity == 0) {
            continue;
        }
        uint32_t* dirty = step.dirty;
        const uint32_t flags = *dirty;
        const bool needRender = (flags & NODE_RENDER) != 0;
        if (needRender != child->_needRender) {
            if (uint32_t* word = step.quad.dirtyWord) *word |= ASSEMBLER_OPACITY;
            child->_needRender = needRender;
        }
        if (needRender) {
            auto* sprite = static_cast<SimpleSprite2D*>(step.assembler);
            // The sprite is read only when it takes a change or may owe one
            // (the change rule in RenderFlow.h).
            uint8_t owed = 0;
            const bool owing = (flags & NODE_UNFILLED) != 0 || child->_fillOwed;
            if (owing) {
                handOverChanges(sprite, dirty, false);
                owed = sprite->getOwed();
            }
            batcher->commitKeptQuad(child, sprite, step.effect, step.quad, owed, step.world, *step.cullingMask);
            if (owing) {
                child->_fillOwed = sprite->owesFill();
            }
        }
        // No children to sort.
        if ((flags & NODE_REORDER_CHILDREN) != 0) {
            *dirty &= ~static_cast<uint32_t>(NODE_REORDER_CHILDREN);
        }
    }
    return count;
}

void NodeProxy::handleAndRecurse(NodeProxy* node, ModelBatcher* batcher, Scene* scene, bool visitChildren) {
    const bool needRender = (node->getDirtyFlag() & NODE_RENDER) != 0;
    AssemblerBase* assembler = node->getAssembler();
    if (needRender != node->_needRender) {
        if (assembler != nullptr) {
            if (uint32_t* word = assembler->getDirtyWord()) *word |= ASSEMBLER_OPACITY;
        }
        node->_needRender = needRender;
    }
    if (assembler != nullptr && needRender) {
        if (batcher != nullptr && node->_dirty != nullptr) {
            handOverChanges(assembler, node->_dirty, true);
        }
        assembler->handle(node, batcher, scene);
        if (const AssemblerBase* now = node->getAssembler()) node->_fillOwed = now->owesFill();
    }
    node->reorderChildren();
    size_t first = 0;
    if (!visitChildren && batcher != nullptr && s_childrenKept && node->_children.size() >= kKeptChildren) {
        first = renderKeptChildren(node, batcher, scene);
    }
    // A handle may change the child list: the size is read every step and
    // the child is held while it is walked (a leaf that commits directly
    // runs no handle, so it is not). Loads are started ahead in
    // stages (a node, later its assembler, later the assembler's render
    // data; kPrefetch* steps ahead), so a wide level of sprites does not
    // wait on memory node by node. Children further on are only read for
    // their assembler pointer (held by the child, which the list holds).
    const std::vector<NodeProxy*>& children = node->getChildren();
    for (size_t i = first; i < children.size(); ++i) {
        const size_t count = children.size();
        static_assert(kPrefetchNode > kPrefetchAssembler && kPrefetchAssembler > kPrefetchSources,
                      "the furthest load first: one test covers all three in a long list");
        const bool all = i + kPrefetchNode < count;
        if (all) {
            children[i + kPrefetchNode]->prefetchForTraversal();
        }
        if (all || i + kPrefetchAssembler < count) {
            // A prefetch never faults: a null assembler is not tested first.
            __builtin_prefetch(children[i + kPrefetchAssembler]->getAssembler());
        }
        if (all || i + kPrefetchSources < count) {
            if (const AssemblerBase* next = children[i + kPrefetchSources]->getAssembler()) next->prefetchSources();
        }
        NodeProxy* child = children[i];
        if (!visitChildren && renderDirectLeaf(child, batcher)) {
            continue;
        }
        child->retain();
        if (visitChildren) {
            NodeProxy::visit(child, batcher, scene);
        } else {
            const NodeProxy::TraverseHandle handle = child->getTraverseHandle();
            handle(child, batcher, scene);
        }
        child->release();
    }
    assembler = node->getAssembler();
    if (assembler != nullptr && (node->getDirtyFlag() & NODE_POST_RENDER) != 0) {
        assembler->postHandle(node, batcher, scene);
    }
}

// render() then handleAndRecurse() for such a leaf: the commit runs no
// script and changes no tree, so the node is not held around it, and the
// assembler's postHandle does nothing. Flattened: the commit and the fill
// are inlined into one run of steps per sprite.
__attribute__((flatten)) bool NodeProxy::renderDirectLeaf(NodeProxy* node, ModelBatcher* batcher) {
    AssemblerBase* assembler = node->_assembler;
    if (assembler == nullptr || batcher == nullptr || node->_traverseHandle != &NodeProxy::render ||
        !node->_children.empty()) {
        return false;
    }
    const AssemblerBase::CommitPath path = assembler->getCommitPath();
    if (path == AssemblerBase::CommitPath::Virtual) {
        return false;
    }
    node->_renderOrder = s_renderOrder++;
    if (!node->_needVisit || node->_realOpacity == 0 || !node->isValid()) {
        return true;
    }
    uint32_t* dirty = node->_dirty;
    const bool needRender = (*dirty & NODE_RENDER) != 0;
    if (needRender != node->_needRender) {
        if (uint32_t* word = assembler->getDirtyWord()) *word |= ASSEMBLER_OPACITY;
        node->_needRender = needRender;
    }
    if (needRender) {
        // (Neither exact class has sub-handles.)
        handOverChanges(assembler, dirty, false);
        batcher->commitDirect(node, assembler, path, *node->_cullingMask);
        node->_fillOwed = assembler->owesFill();
    }
    // No children to sort.
    if ((*dirty & NODE_REORDER_CHILDREN) != 0) {
        *dirty &= ~static_cast<uint32_t>(NODE_REORDER_CHILDREN);
    }
    return true;
}

void NodeProxy::render(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    node->_renderOrder = s_renderOrder++;
    if (!node->_needVisit || node->_realOpacity == 0 || !node->isValid()) {
        return;
    }
    handleAndRecurse(node, batcher, scene, false);
}

void NodeProxy::visit(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    node->_renderOrder = s_renderOrder++;
    if (!node->_needVisit || !node->isValid()) {
        return;
    }
    node->updateRealOpacity();
    if (node->_realOpacity == 0) {
        return;
    }
    node->updateLocalMatrix();
    node->updateWorldMatrix();
    handleAndRecurse(node, batcher, scene, true);
}

}  // namespace renderer
}  // namespace tarvo2d
