#include "renderer/core/Config.h"

#include <map>

namespace tarvo2d {
namespace renderer {

namespace {

struct StageTable {
    std::map<std::string, uint32_t> ids;
    uint32_t count = 0;
};

StageTable& stages() {
    static StageTable table;
    return table;
}

}  // namespace

uint32_t Config::addStage(const std::string& name) {
    StageTable& table = stages();
    const auto found = table.ids.find(name);
    if (found != table.ids.end()) {
        return found->second;
    }
    const uint32_t id = 1u << (table.count % 32);
    ++table.count;
    table.ids.emplace(name, id);
    return id;
}

int32_t Config::getStageID(const std::string& name) {
    const StageTable& table = stages();
    const auto found = table.ids.find(name);
    return found == table.ids.end() ? -1 : static_cast<int32_t>(found->second);
}

uint32_t Config::getStageIDs(const std::vector<std::string>& names) {
    const StageTable& table = stages();
    uint32_t mask = 0;
    for (const std::string& name : names) {
        const auto found = table.ids.find(name);
        if (found != table.ids.end()) {
            mask |= found->second;
        }
    }
    return mask;
}

}  // namespace renderer
}  // namespace tarvo2d
