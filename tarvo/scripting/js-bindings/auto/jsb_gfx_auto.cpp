// Generated-style binding tables of the graphics device (see the header for
// the pattern). One line per member; no hand-written checks in the bodies.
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

se::Object* jsb_gfx_GraphicsHandle_proto = nullptr;
se::ScriptClass* jsb_gfx_GraphicsHandle_class = nullptr;
se::Object* jsb_gfx_RenderTarget_proto = nullptr;
se::ScriptClass* jsb_gfx_RenderTarget_class = nullptr;
se::Object* jsb_gfx_RenderBuffer_proto = nullptr;
se::ScriptClass* jsb_gfx_RenderBuffer_class = nullptr;
se::Object* jsb_gfx_VertexBuffer_proto = nullptr;
se::ScriptClass* jsb_gfx_VertexBuffer_class = nullptr;
se::Object* jsb_gfx_DeviceGraphics_proto = nullptr;
se::ScriptClass* jsb_gfx_DeviceGraphics_class = nullptr;
se::Object* jsb_gfx_Texture_proto = nullptr;
se::ScriptClass* jsb_gfx_Texture_class = nullptr;
se::Object* jsb_gfx_Program_proto = nullptr;
se::ScriptClass* jsb_gfx_Program_class = nullptr;
se::Object* jsb_gfx_Texture2D_proto = nullptr;
se::ScriptClass* jsb_gfx_Texture2D_class = nullptr;
se::Object* jsb_gfx_IndexBuffer_proto = nullptr;
se::ScriptClass* jsb_gfx_IndexBuffer_class = nullptr;
se::Object* jsb_gfx_FrameBuffer_proto = nullptr;
se::ScriptClass* jsb_gfx_FrameBuffer_class = nullptr;

// ---- texture descriptions ------------------------------------------------------

namespace {

// The bytes of a typed array's view, or false.
bool typedArrayBytes(const se::Value& v, uint8_t** data, size_t* length) {
    if (!v.isObject() || !v.toObject()->isTypedArray()) {
        return false;
    }
    return v.toObject()->getTypedArrayData(data, length);
}

uint32_t readWordLE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kSubImageHeaderBytes = 32;

}  // namespace

// A 2D texture of at most 65535 pixels a side has at most 16 mipmap levels:
// an image list is read that far, whatever length it claims.
constexpr uint32_t kMaxTextureImages = 16;

bool seval_to_TextureOptions(const se::Value& v, Texture::Options* ret) {
    if (!v.isObject()) {
        SE_LOGE("Convert parameter to TextureOption failed!\n");
        return false;
    }
    se::Object* obj = v.toObject();
    se::Value value;
    // The image values are kept and their bytes taken only after every
    // other read: a getter run by a later read could detach a buffer.
    std::vector<se::Value> imageValues;
    if (obj->getProperty("images", &value) && value.isObject() && value.toObject()->isArray()) {
        se::Object* images = value.toObject();
        uint32_t count = 0;
        images->getArrayLength(&count);
        if (count > kMaxTextureImages) {
            SE_LOGE("Texture image list of %u entries: only the first %u are read\n", count, kMaxTextureImages);
            count = kMaxTextureImages;
        }
        imageValues.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            images->getArrayElement(i, &imageValues[i]);
        }
    }
    // Taken whenever the key exists.
    if (obj->getProperty("genMipmaps", &value)) seval_to_boolean(value, &ret->hasMipmap);
    if (obj->getProperty("width", &value)) seval_to_uint16(value, &ret->width);
    if (obj->getProperty("height", &value)) seval_to_uint16(value, &ret->height);
    if (obj->getProperty("glInternalFormat", &value)) seval_to_uint32(value, &ret->glInternalFormat);
    if (obj->getProperty("glFormat", &value)) seval_to_uint32(value, &ret->glFormat);
    if (obj->getProperty("glType", &value)) seval_to_uint32(value, &ret->glType);
    // Taken when not undefined.
    auto defined = [obj, &value](const char* key) { return obj->getProperty(key, &value) && !value.isUndefined(); };
    int32_t anisotropy = 1;
    uint8_t filter = 0;
    if (defined("anisotropy") && seval_to_int32(value, &anisotropy)) ret->anisotropy = static_cast<uint32_t>(anisotropy);
    if (defined("minFilter") && seval_to_uint8(value, &filter)) ret->minFilter = static_cast<Texture::Filter>(filter);
    if (defined("magFilter") && seval_to_uint8(value, &filter)) ret->magFilter = static_cast<Texture::Filter>(filter);
    if (defined("mipFilter")) seval_to_uint8(value, &ret->mipFilter);
    if (defined("wrapS")) seval_to_uint16(value, &ret->wrapS);
    if (defined("wrapT")) seval_to_uint16(value, &ret->wrapT);
    if (defined("flipY")) seval_to_boolean(value, &ret->flipY);
    if (defined("premultiplyAlpha")) seval_to_boolean(value, &ret->premultiplyAlpha);
    if (defined("compressed")) seval_to_boolean(value, &ret->compressed);
    bool badImage = false;
    for (const se::Value& element : imageValues) {
        Texture::Image image;
        size_t length = 0;
        if (element.isNull()) {
            ret->images.push_back(image);
        } else if (typedArrayBytes(element, &image.data, &length) && length <= UINT32_MAX) {
            image.length = static_cast<uint32_t>(length);
            ret->images.push_back(image);
        } else {
            badImage = true;
        }
    }
    if (badImage) {
        SE_LOGE("Texture image isn't a typed array object or null!\n");
    }
    return true;
}

