// Binding tables of the graphics device (see the header for the pattern).
// One row per member; no hand-written checks in the bodies.
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/RenderBuffer.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/gfx/VertexBuffer.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <string>
#include <vector>

using tarvo2d::renderer::DeviceGraphics;
using tarvo2d::renderer::FrameBuffer;
using tarvo2d::renderer::GraphicsHandle;
using tarvo2d::renderer::IndexBuffer;
using tarvo2d::renderer::Program;
using tarvo2d::renderer::RenderBuffer;
using tarvo2d::renderer::RenderTarget;
using tarvo2d::renderer::Texture;
using tarvo2d::renderer::Texture2D;
using tarvo2d::renderer::VertexBuffer;

// Each class record stays null until its js_register_gfx_* function stores it through the
// out-pointer. Later registrations read their parent's record from these globals, so a parent has
// to be registered before the classes that inherit from it.
se::ScriptClass* jsb_gfx_GraphicsHandle_class = nullptr;
se::ScriptClass* jsb_gfx_RenderTarget_class = nullptr;
se::ScriptClass* jsb_gfx_RenderBuffer_class = nullptr;
se::ScriptClass* jsb_gfx_VertexBuffer_class = nullptr;
se::ScriptClass* jsb_gfx_DeviceGraphics_class = nullptr;
se::ScriptClass* jsb_gfx_Texture_class = nullptr;
se::ScriptClass* jsb_gfx_Program_class = nullptr;
se::ScriptClass* jsb_gfx_Texture2D_class = nullptr;
se::ScriptClass* jsb_gfx_IndexBuffer_class = nullptr;
se::ScriptClass* jsb_gfx_FrameBuffer_class = nullptr;

// ---- texture descriptions ------------------------------------------------------

namespace {

// The bytes of a typed array's view (read-only: uploads never write a
// script's pixels), or false.
bool typedArrayBytes(const se::Value& v, const uint8_t** data, size_t* length) {
    // Only typed arrays are accepted. A plain array, an ArrayBuffer, a string or a number all give
    // false, and *data and *length are then left unusable by the caller.
    if (!v.isObject() || !v.toObject()->isTypedArray()) {
        return false;
    }
    // The engine hands back a mutable pointer. It is stored as const in *data so that no converted
    // option can write into the script's memory.
    uint8_t* bytes = nullptr;
    // *length is filled by the engine call itself. *data is written only after that call succeeds,
    // so a failed read leaves the caller's pointer as it was.
    if (!v.toObject()->getTypedArrayData(&bytes, length)) {
        return false;
    }
    *data = bytes;
    return true;
}

// Assembles four bytes as a little-endian 32-bit word, whatever the host byte order is. For
// example, bytes 0x10 0x00 0x01 0x00 give 0x00010010, which is 65552.
uint32_t readWordLE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Eight 32-bit words make up the sub-image header, so the pixel bytes start at offset 32 of the
// typed array.
constexpr size_t kSubImageHeaderBytes = 32;

}  // namespace

// A 2D texture of at most 65535 pixels a side has at most 16 mipmap levels:
// an image list is read that far, whatever length it claims.
constexpr uint32_t kMaxTextureImages = 16;

