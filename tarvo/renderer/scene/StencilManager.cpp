/*
 * Turns the singleton's mask stack and stage into a StencilState, and StencilState::applyTo writes
 * that state into a pass's resolved state array. The stack and stage change only through pushMask,
 * the stage setters, exitMask and reset.
 */
#include "renderer/scene/StencilManager.h"

#include "platform/Log.h"

#include <GL/glew.h>

namespace tarvo2d {
namespace renderer {

void StencilState::applyTo(std::array<int32_t, Pass::STATE_COUNT>& states) const {
    if (mode == PASSES) {
        return;
    }
    if (mode == OFF) {
        states[Pass::STENCIL_TEST] = 0;
        return;
    }
    states[Pass::STENCIL_TEST] = 1;
    // Each face's seven entries follow its first index in this order: function, reference, read
    // mask, fail op, the two KEEP depth ops, then write mask.
    for (size_t face : {Pass::STENCIL_FUNC_FRONT, Pass::STENCIL_FUNC_BACK}) {
        states[face] = func;
        states[face + 1] = ref;
        states[face + 2] = mask;
        states[face + 3] = failOp;
        states[face + 4] = GL_KEEP;
        states[face + 5] = GL_KEEP;
        states[face + 6] = writeMask;
    }
}

StencilManager* StencilManager::getInstance() {
    static StencilManager* instance = new StencilManager();
    return instance;
}

void StencilManager::pushMask(bool inverted) {
    ++_version;
    // Once one push is refused, every deeper push is refused too, so exits still pair with pushes
    // in order. With _maxLevel 8 and 8 masks open, 8 < 9 refuses the ninth.
    if (_refused > 0 || static_cast<size_t>(_maxLevel) < _maskStack.size() + 1) {
        log("StencilManager:pushMask _maxLevel:%d is out of range", _maxLevel);
        ++_refused;
        return;
    }
    _maskStack.push_back(inverted);
}

void StencilManager::exitMask() {
    if (_refused > 0) {
        --_refused;
    } else if (_maskStack.empty()) {
        log("StencilManager:exitMask _maskStack:%zu size is 0", static_cast<size_t>(0));
    } else {
        _maskStack.pop_back();
    }
    // Runs even after an unbalanced exit, so the stage follows the stack's emptiness.
    setStage(_maskStack.empty() ? DISABLED : ENABLED);
}

void StencilManager::reset() {
    _maskStack.clear();
    _refused = 0;
    setStage(DISABLED);
}

StencilState StencilManager::currentState() const {
    StencilState state;
    const size_t n = _maskStack.size();
    if (_stage == DISABLED) {
        state.mode = StencilState::OFF;
        return state;
    }
    if (n == 0) {
        return state;
    }
    const bool inverted = _maskStack.back();
    const uint8_t bit = static_cast<uint8_t>(1u << (n - 1));
    state.mode = StencilState::ON;
    state.func = GL_NEVER;
    state.ref = bit;
    state.failOp = GL_KEEP;
    if (_stage == CLEAR) {
        state.failOp = inverted ? GL_REPLACE : GL_ZERO;
    } else if (_stage == ENTER_LEVEL) {
        state.failOp = inverted ? GL_ZERO : GL_REPLACE;
    } else {
        state.func = GL_EQUAL;
        // With n = 3 the written bit is 4, and ref and mask become 7 here, so a fragment passes
        // only where all three level bits are set.
        state.ref = static_cast<uint8_t>((1u << n) - 1);
    }
    state.mask = state.ref;
    state.writeMask = bit;
    return state;
}

}  // namespace renderer
}  // namespace tarvo2d
