// Materials: `Effect` (a list of techniques, one current) and
// `EffectVariant` (a per-object view of an effect whose passes are children
// of the effect's passes, so one object can override parameters and defines
// without touching the shared material). `EffectBase` holds the setters both
// share; each addresses one pass by index or every pass with -1.
//
// Ownership: effects retain their techniques; a variant retains its effect
// and its passes (which retain their parents). An effect with no technique
// (after `clear`) has no passes.
// Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "base/RefVector.h"
#include "base/Value.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

// A count that moves whenever an effect variant's hash or a custom
// assembler's list of effects changes, anywhere in the program. A writer
// that has confirmed the effects it drew with may skip confirming them again
// while the count holds.
class EffectLinks {
public:
    static uint64_t version() { return _version; }
    static void changed() { ++_version; }

private:
    static inline uint64_t _version = 1;
};

class EffectBase : public Ref {
public:
    ~EffectBase() override;

    virtual const RefVector<Pass*>& getPasses() const = 0;
    virtual RefVector<Pass*>& getPasses() = 0;

    void setCullMode(uint16_t mode, int passIdx = -1);
    void setBlend(bool enabled, uint16_t eq, uint16_t src, uint16_t dst, uint16_t alphaEq,
                  uint16_t srcAlpha, uint16_t dstAlpha, uint32_t color, int passIdx = -1);
    void setStencilTest(uint8_t value, int passIdx = -1);
    void setStencil(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp, uint16_t zFailOp,
                    uint16_t zPassOp, uint8_t writeMask, int passIdx = -1);
    void setDepth(bool test, bool write, uint16_t func, int passIdx = -1);
    void define(const std::string& name, const Value& value, int passIdx = -1);
    void setProperty(const std::string& name, const TechniqueParameter& property,
                     int passIdx = -1);
    void setProperty(const std::string& name, void* value, int passIdx = -1);
    // The first pass (in order) that yields a value / parameter; null when none.
    const Value* getDefine(const std::string& name, int passIdx = -1) const;
    const TechniqueParameter* getProperty(const std::string& name, int passIdx = -1) const;

    bool isDirty() const { return _dirty; }
    void setDirty(bool dirty) { _dirty = dirty; }

protected:
    EffectBase() = default;

private:
    // Calls `apply` on the addressed passes; a bad index logs `message`.
    template <typename F>
    bool forPasses(int passIdx, const char* message, F apply);

    bool _dirty = true;
};

class Effect : public EffectBase {
public:
    Effect() = default;
    ~Effect() override;

    const RefVector<Pass*>& getPasses() const override;
    RefVector<Pass*>& getPasses() override;

    // Replaces the techniques (retained) and switches to technique 0.
    void init(const std::vector<Technique*>& techniques);
    // An index outside the list leaves the current technique.
    void switchTechnique(size_t index);
    // Releases every technique; no technique is current afterwards.
    void clear();
    // Appends deep copies of the other's techniques and switches to technique 0.
    void copy(const Effect* other);

    const RefVector<Technique*>& getTechniques() const { return _techniques; }
    Technique* getCurrentTechnique() const { return _currentTechnique; }

private:
    RefVector<Technique*> _techniques;
    Technique* _currentTechnique = nullptr;
};

class EffectVariant : public EffectBase {
public:
    EffectVariant() = default;
    explicit EffectVariant(Effect* effect);
    ~EffectVariant() override;

    const RefVector<Pass*>& getPasses() const override { return _passes; }
    RefVector<Pass*>& getPasses() override { return _passes; }

    // Retains `effect` and makes one empty child pass per effect pass.
    void setEffect(Effect* effect);
    // Takes the other's effect and copies of its passes (same parents).
    void copy(const EffectVariant* other);
    Effect* getEffect() const { return _effect; }

    void updateHash(double hash) {
        if (!(hash == _hash)) {
            EffectLinks::changed();
        }
        _hash = hash;
    }
    double getHash() const { return _hash; }
    bool isVariantDirty() const { return _variantDirty; }
    void setVariantDirty(bool dirty) { _variantDirty = dirty; }

private:
    double _hash = 0;
    bool _variantDirty = false;
    Effect* _effect = nullptr;
    RefVector<Pass*> _passes;
};

}  // namespace renderer
}  // namespace tarvo2d
