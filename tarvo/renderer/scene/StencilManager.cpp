#include "renderer/scene/StencilManager.h"

#include "platform/Log.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"

#include <GL/glew.h>

namespace tarvo2d {
namespace renderer {

StencilManager* StencilManager::getInstance() {
    static StencilManager* instance = new StencilManager();
    return instance;
}

void StencilManager::pushMask(bool inverted) {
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
    _stage = _maskStack.empty() ? DISABLED : ENABLED;
}

void StencilManager::reset() {
    _maskStack.clear();
    _refused = 0;
    _stage = DISABLED;
}

void StencilManager::handleEffect(EffectBase* effect) {
    if (effect == nullptr) {
        return;
    }
    const size_t n = _maskStack.size();
    if (_stage == DISABLED) {
        for (Pass* pass : effect->getPasses()) {
            if (pass->getState(Pass::STENCIL_TEST) != 0) {
                pass->setStencilTest(0);
            }
        }
        return;
    }
    if (n == 0) {
        return;
    }
    const bool inverted = _maskStack.back();
    const uint8_t bit = static_cast<uint8_t>(1u << (n - 1));
    uint16_t func = GL_NEVER;
    uint8_t ref = bit;
    uint16_t failOp = GL_KEEP;
    if (_stage == CLEAR) {
        failOp = inverted ? GL_REPLACE : GL_ZERO;
    } else if (_stage == ENTER_LEVEL) {
        failOp = inverted ? GL_ZERO : GL_REPLACE;
    } else {
        func = GL_EQUAL;
        ref = static_cast<uint8_t>((1u << n) - 1);
    }
    for (Pass* pass : effect->getPasses()) {
        pass->setStencilFront(func, ref, ref, failOp, GL_KEEP, GL_KEEP, bit);
        pass->setStencilBack(func, ref, ref, failOp, GL_KEEP, GL_KEEP, bit);
    }
}

}  // namespace renderer
}  // namespace tarvo2d
