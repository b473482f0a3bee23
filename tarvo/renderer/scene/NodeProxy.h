// The native mirror of one script scene node.
//
// The scripts write each node's transform, opacity, flags and parent into
// the shared node arrays of its unit (renderer/scene/MemPool.h); a proxy
// points at its own index in those arrays and reads and writes them in
// place. Proxies form a native tree (parent not owned, children retained)
// that the render flow walks every frame: the render traversal hands each
// rendering node to its assembler; the visit traversal also computes the
// node's matrices and real opacity itself.
//
// A proxy made without a unit (`NodeProxy()`) keeps its node data in a
// block of its own: cameras, lights and models of the renderer core use such
// proxies, and `setWorldMatrix` then also sets its position, rotation and
// scale.
//
// Finding a parent: the parent pair names a node entry (unit id, index) in
// the child's own pool; the proxy bound to that entry is the parent. Which
// proxy is bound to an entry is kept natively by the entry's place in
// memory (`findByNodeEntry`), never read back from the address the proxy
// wrote into it for script. So a parent made in an older pool that was
// given the same arrays is found, and so is one whose pool is no longer the
// instance. A unit given arrays takes over the proxies bound in them (or in
// the arrays it held) from whatever unit listed them; the instance given
// copies of a unit's arrays also takes over the proxies of that unit whose
// entries the copies carry (the address each wrote for script, used only as
// a key into the table of bound proxies: `findByEntryMark`). So arrays
// given to the instance reach every node of them, whichever pool bound it.
// One proxy is bound to an entry at a time: a proxy made for an
// entry that has one (in this pool or another over the same arrays) lets
// the old one go. A unit id or index from script that does not fit the
// arrays leaves the proxy invalid with a log line; replacing a unit's
// arrays re-points the proxy, removing the unit invalidates it (`isValid`
// false; traversals skip it and its children).
//
// Needs: NodeMemPool and RenderFlow instances (either may be absent).
// Threads: main thread; the render flow's worker reads and writes the array
// data of a proxy during a matrix pass.
#pragma once

#include "base/LiveSet.h"
#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/WalkCopy.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

class AssemblerBase;
class ModelBatcher;
class RenderFlow;
class Scene;

// Local = translate(x, y, z) × rotate(quaternion) × scale(sx, sy, sz) from
// the ten trs floats; z = 0 and sz = 1 for a 2D node.
void composeLocalMatrix(const float* trs, bool is3D, float* out);

class NodeProxy : public Ref {
public:
    using TraverseHandle = void (*)(NodeProxy* node, ModelBatcher* batcher, Scene* scene);

    // A proxy with node data of its own (identity transform, opacity 255).
    NodeProxy();
    // The proxy of node `index` of unit `unitID` of the current node pool.
    NodeProxy(uint32_t unitID, uint32_t index, const std::string& id, const std::string& name);
    ~NodeProxy() override;

