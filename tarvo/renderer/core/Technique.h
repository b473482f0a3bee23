// Techniques: one way of drawing a material, an ordered list of passes
// (each retained) and the stage mask it belongs to.
// Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "base/RefVector.h"
#include "renderer/core/Pass.h"
#include "renderer/core/TechniqueParameter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

class Technique : public Ref {
public:
    using Parameter = TechniqueParameter;


    // Id 0, no stages, no passes.
    Technique();
    // A new id from the process-wide counter; the passes are retained.
    Technique(const std::string& name, const std::vector<Pass*>& passes);
    ~Technique() override;

    // Stage mask = the or of the ids of the known stage names.
    void setStages(const std::vector<std::string>& stages);
    // Inserts `pass` (retained) at `index` (0..count; others log and do nothing).
    void setPass(size_t index, Pass* pass);
    // Takes the other's id and stages, and deep copies of its passes.
    void copy(const Technique& other);

    int32_t getID() const { return _id; }
    uint32_t getStageIDs() const { return _stageIDs; }
    const RefVector<Pass*>& getPasses() const { return _passes; }
    RefVector<Pass*>& getPasses() { return _passes; }

private:
    int32_t _id = 0;
    uint32_t _stageIDs = 0;
    RefVector<Pass*> _passes;
};

}  // namespace renderer
}  // namespace tarvo2d