// Fills only the fields whose keys are present and convert, so any field not given keeps the value
// *ret already held. Images are appended to ret->images rather than replacing its contents. The
// function fails only when v is not an object.
bool seval_to_TextureOptions(const se::Value& v, Texture::Options* ret) {
    if (!v.isObject()) {
        SE_LOGE("Convert parameter to TextureOption failed!\n");
        return false;
    }
    // A single Value is reused for every property read below. Each read overwrites it, so it is
    // read only in the step that fetched it.
    se::Object* obj = v.toObject();
    se::Value value;
    // The image values are kept and their bytes taken only after every
    // other read: a getter run by a later read could detach a buffer.
    std::vector<se::Value> imageValues;
    // A missing "images" key, a non-object, or an object that is not an array all leave
    // imageValues empty, and no images are added.
    if (obj->getProperty("images", &value) && value.isObject() && value.toObject()->isArray()) {
        se::Object* images = value.toObject();
        uint32_t count = 0;
        // If the array length can't be read, count stays 0 and no elements are read.
        images->getArrayLength(&count);
        // The list is capped at 16 entries. For example, an array of 20 images logs once and reads
        // entries 0 to 15; entries 16 to 19 are never touched.
        if (count > kMaxTextureImages) {
            SE_LOGE("Texture image list of %u entries: only the first %u are read\n", count, kMaxTextureImages);
            count = kMaxTextureImages;
        }
        // The element Values are held in the vector so that their typed arrays can be resolved
        // after the scalar reads below.
        imageValues.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            // A hole in the array, or a failed element read, leaves that slot as an undefined
            // Value. The loop further down then counts it as a bad image.
            images->getArrayElement(i, &imageValues[i]);
        }
    }
    // Taken whenever the key exists.
    if (obj->getProperty("genMipmaps", &value)) seval_to_boolean(value, &ret->hasMipmap);
    // Width and height are 16-bit fields. How out-of-range numbers are handled is decided by
    // seval_to_uint16.
    if (obj->getProperty("width", &value)) seval_to_uint16(value, &ret->width);
    if (obj->getProperty("height", &value)) seval_to_uint16(value, &ret->height);
    if (obj->getProperty("glInternalFormat", &value)) seval_to_uint32(value, &ret->glInternalFormat);
    if (obj->getProperty("glFormat", &value)) seval_to_uint32(value, &ret->glFormat);
    if (obj->getProperty("glType", &value)) seval_to_uint32(value, &ret->glType);
    // Taken when not undefined.
    auto defined = [obj, &value](const char* key) { return obj->getProperty(key, &value) && !value.isUndefined(); };
    // This is a scratch value. ret->anisotropy is written only when the int32 conversion succeeds,
    // so the initial 1 never reaches *ret by itself.
    int32_t anisotropy = 1;
    uint8_t filter = 0;
    // The converted int32 is cast straight to uint32 and stored.
    if (defined("anisotropy") && seval_to_int32(value, &anisotropy)) ret->anisotropy = static_cast<uint32_t>(anisotropy);
    // One scratch byte serves both minFilter and magFilter. Each field is assigned only when its
    // own conversion succeeds, so a failed magFilter read cannot copy the minFilter value.
    if (defined("minFilter") && seval_to_uint8(value, &filter)) ret->minFilter = static_cast<Texture::Filter>(filter);
    if (defined("magFilter") && seval_to_uint8(value, &filter)) ret->magFilter = static_cast<Texture::Filter>(filter);
    // Unlike the two filters above, mipFilter is converted straight into its field, with no enum
    // cast.
    if (defined("mipFilter")) seval_to_uint8(value, &ret->mipFilter);
    if (defined("wrapS")) seval_to_uint16(value, &ret->wrapS);
    if (defined("wrapT")) seval_to_uint16(value, &ret->wrapT);
    if (defined("flipY")) seval_to_boolean(value, &ret->flipY);
    if (defined("premultiplyAlpha")) seval_to_boolean(value, &ret->premultiplyAlpha);
    if (defined("compressed")) seval_to_boolean(value, &ret->compressed);
    // Bad entries are skipped rather than replaced, so later images move down by one index. For
    // example, [a, "x", b] yields two images, with b at index 1.
    bool badImage = false;
    // This runs after every other property read, so a getter run by those reads has already
    // executed by the time any buffer pointer is taken.
    for (const se::Value& element : imageValues) {
        Texture::Image image;
        size_t length = 0;
        // A null entry still takes up a mip level: it is pushed as a default-constructed Image
        // with no bytes taken from script.
        if (element.isNull()) {
            ret->images.push_back(image);
        } else if (typedArrayBytes(element, &image.data, &length) && length <= UINT32_MAX) {
            image.length = static_cast<uint32_t>(length);
            ret->images.push_back(image);
        } else {
            // Only a flag is set here, so a list with several bad entries logs a single message.
            badImage = true;
        }
    }
    if (badImage) {
        SE_LOGE("Texture image isn't a typed array object or null!\n");
    }
    // Bad images do not fail the conversion: an object argument always converts, even if some
    // fields or images were dropped.
    return true;
}

