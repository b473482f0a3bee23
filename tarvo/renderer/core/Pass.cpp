/*
 * Stores a pass's program name, render states, stage, defines and properties, and resolves each
 * through the parent chain. A value not set on this pass comes from the nearest ancestor that sets
 * it, and states fall back last to a default table. A state of -1 means unset. Defines are also
 * summarised as a hash key that define keeps in step, and extractDefines hands the chain's define
 * maps, root first, to its caller.
 */
#include "renderer/core/Pass.h"

#include "renderer/core/RendererUtils.h"
#include "renderer/gfx/Texture.h"

namespace tarvo2d {
namespace renderer {

namespace {

// Entries are positional and follow the Pass state indices. Since these defaults are the last
// fallback, their -1 for blend colour is a real value here, not unset.
std::array<int32_t, Pass::STATE_COUNT> makeDefaultStates() {
    return {{
        GL_BACK,                  // cull mode
        0,                        // blend
        GL_FUNC_ADD,              // blend equation
        GL_SRC_ALPHA,             // blend source
        GL_ONE_MINUS_SRC_ALPHA,   // blend destination
        GL_FUNC_ADD,              // alpha equation
        GL_SRC_ALPHA,             // alpha source
        GL_ONE_MINUS_SRC_ALPHA,   // alpha destination
        -1,                       // blend colour (all bits set)
        0,                        // depth test
        0,                        // depth write
        GL_LESS,                  // depth function
        2,                        // stencil test
        GL_ALWAYS, 0, 255, GL_KEEP, GL_KEEP, GL_KEEP, 255,  // front
        GL_ALWAYS, 0, 255, GL_KEEP, GL_KEEP, GL_KEEP, 255,  // back
    }};
}

const std::string kEmptyStage;

}  // namespace

const std::array<int32_t, Pass::STATE_COUNT>& Pass::getDefaultStates() {
    static const std::array<int32_t, STATE_COUNT> states = makeDefaultStates();
    return states;
}

// Each name followed by the decimal value (as an unsigned 32-bit integer),
// in name order without separators, hashed and combined into 0.
uint32_t Pass::computeDefinesKey(const DefineMap& defines) {
    // Example: a define A with value 1 and B with value 0 give the text A1B0 before hashing.
    std::string text;
    for (const auto& entry : defines) {
        text += entry.first;
        text += std::to_string(entry.second.asUnsignedInt());
    }
    uint32_t key = 0;
    hashCombine(key, hashString(text));
    return key;
}

// Every state starts unset, so a new pass inherits all states from its parent or from the
// defaults.
Pass::Pass() { _states.fill(-1); }

Pass::Pass(const std::string& programName, Pass* parent)
    : _programName(programName), _hashName(hashString(programName)) {
    _states.fill(-1);
    setParent(parent);
}

// The key is computed here so it matches the given defines before any define call.
Pass::Pass(const std::string& programName, const Properties& properties, const DefineMap& defines)
    : _programName(programName),
      _hashName(hashString(programName)),
      _properties(properties),
      _defines(defines),
      _definesKey(computeDefinesKey(defines)) {
    _states.fill(-1);
}

Pass::~Pass() { safeRelease(_parent); }

void Pass::setParent(Pass* parent) {
    if (parent == _parent) {
        return;
    }
    // Walks up from the new parent. If this pass is among its ancestors, the parent becomes null
    // rather than forming a loop that would make every chain walk endless.
    for (const Pass* p = parent; p != nullptr; p = p->_parent) {
        if (p == this) {
            gfxLog("W/renderer (%d): A pass cannot be its own ancestor\n", __LINE__);
            parent = nullptr;
            break;
        }
    }
    assignRetained(_parent, parent);
}

void Pass::copy(const Pass& other) {
    if (this == &other) {
        return;
    }
    _programName = other._programName;
    _hashName = other._hashName;
    // Going through setParent retains the parent and applies the cycle check.
    setParent(other._parent);
    _stage = other._stage;
    _defines = other._defines;
    _properties = other._properties;
    _definesKey = other._definesKey;
    _states = other._states;
}

void Pass::setBlend(bool enabled, uint16_t eq, uint16_t src, uint16_t dst, uint16_t alphaEq,
                    uint16_t srcAlpha, uint16_t dstAlpha, uint32_t color) {
    _states[BLEND] = enabled ? 1 : 0;
    _states[BLEND_EQ] = eq;
    _states[BLEND_SRC] = src;
    _states[BLEND_DST] = dst;
    _states[BLEND_ALPHA_EQ] = alphaEq;
    _states[BLEND_SRC_ALPHA] = srcAlpha;
    _states[BLEND_DST_ALPHA] = dstAlpha;
    _states[BLEND_COLOR] = static_cast<int32_t>(color);
}

void Pass::setDepth(bool test, bool write, uint16_t func) {
    _states[DEPTH_TEST] = test ? 1 : 0;
    _states[DEPTH_WRITE] = write ? 1 : 0;
    _states[DEPTH_FUNC] = func;
}

void Pass::setStencilFront(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp,
                           uint16_t zFailOp, uint16_t zPassOp, uint8_t writeMask) {
    // Setting either face turns the stencil test on with 1, overriding any inherited or default
    // value.
    _states[STENCIL_TEST] = 1;
    _states[STENCIL_FUNC_FRONT] = func;
    _states[STENCIL_REF_FRONT] = ref;
    _states[STENCIL_MASK_FRONT] = mask;
    _states[STENCIL_FAIL_OP_FRONT] = failOp;
    _states[STENCIL_ZFAIL_OP_FRONT] = zFailOp;
    _states[STENCIL_ZPASS_OP_FRONT] = zPassOp;
    _states[STENCIL_WRITE_MASK_FRONT] = writeMask;
}

void Pass::setStencilBack(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp,
                          uint16_t zFailOp, uint16_t zPassOp, uint8_t writeMask) {
    _states[STENCIL_TEST] = 1;
    _states[STENCIL_FUNC_BACK] = func;
    _states[STENCIL_REF_BACK] = ref;
    _states[STENCIL_MASK_BACK] = mask;
    _states[STENCIL_FAIL_OP_BACK] = failOp;
    _states[STENCIL_ZFAIL_OP_BACK] = zFailOp;
    _states[STENCIL_ZPASS_OP_BACK] = zPassOp;
    _states[STENCIL_WRITE_MASK_BACK] = writeMask;
}

int32_t Pass::getState(size_t index) const {
    if (index >= STATE_COUNT) {
        return -1;
    }
    // The nearest pass in the chain with a set value wins, so a parent never overrides its child.
    for (const Pass* p = this; p != nullptr; p = p->_parent) {
        if (p->_states[index] != -1) {
            return p->_states[index];
        }
    }
    return getDefaultStates()[index];
}

void Pass::getStates(std::array<int32_t, STATE_COUNT>& out) const {
    out = _states;
    // unset counts the slots still at -1, so the walk up the chain stops as soon as every slot is
    // filled.
    size_t unset = 0;
    for (int32_t value : out) {
        unset += value == -1 ? 1 : 0;
    }
    for (const Pass* p = _parent; p != nullptr && unset != 0; p = p->_parent) {
        for (size_t i = 0; i < STATE_COUNT; ++i) {
            if (out[i] == -1 && p->_states[i] != -1) {
                out[i] = p->_states[i];
                --unset;
            }
        }
    }
    // Example: a child that sets only cull mode, under a parent that sets only blend, gets both
    // values from the chain and every other slot from the defaults.
    if (unset != 0) {
        const std::array<int32_t, STATE_COUNT>& defaults = getDefaultStates();
        for (size_t i = 0; i < STATE_COUNT; ++i) {
            if (out[i] == -1) {
                out[i] = defaults[i];
            }
        }
    }
}

// An empty stage means unset; when no pass in the chain has one, this pass's empty stage is
// returned.
const std::string& Pass::getStage() const {
    for (const Pass* p = this; p != nullptr; p = p->_parent) {
        if (!p->_stage.empty()) {
            return p->_stage;
        }
    }
    return _stage;
}

const Value* Pass::getDefine(const std::string& name) const {
    for (const Pass* p = this; p != nullptr; p = p->_parent) {
        const auto found = p->_defines.find(name);
        if (found != p->_defines.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

// An equal value returns early, so the key is not recomputed. A change or a new name rebuilds the
// key from all of this pass's own defines.
void Pass::define(const std::string& name, const Value& value) {
    const auto found = _defines.find(name);
    if (found != _defines.end()) {
        if (found->second == value) {
            return;
        }
        found->second = value;
    } else {
        _defines.emplace(name, value);
    }
    _definesKey = computeDefinesKey(_defines);
}

const TechniqueParameter* Pass::getProperty(const std::string& name) const {
    return getProperty(hashString(name));
}

const TechniqueParameter* Pass::getProperty(uint32_t hashName) const {
    for (const Pass* p = this; p != nullptr; p = p->_parent) {
        const auto found = p->_properties.find(hashName);
        if (found != p->_properties.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

void Pass::setProperty(const std::string& name, const TechniqueParameter& property) {
    const uint32_t hash = hashString(name);
    auto found = _properties.find(hash);
    if (found != _properties.end()) {
        if (&found->second != &property) {
            found->second = property;
        }
    } else {
        _properties.emplace(hash, property);
    }
}

void Pass::setProperty(const std::string& name, void* value) {
    const uint32_t hash = hashString(name);
    auto found = _properties.find(hash);
    // A name this pass lacks is first copied from the nearest ancestor, so the override stays on
    // this pass and the parent is untouched. A name unknown to the whole chain is ignored.
    if (found == _properties.end()) {
        if (_parent == nullptr) {
            return;
        }
        const TechniqueParameter* inherited = _parent->getProperty(hash);
        if (inherited == nullptr) {
            return;
        }
        found = _properties.emplace(hash, *inherited).first;
    }
    TechniqueParameter& property = found->second;
    property.setValue(value);
    // Only a single, non-null 2D texture can affect the alpha-atlas define.
    if (property.getType() != TechniqueParameter::TEXTURE_2D ||
        property.getValue() == nullptr || property.getCount() != 1) {
        return;
    }
    const bool alphaAtlas = static_cast<Texture*>(property.getValue())->isAlphaAtlas();
    const std::string defineName = "QZ_USE_ALPHA_ATLAS_" + name;
    // The define is set when the texture is an alpha atlas, and is set to false when the chain
    // already defines it, so switching to a plain texture clears it. With neither, nothing is
    // added and the key stays as it was.
    if (alphaAtlas || getDefine(defineName) != nullptr) {
        define(defineName, Value(alphaAtlas));
    }
}

void Pass::extractDefines(uint32_t& hash, DefineList& list) const {
    // Recursing first puts the root's defines first in list and folds keys into hash from the root
    // down to this pass.
    if (_parent != nullptr) {
        _parent->extractDefines(hash, list);
    }
    hashCombine(hash, _definesKey);
    list.push_back(&_defines);
}

}  // namespace renderer
}  // namespace tarvo2d
