#include "renderer/gfx/GraphicsState.h"

#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexBuffer.h"

#include <algorithm>

namespace tarvo2d {
namespace renderer {

namespace {

constexpr size_t kInitialSlots = 10;

template <typename T>
void releaseAll(std::vector<T*>& objects) {
    for (T*& object : objects) {
        safeRelease(object);
        object = nullptr;
    }
}

// Releases the first `inUse` entries (the rest are null) and clears the bound.
template <typename T>
void releaseInUse(std::vector<T*>& objects, size_t& inUse) {
    const size_t end = std::min(inUse, objects.size());
    for (size_t i = 0; i < end; ++i) {
        safeRelease(objects[i]);
        objects[i] = nullptr;
    }
    inUse = 0;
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
    safeRelease(indexBuffer);
    indexBuffer = nullptr;
    safeRelease(program);
    program = nullptr;
}

void GraphicsState::reset() {
    // Copied from a constant record: a temporary built on the stack would be
    // stored and read back at once, which stalls on store forwarding.
    static const GraphicsStateValues kDefaults;
    static_cast<GraphicsStateValues&>(*this) = kDefaults;
    releaseInUse(vertexBuffers, _vertexBuffersInUse);
    safeRelease(indexBuffer);
    indexBuffer = nullptr;
    releaseInUse(textureUnits, _textureUnitsInUse);
    safeRelease(program);
    program = nullptr;
}

void GraphicsState::reserveTextureUnits(size_t units) {
    if (units > textureUnits.size()) {
        textureUnits.resize(units, nullptr);
    }
}

}  // namespace renderer
}  // namespace tarvo2d