// Width and height are reset to 4 on every call. Level, flipY and premultiplyAlpha keep the
// caller's values unless their keys are present and convert. data and length are always rewritten.
bool seval_to_TextureImageOption(const se::Value& v, Texture::ImageOption* ret) {
    if (!v.isObject()) {
        SE_LOGE("Convert parameter to TextureImageOption failed!\n");
        return false;
    }
    se::Object* obj = v.toObject();
    se::Value value;
    // A missing or non-numeric width or height therefore gives 4, not whatever value *ret held
    // before.
    ret->width = 4;
    ret->height = 4;
    size_t length = 0;
    se::Value image;
    // The image Value is fetched first, but its bytes are taken only after the other reads. A
    // missing key leaves it undefined, which later gives no data.
    obj->getProperty("image", &image);
    int32_t level = 0;
    if (obj->getProperty("width", &value)) seval_to_uint16(value, &ret->width);
    if (obj->getProperty("height", &value)) seval_to_uint16(value, &ret->height);
    // Level goes through int32 and is then cast to uint32, the same way anisotropy is handled in
    // seval_to_TextureOptions.
    if (obj->getProperty("level", &value) && seval_to_int32(value, &level)) ret->level = static_cast<uint32_t>(level);
    if (obj->getProperty("flipY", &value)) seval_to_boolean(value, &ret->flipY);
    if (obj->getProperty("premultiplyAlpha", &value)) seval_to_boolean(value, &ret->premultiplyAlpha);
    // The bytes last: the reads above can run script.
    if (typedArrayBytes(image, &ret->data, &length) && length <= UINT32_MAX) {
        // This is reached only when the bytes are available and fit in 32 bits. For example, a
        // Uint8Array of 16×16 RGBA pixels gives length 1024.
        ret->length = static_cast<uint32_t>(length);
    } else {
        // A non-typed-array image, a missing image or an oversized view all leave no data and zero
        // length, and the conversion still succeeds.
        ret->data = nullptr;
        ret->length = 0;
    }
    return true;
}

// Reads everything from one typed array and copies no pixels. ret->data points just past the
// header, inside the script's buffer.
bool seval_to_TextureSubImageOption(const se::Value& v, Texture::SubImageOption* ret) {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    // An array shorter than 32 bytes fails before any header word is read, so every readWordLE
    // below stays inside the view.
    if (!v.isObject() || !typedArrayBytes(v, &bytes, &length) || length < kSubImageHeaderBytes) {
        SE_LOGE("Convert parameter to TextureSubImageOption failed!\n");
        return false;
    }
    // Word 7, at bytes 28 to 31, holds the count of pixel bytes that follow the header.
    const uint32_t pixelBytes = readWordLE(bytes + 28);
    // Since length is at least 32, the subtraction can't wrap. For example, a 96-byte array allows
    // up to 64 pixel bytes; word 7 set to 65 fails. Bytes beyond header plus word 7 are ignored.
    if (pixelBytes > length - kSubImageHeaderBytes) {
        SE_LOGE("Convert parameter to TextureSubImageOption failed!\n");
        return false;
    }
    // Each coordinate keeps only the low 16 bits of its 32-bit word. For example, a word of 70000
    // becomes 4464.
    ret->x = static_cast<uint16_t>(readWordLE(bytes));
    ret->y = static_cast<uint16_t>(readWordLE(bytes + 4));
    ret->width = static_cast<uint16_t>(readWordLE(bytes + 8));
    ret->height = static_cast<uint16_t>(readWordLE(bytes + 12));
    // Only the low 8 bits are kept for level, so a word of 256 gives level 0.
    ret->level = static_cast<uint8_t>(readWordLE(bytes + 16));
    // Any non-zero word counts as true, not just 1.
    ret->flipY = readWordLE(bytes + 20) != 0;
    ret->premultiplyAlpha = readWordLE(bytes + 24) != 0;
    ret->length = pixelBytes;
    // This pointer lasts only as long as the script's typed array and is not copied.
    ret->data = bytes + kSubImageHeaderBytes;
    return true;
}

namespace se {
namespace bind {
// These specializations route the three option types to the converters above, so table rows whose
// native methods take them need no glue function.
template <>
struct Arg<Texture::Options> {
    static bool from(const Value& v, Texture::Options* out) { return seval_to_TextureOptions(v, out); }
};
template <>
struct Arg<Texture::ImageOption> {
    static bool from(const Value& v, Texture::ImageOption* out) { return seval_to_TextureImageOption(v, out); }
};
template <>
struct Arg<Texture::SubImageOption> {
    static bool from(const Value& v, Texture::SubImageOption* out) { return seval_to_TextureSubImageOption(v, out); }
};
}  // namespace bind
}  // namespace se

