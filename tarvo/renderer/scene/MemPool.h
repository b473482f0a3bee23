// The node arrays that script shares with native code, one set per unit
// (a block of nodes), and the pools that hold them.
//
// Every frame the scripts write each scene node's transform, opacity, flags
// and parent into typed arrays; native code reads and writes them in place.
// A `UnitNode` holds eleven arrays indexed by a node's index in the unit
// (see `NodeSlot` for the layout); a `UnitCommon` holds the unit's in-use
// count and the per-node in-use signs. Native code never dereferences a
// pointer read back from these arrays. A unit keeps its own table from node
// index to the `NodeProxy` it lists (made for it in this pool, or taken over
// from another unit when this one was given the arrays the proxy's node
// entry lies in, or copies of them), so that replacing the unit's arrays
// re-points its proxies and removing the unit invalidates them; which proxy
// a node entry belongs to is kept by the proxies themselves, by the entry's
// place in memory, whatever pool bound it (see NodeProxy::findByNodeEntry),
// and in a copy by the mark the proxy wrote there (findByEntryMark).
//
// Pools: a pool owns its units (the arrays stay the script's); every proxy
// listed in a unit holds its pool (counted), the pool never holds a proxy.
// The instance is the most recently made pool still alive.
//
// Needs: se::Object typed arrays. Threads: main thread; the render flow's
// worker reads the arrays during a matrix pass.
#pragma once

#include "base/Ref.h"
#include "renderer/scene/TypedArraySlot.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tarvo2d {
namespace renderer {

class NodeMemPool;
class NodeProxy;

// Dirty word bits.
enum NodeFlag : uint32_t {
    NODE_LOCAL_TRANSFORM = 0x4,
    NODE_WORLD_TRANSFORM = 0x8,
    NODE_OPACITY = 0x20,
    NODE_RENDER = 0x80,
    NODE_POST_RENDER = 0x200,
    // Set with WORLD_CHANGED / OPACITY_CHANGED and kept until a traversal
    // hands them to the node's assembler, which owes them until a fill
    // writes them: the change its vertices and colours have not taken yet,
    // whatever passes ran since (see the change rule in RenderFlow.h).
    // Native bits; script never sets them.
    NODE_WORLD_UNFILLED = 0x04000000,
    NODE_OPACITY_UNFILLED = 0x08000000,
    NODE_UNFILLED = NODE_WORLD_UNFILLED | NODE_OPACITY_UNFILLED,
    NODE_SPRITE_ASSEMBLER = 0x10000000,
    NODE_REORDER_CHILDREN = 0x20000000,
    // What this pass changed: read by the passes and the visit traversal
    // below a changed parent; cleared by every local pass.
    NODE_WORLD_CHANGED = 0x40000000,
    NODE_OPACITY_CHANGED = 0x80000000,
    // Mask that clears the two per-pass change bits (the unfilled bits stay).
    NODE_CLEAR_CHANGES = 0x3fffffff,
    // What marks a world or an opacity change: set together everywhere.
    NODE_WORLD_CHANGES = NODE_WORLD_CHANGED | NODE_WORLD_UNFILLED,
    NODE_OPACITY_CHANGES = NODE_OPACITY_CHANGED | NODE_OPACITY_UNFILLED,
};

// The eleven arrays of a node unit, in the order script passes them.
enum NodeSlot : size_t {
    SLOT_DIRTY,
    SLOT_TRS,
    SLOT_LOCAL_MATRIX,
    SLOT_WORLD_MATRIX,
    SLOT_PARENT,
    SLOT_Z_ORDER,
    SLOT_CULLING_MASK,
    SLOT_OPACITY,
    SLOT_IS_3D,
    SLOT_NODE,
    SLOT_SKEW,
    NODE_SLOT_COUNT
};

// Bytes per node of each slot, and the alignment native reads need.
extern const std::array<uint32_t, NODE_SLOT_COUNT> kNodeSlotBytes;
extern const std::array<uint32_t, NODE_SLOT_COUNT> kNodeSlotAlign;

class UnitBase {
public:
    virtual ~UnitBase() = default;
    uint32_t unitID = 0;
};

class UnitCommon : public UnitBase {
public:
    TypedArraySlot data;  // uint16; the second one is the in-use node count
    TypedArraySlot sign;  // per node: 2 × uint16, the second non-zero when in use

