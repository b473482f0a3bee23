#include "renderer/gfx/GraphicsState.h"

#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexBuffer.h"

namespace tarvo2d {
namespace renderer {

namespace {

constexpr size_t kInitialSlots = 10;

template <typename T>
void replace(T*& slot, T* object) {
    if (slot == object) {
        return;
    }
    safeRetain(object);
    safeRelease(slot);
    slot = object;
}

template <typename T>
void releaseAll(std::vector<T*>& objects) {
    for (T*& object : objects) {
        safeRelease(object);
        object = nullptr;
    }
}

}  // namespace

GraphicsState::GraphicsState()
    : vertexBuffers(kInitialSlots, nullptr),
      vertexBufferOffsets(kInitialSlots, 0),
      textureUnits(kInitialSlots, nullptr) {
    reset();
}

GraphicsState::~GraphicsState() {
    releaseAll(vertexBuffers);
    releaseAll(textureUnits);
    replace<IndexBuffer>(indexBuffer, nullptr);
    replace<Program>(program, nullptr);
}

void GraphicsState::reset() {
    blend = false;
    blendSeparation = false;
    blendColor = 0xFFFFFFFFu;
    blendEq = GL_FUNC_ADD;
    blendAlphaEq = GL_FUNC_ADD;
    blendSrc = GL_ONE;
    blendDst = GL_ZERO;
    blendSrcAlpha = GL_ONE;
    blendDstAlpha = GL_ZERO;
    depthTest = false;
    depthWrite = false;
    depthFunc = GL_LESS;
    stencilTest = false;
    stencilSeparation = false;
    stencilFuncFront = GL_ALWAYS;
    stencilRefFront = 0;
    stencilMaskFront = 0xFF;
    stencilFailOpFront = GL_KEEP;
    stencilZFailOpFront = GL_KEEP;
    stencilZPassOpFront = GL_KEEP;
    stencilWriteMaskFront = 0xFF;
    stencilFuncBack = GL_ALWAYS;
    stencilRefBack = 0;
    stencilMaskBack = 0xFF;
    stencilFailOpBack = GL_KEEP;
    stencilZFailOpBack = GL_KEEP;
    stencilZPassOpBack = GL_KEEP;
    stencilWriteMaskBack = 0xFF;
    cullMode = GL_BACK;
    primitiveType = GL_TRIANGLES;
    maxStream = -1;
    releaseAll(vertexBuffers);
    replace<IndexBuffer>(indexBuffer, nullptr);
    releaseAll(textureUnits);
    replace<Program>(program, nullptr);
}

void GraphicsState::setVertexBuffer(size_t stream, VertexBuffer* buffer) {
    if (stream >= vertexBuffers.size()) {
        vertexBuffers.resize(stream + 1, nullptr);
    }
    replace(vertexBuffers[stream], buffer);
}

VertexBuffer* GraphicsState::getVertexBuffer(size_t stream) const {
    return stream < vertexBuffers.size() ? vertexBuffers[stream] : nullptr;
}

void GraphicsState::setVertexBufferOffset(size_t stream, int32_t offset) {
    if (stream >= vertexBufferOffsets.size()) {
        vertexBufferOffsets.resize(stream + 1, 0);
    }
    vertexBufferOffsets[stream] = offset;
}

int32_t GraphicsState::getVertexBufferOffset(size_t stream) const {
    return stream < vertexBufferOffsets.size() ? vertexBufferOffsets[stream] : 0;
}

void GraphicsState::setIndexBuffer(IndexBuffer* buffer) { replace(indexBuffer, buffer); }

void GraphicsState::setTexture(size_t unit, Texture* texture) {
    if (unit >= textureUnits.size()) {
        textureUnits.resize(unit + 1, nullptr);
    }
    replace(textureUnits[unit], texture);
}

Texture* GraphicsState::getTexture(size_t unit) const {
    return unit < textureUnits.size() ? textureUnits[unit] : nullptr;
}

void GraphicsState::setProgram(Program* newProgram) { replace(program, newProgram); }

void GraphicsState::reserveTextureUnits(size_t units) {
    if (units > textureUnits.size()) {
        textureUnits.resize(units, nullptr);
    }
}

}  // namespace renderer
}  // namespace tarvo2d