bool seval_to_TextureImageOption(const se::Value& v, Texture::ImageOption* ret) {
    if (!v.isObject()) {
        SE_LOGE("Convert parameter to TextureImageOption failed!\n");
        return false;
    }
    se::Object* obj = v.toObject();
    se::Value value;
    ret->width = 4;
    ret->height = 4;
    size_t length = 0;
    se::Value image;
    obj->getProperty("image", &image);
    int32_t level = 0;
    if (obj->getProperty("width", &value)) seval_to_uint16(value, &ret->width);
    if (obj->getProperty("height", &value)) seval_to_uint16(value, &ret->height);
    if (obj->getProperty("level", &value) && seval_to_int32(value, &level)) ret->level = static_cast<uint32_t>(level);
    if (obj->getProperty("flipY", &value)) seval_to_boolean(value, &ret->flipY);
    if (obj->getProperty("premultiplyAlpha", &value)) seval_to_boolean(value, &ret->premultiplyAlpha);
    // The bytes last: the reads above can run script.
    if (typedArrayBytes(image, &ret->data, &length) && length <= UINT32_MAX) {
        ret->length = static_cast<uint32_t>(length);
    } else {
        ret->data = nullptr;
        ret->length = 0;
    }
    return true;
}

bool seval_to_TextureSubImageOption(const se::Value& v, Texture::SubImageOption* ret) {
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!v.isObject() || !typedArrayBytes(v, &bytes, &length) || length < kSubImageHeaderBytes) {
        SE_LOGE("Convert parameter to TextureSubImageOption failed!\n");
        return false;
    }
    const uint32_t pixelBytes = readWordLE(bytes + 28);
    if (pixelBytes > length - kSubImageHeaderBytes) {
        SE_LOGE("Convert parameter to TextureSubImageOption failed!\n");
        return false;
    }
    ret->x = static_cast<uint16_t>(readWordLE(bytes));
    ret->y = static_cast<uint16_t>(readWordLE(bytes + 4));
    ret->width = static_cast<uint16_t>(readWordLE(bytes + 8));
    ret->height = static_cast<uint16_t>(readWordLE(bytes + 12));
    ret->level = static_cast<uint8_t>(readWordLE(bytes + 16));
    ret->flipY = readWordLE(bytes + 20) != 0;
    ret->premultiplyAlpha = readWordLE(bytes + 24) != 0;
    ret->length = pixelBytes;
    ret->data = bytes + kSubImageHeaderBytes;
    return true;
}

