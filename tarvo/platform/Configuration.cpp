/*
 * Turns a GL capability snapshot into the shared configuration. `gatherFromCurrentContext` reads
 * the context into a `GLCapabilityInfo`. `probe` copies that snapshot into flags and mirrors most
 * of them as dictionary keys, and `writeBuildKeys` adds fixed keys. The singleton functions
 * publish the result through an atomic pointer, with a mutex serialising creation and replacement.
 * Config files loaded later can only add keys, so probed and build values are kept.
 */
#include "platform/Configuration.h"

#include <GL/glew.h>

#include <atomic>
#include <mutex>

#include "platform/FileUtils.h"

namespace tarvo2d {

namespace {

// Held only while creating, replacing or clearing the singleton; the fast path of `getInstance`
// reads the atomic pointer without it.
std::mutex s_instanceMutex;
std::atomic<Configuration*> s_sharedConfiguration{nullptr};

// A null answer from `glGetString` becomes an empty string, so a `std::string` is never built from
// a null pointer.
std::string glString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

GLCapabilityInfo GLCapabilityInfo::gatherFromCurrentContext() {
    GLCapabilityInfo info;
    // A null version string is taken as "no current context", and the default info is returned:
    // empty strings, no extension string, no formats and zero limits.
    if (glGetString(GL_VERSION) == nullptr) {
        // No current context: every query would fail.
        return info;
    }
    info.vendor = glString(GL_VENDOR);
    info.renderer = glString(GL_RENDERER);
    info.version = glString(GL_VERSION);
    const GLubyte* extensions = glGetString(GL_EXTENSIONS);
    info.hasExtensions = extensions != nullptr;
    if (extensions != nullptr) {
        info.extensions = reinterpret_cast<const char*>(extensions);
    }
    GLint count = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    // Sizes the vector only for a plausible count; 0, negative or 4096 and above leave the format
    // list empty. For example, a count of 3 gives a 3-element buffer that the next query fills.
    if (count > 0 && count < 4096) {
        std::vector<GLint> formats(static_cast<size_t>(count));
        glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
        info.compressedTextureFormats.assign(formats.begin(), formats.end());
    }
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info.maxTextureSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &info.maxCombinedTextureUnits);
    return info;
}

Configuration* Configuration::getInstance() {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the fully probed object.
    Configuration* existing = s_sharedConfiguration.load(std::memory_order_acquire);
    if (existing != nullptr) {
        return existing;
    }
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    // A relaxed reload is enough under the lock; it catches a thread that created the instance
    // between the first check and taking the mutex.
    existing = s_sharedConfiguration.load(std::memory_order_relaxed);
    if (existing == nullptr) {
        existing = new Configuration();
        // Probing and the build keys finish before the pointer is stored, so no reader ever sees
        // half-filled flags.
        existing->probe(GLCapabilityInfo::gatherFromCurrentContext());
        existing->writeBuildKeys();
        s_sharedConfiguration.store(existing, std::memory_order_release);
    }
    return existing;
}

Configuration* Configuration::createInstanceFromInfo(const GLCapabilityInfo& info) {
    // Built outside the lock; only the pointer swap is locked, and the previous singleton is
    // released after the lock is dropped.
    auto* config = new Configuration();
    config->probe(info);
    config->writeBuildKeys();
    Configuration* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        old = s_sharedConfiguration.exchange(config, std::memory_order_acq_rel);
    }
    safeRelease(old);
    return config;
}

void Configuration::destroyInstance() {
    Configuration* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        old = s_sharedConfiguration.exchange(nullptr, std::memory_order_acq_rel);
    }
    safeRelease(old);
}

Configuration::~Configuration() = default;

bool Configuration::checkForGLExtension(const std::string& name) const {
    // A plain substring test, so a name also matches inside a longer extension name. It is always
    // false when GL gave no extension string.
    return _hasExtensions && _glExtensions.find(name) != std::string::npos;
}

bool Configuration::detectETC2(const std::vector<int32_t>& formats) {
    int count = 0;
    for (int32_t format : formats) {
        if (format == GL_COMPRESSED_RGB8_ETC2 || format == GL_COMPRESSED_RGBA8_ETC2_EAC) {
            ++count;
        }
    }
    // Both ETC2 formats present gives 2, which is true; only one gives false. A format listed
    // twice also counts twice.
    return count > 1;
}

