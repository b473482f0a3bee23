// Stencil masks of the 2D batcher: a stack of open masks (each with its
// inverted flag) and a stage. The stencil state a draw needs depends only on
// the stage and the stack when its geometry is batched (`currentState`);
// the batcher takes it then and keeps it in the draw's model, never in the
// effect, which other draws share. Every change of stage or stack moves
// `version`, and the batcher ends its batch when the version moved. Mask
// level n uses stencil bit n - 1, so at most 8 levels fit the 8-bit stencil
// masks: a deeper mask is refused with a log line (and its exit matched), so
// the stack stays balanced.
//
// Needs: renderer/core Pass. Threads: main thread only.
#pragma once

#include "renderer/core/Pass.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo2d {
namespace renderer {

// The stencil state one draw uses: the passes' own stencil entries
// (PASSES), the stencil test off (OFF), or the test on with these values for
// front and back faces alike (ON; both depth operations KEEP).
struct StencilState {
    enum Mode : uint8_t { PASSES = 0, OFF = 1, ON = 2 };
    Mode mode = PASSES;
    uint8_t ref = 0;
    uint8_t mask = 0;
    uint8_t writeMask = 0;
    uint16_t func = 0;
    uint16_t failOp = 0;

    bool operator==(const StencilState& o) const {
        return mode == o.mode && (mode != ON || (ref == o.ref && mask == o.mask && writeMask == o.writeMask &&
                                                 func == o.func && failOp == o.failOp));
    }
    bool operator!=(const StencilState& o) const { return !(*this == o); }
    // Puts the state over the stencil entries (Pass::STENCIL_TEST to
    // Pass::STENCIL_WRITE_MASK_BACK) of a pass's resolved states; PASSES
    // leaves them as they are.
    void applyTo(std::array<int32_t, Pass::STATE_COUNT>& states) const;
};

class StencilManager {
public:
    enum Stage : int32_t { DISABLED = 0, CLEAR = 1, ENTER_LEVEL = 2, ENABLED = 3 };

    // Made on first use, kept for the process.
    static StencilManager* getInstance();

    void pushMask(bool inverted);
    void clear() { setStage(CLEAR); }
    void enterLevel() { setStage(ENTER_LEVEL); }
    void enableMask() { setStage(ENABLED); }
    void exitMask();
    void reset();

    // The stencil state of a draw batched now: disabled, the test off; clear,
    // never pass and write the top level's bit (with REPLACE when the top
    // mask is inverted, else ZERO); enter level, never pass and write that
    // bit the other way; enabled, pass where the bits of every open level
    // are set. A stage other than disabled with no open mask leaves the
    // passes' own state.
    StencilState currentState() const;
    // Moves with every change of stage or stack.
    uint64_t version() const { return _version; }

    Stage getStage() const { return _stage; }
    size_t getMaskDepth() const { return _maskStack.size(); }
    int32_t getMaxLevel() const { return _maxLevel; }

private:
    StencilManager() = default;
    void setStage(Stage stage) {
        _stage = stage;
        ++_version;
    }

    int32_t _maxLevel = 8;
    std::vector<bool> _maskStack;
    // Pushes refused beyond the maximum, each waiting for its exit.
    size_t _refused = 0;
    Stage _stage = DISABLED;
    uint64_t _version = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