namespace se {
namespace bind {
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
    return self->init(device, vert.c_str(), frag.c_str());
}
// Script sets the index type alone; bytes per index are a field of their own.
void indexBufferSetFormat(IndexBuffer* self, int32_t format) {
    const uint32_t bytesPerIndex = self->getBytesPerIndex();
    self->setFormat(static_cast<uint16_t>(format));
    self->setBytesPerIndex(bytesPerIndex);
}
// The capacity record has no script form.
void deviceGetCapacity(DeviceGraphics*) {}

using BlendColorBytes = void (DeviceGraphics::*)(uint8_t, uint8_t, uint8_t, uint8_t);
using BlendColorPacked = void (DeviceGraphics::*)(uint32_t);

// ---- gfx.GraphicsHandle ----
SE_FINALIZER(js_tarvo2d_renderer_GraphicsHandle_finalize, GraphicsHandle)
SE_CONSTRUCTOR_DEFAULT(js_gfx_GraphicsHandle_constructor, jsb_gfx_GraphicsHandle_class,
                       js_tarvo2d_renderer_GraphicsHandle_finalize, PlainGraphicsHandle)
SE_METHOD(js_gfx_GraphicsHandle_getHandle, &GraphicsHandle::getHandle)

// ---- gfx.RenderTarget ----
SE_FINALIZER(js_tarvo2d_renderer_RenderTarget_finalize, RenderTarget)

// ---- gfx.RenderBuffer ----
SE_FINALIZER(js_tarvo2d_renderer_RenderBuffer_finalize, RenderBuffer)
SE_CONSTRUCTOR_DEFAULT(js_gfx_RenderBuffer_constructor, jsb_gfx_RenderBuffer_class,
                       js_tarvo2d_renderer_RenderBuffer_finalize, RenderBuffer)
SE_METHOD_AS(js_gfx_RenderBuffer_init, &RenderBuffer::init, void, DeviceGraphics*, int32_t, uint16_t, uint16_t)
SE_METHOD(js_gfx_RenderBuffer_update, &RenderBuffer::update)
SE_FACTORY(js_gfx_RenderBuffer_create, &RenderBuffer::create)

// ---- gfx.VertexBuffer ----
SE_FINALIZER(js_tarvo2d_renderer_VertexBuffer_finalize, VertexBuffer)
SE_CONSTRUCTOR_DEFAULT(js_gfx_VertexBuffer_constructor, jsb_gfx_VertexBuffer_class,
                       js_tarvo2d_renderer_VertexBuffer_finalize, VertexBuffer)
SE_METHOD_AS(js_gfx_VertexBuffer_getUsage, &VertexBuffer::getUsage, int32_t)
SE_METHOD_AS(js_gfx_VertexBuffer_setUsage, &VertexBuffer::setUsage, void, int32_t)
SE_METHOD(js_gfx_VertexBuffer_getCount, &VertexBuffer::getCount)
SE_METHOD(js_gfx_VertexBuffer_setCount, &VertexBuffer::setCount)
SE_METHOD(js_gfx_VertexBuffer_getBytes, &VertexBuffer::getBytes)
SE_METHOD(js_gfx_VertexBuffer_destroy, &VertexBuffer::destroy)

// ---- gfx.Device ----
SE_SINGLETON_GETTER(js_gfx_DeviceGraphics_getInstance, &DeviceGraphics::getInstance)
SE_SINGLETON_DESTROYER(js_gfx_DeviceGraphics_destroy, DeviceGraphics, &DeviceGraphics::destroy)
SE_METHOD_AS(js_gfx_DeviceGraphics_draw, &DeviceGraphics::draw, void, size_t, int32_t)
SE_METHOD(js_gfx_DeviceGraphics_enableBlend, &DeviceGraphics::enableBlend)
SE_METHOD(js_gfx_DeviceGraphics_enableDepthTest, &DeviceGraphics::enableDepthTest)
SE_METHOD(js_gfx_DeviceGraphics_enableDepthWrite, &DeviceGraphics::enableDepthWrite)
SE_METHOD(js_gfx_DeviceGraphics_enableStencilTest, &DeviceGraphics::enableStencilTest)
SE_METHOD_OVERLOADS(js_gfx_DeviceGraphics_setBlendColor, static_cast<BlendColorBytes>(&DeviceGraphics::setBlendColor),
                    static_cast<BlendColorPacked>(&DeviceGraphics::setBlendColor))
SE_METHOD_AS(js_gfx_DeviceGraphics_setBlendEquation, &DeviceGraphics::setBlendEquation, void, int32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setBlendEquationSeparate, &DeviceGraphics::setBlendEquationSeparate, void, int32_t,
             int32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setBlendFunc, &DeviceGraphics::setBlendFunc, void, int32_t, int32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setBlendFuncSeparate, &DeviceGraphics::setBlendFuncSeparate, void, int32_t, int32_t,
             int32_t, int32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setCullMode, &DeviceGraphics::setCullMode, void, int32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setDepthFunc, &DeviceGraphics::setDepthFunc, void, int32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setPrimitiveType, &DeviceGraphics::setPrimitiveType, void, int32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setStencilFunc, &DeviceGraphics::setStencilFunc, void, int32_t, int32_t, uint32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setStencilFuncFront, &DeviceGraphics::setStencilFuncFront, void, int32_t, int32_t,
             uint32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setStencilFuncBack, &DeviceGraphics::setStencilFuncBack, void, int32_t, int32_t,
             uint32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setStencilOp, &DeviceGraphics::setStencilOp, void, int32_t, int32_t, int32_t,
             uint32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setStencilOpFront, &DeviceGraphics::setStencilOpFront, void, int32_t, int32_t,
             int32_t, uint32_t)
SE_METHOD_AS(js_gfx_DeviceGraphics_setStencilOpBack, &DeviceGraphics::setStencilOpBack, void, int32_t, int32_t,
             int32_t, uint32_t)
SE_METHOD(js_gfx_DeviceGraphics_setViewport, &DeviceGraphics::setViewport)
SE_METHOD(js_gfx_DeviceGraphics_setScissor, &DeviceGraphics::setScissor)
SE_METHOD(js_gfx_DeviceGraphics_setFrameBuffer, &DeviceGraphics::setFrameBuffer)
SE_METHOD(js_gfx_DeviceGraphics_setIndexBuffer, &DeviceGraphics::setIndexBuffer)
SE_METHOD(js_gfx_DeviceGraphics_setProgram, &DeviceGraphics::setProgram)
SE_METHOD_DEFAULTS(js_gfx_DeviceGraphics_setVertexBuffer, &DeviceGraphics::setVertexBuffer, int(0))
SE_METHOD(js_gfx_DeviceGraphics_getDrawCalls, &DeviceGraphics::getDrawCalls)
SE_METHOD(js_gfx_DeviceGraphics_resetDrawCalls, &DeviceGraphics::resetDrawCalls)
SE_METHOD_FN(js_gfx_DeviceGraphics_getCapacity, &deviceGetCapacity)

// ---- gfx.Texture ----
SE_FINALIZER(js_tarvo2d_renderer_Texture_finalize, Texture)
SE_METHOD(js_gfx_Texture_getWidth, &Texture::getWidth)
SE_METHOD(js_gfx_Texture_getHeight, &Texture::getHeight)
SE_METHOD(js_gfx_Texture_getTarget, &Texture::getTarget)
SE_METHOD(js_gfx_Texture_isAlphaAtlas, &Texture::isAlphaAtlas)
SE_METHOD(js_gfx_Texture_setAlphaAtlas, &Texture::setAlphaAtlas)

// ---- gfx.Program ----
SE_FINALIZER(js_tarvo2d_renderer_Program_finalize, Program)
SE_CONSTRUCTOR_DEFAULT(js_gfx_Program_constructor, jsb_gfx_Program_class, js_tarvo2d_renderer_Program_finalize,
                       Program)
SE_METHOD_FN(js_gfx_Program_init, &programInit)
SE_METHOD(js_gfx_Program_link, &Program::link)
SE_METHOD(js_gfx_Program_getID, &Program::getID)

// ---- gfx.Texture2D ----
SE_FINALIZER(js_tarvo2d_renderer_Texture2D_finalize, Texture2D)
SE_CONSTRUCTOR_DEFAULT(js_gfx_Texture2D_constructor, jsb_gfx_Texture2D_class, js_tarvo2d_renderer_Texture2D_finalize,
                       Texture2D)
SE_METHOD(js_gfx_Texture2D_init, &Texture2D::init)
SE_METHOD(js_gfx_Texture2D_update, &Texture2D::update)
SE_METHOD(js_gfx_Texture2D_updateImage, &Texture2D::updateImage)
SE_METHOD(js_gfx_Texture2D_updateSubImage, &Texture2D::updateSubImage)

// ---- gfx.IndexBuffer ----
SE_FINALIZER(js_tarvo2d_renderer_IndexBuffer_finalize, IndexBuffer)
SE_CONSTRUCTOR_DEFAULT(js_gfx_IndexBuffer_constructor, jsb_gfx_IndexBuffer_class,
                       js_tarvo2d_renderer_IndexBuffer_finalize, IndexBuffer)
SE_METHOD_AS(js_gfx_IndexBuffer_getUsage, &IndexBuffer::getUsage, int32_t)
SE_METHOD_AS(js_gfx_IndexBuffer_setUsage, &IndexBuffer::setUsage, void, int32_t)
SE_METHOD_FN(js_gfx_IndexBuffer_setFormat, &indexBufferSetFormat)
SE_METHOD(js_gfx_IndexBuffer_getCount, &IndexBuffer::getCount)
SE_METHOD(js_gfx_IndexBuffer_setCount, &IndexBuffer::setCount)
SE_METHOD(js_gfx_IndexBuffer_setBytesPerIndex, &IndexBuffer::setBytesPerIndex)
SE_METHOD(js_gfx_IndexBuffer_getBytes, &IndexBuffer::getBytes)
SE_METHOD(js_gfx_IndexBuffer_destroy, &IndexBuffer::destroy)

// ---- gfx.FrameBuffer ----
SE_FINALIZER(js_tarvo2d_renderer_FrameBuffer_finalize, FrameBuffer)
SE_CONSTRUCTOR_DEFAULT(js_gfx_FrameBuffer_constructor, jsb_gfx_FrameBuffer_class,
                       js_tarvo2d_renderer_FrameBuffer_finalize, FrameBuffer)
SE_METHOD_AS(js_gfx_FrameBuffer_getWidth, &FrameBuffer::getWidth, int32_t)
SE_METHOD_AS(js_gfx_FrameBuffer_getHeight, &FrameBuffer::getHeight, int32_t)
SE_METHOD(js_gfx_FrameBuffer_destroy, &FrameBuffer::destroy)

// Steps after the members are defined: install, registry entry, references.
template <typename T>
void installClass(se::ScriptClass* cls, se::ScriptClass** classRef, se::Object** protoRef) {
    cls->install();
    ClassTypeRegistry::registerClass<T>(cls);
    *protoRef = cls->getProto();
    *classRef = cls;
}

}  // namespace

