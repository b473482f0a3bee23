#include "renderer/scene/assembler/AssemblerBase.h"

namespace tarvo2d {
namespace renderer {

void AssemblerBase::handle(NodeProxy*, ModelBatcher*, Scene*) {}

void AssemblerBase::postHandle(NodeProxy*, ModelBatcher*, Scene*) {}

void AssemblerBase::setCustomWorldMatrix(const Mat4& matrix) {
    if (!_customWorldMatrix) {
        _customWorldMatrix = std::make_unique<Mat4>();
    }
    *_customWorldMatrix = matrix;
}

}  // namespace renderer
}  // namespace tarvo2d
