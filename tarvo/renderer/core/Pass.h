// One pass of a technique: a shader template name, preprocessor defines,
// named parameters and 27 render-state entries, each inherited from the
// parent pass when not set here (-1 for a state entry).
//
// A pass retains its parent for as long as it lives, so a variant's pass
// never points into a freed material.
// Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "base/Value.h"
#include "renderer/core/TechniqueParameter.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {
namespace renderer {

// The defines of one pass (ordered by name) and the chain's list of them.
using DefineMap = std::map<std::string, Value>;
using DefineList = std::vector<const DefineMap*>;

class Pass : public Ref {
public:
    enum StateIndex : size_t {
        CULL_MODE = 0,
        BLEND = 1,
        BLEND_EQ = 2,
        BLEND_SRC = 3,
        BLEND_DST = 4,
        BLEND_ALPHA_EQ = 5,
        BLEND_SRC_ALPHA = 6,
        BLEND_DST_ALPHA = 7,
        BLEND_COLOR = 8,
        DEPTH_TEST = 9,
        DEPTH_WRITE = 10,
        DEPTH_FUNC = 11,
        STENCIL_TEST = 12,
        STENCIL_FUNC_FRONT = 13,
        STENCIL_REF_FRONT = 14,
        STENCIL_MASK_FRONT = 15,
        STENCIL_FAIL_OP_FRONT = 16,
        STENCIL_ZFAIL_OP_FRONT = 17,
        STENCIL_ZPASS_OP_FRONT = 18,
        STENCIL_WRITE_MASK_FRONT = 19,
        STENCIL_FUNC_BACK = 20,
        STENCIL_REF_BACK = 21,
        STENCIL_MASK_BACK = 22,
        STENCIL_FAIL_OP_BACK = 23,
        STENCIL_ZFAIL_OP_BACK = 24,
        STENCIL_ZPASS_OP_BACK = 25,
        STENCIL_WRITE_MASK_BACK = 26,
        STATE_COUNT = 27,
    };
    using Properties = std::unordered_map<uint32_t, TechniqueParameter>;

    // The value of each entry when no pass of a chain sets it.
    static const std::array<int32_t, STATE_COUNT>& getDefaultStates();
    // The defines key of a defines map (see the source).
    static uint32_t computeDefinesKey(const DefineMap& defines);

    Pass();
    // A child of `parent` (retained; may be null) with nothing of its own.
    Pass(const std::string& programName, Pass* parent);
    // A root pass with copies of the given parameters and defines.
    Pass(const std::string& programName, const Properties& properties, const DefineMap& defines);
    ~Pass() override;

    // Takes everything of `other` (its parent too); a parent that would make
    // this pass its own ancestor is refused (no parent).
    void copy(const Pass& other);

    void setCullMode(uint16_t mode) { _states[CULL_MODE] = mode; }
    void setBlend(bool enabled, uint16_t eq, uint16_t src, uint16_t dst, uint16_t alphaEq,
                  uint16_t srcAlpha, uint16_t dstAlpha, uint32_t color);
    void setDepth(bool test, bool write, uint16_t func);
    void setStencilFront(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp,
                         uint16_t zFailOp, uint16_t zPassOp, uint8_t writeMask);
    void setStencilBack(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp,
                        uint16_t zFailOp, uint16_t zPassOp, uint8_t writeMask);
    void setStencilTest(uint8_t value) { _states[STENCIL_TEST] = value; }
    // Own entry (-1: not set here).
    int32_t getOwnState(size_t index) const { return index < STATE_COUNT ? _states[index] : -1; }
    // The first set entry up the chain, else the default.
    int32_t getState(size_t index) const;
    // Every entry as `getState` gives it, in one walk of the chain.
    void getStates(std::array<int32_t, STATE_COUNT>& out) const;

    void setStage(const std::string& stage) { _stage = stage; }
    // The first non-empty stage name up the chain.
    const std::string& getStage() const;

    // The first value under `name` up the chain, or null.
    const Value* getDefine(const std::string& name) const;
    // Stores `value` (an equal value already stored changes nothing) and
    // recomputes the defines key.
    void define(const std::string& name, const Value& value);
    const DefineMap& getDefines() const { return _defines; }
    uint32_t getDefinesKey() const { return _definesKey; }

    // The first parameter under the name (hash) up the chain, or null.
    const TechniqueParameter* getProperty(const std::string& name) const;
    const TechniqueParameter* getProperty(uint32_t hashName) const;
    // Stores a copy in this pass.
    void setProperty(const std::string& name, const TechniqueParameter& property);
    // Binds a texture by name: copies an inherited parameter into this pass
    // first, then sets its value, and keeps the alpha-atlas define in step.
    void setProperty(const std::string& name, void* value);
    const Properties& getProperties() const { return _properties; }

    // Root first: combines each pass's defines key into `hash` and appends
    // each pass's defines map (borrowed; valid while the passes live) to `list`.
    void extractDefines(uint32_t& hash, DefineList& list) const;

    const std::string& getProgramName() const { return _programName; }
    uint32_t getHashName() const { return _hashName; }
    Pass* getParent() const { return _parent; }

private:
    void setParent(Pass* parent);

    std::string _programName;
    uint32_t _hashName = 0;
    Pass* _parent = nullptr;
    Properties _properties;
    DefineMap _defines;
    uint32_t _definesKey = 0;
    std::array<int32_t, STATE_COUNT> _states;
    std::string _stage;
};

}  // namespace renderer
}  // namespace tarvo2d