namespace {

// A handle made by script `new gfx.GraphicsHandle()`: no GL object.
class PlainGraphicsHandle final : public GraphicsHandle {};

// Glue for members whose native form script cannot reach directly.
bool programInit(Program* self, DeviceGraphics* device, const std::string& vert, const std::string& frag) {
    // Converts the two script strings to C strings for Program::init. The pointers are valid only
    // for this call.
    return self->init(device, vert.c_str(), frag.c_str());
}
// Script sets the index type alone; bytes per index are a field of their own.
void indexBufferSetFormat(IndexBuffer* self, int32_t format) {
    // Reads the current bytes per index before the format changes, so that the value can be put
    // back afterwards.
    const uint32_t bytesPerIndex = self->getBytesPerIndex();
    // The script's int32 format is narrowed to 16 bits. For example, 0x1405 stays 0x1405, and
    // 0x11403 becomes 0x1403.
    self->setFormat(static_cast<uint16_t>(format));
    // Whatever setFormat does to bytes per index, the earlier value is restored. This way a
    // script's own setBytesPerIndex survives a later setFormat call.
    self->setBytesPerIndex(bytesPerIndex);
}
// The capacity record has no script form.
void deviceGetCapacity(DeviceGraphics*) {}

using BlendColorBytes = void (DeviceGraphics::*)(uint8_t, uint8_t, uint8_t, uint8_t);
using BlendColorPacked = void (DeviceGraphics::*)(uint32_t);

// ---- gfx.GraphicsHandle ----
const se::bind::Member kGraphicsHandleMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_gfx_GraphicsHandle_constructor, jsb_gfx_GraphicsHandle_class, PlainGraphicsHandle),
    SE_ROW_METHOD("getHandle", js_gfx_GraphicsHandle_getHandle, &GraphicsHandle::getHandle),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_GraphicsHandle_finalize, GraphicsHandle),
};

// ---- gfx.RenderTarget ----
const se::bind::Member kRenderTargetMembers[] = {
    SE_ROW_FINALIZER(js_tarvo2d_renderer_RenderTarget_finalize, RenderTarget),
};

// ---- gfx.RenderBuffer ----
const se::bind::Member kRenderBufferMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_gfx_RenderBuffer_constructor, jsb_gfx_RenderBuffer_class, RenderBuffer),
    SE_ROW_METHOD_AS("init", js_gfx_RenderBuffer_init, &RenderBuffer::init, void, DeviceGraphics*, int32_t, uint16_t,
                     uint16_t),
    SE_ROW_METHOD("update", js_gfx_RenderBuffer_update, &RenderBuffer::update),
    SE_ROW_FACTORY("create", js_gfx_RenderBuffer_create, &RenderBuffer::create),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_RenderBuffer_finalize, RenderBuffer),
};

// ---- gfx.VertexBuffer ----
const se::bind::Member kVertexBufferMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_gfx_VertexBuffer_constructor, jsb_gfx_VertexBuffer_class, VertexBuffer),
    SE_ROW_METHOD_AS("getUsage", js_gfx_VertexBuffer_getUsage, &VertexBuffer::getUsage, int32_t),
    SE_ROW_METHOD_AS("setUsage", js_gfx_VertexBuffer_setUsage, &VertexBuffer::setUsage, void, int32_t),
    SE_ROW_METHOD("getCount", js_gfx_VertexBuffer_getCount, &VertexBuffer::getCount),
    SE_ROW_METHOD("setCount", js_gfx_VertexBuffer_setCount, &VertexBuffer::setCount),
    SE_ROW_METHOD("getBytes", js_gfx_VertexBuffer_getBytes, &VertexBuffer::getBytes),
    SE_ROW_METHOD("destroy", js_gfx_VertexBuffer_destroy, &VertexBuffer::destroy),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_VertexBuffer_finalize, VertexBuffer),
};

