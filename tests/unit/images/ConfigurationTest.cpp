// The capability rules of Configuration over a described GL context (the
// probe of a real context runs in tests/gl/images), its dictionary and
// configuration files.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ImageTestSupport.h"
#include "platform/Configuration.h"
#include "platform/FileUtils.h"

namespace tarvo2d {
namespace testing {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kEtc2Rgb = 0x9274;
constexpr int32_t kEtc2Rgba = 0x9278;

class ConfigurationTest : public ::testing::Test {
protected:
    void TearDown() override { installTestConfiguration(); }

    static Configuration* configure(const std::string& extensions, std::vector<int32_t> formats = {}) {
        GLCapabilityInfo info;
        info.vendor = "Vendor";
        info.renderer = "Renderer";
        info.version = "2.1 Test";
        info.hasExtensions = true;
        info.extensions = extensions;
        info.compressedTextureFormats = std::move(formats);
        info.maxTextureSize = 8192;
        info.maxCombinedTextureUnits = 32;
        return Configuration::createInstanceFromInfo(info);
    }
};

// ETC2 support is decided from the compressed-format list alone: both codes must be present, and
// other codes may sit between them.
TEST_F(ConfigurationTest, Etc2NeedsBothFormats) {
    struct Case {
        std::vector<int32_t> formats;
        bool expected;
    };
    const Case cases[] = {
        {{}, false},
        {{kEtc2Rgb}, false},
        {{kEtc2Rgba}, false},
        {{kEtc2Rgb, kEtc2Rgba}, true},
        {{0x83F0, kEtc2Rgb, 0x83F3, kEtc2Rgba}, true},
        {{kEtc2Rgb, kEtc2Rgb}, true},  // entries are counted, not kinds
    };
    // Each case is checked three ways, and all must agree: the static detector, the accessor flag
    // of a configured instance and its dictionary key.
    for (const Case& c : cases) {
        EXPECT_EQ(Configuration::detectETC2(c.formats), c.expected);
        Configuration* config = configure("", c.formats);
        EXPECT_EQ(config->supportsETC2(), c.expected);
        EXPECT_EQ(config->getValue("gl.supports_ETC2").asBool(), c.expected);
    }
}

// An extension counts when its full name occurs anywhere in the string.
// "GL_ARB_texture_float_linear" contains "GL_ARB_texture_float", but "GL_ARB_texture_floa" is one
// letter short of it and does not.
TEST_F(ConfigurationTest, ExtensionsMatchAsSubstrings) {
    struct Case {
        const char* extensions;
        // Pointer to a const member function, so that one table can test a different accessor in
        // each case.
        bool (Configuration::*flag)() const;
        const char* key;
        bool expected;
    };
    const Case cases[] = {
        {"GL_ARB_texture_float", &Configuration::supportsFloatTexture, "gl.supports_float_texture", true},
        // Only the start of a longer name: still counts.
        {"GL_ARB_texture_float_linear", &Configuration::supportsFloatTexture, "gl.supports_float_texture", true},
        {"GL_ARB_texture_floa", &Configuration::supportsFloatTexture, "gl.supports_float_texture", false},
        {"GL_EXT_texture_compression_s3tc", &Configuration::supportsS3TC, "gl.supports_S3TC", true},
        {"GL_IMG_texture_compression_pvrtc", &Configuration::supportsPVRTC, "gl.supports_PVRTC", true},
        {"GL_AMD_compressed_ATC_texture", &Configuration::supportsATITC, "gl.supports_ATITC", true},
        {"GL_IMG_texture_format_BGRA888", &Configuration::supportsBGRA8888, "gl.supports_BGRA8888", true},
        {"GL_EXT_discard_framebuffer", &Configuration::supportsDiscardFramebuffer,
         "gl.supports_discard_framebuffer", true},
        {"GL_OES_depth24", &Configuration::supportsOESDepth24, "gl.supports_OES_depth24", true},
        {"GL_OES_packed_depth_stencil", &Configuration::supportsOESPackedDepthStencil,
         "gl.supports_OES_packed_depth_stencil", true},
        {"", &Configuration::supportsS3TC, "gl.supports_S3TC", false},
    };
    for (const Case& c : cases) {
        // Labels any failure in this iteration with the extension string under test.
        SCOPED_TRACE(c.extensions);
        Configuration* config = configure(c.extensions);
        EXPECT_EQ((config->*c.flag)(), c.expected);
        EXPECT_EQ(config->getValue(c.key).asBool(), c.expected);
    }
    // Probed and recorded, never reported on this platform.
    Configuration* config =
        configure("GL_OES_compressed_ETC1_RGB8_texture GL_ARB_vertex_array_object GL_OES_mapbuffer");
    EXPECT_TRUE(config->getValue("gl.supports_ETC1").asBool());
    // The dictionary says true while the accessor still answers false, so the two can disagree for
    // these features.
    EXPECT_FALSE(config->supportsETC());
    EXPECT_TRUE(config->getValue("gl.supports_vertex_array_object").asBool());
    EXPECT_FALSE(config->supportsShareableVAO());
    EXPECT_TRUE(config->getValue("gl.supports_OES_map_buffer").asBool());
}

// A default GLCapabilityInfo has no extension string, so there is nothing to search. NPOT and
// standard derivatives are still reported, and the texture limits stay at zero.
TEST_F(ConfigurationTest, NoExtensionStringMeansNoExtensions) {
    GLCapabilityInfo info;  // what a probe without a context gathers
    Configuration* config = Configuration::createInstanceFromInfo(info);
    EXPECT_EQ(config->getGLExtensions(), nullptr);
    EXPECT_FALSE(config->checkForGLExtension(""));
    EXPECT_FALSE(config->supportsS3TC());
    EXPECT_TRUE(config->supportsNPOT());
    EXPECT_TRUE(config->supportsStandardDerivatives());
    EXPECT_EQ(config->getMaxTextureSize(), 0);
}

TEST_F(ConfigurationTest, DictionaryHoldsTheProbeAndBuildKeys) {
    Configuration* config = configure("GL_EXT_texture_compression_s3tc");
    const ValueMap& dict = config->getValueDict();
    // The 21 entries are the probed GL keys plus the build keys read below, so an added or dropped
    // key changes this count.
    EXPECT_EQ(dict.size(), 21u);
    EXPECT_EQ(config->getValue("gl.vendor").asString(), "Vendor");
    EXPECT_EQ(config->getValue("gl.renderer").asString(), "Renderer");
    EXPECT_EQ(config->getValue("gl.version").asString(), "2.1 Test");
    // The limit is stored as an integer value, not as the text of the probe.
    EXPECT_EQ(config->getValue("gl.max_texture_size").getType(), Value::Type::INTEGER);
    EXPECT_EQ(config->getValue("gl.max_texture_size").asInt(), 8192);
    EXPECT_EQ(config->getMaxTextureSize(), 8192);
    EXPECT_EQ(config->getValue("gl.max_texture_units").asInt(), 32);
    EXPECT_EQ(config->getMaxTextureUnits(), 32);
    EXPECT_TRUE(config->getValue("gl.supports_NPOT").asBool());
    EXPECT_FALSE(config->getValue("compiled_with_profiler").asBool());
    EXPECT_TRUE(config->getValue("compiled_with_gl_state_cache").asBool());
    EXPECT_EQ(config->getValue("build_type").asString(), "RELEASE");

    // An absent key yields the given default without adding an entry; setValue then creates it.
    EXPECT_EQ(config->getValue("absent", Value(7)).asInt(), 7);
    config->setValue("absent", Value("here"));
    EXPECT_EQ(config->getValue("absent").asString(), "here");
    const std::string info = config->getInfo();
    EXPECT_NE(info.find("gl.vendor"), std::string::npos);
    EXPECT_NE(info.find("Vendor"), std::string::npos);
    EXPECT_EQ(Configuration::getInstance(), config);
}

TEST_F(ConfigurationTest, ConfigFilesAddOnlyNewKeys) {
    // mkdtemp replaces the trailing XXXXXX of the writable buffer in place and returns null on
    // failure.
    std::string pattern = (fs::temp_directory_path() / "tarvo-config-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    // Each file has the same data section: gl.vendor, which the probe already set, and
    // game.quality, which is new. Only the metadata differs.
    auto write = [&](const char* name, const std::string& metadata) {
        std::ofstream(dir / name) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                  << metadata
                                  << "<key>data</key><dict><key>gl.vendor</key><string>Fake</string>"
                                     "<key>game.quality</key><integer>3</integer></dict></dict></plist>";
        return (dir / name).string();
    };
    const std::string format1 = write("f1.plist", "<key>metadata</key><dict><key>format</key><integer>1</integer></dict>");
    const std::string format2 = write("f2.plist", "<key>metadata</key><dict><key>format</key><integer>2</integer></dict>");
    const std::string noMetadata = write("none.plist", "");
    // loadConfigFile reads through FileUtils, so its instance must exist before any load.
    ASSERT_NE(FileUtils::getInstance(), nullptr);

    Configuration* config = configure("");
    // A format-2 file, a file without metadata and a missing file are each ignored without error,
    // so no key is added and the count stays at 21.
    config->loadConfigFile(format2);
    config->loadConfigFile(noMetadata);
    config->loadConfigFile((dir / "missing.plist").string());
    EXPECT_TRUE(config->getValue("game.quality").isNull());
    EXPECT_EQ(config->getValueDict().size(), 21u);

    // Only the format-1 file is merged. It adds game.quality but does not overwrite gl.vendor, so
    // the count goes from 21 to 22.
    config->loadConfigFile(format1);
    EXPECT_EQ(config->getValue("game.quality").asInt(), 3);
    EXPECT_EQ(config->getValue("gl.vendor").asString(), "Vendor");  // probed value kept
    EXPECT_EQ(config->getValueDict().size(), 22u);

    // The error_code overload keeps a failed cleanup from throwing at the end of the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace testing
}  // namespace tarvo2d
