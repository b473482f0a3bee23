// GL configuration and capabilities.
//
// `Configuration` probes the current OpenGL context once (vendor strings,
// limits, compressed formats and extensions), keeps the answers as flags for
// quick queries and records them, with a few build keys, in a value
// dictionary that property-list files can extend.
//
// Needs: a current GL context for the first `getInstance` (GLEW loaded);
// base/Value.h; platform/FileUtils.h for `loadConfigFile`.
// Threads: created and changed on the main (GL) thread only. Once created,
// the capability flags never change and may be read from any thread (image
// decoding asks them on the image loader's workers); the dictionary
// (`getValue`, `setValue`, `loadConfigFile`, `getInfo`) is main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "base/Value.h"

namespace tarvo2d {

// What the GL probe reads from a context. `gatherFromCurrentContext` fills it
// from the current context; tools and tests may fill it by hand.
struct GLCapabilityInfo {
    std::string vendor;
    std::string renderer;
    std::string version;
    bool hasExtensions = false;  // false: GL gave no extension string
    std::string extensions;
    std::vector<int32_t> compressedTextureFormats;
    int32_t maxTextureSize = 0;
    int32_t maxCombinedTextureUnits = 0;

    // Reads everything from the current GL context. With no current context
    // (GL gives no version string) the result is empty. GL thread only.
    static GLCapabilityInfo gatherFromCurrentContext();
};

class Configuration : public Ref {
public:
    // The singleton, created on first use: probes the current GL context and
    // writes the build keys. The first call must run on the GL thread with
    // the context current; later calls from any thread return the same
    // object. Never null.
    static Configuration* getInstance();
    // Releases the singleton (main thread, no other user left).
    static void destroyInstance();
    // Makes a configuration from `info` instead of a live context and
    // installs it as the singleton, releasing any previous one; returns it.
    // For tools and tests without a window. Main thread.
    static Configuration* createInstanceFromInfo(const GLCapabilityInfo& info);

    ~Configuration() override;

    int32_t getMaxTextureSize() const { return _maxTextureSize; }
    int32_t getMaxTextureUnits() const { return _maxTextureUnits; }

    bool supportsPVRTC() const { return _supportsPVRTC; }
    // The platform reports no ETC1 support (the flag is probed and recorded
    // as "gl.supports_ETC1" only).
    bool supportsETC() const { return false; }
    bool supportsETC2() const { return _supportsETC2; }
    bool supportsS3TC() const { return _supportsS3TC; }
    bool supportsATITC() const { return _supportsATITC; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    bool supportsOESDepth24() const { return _supportsOESDepth24; }
    bool supportsOESPackedDepthStencil() const { return _supportsOESPackedDepthStencil; }
    bool supportsFloatTexture() const { return _supportsFloatTexture; }
    bool supportsStandardDerivatives() const { return _supportsStandardDerivatives; }
    // Never on this platform (vertex array objects are not shared).
    bool supportsShareableVAO() const { return false; }

    // The extension string as probed; null when GL gave none.
    const char* getGLExtensions() const { return _hasExtensions ? _glExtensions.c_str() : nullptr; }

    // The stored value of `key`, or `defaultValue` when absent. Main thread.
    const Value& getValue(const std::string& key, const Value& defaultValue = Value::Null) const;
    // Stores or replaces. Main thread.
    void setValue(const std::string& key, const Value& value);
    // Merges a property list holding "metadata" {"format": 1} and a "data"
    // dictionary: keys not yet present are added, present keys keep their
    // values. Anything else changes nothing. Main thread.
    void loadConfigFile(const std::string& filename);
    // Readable text of the whole dictionary. Main thread.
    std::string getInfo() const;

    // The whole dictionary (read only).
    const ValueMap& getValueDict() const { return _valueDict; }

    // True when `name` occurs anywhere in the extension string (a plain
    // substring test, as the flags use).
    bool checkForGLExtension(const std::string& name) const;

    // Count of ETC2 formats (RGB8 and RGBA8 EAC) among `formats` > 1.
    static bool detectETC2(const std::vector<int32_t>& formats);

private:
    Configuration() = default;
    void probe(const GLCapabilityInfo& info);
    void writeBuildKeys();

    int32_t _maxTextureSize = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsETC2 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    bool _supportsOESMapBuffer = false;
    bool _supportsOESDepth24 = false;
    bool _supportsOESPackedDepthStencil = false;
    bool _supportsFloatTexture = false;
    bool _supportsStandardDerivatives = false;
    int32_t _maxTextureUnits = 0;
    bool _hasExtensions = false;
    std::string _glExtensions;
    ValueMap _valueDict;
};

}  // namespace tarvo2d
