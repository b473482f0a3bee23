/*
 * Gives default, empty handle and postHandle hooks, works out the commit path from the object's
 * exact dynamic type, and records node changes filtered by what the kind writes. It also stores
 * the script dirty array, and keeps the custom world matrix at a stable heap address.
 */
#include "renderer/scene/assembler/AssemblerBase.h"

#include "renderer/scene/MemPool.h"
#include "renderer/scene/assembler/AssemblerSprite.h"

#include <typeinfo>

namespace tarvo2d {
namespace renderer {

AssemblerBase::AssemblerBase() = default;

AssemblerBase::~AssemblerBase() = default;

void AssemblerBase::handle(NodeProxy*, ModelBatcher*, Scene*) {}

void AssemblerBase::postHandle(NodeProxy*, ModelBatcher*, Scene*) {}

AssemblerBase::CommitPath AssemblerBase::classifyCommitPath() const {
    const std::type_info& type = typeid(*this);
    // An exact type match is required, so a subclass of Assembler or SimpleSprite2D gets the
    // Virtual path.
    if (type == typeid(SimpleSprite2D)) {
        return CommitPath::SimpleSprite;
    }
    if (type == typeid(Assembler)) {
        return CommitPath::Range;
    }
    return CommitPath::Virtual;
}

void AssemblerBase::takeNodeChanges(uint32_t nodeBits) {
    uint8_t owed = 0;
    // Sprites make their world vertices again on either change.
    if ((nodeBits & NODE_UNFILLED) != 0) owed |= OWED_VERTICES;
    if ((nodeBits & NODE_OPACITY_UNFILLED) != 0) owed |= OWED_OPACITY;
    // Only bits the kind writes are kept. Assembler's _writes is OWED_OPACITY, so a node move adds
    // nothing to what it owes.
    _owed |= owed & _writes;
}

void AssemblerBase::setDirty(se::Object* array) { _dirty.set(array, 4, "assembler dirty array"); }

void AssemblerBase::setUseModel(bool useModel) { _useModel = useModel; }

void AssemblerBase::clearCustomWorldMatrix() { _customWorldMatrix.reset(); }

void AssemblerBase::setCustomWorldMatrix(const Mat4& matrix) {
    if (!_customWorldMatrix) {
        // Allocated on first set only, so later sets overwrite in place and the address stays
        // valid until clear.
        _customWorldMatrix = std::make_unique<Mat4>();
    }
    *_customWorldMatrix = matrix;
}

}  // namespace renderer
}  // namespace tarvo2d
