/*
 * Holds texture code shared by all targets. The destructor deletes the GL name, the base `init`
 * rejects a null device and resets the target, and `glFilter` maps a filter and mip filter pair to
 * a GL enum through a two-row table.
 */
#include "renderer/gfx/Texture.h"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLDispatch.h"

namespace tarvo2d {
namespace renderer {

namespace {

// By filter (row) and mip filter (column: none, NEAREST, LINEAR).
constexpr GLenum kFilterTable[2][3] = {
    {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
    {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
};

}  // namespace

Texture::~Texture() {
    if (_glID == 0) {
        gfxLog("E/renderer (68): Invalid texture: %p\n", static_cast<void*>(this));
        return;
    }
    gl().DeleteTextures(1, &_glID);
}

bool Texture::init(DeviceGraphics* device) {
    if (device == nullptr) {
        return false;
    }
    _target = 0xFFFFFFFFu;
    return true;
}

GLenum Texture::glFilter(uint8_t filter, uint8_t mipFilter) {
    if (filter > 1) {
        gfxLog("W/renderer (106): Unknown filter: %u\n", static_cast<unsigned>(filter));
    } else if (mipFilter != kNoMipFilter && mipFilter != 0 && mipFilter != 1) {
        gfxLog("W/renderer (112): Unknown mipFilter: %u\n", static_cast<unsigned>(mipFilter));
    } else {
        // Column 0 means no mip filtering; otherwise the column is the mip filter plus one. Filter
        // 1 with mip filter 0 gives GL_LINEAR_MIPMAP_NEAREST; with 255 it gives GL_LINEAR.
        const int column = mipFilter == kNoMipFilter ? 0 : mipFilter + 1;
        return kFilterTable[filter][column];
    }
    // Only logged out-of-range input gets here: filter 2 with mip filter 255 yields GL_LINEAR, and
    // with mip filter 0 it yields GL_LINEAR_MIPMAP_LINEAR.
    return mipFilter == kNoMipFilter ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
}

}  // namespace renderer
}  // namespace tarvo2d
