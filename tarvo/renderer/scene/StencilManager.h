// Stencil masks of the 2D batcher: a stack of open masks (each with its
// inverted flag) and a stage; `handleEffect` rewrites the stencil state of a
// batch's effect for the current stage. Mask level n uses stencil bit n - 1,
// so at most 8 levels fit the 8-bit stencil masks: a deeper mask is refused
// with a log line (and its exit matched), so the stack stays balanced.
//
// Needs: renderer/core Effect and Pass. Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo2d {
namespace renderer {

class EffectBase;

class StencilManager {
public:
    enum Stage : int32_t { DISABLED = 0, CLEAR = 1, ENTER_LEVEL = 2, ENABLED = 3 };

    // Made on first use, kept for the process.
    static StencilManager* getInstance();

    void pushMask(bool inverted);
    void clear() { _stage = CLEAR; }
    void enterLevel() { _stage = ENTER_LEVEL; }
    void enableMask() { _stage = ENABLED; }
    void exitMask();
    void handleEffect(EffectBase* effect);
    void reset();

    Stage getStage() const { return _stage; }
    size_t getMaskDepth() const { return _maskStack.size(); }
    int32_t getMaxLevel() const { return _maxLevel; }

private:
    StencilManager() = default;

    int32_t _maxLevel = 8;
    std::vector<bool> _maskStack;
    // Pushes refused beyond the maximum, each waiting for its exit.
    size_t _refused = 0;
    Stage _stage = DISABLED;
};

}  // namespace renderer
}  // namespace tarvo2d