bool js_register_gfx_GraphicsHandle(se::Object* ns) {
    auto* cls = se::ScriptClass::create("GraphicsHandle", ns, nullptr, _SE(js_gfx_GraphicsHandle_constructor));
    cls->defineFunction("getHandle", _SE(js_gfx_GraphicsHandle_getHandle));
    cls->defineFinalizeFunction(_SE(js_tarvo2d_renderer_GraphicsHandle_finalize));
    installClass<GraphicsHandle>(cls, &jsb_gfx_GraphicsHandle_class, &jsb_gfx_GraphicsHandle_proto);
    return true;
}

bool js_register_gfx_RenderTarget(se::Object* ns) {
    auto* cls = se::ScriptClass::create("RenderTarget", ns, jsb_gfx_GraphicsHandle_proto, nullptr);
    cls->defineFinalizeFunction(_SE(js_tarvo2d_renderer_RenderTarget_finalize));
    installClass<RenderTarget>(cls, &jsb_gfx_RenderTarget_class, &jsb_gfx_RenderTarget_proto);
    return true;
}

bool js_register_gfx_RenderBuffer(se::Object* ns) {
    auto* cls = se::ScriptClass::create("RenderBuffer", ns, jsb_gfx_RenderTarget_proto,
                                        _SE(js_gfx_RenderBuffer_constructor));
    cls->defineFunction("init", _SE(js_gfx_RenderBuffer_init));
    cls->defineFunction("update", _SE(js_gfx_RenderBuffer_update));
    cls->defineStaticFunction("create", _SE(js_gfx_RenderBuffer_create));
    cls->defineFinalizeFunction(_SE(js_tarvo2d_renderer_RenderBuffer_finalize));
    installClass<RenderBuffer>(cls, &jsb_gfx_RenderBuffer_class, &jsb_gfx_RenderBuffer_proto);
    return true;
}