    // The two traversals; either can be the traverse handle.
    static void render(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    static void visit(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    // Counter of the traversal order; the render flow resets it every frame.
    static void resetRenderOrderCounter();
    // How many times a render traversal made a parent's kept children
    // (see WalkCopy.h) since the start.
    static uint64_t keptChildrenMade();
    // Whether render traversals keep the children of parents with many
    // (on from the start). Off, every parent takes the general walk, which
    // draws the same frames: for tests that compare the two.
    static void setChildrenKept(bool kept);

    // The valid proxy bound to the node entry at `entry` (the node slot of
    // some unit's arrays), or null.
    static NodeProxy* findByNodeEntry(const uint8_t* entry);
    // The valid proxy bound somewhere whose mark (the value it writes into
    // its node entry) the entry at `entry` holds, as a copy of its arrays
    // does; or null. The value is only looked up, never followed.
    static NodeProxy* findByEntryMark(const uint8_t* entry);
    // Checked handles to a proxy for links that only refer to it (a mesh
    // assembler's node): null once the proxy is gone.
    static LiveRef<NodeProxy> refTo(NodeProxy* node);
    static NodeProxy* find(const LiveRef<NodeProxy>& ref);

    // Tree.
    void addChild(NodeProxy* child);
    void removeChild(NodeProxy* child);
    NodeProxy* getParent() const { return _parent; }
    const std::vector<NodeProxy*>& getChildren() const { return _children.items(); }
    NodeProxy* getChildByName(const std::string& name) const;
    NodeProxy* getChildByID(const std::string& id) const;
    // Follows the parent pair the script wrote (unit id, index; -1 = none).
    void notifyUpdateParent();
    // Re-files this node and its subtree in the render flow's level lists.
    void updateLevel();
    // Stable sort by z order when the parent asked for it.
    void reorderChildren() {
        if (_dirty != nullptr && (*_dirty & NODE_REORDER_CHILDREN) != 0) {
            sortChildren();
        }
    }

    void setAssembler(AssemblerBase* assembler);
    void clearAssembler();
    AssemblerBase* getAssembler() const { return _assembler; }

    // Leaves the tree and the level lists, drops the assembler and the
    // arrays: the proxy is invalid from here on.
    void destroyImmediately();
    bool isValid() const { return _trs != nullptr; }

    void enableVisit(bool visit);
    void disableVisit() { enableVisit(false); }
    bool isVisitEnabled() const { return _needVisit; }
    void switchTraverseToRender() { setTraverseHandle(&NodeProxy::render); }
    void switchTraverseToVisit() { setTraverseHandle(&NodeProxy::visit); }
    TraverseHandle getTraverseHandle() const { return _traverseHandle; }
    void enableUpdateWorldMatrix(bool update) { _updateWorldMatrix = update; }

    const std::string& getID() const { return _id; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    uint32_t getUnitID() const { return _unitID; }
    // The pool whose unit lists this proxy, or null once it left it.
    NodeMemPool* getPool() const { return _pool; }
    uint32_t getIndex() const { return _index; }
    int32_t getLevel() const { return _level; }
    int32_t getRenderOrder() const { return _renderOrder; }

    // Node data (neutral values for an invalid proxy).
    uint32_t getDirtyFlag() const { return _dirty != nullptr ? *_dirty : 0; }
    void addDirtyFlag(uint32_t flag) {
        if (_dirty != nullptr) *_dirty |= flag;
    }
    uint8_t getRealOpacity() const { return _realOpacity; }
    uint8_t getOpacity() const { return _opacity != nullptr ? *_opacity : 0; }
    void setOpacity(uint8_t opacity);
    int32_t getLocalZOrder() const { return _zOrder != nullptr ? *_zOrder : 0; }
    void setLocalZOrder(int32_t zOrder);
    int32_t getCullingMask() const { return _cullingMask != nullptr ? *_cullingMask : 0; }
    bool is3DNode() const { return _is3D != nullptr && *_is3D != 0; }

    const Mat4& getLocalMatrix() const;
    const Mat4& getWorldMatrix() const;
    // Copies `matrix` into the world matrix, clears WORLD_TRANSFORM and sets
    // WORLD_CHANGED with its unfilled bit (RenderFlow.h). A proxy with its
    // own data also takes the matrix's translation, rotation and scale as
    // its own.
    void setWorldMatrix(const Mat4& matrix);
    // World position, rotation, and rotation-translation (no scale), walked
    // up through the ancestors' trs.
    void getWorldPosition(Vec3* out) const;
    void getWorldRotation(Quaternion* out) const;
    void getWorldRT(Mat4* out) const;

    // One-node steps of the visit traversal.
    void updateRealOpacity();
    void updateLocalMatrix();
    void updateWorldMatrix();

    // Called by the unit: point at (or let go of) its arrays.
    void bindArrays(const UnitNode* unit);
    void unbindArrays();
    // Called by a unit that goes away: the proxy is no longer listed there.
    void leaveUnit();
    // Called by a unit given the arrays this proxy's node entry lies in (or
    // lay in): the proxy leaves the unit that lists it and is listed by
    // `unit` of `pool` at `index`, holding that pool instead. The unit
    // re-points it next.
    void joinUnit(NodeMemPool* pool, UnitNode* unit, uint32_t index);

    // Asks the processor to start loading the fields a traversal reads
    // first (the traversal calls it a few nodes ahead). Only a hint.
    void prefetchForTraversal() const {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 64);
    }

    // Raw node data for the render flow's passes; null when invalid.
    uint32_t* dirtyPtr() const { return _dirty; }
    const float* trsPtr() const { return _trs; }
    float* localPtr() const { return _localMatrix; }
    float* worldPtr() const { return _worldMatrix; }
    const uint8_t* opacityPtr() const { return _opacity; }
    uint8_t* realOpacityPtr() { return &_realOpacity; }
    const uint8_t* is3DPtr() const { return _is3D; }

private:
    struct OwnData;
    // A child as the render traversal kept it (see WalkCopy.h), and the
    // kept children of a parent with many.
    struct KeptChild;
    struct KeptChildren;
    void setTraverseHandle(TraverseHandle handle);
    // The render traversal of this node's children from the kept copy (made
    // again first when out of date); the index of the first child left to
    // the general walk (all of them done: their count).
    static size_t renderKeptChildren(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    KeptChildren* keepChildren();
    // Steps shared by both traversals once the node is known to be visible.
    static void handleAndRecurse(NodeProxy* node, ModelBatcher* batcher, Scene* scene, bool visitChildren);
    // The render traversal of a child without children of its own whose
    // assembler commits directly (AssemblerBase::getCommitPath): false, with
    // nothing done, for any other node.
    static bool renderDirectLeaf(NodeProxy* node, ModelBatcher* batcher);
    void sortChildren();
    void pointAt(uint8_t* const slots[NODE_SLOT_COUNT]);
    void writeNodeEntry();
    void bindNodeEntry();
    void unbindNodeEntry();
    void leaveLevels();
    bool isSelfOrAncestor(const NodeProxy* node) const;

    // What the render traversal reads of every node comes first, within
    // the object's first two cache lines (after Ref's own 16 bytes). The
    // fields kept children are made from mark them when they change
    // (WalkCopy.h).
    WalkField<TraverseHandle> _traverseHandle = &NodeProxy::render;
    WalkField<bool> _needVisit = true;
    bool _updateWorldMatrix = true;
    bool _needRender = false;
    // The node's assembler may owe it a change (AssemblerBase::owesFill):
    // kept as the traversals last saw it, and set when the assembler is
    // replaced, so a kept child that owes nothing is drawn without reading
    // its assembler.
    bool _fillOwed = false;
    uint8_t _realOpacity = 255;
    int32_t _renderOrder = 0;
    WalkField<uint32_t*> _dirty = nullptr;
    WalkField<float*> _trs = nullptr;
    WalkField<AssemblerBase*> _assembler = nullptr;
    WalkField<int32_t*> _cullingMask = nullptr;
    WalkList<NodeProxy*> _children;
    WalkField<float*> _worldMatrix = nullptr;
    uint8_t* _opacity = nullptr;

    std::string _id;
    std::string _name;
    int32_t _level = 0;
    bool _inLevel = false;

    float* _localMatrix = nullptr;
    int32_t* _parentPair = nullptr;
    int32_t* _zOrder = nullptr;
    uint8_t* _is3D = nullptr;
    uint8_t* _nodeEntry = nullptr;
    float* _skew = nullptr;

    uint32_t _unitID = 0;
    uint32_t _index = 0;
    bool _inUnit = false;
    // Whether the node entry is filed as this proxy's (findByNodeEntry).
    bool _entryBound = false;
    // The pool whose unit lists this proxy (retained while listed): not
    // necessarily the current one.
    NodeMemPool* _pool = nullptr;
    NodeProxy* _parent = nullptr;
    std::unique_ptr<OwnData> _own;
    std::unique_ptr<KeptChildren> _kept;
};

}  // namespace renderer
}  // namespace tarvo2d