// ---- gfx.Device ----
const se::bind::Member kDeviceMembers[] = {
    SE_ROW_METHOD_AS("draw", js_gfx_DeviceGraphics_draw, &DeviceGraphics::draw, void, size_t, int32_t),
    SE_ROW_METHOD("enableBlend", js_gfx_DeviceGraphics_enableBlend, &DeviceGraphics::enableBlend),
    SE_ROW_METHOD("enableDepthTest", js_gfx_DeviceGraphics_enableDepthTest, &DeviceGraphics::enableDepthTest),
    SE_ROW_METHOD("enableDepthWrite", js_gfx_DeviceGraphics_enableDepthWrite, &DeviceGraphics::enableDepthWrite),
    SE_ROW_METHOD("enableStencilTest", js_gfx_DeviceGraphics_enableStencilTest, &DeviceGraphics::enableStencilTest),
    SE_ROW_OVERLOADS("setBlendColor", js_gfx_DeviceGraphics_setBlendColor,
                     static_cast<BlendColorBytes>(&DeviceGraphics::setBlendColor),
                     static_cast<BlendColorPacked>(&DeviceGraphics::setBlendColor)),
    SE_ROW_METHOD_AS("setBlendEquation", js_gfx_DeviceGraphics_setBlendEquation, &DeviceGraphics::setBlendEquation,
                     void, int32_t),
    SE_ROW_METHOD_AS("setBlendEqSep", js_gfx_DeviceGraphics_setBlendEquationSeparate,
                     &DeviceGraphics::setBlendEquationSeparate, void, int32_t, int32_t),
    SE_ROW_METHOD_AS("setBlendFunc", js_gfx_DeviceGraphics_setBlendFunc, &DeviceGraphics::setBlendFunc, void, int32_t,
                     int32_t),
    SE_ROW_METHOD_AS("setBlendFuncSep", js_gfx_DeviceGraphics_setBlendFuncSeparate,
                     &DeviceGraphics::setBlendFuncSeparate, void, int32_t, int32_t, int32_t, int32_t),
    SE_ROW_METHOD_AS("setCullMode", js_gfx_DeviceGraphics_setCullMode, &DeviceGraphics::setCullMode, void, int32_t),
    SE_ROW_METHOD_AS("setDepthFunc", js_gfx_DeviceGraphics_setDepthFunc, &DeviceGraphics::setDepthFunc, void, int32_t),
    SE_ROW_METHOD_AS("setPrimitiveType", js_gfx_DeviceGraphics_setPrimitiveType, &DeviceGraphics::setPrimitiveType,
                     void, int32_t),
    SE_ROW_METHOD_AS("setStencilFunc", js_gfx_DeviceGraphics_setStencilFunc, &DeviceGraphics::setStencilFunc, void,
                     int32_t, int32_t, uint32_t),
    SE_ROW_METHOD_AS("setStencilFuncFront", js_gfx_DeviceGraphics_setStencilFuncFront,
                     &DeviceGraphics::setStencilFuncFront, void, int32_t, int32_t, uint32_t),
    SE_ROW_METHOD_AS("setStencilFuncBack", js_gfx_DeviceGraphics_setStencilFuncBack,
                     &DeviceGraphics::setStencilFuncBack, void, int32_t, int32_t, uint32_t),
    SE_ROW_METHOD_AS("setStencilOp", js_gfx_DeviceGraphics_setStencilOp, &DeviceGraphics::setStencilOp, void, int32_t,
                     int32_t, int32_t, uint32_t),
    SE_ROW_METHOD_AS("setStencilOpFront", js_gfx_DeviceGraphics_setStencilOpFront, &DeviceGraphics::setStencilOpFront,
                     void, int32_t, int32_t, int32_t, uint32_t),
    SE_ROW_METHOD_AS("setStencilOpBack", js_gfx_DeviceGraphics_setStencilOpBack, &DeviceGraphics::setStencilOpBack,
                     void, int32_t, int32_t, int32_t, uint32_t),
    SE_ROW_METHOD("setViewport", js_gfx_DeviceGraphics_setViewport, &DeviceGraphics::setViewport),
    SE_ROW_METHOD("setScissor", js_gfx_DeviceGraphics_setScissor, &DeviceGraphics::setScissor),
    SE_ROW_METHOD("setFrameBuffer", js_gfx_DeviceGraphics_setFrameBuffer, &DeviceGraphics::setFrameBuffer),
    SE_ROW_METHOD("setIndexBuffer", js_gfx_DeviceGraphics_setIndexBuffer, &DeviceGraphics::setIndexBuffer),
    SE_ROW_METHOD("setProgram", js_gfx_DeviceGraphics_setProgram, &DeviceGraphics::setProgram),
    SE_ROW_METHOD_DEFAULTS("setVertexBuffer", js_gfx_DeviceGraphics_setVertexBuffer,
                           &DeviceGraphics::setVertexBuffer, int(0)),
    SE_ROW_METHOD("getDrawCalls", js_gfx_DeviceGraphics_getDrawCalls, &DeviceGraphics::getDrawCalls),
    SE_ROW_METHOD("resetDrawCalls", js_gfx_DeviceGraphics_resetDrawCalls, &DeviceGraphics::resetDrawCalls),
    SE_ROW_METHOD_FN("getCapacity", js_gfx_DeviceGraphics_getCapacity, &deviceGetCapacity),
    SE_ROW_SINGLETON_GETTER("getInstance", js_gfx_DeviceGraphics_getInstance, &DeviceGraphics::getInstance),
    SE_ROW_SINGLETON_DESTROYER("destroy", js_gfx_DeviceGraphics_destroy, DeviceGraphics, &DeviceGraphics::destroy),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_DeviceGraphics_finalize, DeviceGraphics),
};

