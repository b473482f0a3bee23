#include "renderer/scene/MemPool.h"

#include "platform/Log.h"
#include "renderer/scene/NodeProxy.h"

#include <algorithm>
#include <cstring>

namespace tarvo2d {
namespace renderer {

const std::array<uint32_t, NODE_SLOT_COUNT> kNodeSlotBytes = {4, 40, 64, 64, 8, 4, 4, 1, 1, 8, 8};
const std::array<uint32_t, NODE_SLOT_COUNT> kNodeSlotAlign = {4, 4, 4, 4, 4, 4, 4, 1, 1, 1, 4};

namespace {
const char* const kSlotNames[NODE_SLOT_COUNT] = {"dirty array",  "trs array",          "local matrix array",
                                                 "world matrix array", "parent array", "z order array",
                                                 "culling mask array", "opacity array", "is-3D array",
                                                 "node array",   "skew array"};
// Every living node pool, oldest first; the last is the instance.
std::vector<NodeMemPool*>& livePools() {
    static std::vector<NodeMemPool*> pools;
    return pools;
}
}  // namespace

uint16_t UnitCommon::usedCount() const {
    if (data.bytes() < 4) {
        return 0;
    }
    uint16_t count = 0;
    memcpy(&count, data.data() + 2, 2);
    return count;
}

UnitNode::~UnitNode() { invalidateProxies(); }

namespace {
void addOnce(std::vector<std::pair<NodeProxy*, uint32_t>>* found, NodeProxy* proxy, uint32_t index) {
    const bool listed = std::any_of(found->begin(), found->end(),
                                    [proxy](const std::pair<NodeProxy*, uint32_t>& f) { return f.first == proxy; });
    if (!listed) {
        found->emplace_back(proxy, index);
    }
}
}  // namespace

void UnitNode::collectBoundElsewhere(std::vector<std::pair<NodeProxy*, uint32_t>>* found) const {
    for (uint32_t i = 0; i < _capacity; ++i) {
        NodeProxy* proxy = NodeProxy::findByNodeEntry(at(SLOT_NODE, i));
        if (proxy != nullptr && getProxy(i) != proxy) {
            addOnce(found, proxy, i);
        }
    }
}

void UnitNode::collectCopiedElsewhere(std::vector<std::pair<NodeProxy*, uint32_t>>* found) const {
    for (uint32_t i = 0; i < _capacity; ++i) {
        NodeProxy* proxy = NodeProxy::findByEntryMark(at(SLOT_NODE, i));
        // Only the node of this entry: same unit id, same index.
        if (proxy != nullptr && getProxy(i) != proxy && proxy->getUnitID() == unitID && proxy->getIndex() == i) {
            addOnce(found, proxy, i);
        }
    }
}

void UnitNode::setArrays(NodeMemPool* pool, se::Object* const arrays[NODE_SLOT_COUNT]) {
    // The nodes of the old arrays that another unit (an older pool's, as a
    // rule) still lists follow this unit to the new arrays...
    std::vector<std::pair<NodeProxy*, uint32_t>> joining;
    collectBoundElsewhere(&joining);
    size_t capacity = SIZE_MAX;
    for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) {
        _slots[i].set(arrays[i], kNodeSlotAlign[i], kSlotNames[i]);
        capacity = std::min(capacity, _slots[i].count(kNodeSlotBytes[i]));
    }
    _capacity = static_cast<uint32_t>(std::min<size_t>(capacity, UINT32_MAX));
    // ...and so do those another unit lists over the arrays given now, and,
    // given to the instance, the nodes of this unit whose entries the given
    // arrays copy (an older pool bound them in the arrays copied). An index
    // this unit lists a proxy at stays that proxy's: as it binds the entry,
    // the other proxy is let go.
    collectBoundElsewhere(&joining);
    if (pool == NodeMemPool::getInstance()) {
        collectCopiedElsewhere(&joining);
    }
    for (const auto& join : joining) {
        if (getProxy(join.second) == nullptr && join.first->getPool() != nullptr) {
            join.first->joinUnit(pool, this, join.second);
        }
    }
    // A proxy binding its new node entry lets go of any other proxy bound
    // there, which leaves its own unit's table: walk a copy.
    const std::vector<NodeProxy*> proxies = _proxies;
    for (NodeProxy* proxy : proxies) {
        if (proxy != nullptr && proxy->getPool() != nullptr && getProxy(proxy->getIndex()) == proxy) {
            proxy->bindArrays(this);
        }
    }
}

void UnitNode::invalidateProxies() {
    std::vector<NodeProxy*> proxies;
    proxies.swap(_proxies);
    for (NodeProxy* proxy : proxies) {
        if (proxy != nullptr) {
            proxy->leaveUnit();
        }
    }
}

uint8_t* UnitNode::at(NodeSlot slot, uint32_t index) const {
    if (index >= _capacity) {
        return nullptr;
    }
    return _slots[slot].data() + static_cast<size_t>(index) * kNodeSlotBytes[slot];
}

NodeProxy* UnitNode::setProxy(uint32_t index, NodeProxy* proxy) {
    if (index >= _proxies.size()) {
        _proxies.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    NodeProxy* previous = _proxies[index];
    _proxies[index] = proxy;
    return previous;
}

void UnitNode::clearProxy(uint32_t index, NodeProxy* proxy) {
    if (index < _proxies.size() && _proxies[index] == proxy) {
        _proxies[index] = nullptr;
    }
}

MemPool::~MemPool() {
    for (UnitCommon* unit : _commonUnits) {
        delete unit;
    }
}

void MemPool::updateCommonData(uint32_t unitID, se::Object* data, se::Object* sign) {
    UnitCommon* unit = nullptr;
    if (unitID == _commonUnits.size()) {
        unit = new UnitCommon();
        _commonUnits.push_back(unit);
        _commonList.push_back(unit);
    } else if (unitID < _commonUnits.size()) {
        unit = _commonUnits[unitID];
        if (unit == nullptr) {
            unit = new UnitCommon();
            _commonUnits[unitID] = unit;
            _commonList.push_back(unit);
        }
    } else {
        log("renderer: common data for unit %u skipped, the next unit is %zu", unitID, _commonUnits.size());
        return;
    }
    unit->unitID = unitID;
    unit->data.set(data, 2, "common data array");
    unit->sign.set(sign, 2, "sign array");
}

void MemPool::removeCommonData(uint32_t unitID) {
    UnitCommon* unit = getCommonUnit(unitID);
    if (unit == nullptr) {
        return;
    }
    auto found = std::find(_commonList.begin(), _commonList.end(), unit);
    if (found != _commonList.end()) {
        _commonList.erase(found);
    }
    delete unit;
    _commonUnits[unitID] = nullptr;
}

NodeMemPool* NodeMemPool::getInstance() {
    const std::vector<NodeMemPool*>& pools = livePools();
    return pools.empty() ? nullptr : pools.back();
}

const std::vector<NodeMemPool*>& NodeMemPool::getLivePools() { return livePools(); }

NodeMemPool::NodeMemPool() { livePools().push_back(this); }

NodeMemPool::~NodeMemPool() {
    std::vector<NodeMemPool*>& pools = livePools();
    pools.erase(std::remove(pools.begin(), pools.end(), this), pools.end());
    for (UnitNode* unit : _nodeUnits) {
        delete unit;
    }
}

void NodeMemPool::updateNodeData(uint32_t unitID, se::Object* const arrays[NODE_SLOT_COUNT]) {
    UnitNode* unit = nullptr;
    if (unitID == _nodeUnits.size()) {
        unit = new UnitNode();
        _nodeUnits.push_back(unit);
    } else if (unitID < _nodeUnits.size()) {
        unit = _nodeUnits[unitID];
        if (unit == nullptr) {
            unit = new UnitNode();
            _nodeUnits[unitID] = unit;
        }
    } else {
        log("renderer: node data for unit %u skipped, the next unit is %zu", unitID, _nodeUnits.size());
        return;
    }
    unit->unitID = unitID;
    unit->setArrays(this, arrays);
}

void NodeMemPool::removeNodeData(uint32_t unitID) {
    UnitNode* unit = getNodeUnit(unitID);
    if (unit == nullptr) {
        return;
    }
    // Out of the table first: the unit's proxies let go of this pool as
    // the unit goes.
    _nodeUnits[unitID] = nullptr;
    delete unit;
}

}  // namespace renderer
}  // namespace tarvo2d