void Configuration::probe(const GLCapabilityInfo& info) {
    _valueDict["gl.vendor"] = Value(info.vendor);
    _valueDict["gl.renderer"] = Value(info.renderer);
    _valueDict["gl.version"] = Value(info.version);

    // Must precede the `checkForGLExtension` calls below, because they read `_hasExtensions` and
    // `_glExtensions`.
    _hasExtensions = info.hasExtensions;
    _glExtensions = info.hasExtensions ? info.extensions : std::string();

    _supportsETC2 = detectETC2(info.compressedTextureFormats);
    _valueDict["gl.supports_ETC2"] = Value(_supportsETC2);

    _maxTextureSize = info.maxTextureSize;
    _valueDict["gl.max_texture_size"] = Value(static_cast<int>(_maxTextureSize));

    _maxTextureUnits = info.maxCombinedTextureUnits;
    _valueDict["gl.max_texture_units"] = Value(static_cast<int>(_maxTextureUnits));

    _supportsETC1 = checkForGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
    _valueDict["gl.supports_ETC1"] = Value(_supportsETC1);

    _supportsS3TC = checkForGLExtension("GL_EXT_texture_compression_s3tc");
    _valueDict["gl.supports_S3TC"] = Value(_supportsS3TC);

    _supportsATITC = checkForGLExtension("GL_AMD_compressed_ATC_texture");
    _valueDict["gl.supports_ATITC"] = Value(_supportsATITC);

    _supportsPVRTC = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    _valueDict["gl.supports_PVRTC"] = Value(_supportsPVRTC);

    // Set without any query. Standard derivatives, two lines down, is likewise fixed and gets no
    // dictionary key.
    _supportsNPOT = true;
    _valueDict["gl.supports_NPOT"] = Value(true);

    _supportsBGRA8888 = checkForGLExtension("GL_IMG_texture_format_BGRA888");
    _valueDict["gl.supports_BGRA8888"] = Value(_supportsBGRA8888);

    _supportsDiscardFramebuffer = checkForGLExtension("GL_EXT_discard_framebuffer");
    _valueDict["gl.supports_discard_framebuffer"] = Value(_supportsDiscardFramebuffer);

    _supportsOESMapBuffer = checkForGLExtension("GL_OES_mapbuffer");
    _valueDict["gl.supports_OES_map_buffer"] = Value(_supportsOESMapBuffer);

    _supportsOESDepth24 = checkForGLExtension("GL_OES_depth24");
    _valueDict["gl.supports_OES_depth24"] = Value(_supportsOESDepth24);

    _supportsOESPackedDepthStencil = checkForGLExtension("GL_OES_packed_depth_stencil");
    _valueDict["gl.supports_OES_packed_depth_stencil"] = Value(_supportsOESPackedDepthStencil);

    _supportsStandardDerivatives = true;

    _supportsFloatTexture = checkForGLExtension("GL_ARB_texture_float");
    _valueDict["gl.supports_float_texture"] = Value(_supportsFloatTexture);

    // Recorded in the dictionary only; `supportsShareableVAO` returns false whatever this finds.
    _supportsShareableVAO = checkForGLExtension("vertex_array_object");
    _valueDict["gl.supports_vertex_array_object"] = Value(_supportsShareableVAO);
}

void Configuration::writeBuildKeys() {
    // `operator[]` overwrites, so these fixed values replace any same-named key already present.
    _valueDict["compiled_with_profiler"] = Value(false);
    _valueDict["compiled_with_gl_state_cache"] = Value(true);
    _valueDict["build_type"] = Value("RELEASE");
}

const Value& Configuration::getValue(const std::string& key, const Value& defaultValue) const {
    auto it = _valueDict.find(key);
    // Returns a reference, either to the stored entry or to the caller's `defaultValue`; no copy
    // is made.
    return it != _valueDict.end() ? it->second : defaultValue;
}

void Configuration::setValue(const std::string& key, const Value& value) {
    // Unlike `loadConfigFile`, this replaces existing keys, probed ones included.
    _valueDict[key] = value;
}

void Configuration::loadConfigFile(const std::string& filename) {
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) {
        return;
    }
    // Each check below returns before the dictionary is touched. For example, a "format" of 2
    // merges nothing.
    const ValueMap dict = files->getValueMapFromFile(filename);
    auto metadata = dict.find("metadata");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) {
        return;
    }
    const ValueMap& meta = metadata->second.asValueMap();
    auto format = meta.find("format");
    if (format == meta.end() || format->second.asInt() != 1) {
        return;
    }
    auto data = dict.find("data");
    if (data == dict.end() || data->second.getType() != Value::Type::MAP) {
        return;
    }
    for (const auto& entry : data->second.asValueMap()) {
        // Probed and earlier keys win.
        _valueDict.emplace(entry.first, entry.second);
    }
}

std::string Configuration::getInfo() const {
    // Wraps a copy of the dictionary in a `Value` to reuse its `describe` text.
    return Value(_valueDict).describe();
}

}  // namespace tarvo2d