// ---- gfx.Texture ----
const se::bind::Member kTextureMembers[] = {
    SE_ROW_METHOD("getWidth", js_gfx_Texture_getWidth, &Texture::getWidth),
    SE_ROW_METHOD("getHeight", js_gfx_Texture_getHeight, &Texture::getHeight),
    SE_ROW_METHOD("getTarget", js_gfx_Texture_getTarget, &Texture::getTarget),
    SE_ROW_METHOD("isAlphaAtlas", js_gfx_Texture_isAlphaAtlas, &Texture::isAlphaAtlas),
    SE_ROW_METHOD("setAlphaAtlas", js_gfx_Texture_setAlphaAtlas, &Texture::setAlphaAtlas),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_Texture_finalize, Texture),
};

// ---- gfx.Program ----
const se::bind::Member kProgramMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_gfx_Program_constructor, jsb_gfx_Program_class, Program),
    SE_ROW_METHOD_FN("init", js_gfx_Program_init, &programInit),
    SE_ROW_METHOD("link", js_gfx_Program_link, &Program::link),
    SE_ROW_METHOD("getID", js_gfx_Program_getID, &Program::getID),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_Program_finalize, Program),
};

// ---- gfx.Texture2D ----
const se::bind::Member kTexture2DMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_gfx_Texture2D_constructor, jsb_gfx_Texture2D_class, Texture2D),
    SE_ROW_METHOD("init", js_gfx_Texture2D_init, &Texture2D::init),
    SE_ROW_METHOD("updateNative", js_gfx_Texture2D_update, &Texture2D::update),
    SE_ROW_METHOD("updateImage", js_gfx_Texture2D_updateImage, &Texture2D::updateImage),
    SE_ROW_METHOD("updateSubImageNative", js_gfx_Texture2D_updateSubImage, &Texture2D::updateSubImage),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_Texture2D_finalize, Texture2D),
};

// ---- gfx.IndexBuffer ----
const se::bind::Member kIndexBufferMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_gfx_IndexBuffer_constructor, jsb_gfx_IndexBuffer_class, IndexBuffer),
    SE_ROW_METHOD_AS("getUsage", js_gfx_IndexBuffer_getUsage, &IndexBuffer::getUsage, int32_t),
    SE_ROW_METHOD_AS("setUsage", js_gfx_IndexBuffer_setUsage, &IndexBuffer::setUsage, void, int32_t),
    SE_ROW_METHOD_FN("setFormat", js_gfx_IndexBuffer_setFormat, &indexBufferSetFormat),
    SE_ROW_METHOD("getCount", js_gfx_IndexBuffer_getCount, &IndexBuffer::getCount),
    SE_ROW_METHOD("setCount", js_gfx_IndexBuffer_setCount, &IndexBuffer::setCount),
    SE_ROW_METHOD("setBytesPerIndex", js_gfx_IndexBuffer_setBytesPerIndex, &IndexBuffer::setBytesPerIndex),
    SE_ROW_METHOD("getBytes", js_gfx_IndexBuffer_getBytes, &IndexBuffer::getBytes),
    SE_ROW_METHOD("destroy", js_gfx_IndexBuffer_destroy, &IndexBuffer::destroy),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_IndexBuffer_finalize, IndexBuffer),
};

// ---- gfx.FrameBuffer ----
const se::bind::Member kFrameBufferMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_gfx_FrameBuffer_constructor, jsb_gfx_FrameBuffer_class, FrameBuffer),
    SE_ROW_METHOD_AS("getWidth", js_gfx_FrameBuffer_getWidth, &FrameBuffer::getWidth, int32_t),
    SE_ROW_METHOD_AS("getHeight", js_gfx_FrameBuffer_getHeight, &FrameBuffer::getHeight, int32_t),
    SE_ROW_METHOD("destroy", js_gfx_FrameBuffer_destroy, &FrameBuffer::destroy),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_FrameBuffer_finalize, FrameBuffer),
};

}  // namespace

