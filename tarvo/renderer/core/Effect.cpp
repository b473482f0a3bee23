/*
 * Implements the pass setters and lookups that effects and variants share; both kinds reach their
 * passes only through the virtual getPasses. An Effect's passes are those of its current
 * technique. A variant keeps its own child passes, made from the effect's passes, so its setters
 * write into the children while lookups fall back through each child's parent chain. Setters that
 * change defines or properties mark the effect dirty only when the pass index was accepted.
 */
#include "renderer/core/Effect.h"

#include "renderer/core/RendererUtils.h"

namespace tarvo2d {
namespace renderer {

namespace {
// Returned by the const getPasses of an effect with no current technique, so callers can iterate
// an empty list.
const RefVector<Pass*> kNoPasses;
// Cleared on every handout, so anything a caller added last time is dropped.
RefVector<Pass*> s_scratchPasses;  // handed out (empty) by an effect without a technique
}  // namespace

// --- EffectBase ---------------------------------------------------------------------

EffectBase::~EffectBase() = default;

// Index -1 applies to every pass in order and reports success even when there are no passes. Any
// other index outside [0, size) logs and returns false without touching a pass. Example: with 3
// passes, index 3 logs and index 2 applies to the last pass.
template <typename F>
bool EffectBase::forPasses(int passIdx, const char* message, F apply) {
    RefVector<Pass*>& passes = getPasses();
    const size_t count = passes.size();
    if (passIdx == -1) {
        for (size_t i = 0; i < count; ++i) {
            apply(passes[i]);
        }
        return true;
    }
    if (passIdx < 0 || static_cast<size_t>(passIdx) >= count) {
        gfxLog(message, passIdx);
        return false;
    }
    apply(passes[static_cast<size_t>(passIdx)]);
    return true;
}

void EffectBase::setCullMode(uint16_t mode, int passIdx) {
    forPasses(passIdx, "D/renderer (149): EffectBase::setCullMode error passIdx [%d]\n",
              [&](Pass* pass) { pass->setCullMode(mode); });
}

void EffectBase::setBlend(bool enabled, uint16_t eq, uint16_t src, uint16_t dst,
                          uint16_t alphaEq, uint16_t srcAlpha, uint16_t dstAlpha, uint32_t color,
                          int passIdx) {
    forPasses(passIdx, "D/renderer (167): EffectBase::setBlend error passIdx [%d]\n",
              [&](Pass* pass) {
                  pass->setBlend(enabled, eq, src, dst, alphaEq, srcAlpha, dstAlpha, color);
              });
}

void EffectBase::setStencilTest(uint8_t value, int passIdx) {
    forPasses(passIdx, "D/renderer (185): EffectBase::setStencilTest error passIdx [%d]\n",
              [&](Pass* pass) { pass->setStencilTest(value); });
}

void EffectBase::setStencil(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp,
                            uint16_t zFailOp, uint16_t zPassOp, uint8_t writeMask, int passIdx) {
    forPasses(passIdx, "D/renderer (203): EffectBase::setStencil error passIdx [%d]\n",
              [&](Pass* pass) {
                  // Front and back faces receive identical stencil settings.
                  pass->setStencilFront(func, ref, mask, failOp, zFailOp, zPassOp, writeMask);
                  pass->setStencilBack(func, ref, mask, failOp, zFailOp, zPassOp, writeMask);
              });
}

void EffectBase::setDepth(bool test, bool write, uint16_t func, int passIdx) {
    forPasses(passIdx, "D/renderer (222): EffectBase::setDepth error passIdx [%d]\n",
              [&](Pass* pass) { pass->setDepth(test, write, func); });
}

void EffectBase::define(const std::string& name, const Value& value, int passIdx) {
    // Only an accepted index marks the effect dirty; a bad index leaves the flag as it was.
    if (forPasses(passIdx, "D/renderer (66): EffectBase::define error passIdx [%d]\n",
                  [&](Pass* pass) { pass->define(name, value); })) {
        _dirty = true;
    }
}

void EffectBase::setProperty(const std::string& name, const TechniqueParameter& property,
                             int passIdx) {
    if (forPasses(passIdx, "D/renderer (109): EffectBase::setProperty error passIdx [%d]\n",
                  [&](Pass* pass) { pass->setProperty(name, property); })) {
        _dirty = true;
    }
}

void EffectBase::setProperty(const std::string& name, void* value, int passIdx) {
    if (forPasses(passIdx, "D/renderer (129): EffectBase::setProperty error passIdx [%d]\n",
                  [&](Pass* pass) { pass->setProperty(name, value); })) {
        _dirty = true;
    }
}

// With -1 the passes are searched in order, and the first whose own parent chain holds the name
// wins. An explicit index looks only at that pass and its ancestors.
const Value* EffectBase::getDefine(const std::string& name, int passIdx) const {
    const RefVector<Pass*>& passes = getPasses();
    if (passIdx == -1) {
        for (Pass* pass : passes) {
            if (const Value* value = pass->getDefine(name)) {
                return value;
            }
        }
        return nullptr;
    }
    if (passIdx < 0 || static_cast<size_t>(passIdx) >= passes.size()) {
        gfxLog("D/renderer (43): EffectBase::getDefine error passIdx [%d]\n", passIdx);
        return nullptr;
    }
    return passes[static_cast<size_t>(passIdx)]->getDefine(name);
}

const TechniqueParameter* EffectBase::getProperty(const std::string& name, int passIdx) const {
    const RefVector<Pass*>& passes = getPasses();
    if (passIdx == -1) {
        for (Pass* pass : passes) {
            if (const TechniqueParameter* property = pass->getProperty(name)) {
                return property;
            }
        }
        return nullptr;
    }
    if (passIdx < 0 || static_cast<size_t>(passIdx) >= passes.size()) {
        gfxLog("D/renderer (86): EffectBase::getProperty error passIdx [%d]\n", passIdx);
        return nullptr;
    }
    return passes[static_cast<size_t>(passIdx)]->getProperty(name);
}

// --- Effect -------------------------------------------------------------------------

Effect::~Effect() = default;

const RefVector<Pass*>& Effect::getPasses() const {
    return _currentTechnique != nullptr ? _currentTechnique->getPasses() : kNoPasses;
}

RefVector<Pass*>& Effect::getPasses() {
    if (_currentTechnique != nullptr) {
        return _currentTechnique->getPasses();
    }
    s_scratchPasses.clear();
    return s_scratchPasses;
}

// Null entries are dropped before the list replaces the old one, so technique 0 is the first
// non-null entry. With none, no technique is current, because the pointer is cleared first.
void Effect::init(const std::vector<Technique*>& techniques) {
    RefVector<Technique*> list;
    for (Technique* technique : techniques) {
        if (technique != nullptr) {
            list.pushBack(technique);
        }
    }
    _techniques = std::move(list);
    _currentTechnique = nullptr;
    switchTechnique(0);
}

// The current technique is a plain pointer into _techniques; it stays valid only while the list
// holds that technique.
void Effect::switchTechnique(size_t index) {
    if (index < _techniques.size()) {
        _currentTechnique = _techniques[index];
    }
}

void Effect::clear() {
    _techniques.clear();
    _currentTechnique = nullptr;
}

// Techniques are appended rather than replacing existing ones. Technique 0 then becomes current
// even when it was not one of the copies.
void Effect::copy(const Effect* other) {
    if (other == nullptr) {
        return;
    }
    // Iterating a copy keeps the loop off a list it is appending to when other is this.
    const RefVector<Technique*> sources(other->_techniques);  // `other` may be this effect
    for (Technique* source : sources) {
        // The release after pushBack balances the reference taken at creation, so the list's
        // retain is what keeps the copy.
        Technique* technique = new Technique();
        technique->copy(*source);
        _techniques.pushBack(technique);
        technique->release();
    }
    switchTechnique(0);
}

// --- EffectVariant ------------------------------------------------------------------

EffectVariant::EffectVariant(Effect* effect) { setEffect(effect); }

EffectVariant::~EffectVariant() { safeRelease(_effect); }

// Replaces the effect, drops every old child pass and marks the variant dirty. Each new child gets
// its source pass's program name and that pass as parent, so it starts with no overrides of its
// own.
void EffectVariant::setEffect(Effect* effect) {
    assignRetained(_effect, effect);
    _variantDirty = true;
    _passes.clear();
    if (effect == nullptr) {
        return;
    }
    for (Pass* source : effect->getPasses()) {
        Pass* pass = new Pass(source->getProgramName(), source);
        _passes.pushBack(pass);
        pass->release();
    }
}

void EffectVariant::copy(const EffectVariant* other) {
    if (other == nullptr || other == this) {
        return;
    }
    // The effect itself is shared, not copied.
    assignRetained(_effect, other->_effect);
    _variantDirty = true;
    _passes.clear();
    // Pass::copy keeps each source pass's parent, so the copies hang off the same effect passes as
    // the originals.
    for (Pass* source : other->_passes) {
        Pass* pass = new Pass();
        pass->copy(*source);
        _passes.pushBack(pass);
        pass->release();
    }
}

}  // namespace renderer
}  // namespace tarvo2d
