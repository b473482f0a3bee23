/*
 * Keeps one process-wide table that maps each stage name to a single-bit id, handed out in the
 * order names are first added; getStageID and getStageIDs only read it. Because every id is one
 * bit, a set of stages fits in one mask.
 */
#include "renderer/core/Config.h"

#include "platform/Log.h"

#include <map>

namespace tarvo2d {
namespace renderer {

namespace {

struct StageTable {
    std::map<std::string, uint32_t> ids;
    uint32_t count = 0;
};

// A function-local static, so the table is built on first use rather than during static
// initialisation.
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
    // Ids are the bits of a 32-bit mask: a 33rd name would alias the first.
    if (table.count >= 32) {
        log("renderer: stage \"%s\" refused: all 32 stage ids are taken", name.c_str());
        return 0;
    }
    // Example: with two stages already added, count is 2, so the new id is 1u << 2 = 4 and count
    // becomes 3.
    const uint32_t id = 1u << table.count;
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
