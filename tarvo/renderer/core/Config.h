// Stage names and their bit ids, process-wide: the first stage added gets
// id 1, the second 2, the third 4; the 33rd and later names are refused
// (logged, id 0, unknown to getStageID). Techniques keep
// the bitwise or of their stages' ids.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

class Config {
public:
    // Adds `name` (a known name keeps its id) and returns its id; 0 when
    // all 32 ids are taken.
    static uint32_t addStage(const std::string& name);
    // The id of `name`, or -1 when unknown.
    static int32_t getStageID(const std::string& name);
    // The bitwise or of the ids of the known names (unknown names add nothing).
    static uint32_t getStageIDs(const std::vector<std::string>& names);
};

}  // namespace renderer
}  // namespace tarvo2d