// GraphicsHandle is passed a null parent, which makes it the root that the other GL object classes
// inherit from.
bool js_register_gfx_GraphicsHandle(se::Object* ns) {
    return se::bind::defineLazyClass<GraphicsHandle>("GraphicsHandle", ns, nullptr, kGraphicsHandleMembers,
                                                     &jsb_gfx_GraphicsHandle_class);
}

bool js_register_gfx_RenderTarget(se::Object* ns) {
    // The parent record is read from the global at the time of this call, which is why
    // register_all_gfx registers GraphicsHandle first.
    return se::bind::defineLazyClass<RenderTarget>("RenderTarget", ns, jsb_gfx_GraphicsHandle_class,
                                                   kRenderTargetMembers, &jsb_gfx_RenderTarget_class);
}

bool js_register_gfx_RenderBuffer(se::Object* ns) {
    // The chain here is RenderBuffer, then RenderTarget, then GraphicsHandle, so RenderTarget must
    // be registered in between.
    return se::bind::defineLazyClass<RenderBuffer>("RenderBuffer", ns, jsb_gfx_RenderTarget_class, kRenderBufferMembers,
                                                   &jsb_gfx_RenderBuffer_class);
}

bool js_register_gfx_VertexBuffer(se::Object* ns) {
    return se::bind::defineLazyClass<VertexBuffer>("VertexBuffer", ns, jsb_gfx_GraphicsHandle_class,
                                                   kVertexBufferMembers, &jsb_gfx_VertexBuffer_class);
}

// The script name is "Device", while the record is stored in jsb_gfx_DeviceGraphics_class. It has
// no parent class.
bool js_register_gfx_Device(se::Object* ns) {
    return se::bind::defineLazyClass<DeviceGraphics>("Device", ns, nullptr, kDeviceMembers,
                                                     &jsb_gfx_DeviceGraphics_class);
}

bool js_register_gfx_Texture(se::Object* ns) {
    return se::bind::defineLazyClass<Texture>("Texture", ns, jsb_gfx_RenderTarget_class, kTextureMembers,
                                              &jsb_gfx_Texture_class);
}

bool js_register_gfx_Program(se::Object* ns) {
    return se::bind::defineLazyClass<Program>("Program", ns, jsb_gfx_GraphicsHandle_class, kProgramMembers,
                                              &jsb_gfx_Program_class);
}

bool js_register_gfx_Texture2D(se::Object* ns) {
    // The chain is Texture2D, then Texture, then RenderTarget, so this call comes after
    // js_register_gfx_Texture.
    return se::bind::defineLazyClass<Texture2D>("Texture2D", ns, jsb_gfx_Texture_class, kTexture2DMembers,
                                                &jsb_gfx_Texture2D_class);
}

bool js_register_gfx_IndexBuffer(se::Object* ns) {
    return se::bind::defineLazyClass<IndexBuffer>("IndexBuffer", ns, jsb_gfx_GraphicsHandle_class, kIndexBufferMembers,
                                                  &jsb_gfx_IndexBuffer_class);
}

bool js_register_gfx_FrameBuffer(se::Object* ns) {
    return se::bind::defineLazyClass<FrameBuffer>("FrameBuffer", ns, jsb_gfx_GraphicsHandle_class, kFrameBufferMembers,
                                                  &jsb_gfx_FrameBuffer_class);
}

bool register_all_gfx(se::Object* global) {
    // Gets the global "gfx" object, creating it if needed, and holds a reference to it until the
    // decRef below.
    se::Object* ns = se::bind::namespaceObject(global, "gfx");
    // The order of these calls follows the inheritance chains. Their results are not checked:
    // register_all_gfx goes on and returns true whatever they return.
    js_register_gfx_GraphicsHandle(ns);
    js_register_gfx_RenderTarget(ns);
    js_register_gfx_RenderBuffer(ns);
    js_register_gfx_VertexBuffer(ns);
    js_register_gfx_Device(ns);
    js_register_gfx_Texture(ns);
    js_register_gfx_Program(ns);
    js_register_gfx_Texture2D(ns);
    js_register_gfx_IndexBuffer(ns);
    js_register_gfx_FrameBuffer(ns);
    // Releases the reference taken through namespaceObject once every class has been installed on
    // the namespace.
    ns->decRef();
    return true;
}