bool js_register_gfx_VertexBuffer(se::Object* ns) {
    auto* cls = se::ScriptClass::create("VertexBuffer", ns, jsb_gfx_GraphicsHandle_proto,
                                        _SE(js_gfx_VertexBuffer_constructor));
    cls->defineFunction("getUsage", _SE(js_gfx_VertexBuffer_getUsage));
    cls->defineFunction("setUsage", _SE(js_gfx_VertexBuffer_setUsage));
    cls->defineFunction("getCount", _SE(js_gfx_VertexBuffer_getCount));
    cls->defineFunction("setCount", _SE(js_gfx_VertexBuffer_setCount));
    cls->defineFunction("getBytes", _SE(js_gfx_VertexBuffer_getBytes));
    cls->defineFunction("destroy", _SE(js_gfx_VertexBuffer_destroy));
    cls->defineFinalizeFunction(_SE(js_tarvo2d_renderer_VertexBuffer_finalize));
    installClass<VertexBuffer>(cls, &jsb_gfx_VertexBuffer_class, &jsb_gfx_VertexBuffer_proto);
    return true;
}

bool js_register_gfx_Device(se::Object* ns) {
    auto* cls = se::ScriptClass::create("Device", ns, nullptr, nullptr);
    cls->defineFunction("draw", _SE(js_gfx_DeviceGraphics_draw));
    cls->defineFunction("enableBlend", _SE(js_gfx_DeviceGraphics_enableBlend));
    cls->defineFunction("enableDepthTest", _SE(js_gfx_DeviceGraphics_enableDepthTest));
    cls->defineFunction("enableDepthWrite", _SE(js_gfx_DeviceGraphics_enableDepthWrite));
    cls->defineFunction("enableStencilTest", _SE(js_gfx_DeviceGraphics_enableStencilTest));
    cls->defineFunction("setBlendColor", _SE(js_gfx_DeviceGraphics_setBlendColor));
    cls->defineFunction("setBlendEquation", _SE(js_gfx_DeviceGraphics_setBlendEquation));
    cls->defineFunction("setBlendEqSep", _SE(js_gfx_DeviceGraphics_setBlendEquationSeparate));
    cls->defineFunction("setBlendFunc", _SE(js_gfx_DeviceGraphics_setBlendFunc));
    cls->defineFunction("setBlendFuncSep", _SE(js_gfx_DeviceGraphics_setBlendFuncSeparate));
    cls->defineFunction("setCullMode", _SE(js_gfx_DeviceGraphics_setCullMode));
    cls->defineFunction("setDepthFunc", _SE(js_gfx_DeviceGraphics_setDepthFunc));
    cls->defineFunction("setPrimitiveType", _SE(js_gfx_DeviceGraphics_setPrimitiveType));
    cls->defineFunction("setStencilFunc", _SE(js_gfx_DeviceGraphics_setStencilFunc));
    cls->defineFunction("setStencilFuncFront", _SE(js_gfx_DeviceGraphics_setStencilFuncFront));
    cls->defineFunction("setStencilFuncBack", _SE(js_gfx_DeviceGraphics_setStencilFuncBack));
    cls->defineFunction("setStencilOp", _SE(js_gfx_DeviceGraphics_setStencilOp));
    cls->defineFunction("setStencilOpFront", _SE(js_gfx_DeviceGraphics_setStencilOpFront));
    cls->defineFunction("setStencilOpBack", _SE(js_gfx_DeviceGraphics_setStencilOpBack));
    cls->defineFunction("setViewport", _SE(js_gfx_DeviceGraphics_setViewport));
    cls->defineFunction("setScissor", _SE(js_gfx_DeviceGraphics_setScissor));
    cls->defineFunction("setFrameBuffer", _SE(js_gfx_DeviceGraphics_setFrameBuffer));
    cls->defineFunction("setIndexBuffer", _SE(js_gfx_DeviceGraphics_setIndexBuffer));
    cls->defineFunction("setProgram", _SE(js_gfx_DeviceGraphics_setProgram));
    cls->defineFunction("setVertexBuffer", _SE(js_gfx_DeviceGraphics_setVertexBuffer));
    cls->defineFunction("getDrawCalls", _SE(js_gfx_DeviceGraphics_getDrawCalls));
    cls->defineFunction("resetDrawCalls", _SE(js_gfx_DeviceGraphics_resetDrawCalls));
    cls->defineFunction("getCapacity", _SE(js_gfx_DeviceGraphics_getCapacity));
    cls->defineStaticFunction("getInstance", _SE(js_gfx_DeviceGraphics_getInstance));
    cls->defineStaticFunction("destroy", _SE(js_gfx_DeviceGraphics_destroy));
    installClass<DeviceGraphics>(cls, &jsb_gfx_DeviceGraphics_class, &jsb_gfx_DeviceGraphics_proto);
    return true;
}