    // The in-use count (0 when the array is too short).
    uint16_t usedCount() const;
    // Number of sign entries.
    uint32_t signCount() const { return static_cast<uint32_t>(sign.count(4)); }
    // Whether node `index` is marked in use (false past the array).
    bool isInUse(uint32_t index) const {
        if (index >= signCount()) {
            return false;
        }
        uint16_t used = 0;
        memcpy(&used, sign.data() + static_cast<size_t>(index) * 4 + 2, 2);
        return used != 0;
    }
};

class UnitNode : public UnitBase {
public:
    ~UnitNode() override;

    // Replaces the arrays (null entries clear slots) and re-points every
    // proxy of the unit. A proxy another unit lists (of `pool` or of any
    // other pool) that is bound to a node entry of the arrays this unit held
    // or is given joins this unit first: the pool given a unit's arrays
    // serves every node of them, whichever pool bound it. When `pool` is the
    // instance, so does a proxy of this unit id listed by an older pool
    // whose entry at its own index the given arrays copy (they hold its
    // mark): copies given to the instance reach the nodes of the originals.
    void setArrays(NodeMemPool* pool, se::Object* const arrays[NODE_SLOT_COUNT]);
    // Invalidates every proxy of the unit (the unit goes away).
    void invalidateProxies();

    // Nodes every array has room for.
    uint32_t capacity() const { return _capacity; }
    // Start of node `index` in slot `slot`, or null past the array.
    uint8_t* at(NodeSlot slot, uint32_t index) const;

    // The proxy table: native knowledge of which proxy owns which index.
    // Indices past the capacity are refused by the proxy before it registers.
    NodeProxy* getProxy(uint32_t index) const { return index < _proxies.size() ? _proxies[index] : nullptr; }
    // Returns the proxy the index had before (null when none).
    NodeProxy* setProxy(uint32_t index, NodeProxy* proxy);
    void clearProxy(uint32_t index, NodeProxy* proxy);

private:
    // Appends the proxies bound to node entries of the arrays held now that
    // this unit does not list, with their index here (each proxy once).
    void collectBoundElsewhere(std::vector<std::pair<NodeProxy*, uint32_t>>* found) const;
    // Appends the proxies of this unit id that another unit lists and whose
    // mark the arrays held now carry at their own index (each proxy once).
    void collectCopiedElsewhere(std::vector<std::pair<NodeProxy*, uint32_t>>* found) const;

    std::array<TypedArraySlot, NODE_SLOT_COUNT> _slots;
    uint32_t _capacity = 0;
    std::vector<NodeProxy*> _proxies;
};

class MemPool : public Ref {
public:
    MemPool() = default;
    ~MemPool() override;

    // Creates or reuses the unit of `unitID` (an id past the end is ignored
    // with a log line, the next id in order appends) and stores the arrays.
    void updateCommonData(uint32_t unitID, se::Object* data, se::Object* sign);
    void removeCommonData(uint32_t unitID);

    // Units in creation order (removal erases); borrowed.
    const std::vector<UnitCommon*>& getCommonList() const { return _commonList; }
    UnitCommon* getCommonUnit(uint32_t unitID) const {
        return unitID < _commonUnits.size() ? _commonUnits[unitID] : nullptr;
    }

protected:
    std::vector<UnitCommon*> _commonUnits;
    std::vector<UnitCommon*> _commonList;
};

class NodeMemPool : public MemPool {
public:
    // The most recently constructed pool that is still alive, or null: when
    // the newest pool goes, the one made before it (if alive) serves again.
    static NodeMemPool* getInstance();
    // Every living pool, oldest first (the last is the instance).
    static const std::vector<NodeMemPool*>& getLivePools();

    NodeMemPool();
    ~NodeMemPool() override;

    // `arrays`: the eleven node arrays in slot order. Same id rule as
    // updateCommonData.
    void updateNodeData(uint32_t unitID, se::Object* const arrays[NODE_SLOT_COUNT]);
    // Deletes the unit; its proxies become invalid.
    void removeNodeData(uint32_t unitID);

    UnitNode* getNodeUnit(uint32_t unitID) const {
        return unitID < _nodeUnits.size() ? _nodeUnits[unitID] : nullptr;
    }

private:
    std::vector<UnitNode*> _nodeUnits;
};

}  // namespace renderer
}  // namespace tarvo2d
