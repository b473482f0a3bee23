/*
 * Extends the script `gfx` namespace with a VertexFormatNative class built from script element
 * descriptions, and adds hand-written methods and properties to the device, vertex buffer, index
 * buffer and frame buffer prototypes that register_all_gfx stored. Each binding finds its native
 * object through nativeThis, converts the arguments and calls into the renderer. Several bindings
 * fetch the native object again, or take typed-array pointers, only after conversions that can run
 * script, because property getters or valueOf can destroy the native. `init` gives each buffer a
 * data callback that reads `_data` from the buffer's script object at call time.
 * register_all_gfx_manual must run after register_all_gfx.
 */
#include "scripting/js-bindings/manual/jsb_gfx_manual.h"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/NameHash.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"
#include "scripting/js-bindings/jswrapper/HeldNative.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <string>
#include <vector>

using tarvo2d::LiveRef;
using tarvo2d::renderer::DeviceGraphics;
using tarvo2d::renderer::FrameBuffer;
using tarvo2d::renderer::IndexBuffer;
using tarvo2d::renderer::RenderTarget;
using tarvo2d::renderer::UniformElementType;
using tarvo2d::renderer::VertexBuffer;
using tarvo2d::renderer::VertexFormat;

// Null until js_register_gfx_VertexFormat runs; defineLazyClass fills it in through its address.
se::ScriptClass* jsb_gfx_VertexFormat_class = nullptr;

namespace {

using se::bind::reportWithLocation;
using se::bind::Site;

// Every setter in this module uses this report, so a bad `_usage` or `_numVertices` value also
// reports the offset text.
void reportOffsetFailed(const Site& site) { reportWithLocation(site, "Convert arg0 offset failed!"); }

// The bytes of a typed array value; false for anything else.
bool typedArrayData(const se::Value& v, uint8_t** data, size_t* length) {
    // The checks short-circuit, so a non-object never reaches toObject. When the result is false,
    // *data and *length are not to be relied on.
    return v.isObject() && v.toObject()->isTypedArray() && v.toObject()->getTypedArrayData(data, length);
}

// The ordinary property setter of this module: the value converts as the
// field's type; a failure is "Convert arg0 offset failed!".
template <auto M>
struct FieldSetter;

// Deduces the class C and the argument type A from the setter's address, so FieldProperty can be
// written with the member pointers alone.
template <typename C, typename A, void (C::*M)(A)>
struct FieldSetter<M> {
    static bool call(se::CallState& s, const Site& site) {
        // With no native object behind `this`, nothing is converted and the setter is not called.
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        // The single argument converts as A before the setter runs. If the conversion fails,
        // reportOffsetFailed is the report and the field is left unchanged.
        return se::bind::invoke<void, A>(s, site, [self](auto& a) { (self->*M)(a); }, std::tuple<>{},
                                         reportOffsetFailed);
    }
};

// The property binder of this module: member getter, field setter
// (failures: "<offset>").
template <auto G, auto S>
struct FieldProperty {
    // The generic method binder converts G's return value into rval.
    static bool get(se::CallState& s, const Site& site) { return se::bind::Method<G>::call(s, site); }
    static bool set(se::CallState& s, const Site& site) { return FieldSetter<S>::call(s, site); }
};

// `_format` of an index buffer: the index type alone (bytes per index are
// a field of their own).
bool js_gfx_IndexBuffer_prop_setFormat(se::CallState& s) {
    // The site is built here, so errors name this function even when the call comes through
    // IndexFormatProperty.
    const Site site = SE_BIND_SITE(js_gfx_IndexBuffer_prop_setFormat);
    IndexBuffer* buffer = se::bind::nativeThis<IndexBuffer>(s, site);
    if (buffer == nullptr) {
        return false;
    }
    uint16_t format = 0;
    // Exactly one convertible argument is required. Otherwise the failure is reported and the
    // buffer is left untouched.
    if (s.args().size() != 1 || !seval_to_uint16(s.args()[0], &format)) {
        reportOffsetFailed(site);
        return false;
    }
    // The bytes per index are saved before setFormat and restored after it, so whatever setFormat
    // does to them is undone. Example: with 4 bytes per index, setting a new format still leaves
    // `_bytesPerIndex` at 4.
    const uint32_t bytesPerIndex = buffer->getBytesPerIndex();
    buffer->setFormat(format);
    buffer->setBytesPerIndex(bytesPerIndex);
    return true;
}

// `_format` of an index buffer: read as declared, written as above.
struct IndexFormatProperty {
    static bool get(se::CallState& s, const Site& site) {
        return se::bind::Method<&IndexBuffer::getFormat>::call(s, site);
    }
    // The given site is ignored; the standalone function builds its own.
    static bool set(se::CallState& s, const Site&) { return js_gfx_IndexBuffer_prop_setFormat(s); }
};

// ---- gfx.VertexFormatNative ----

// More elements than any device has vertex attributes.
constexpr uint32_t kMaxFormatElements = 64;

// A non-array argument is not an error: it gives an empty format. Array elements that are not
// objects, or that lack a string `name`, are skipped. Example: [{name:"a",num:2}, 5, {num:3}]
// yields one element, so a position in the format need not match the index in the array.
bool js_gfx_VertexFormat_constructor(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_gfx_VertexFormat_constructor);
    const se::ValueList& args = s.args();
    if (args.size() != 1) {
        se::bind::reportNoOverload(site, args.size());
        return false;
    }
    std::vector<VertexFormat::Info> infos;
    if (args[0].isObject() && args[0].toObject()->isArray()) {
        se::Object* list = args[0].toObject();
        uint32_t length = 0;
        list->getArrayLength(&length);
        // Example: an array of 100 descriptions logs once, and only elements 0 to 63 are read.
        if (length > kMaxFormatElements) {
            se::logError("E/jswrapper (%d): Vertex format of %u elements: only the first %u are read\n",
                         __LINE__, length, kMaxFormatElements);
            length = kMaxFormatElements;
        }
        for (uint32_t i = 0; i < length; ++i) {
            se::Value element;
            if (!list->getArrayElement(i, &element) || !element.isObject()) {
                continue;
            }
            se::Object* description = element.toObject();
            se::Value value;
            VertexFormat::Info info;
            // An element without a text name names no attribute: left out.
            if (!description->getProperty("name", &value) || !value.isString()) {
                continue;
            }
            info.name = value.toString();
            description->getProperty("type", &value);
            info.type = value.toUint16();
            description->getProperty("num", &value);
            info.num = value.toUint32();
            // `normalize` defaults to false and is only read when the property exists.
            info.normalize = false;
            if (description->getProperty("normalize", &value)) {
                seval_to_boolean(value, &info.normalize);
            }
            infos.push_back(std::move(info));
        }
    }
    // The script object is checked only after parsing; without one, the parsed infos are discarded
    // and no native is made.
    se::Object* self = s.thisObject();
    if (self == nullptr) {
        return false;
    }
    // The script object's finalizer row, js_tarvo2d_renderer_VertexFormat_finalize, releases this
    // format.
    self->setPrivateData(new VertexFormat(infos));  // its first reference is the script object's
    return true;
}