bool js_register_gfx_Texture(se::Object* ns) {
    auto* cls = se::ScriptClass::create("Texture", ns, jsb_gfx_RenderTarget_proto, nullptr);
    cls->defineFunction("getWidth", _SE(js_gfx_Texture_getWidth));
    cls->defineFunction("getHeight", _SE(js_gfx_Texture_getHeight));
    cls->defineFunction("getTarget", _SE(js_gfx_Texture_getTarget));
    cls->defineFunction("isAlphaAtlas", _SE(js_gfx_Texture_isAlphaAtlas));
    cls->defineFunction("setAlphaAtlas", _SE(js_gfx_Texture_setAlphaAtlas));
    cls->defineFinalizeFunction(_SE(js_tarvo2d_renderer_Texture_finalize));
    installClass<Texture>(cls, &jsb_gfx_Texture_class, &jsb_gfx_Texture_proto);
    return true;
}

bool js_register_gfx_Program(se::Object* ns) {
    auto* cls = se::ScriptClass::create("Program", ns, jsb_gfx_GraphicsHandle_proto, _SE(js_gfx_Program_constructor));
    cls->defineFunction("init", _SE(js_gfx_Program_init));
    cls->defineFunction("link", _SE(js_gfx_Program_link));
    cls->defineFunction("getID", _SE(js_gfx_Program_getID));
    cls->defineFinalizeFunction(_SE(js_tarvo2d_renderer_Program_finalize));
    installClass<Program>(cls, &jsb_gfx_Program_class, &jsb_gfx_Program_proto);
    return true;
}

bool js_register_gfx_Texture2D(se::Object* ns) {
    auto* cls = se::ScriptClass::create("Texture2D", ns, jsb_gfx_Texture_proto, _SE(js_gfx_Texture2D_constructor));
    cls->defineFunction("init", _SE(js_gfx_Texture2D_init));
    cls->defineFunction("updateNative", _SE(js_gfx_Texture2D_update));
    cls->defineFunction("updateImage", _SE(js_gfx_Texture2D_updateImage));
    cls->defineFunction("updateSubImageNative", _SE(js_gfx_Texture2D_updateSubImage));
    cls->defineFinalizeFunction(_SE(js_tarvo2d_renderer_Texture2D_finalize));
    installClass<Texture2D>(cls, &jsb_gfx_Texture2D_class, &jsb_gfx_Texture2D_proto);
    return true;
}

bool js_register_gfx_IndexBuffer(se::Object* ns) {
    auto* cls = se::ScriptClass::create("IndexBuffer", ns, jsb_gfx_GraphicsHandle_proto,
                                        _SE(js_gfx_IndexBuffer_constructor));
    cls->defineFunction("getUsage", _SE(js_gfx_IndexBuffer_getUsage));
    cls->defineFunction("setUsage", _SE(js_gfx_IndexBuffer_setUsage));
    cls->defineFunction("setFormat", _SE(js_gfx_IndexBuffer_setFormat));
    cls->defineFunction("getCount", _SE(js_gfx_IndexBuffer_getCount));
    cls->defineFunction("setCount", _SE(js_gfx_IndexBuffer_setCount));
    cls->defineFunction("setBytesPerIndex", _SE(js_gfx_IndexBuffer_setBytesPerIndex));
    cls->defineFunction("getBytes", _SE(js_gfx_IndexBuffer_getBytes));
    cls->defineFunction("destroy", _SE(js_gfx_IndexBuffer_destroy));
    cls->defineFinalizeFunction(_SE(js_tarvo2d_renderer_IndexBuffer_finalize));
    installClass<IndexBuffer>(cls, &jsb_gfx_IndexBuffer_class, &jsb_gfx_IndexBuffer_proto);
    return true;
}

bool js_register_gfx_FrameBuffer(se::Object* ns) {
    auto* cls = se::ScriptClass::create("FrameBuffer", ns, jsb_gfx_GraphicsHandle_proto,
                                        _SE(js_gfx_FrameBuffer_constructor));
    cls->defineFunction("getWidth", _SE(js_gfx_FrameBuffer_getWidth));
    cls->defineFunction("getHeight", _SE(js_gfx_FrameBuffer_getHeight));
    cls->defineFunction("destroy", _SE(js_gfx_FrameBuffer_destroy));
    cls->defineFinalizeFunction(_SE(js_tarvo2d_renderer_FrameBuffer_finalize));
    installClass<FrameBuffer>(cls, &jsb_gfx_FrameBuffer_class, &jsb_gfx_FrameBuffer_proto);
    return true;
}

bool register_all_gfx(se::Object* global) {
    se::Object* ns = se::bind::namespaceObject(global, "gfx");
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
    ns->decRef();
    return true;
}