// ---- gfx.Device ----

bool js_gfx_DeviceGraphics_clear(se::CallState& s) {
    // Builds a flag mask from the keys that are present: 1 for color, 2 for depth, 4 for stencil.
    // A key sets its bit even when its value is malformed. Example: {depth: 0.5} gives flags 2,
    // color (0,0,0,1), depth 0.5 and stencil 0.
    const Site site = SE_BIND_SITE(js_gfx_DeviceGraphics_clear);
    DeviceGraphics* device = se::bind::nativeThis<DeviceGraphics>(s, site);
    if (device == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    if (args.size() != 1) {
        se::bind::reportArgumentCount(site, args.size(), 1);
        return false;
    }
    if (!args[0].isObject()) {
        se::bind::reportBadArguments(site);
        return false;
    }
    se::Object* options = args[0].toObject();
    uint8_t flags = 0;
    float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    double depth = 1.0;
    int32_t stencil = 0;
    se::Value value;
    if (options->getProperty("color", &value)) {
        flags |= 1;
        // The color is used only when it is an array of exactly 4. A non-number element keeps its
        // default component, so [1,"x",0,1] clears to (1,0,0,1). A non-array color is logged, and
        // its bit stays set with the default color.
        if (value.isObject() && value.toObject()->isArray()) {
            uint32_t length = 0;
            if (value.toObject()->getArrayLength(&length) && length == 4) {
                for (uint32_t i = 0; i < 4; ++i) {
                    se::Value component;
                    if (value.toObject()->getArrayElement(i, &component) && component.isNumber()) {
                        color[i] = component.toFloat();
                    }
                }
            }
        } else {
            se::logError("E/jswrapper (%d): Invalid clear color flag!\n", __LINE__);
        }
    }
    if (options->getProperty("depth", &value)) {
        flags |= 2;
        if (value.isNumber()) {
            depth = value.toNumber();
        }
    }
    if (options->getProperty("stencil", &value)) {
        flags |= 4;
        // A non-number stencil clears to 0 and still sets bit 4.
        stencil = value.isNumber() ? value.toInt32() : 0;
    }
    // The reads above run the options' getters, which may destroy the device.
    device = se::bind::nativeThis<DeviceGraphics>(s, site);
    if (device == nullptr) {
        return false;
    }
    device->clear(flags, color, depth, stencil);
    return true;
}

bool js_gfx_DeviceGraphics_setUniform(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_gfx_DeviceGraphics_setUniform);
    DeviceGraphics* device = se::bind::nativeThis<DeviceGraphics>(s, site);
    if (device == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    if (args.size() != 2) {
        se::bind::reportArgumentCount(site, args.size(), 2);
        return false;
    }
    std::string name;
    seval_to_std_string(args[0], &name);
    // The name's conversion can run script that destroys the device.
    device = se::bind::nativeThis<DeviceGraphics>(s, site);
    if (device == nullptr) {
        return false;
    }
    // Uniforms are addressed by the hash of the name, not by the name string.
    const size_t hash = tarvo2d::renderer::hashName(name);
    const se::Value& value = args[1];
    uint8_t* data = nullptr;
    size_t bytes = 0;
    // The value's script type picks the call: a number goes to setUniformf, a boolean to
    // setUniformi as 1 or 0, a typed array as its raw bytes counted as FLOAT with count 1 (a
    // Float32Array of 16 gives 64 bytes). Any other value is ignored, and the call still returns
    // true.
    if (value.isNumber()) {
        device->setUniformf(hash, value.toFloat());
    } else if (value.isBoolean()) {
        device->setUniformi(hash, value.toBoolean() ? 1 : 0);
    } else if (typedArrayData(value, &data, &bytes)) {
        device->setUniform(hash, data, bytes, UniformElementType::FLOAT, 1);
    }
    return true;
}

// ---- buffers ----

// The data-fetch callback of a buffer: the bytes of the typed array in the
// property "_data" of the buffer's script object. The script object is found
// through the native-object map at call time, so a collected one gives null.
template <typename Buffer>
typename Buffer::DataCallback makeDataCallback(Buffer* buffer) {
    // Captures only the raw buffer pointer and holds no reference to the script object, so the
    // callback does not keep that object alive. *bytes is written only when a pointer is returned.
    return [buffer](size_t* bytes) -> uint8_t* {
        auto it = se::NativeObjectMap::find(buffer);
        if (it == se::NativeObjectMap::end()) {
            return nullptr;
        }
        se::Value data;
        uint8_t* ptr = nullptr;
        size_t length = 0;
        if (!it->second->getProperty("_data", &data) || !typedArrayData(data, &ptr, &length)) {
            return nullptr;
        }
        *bytes = length;
        return ptr;
    };
}

// init(device, format, usage, data, count) of both buffers: never fails
// after the count check; what does not convert reaches the renderer as null
// or 0.
template <typename Buffer, typename Format>
bool initBuffer(se::CallState& s, const Site& site, Format (*readFormat)(const se::Value&)) {
    // Arguments in order: device, format, usage, data, count. Only the argument count is checked.
    Buffer* buffer = se::bind::nativeThis<Buffer>(s, site);
    if (buffer == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    if (args.size() != 5) {
        se::bind::reportArgumentCount(site, args.size(), 5);
        return false;
    }
    // The conversions that can run script (valueOf) first; the pointers
    // and the typed array's bytes after them.
    uint16_t usage = 0;
    seval_to_uint16(args[2], &usage);
    uint32_t count = 0;
    seval_to_uint32(args[4], &count);
    DeviceGraphics* device = nullptr;
    scriptValueToNativePtr(args[0], &device);
    const Format format = readFormat(args[1]);
    uint8_t* data = nullptr;
    size_t bytes = 0;
    // Anything other than a typed array initialises the buffer with no starting bytes (null and
    // 0).
    if (!typedArrayData(args[3], &data, &bytes)) {
        data = nullptr;
        bytes = 0;
    }
    // The byte length of the data and the element count go separately into init.
    buffer->init(device, format, usage, data, bytes, count);
    // Each init installs a new callback, replacing any earlier one.
    buffer->setDataCallback(makeDataCallback(buffer));
    return true;
}

// Null when the value carries no native VertexFormat.
VertexFormat* readVertexFormat(const se::Value& v) {
    VertexFormat* format = nullptr;
    scriptValueToNativePtr(v, &format);
    return format;
}

// 0 when the value does not convert.
uint16_t readIndexFormat(const se::Value& v) {
    uint16_t format = 0;
    seval_to_uint16(v, &format);
    return format;
}

// update(offset, typedArray): the offset must convert, and each of the three ways arg1 can fail
// has its own message. On any failure nothing is written. The whole typed array is passed by its
// byte length.
template <typename Buffer>
bool updateBuffer(se::CallState& s, const Site& site) {
    Buffer* buffer = se::bind::nativeThis<Buffer>(s, site);
    if (buffer == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    if (args.size() != 2) {
        se::bind::reportArgumentCount(site, args.size(), 2);
        return false;
    }
    uint32_t offset = 0;
    if (!seval_to_uint32(args[0], &offset)) {
        reportOffsetFailed(site);
        return false;
    }
    if (!args[1].isObject()) {
        reportWithLocation(site, "arg1 isn't an object!");
        return false;
    }
    if (!args[1].toObject()->isTypedArray()) {
        reportWithLocation(site, "arg1 isn't a typed array!");
        return false;
    }
    uint8_t* data = nullptr;
    size_t bytes = 0;
    if (!args[1].toObject()->getTypedArrayData(&data, &bytes)) {
        reportWithLocation(site, "get typed array data failed!");
        return false;
    }
    buffer->update(offset, data, bytes);
    return true;
}

// The native object's address as a number (exact: user-space addresses fit
// in the 53 bits of a double). Native code never takes it back as a pointer.
template <typename Buffer>
bool selfAddress(se::CallState& s, const Site& site) {
    Buffer* buffer = se::bind::nativeThis<Buffer>(s, site);
    if (buffer == nullptr) {
        return false;
    }
    s.rval().setNumber(static_cast<double>(reinterpret_cast<uintptr_t>(buffer)));
    return true;
}

// The format reader decides how args[1] converts: a native VertexFormat pointer for vertex
// buffers, a uint16 for index buffers.
bool js_gfx_VertexBuffer_init(se::CallState& s) {
    return initBuffer<VertexBuffer, VertexFormat*>(s, SE_BIND_SITE(js_gfx_VertexBuffer_init), readVertexFormat);
}

bool js_gfx_IndexBuffer_init(se::CallState& s) {
    return initBuffer<IndexBuffer, uint16_t>(s, SE_BIND_SITE(js_gfx_IndexBuffer_init), readIndexFormat);
}

bool js_gfx_VertexBuffer_update(se::CallState& s) {
    return updateBuffer<VertexBuffer>(s, SE_BIND_SITE(js_gfx_VertexBuffer_update));
}

bool js_gfx_IndexBuffer_update(se::CallState& s) {
    return updateBuffer<IndexBuffer>(s, SE_BIND_SITE(js_gfx_IndexBuffer_update));
}

bool js_gfx_VertexBuffer_self(se::CallState& s) {
    return selfAddress<VertexBuffer>(s, SE_BIND_SITE(js_gfx_VertexBuffer_self));
}

bool js_gfx_IndexBuffer_self(se::CallState& s) {
    return selfAddress<IndexBuffer>(s, SE_BIND_SITE(js_gfx_IndexBuffer_self));
}

// `_format` of a vertex buffer: an object whose `_nativeObj` is a
// gfx.VertexFormatNative; anything else is refused.
bool js_gfx_VertexBuffer_prop_setFormat(se::CallState& s) {
    // Takes the wrapper object whose `_nativeObj` holds the format, not the VertexFormatNative
    // itself. Example: passing {_nativeObj: vf} works, while passing vf directly has no
    // `_nativeObj` and is refused.
    const Site site = SE_BIND_SITE(js_gfx_VertexBuffer_prop_setFormat);
    VertexBuffer* buffer = se::bind::nativeThis<VertexBuffer>(s, site);
    if (buffer == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    se::Value nativeObj;
    VertexFormat* format = nullptr;
    // Each step runs only if the one before succeeded. Whichever step fails, there is one "bad new
    // value" report and the format is unchanged.
    if (args.size() != 1 || !args[0].isObject() || !args[0].toObject()->getProperty("_nativeObj", &nativeObj) ||
        !nativeObj.isObject() || !scriptValueToNativePtr(nativeObj, &format) || format == nullptr) {
        se::bind::reportBadNewValue(site);
        return false;
    }
    buffer->setFormat(format);
    return true;
}

// ---- gfx.FrameBuffer ----

// Colour attachments read when no living device tells its own limit.
constexpr uint32_t kMaxColorAttachments = 16;

// init(device, width, height, options): rval gets the result of the native init. The color, depth
// and stencil attachments are still applied when that result is false, and the binding returns
// true.
bool js_gfx_FrameBuffer_init(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_gfx_FrameBuffer_init);
    FrameBuffer* frameBuffer = se::bind::nativeThis<FrameBuffer>(s, site);
    if (frameBuffer == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    if (args.size() != 4) {
        se::bind::reportArgumentCount(site, args.size(), 4);
        return false;
    }
    DeviceGraphics* device = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    // Each conversion sits to the left of `&& ok`, so all three run even after an earlier one
    // fails. Only then is a single error reported.
    bool ok = scriptValueToNativePtr(args[0], &device);
    ok = seval_to_uint16(args[1], &width) && ok;
    ok = seval_to_uint16(args[2], &height) && ok;
    if (!ok) {
        se::bind::reportBadArguments(site);
        return false;
    }
    if (!args[3].isObject()) {
        reportWithLocation(site, "options argument isn't an object!");
        return false;
    }
    se::Object* options = args[3].toObject();
    // Reading the options can run script that destroys the device (and makes
    // another, maybe at the same address).
    const LiveRef<DeviceGraphics> madeWith = DeviceGraphics::refTo(device);
    s.rval().setBoolean(frameBuffer->init(device, width, height));

    se::Value value;
    uint32_t length = 0;
    if (options->getProperty("colors", &value) && value.isObject() && value.toObject()->isArray() &&
        value.toObject()->getArrayLength(&length) && length > 0) {
        // No more entries than the device has colour attachments. Each
        // element is held as it is read: reading one can run script that
        // drops another.
        DeviceGraphics* live = DeviceGraphics::find(madeWith);
        // Example: if the device reports 4 attachments and script passes 6 colors, the excess is
        // logged and the first 4 are attached. If the device is gone, or reports 0, the limit is
        // 16.
        const uint32_t limit =
            live != nullptr && live->getCapacity().maxColorAttachments > 0
                ? static_cast<uint32_t>(live->getCapacity().maxColorAttachments)
                : kMaxColorAttachments;
        if (length > limit) {
            se::logError("E/jswrapper (%d): %u colour buffers: only the first %u are attached\n", __LINE__,
                         length, limit);
            length = limit;
        }
        // A refused element leaves an empty entry.
        se::HeldList<RenderTarget> targets;
        // The held list keeps each target alive while the later elements are read; a refused
        // element gives a null entry.
        se::readHeldArray(value.toObject(), length, se::HeldElement::kNullIfRefused, &targets);
        // The pointers are handed over while `targets` still holds them.
        frameBuffer->setColorBuffers(targets.pointers());
    }
    using Attach = void (FrameBuffer::*)(RenderTarget*);
    // The attachments are applied in table order: depth, stencil, depthStencil. A missing or
    // non-object key leaves that attachment as it was. An object with no native RenderTarget
    // passes null to the setter.
    static const struct {
        const char* key;
        Attach attach;
    } kAttachments[] = {
        {"depth", &FrameBuffer::setDepthBuffer},
        {"stencil", &FrameBuffer::setStencilBuffer},
        {"depthStencil", &FrameBuffer::setDepthStencilBuffer},
    };
    for (const auto& attachment : kAttachments) {
        if (options->getProperty(attachment.key, &value) && value.isObject()) {
            RenderTarget* target = nullptr;
            scriptValueToNativePtr(value, &target);
            (frameBuffer->*attachment.attach)(target);
        }
    }
    return true;
}

// ---- the member tables ----

const se::bind::Member kVertexFormatMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_gfx_VertexFormat_constructor, jsb_gfx_VertexFormat_class),
    SE_ROW_FINALIZER(js_tarvo2d_renderer_VertexFormat_finalize, VertexFormat),
};

// These rows are added to the prototype that register_all_gfx created for the device.
const se::bind::Member kDeviceMembers[] = {
    SE_ROW_FUNC("clear", js_gfx_DeviceGraphics_clear),
    SE_ROW_FUNC("setUniform", js_gfx_DeviceGraphics_setUniform),
};

// `_format` has only a setter here and `_bytes` only a getter. The FieldProperty rows report a
// failed conversion with the offset text.
const se::bind::Member kVertexBufferMembers[] = {
    SE_ROW_FUNC("init", js_gfx_VertexBuffer_init),
    SE_ROW_FUNC("update", js_gfx_VertexBuffer_update),
    SE_ROW_SETTER_FUNC("_format", js_gfx_VertexBuffer_prop_setFormat),
    SE_ROW_PROPERTY_CALLS("_usage", js_gfx_VertexBuffer_prop_getUsage, js_gfx_VertexBuffer_prop_setUsage,
                          FieldProperty<&VertexBuffer::getUsage, &VertexBuffer::setUsage>),
    SE_ROW_GETTER("_bytes", js_gfx_VertexBuffer_prop_getBytes, &VertexBuffer::getBytes),
    SE_ROW_PROPERTY_CALLS("_numVertices", js_gfx_VertexBuffer_prop_getNumVertices,
                          js_gfx_VertexBuffer_prop_setNumVertices,
                          FieldProperty<&VertexBuffer::getCount, &VertexBuffer::setCount>),
    SE_ROW_FUNC("self", js_gfx_VertexBuffer_self),
};

// `_format` goes through IndexFormatProperty, so writing it keeps `_bytesPerIndex`.
const se::bind::Member kIndexBufferMembers[] = {
    SE_ROW_FUNC("init", js_gfx_IndexBuffer_init),
    SE_ROW_FUNC("update", js_gfx_IndexBuffer_update),
    SE_ROW_PROPERTY_CALLS("_format", js_gfx_IndexBuffer_prop_getFormat, js_gfx_IndexBuffer_prop_setFormat,
                          IndexFormatProperty),
    SE_ROW_PROPERTY_CALLS("_usage", js_gfx_IndexBuffer_prop_getUsage, js_gfx_IndexBuffer_prop_setUsage,
                          FieldProperty<&IndexBuffer::getUsage, &IndexBuffer::setUsage>),
    SE_ROW_PROPERTY_CALLS("_bytesPerIndex", js_gfx_IndexBuffer_prop_getBytesPerIndex,
                          js_gfx_IndexBuffer_prop_setBytesPerIndex,
                          FieldProperty<&IndexBuffer::getBytesPerIndex, &IndexBuffer::setBytesPerIndex>),
    SE_ROW_GETTER("_bytes", js_gfx_IndexBuffer_prop_getBytes, &IndexBuffer::getBytes),
    SE_ROW_PROPERTY_CALLS("_numIndices", js_gfx_IndexBuffer_prop_getNumIndices, js_gfx_IndexBuffer_prop_setNumIndices,
                          FieldProperty<&IndexBuffer::getCount, &IndexBuffer::setCount>),
    SE_ROW_FUNC("self", js_gfx_IndexBuffer_self),
};

// Only `init` is added to the frame buffer's prototype.
const se::bind::Member kFrameBufferMembers[] = {
    SE_ROW_FUNC("init", js_gfx_FrameBuffer_init),
};

}  // namespace

// Defined under the name VertexFormatNative with no parent class; the class is stored in
// jsb_gfx_VertexFormat_class.
bool js_register_gfx_VertexFormat(se::Object* ns) {
    return se::bind::defineLazyClass<VertexFormat>("VertexFormatNative", ns, nullptr, kVertexFormatMembers,
                                                   &jsb_gfx_VertexFormat_class);
}

bool register_all_gfx_manual(se::Object* global) {
    // The namespace object comes back with a reference, which decRef releases once the class is
    // defined.
    se::Object* ns = se::bind::namespaceObject(global, "gfx");
    js_register_gfx_VertexFormat(ns);
    ns->decRef();
    // Without the generated classes, the VertexFormatNative class stays defined, only a log is
    // written, and true lets start-up continue.
    if (jsb_gfx_DeviceGraphics_class == nullptr || jsb_gfx_VertexBuffer_class == nullptr ||
        jsb_gfx_IndexBuffer_class == nullptr || jsb_gfx_FrameBuffer_class == nullptr) {
        SE_LOGE("register_all_gfx_manual: register_all_gfx has not run\n");
        return true;
    }
    // Added to each prototype when its class is first reached.
    se::bind::extendPrototype(jsb_gfx_DeviceGraphics_class, kDeviceMembers);
    se::bind::extendPrototype(jsb_gfx_VertexBuffer_class, kVertexBufferMembers);
    se::bind::extendPrototype(jsb_gfx_IndexBuffer_class, kIndexBufferMembers);
    se::bind::extendPrototype(jsb_gfx_FrameBuffer_class, kFrameBufferMembers);
    return true;
}
