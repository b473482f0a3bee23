// The GL probe of Configuration over a real context: a hidden GLFW window
// (run under `xvfb-run -a`; Mesa's llvmpipe answers).
#include "gl/support/GLContext.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/Image.h"
#include "base/TextureContainers.h"
#include "platform/Configuration.h"
#include "platform/ImageFiles.h"

namespace tarvo2d {
namespace {

// The shared hidden window; the probe's instance goes before its context.
class HiddenWindow : public renderer::testing::GLContextEnvironment {
public:
    // Runs once after every test in the binary, so Configuration::destroyInstance comes before the
    // base class tears the context down.
    void TearDown() override {
        Configuration::destroyInstance();
        GLContextEnvironment::TearDown();
    }
};

// gtest takes ownership of the environment; the constant only exists so the registration runs
// during static initialisation.
[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new HiddenWindow);

// Null from glGetString maps to an empty string, because building a std::string from a null
// pointer is undefined.
std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

bool hasExtension(const char* name) {
    const GLubyte* all = glGetString(GL_EXTENSIONS);
    return all != nullptr && strstr(reinterpret_cast<const char*>(all), name) != nullptr;
}

TEST(ConfigurationGL, ProbeMatchesTheContext) {
    // Dropping any earlier instance makes getInstance probe the current context now; the second
    // call must return the same pointer.
    Configuration::destroyInstance();
    Configuration* config = Configuration::getInstance();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(Configuration::getInstance(), config);

    EXPECT_EQ(config->getValue("gl.vendor").asString(), glText(GL_VENDOR));
    EXPECT_EQ(config->getValue("gl.renderer").asString(), glText(GL_RENDERER));
    EXPECT_EQ(config->getValue("gl.version").asString(), glText(GL_VERSION));
    EXPECT_FALSE(glText(GL_VERSION).empty());

    GLint maxSize = 0;
    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxUnits);
    EXPECT_GT(maxSize, 0);
    EXPECT_EQ(config->getMaxTextureSize(), maxSize);
    EXPECT_EQ(config->getMaxTextureUnits(), maxUnits);
    EXPECT_EQ(config->getValue("gl.max_texture_size").asInt(), maxSize);

    ASSERT_NE(config->getGLExtensions(), nullptr);
    EXPECT_STREQ(config->getGLExtensions(), reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    EXPECT_EQ(config->supportsS3TC(), hasExtension("GL_EXT_texture_compression_s3tc"));
    EXPECT_EQ(config->supportsFloatTexture(), hasExtension("GL_ARB_texture_float"));
    EXPECT_EQ(config->supportsPVRTC(), hasExtension("GL_IMG_texture_compression_pvrtc"));
    EXPECT_EQ(config->getValue("gl.supports_vertex_array_object").asBool(), hasExtension("vertex_array_object"));
    // These three are fixed expectations for this context, not values derived from GL queries.
    EXPECT_TRUE(config->supportsNPOT());
    EXPECT_FALSE(config->supportsETC());
    EXPECT_FALSE(config->supportsShareableVAO());

    GLint count = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    // A negative count becomes an empty vector, and the second query is skipped when there are no
    // formats.
    std::vector<GLint> formats(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0) glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    EXPECT_EQ(config->supportsETC2(), Configuration::detectETC2(std::vector<int32_t>(formats.begin(), formats.end())));
    // Exactly 21 keys, so adding or removing a probed value changes this number.
    EXPECT_EQ(config->getValueDict().size(), 21u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The image readers ask the probed configuration: a DXT1 container decoded
// with the live capabilities uploads as a compressed texture where the
// context has S3TC.
TEST(ConfigurationGL, ProbedCapabilitiesDriveTheReaders) {
    // No destroyInstance here; the instance from the previous test, or a fresh probe, is used.
    Configuration* config = Configuration::getInstance();
    const TextureCapabilities caps = tarvo2d::currentTextureCapabilities();
    EXPECT_EQ(caps.supportsPVRTC, config->supportsPVRTC());
    EXPECT_EQ(caps.supportsBGRA8888, config->supportsBGRA8888());
    EXPECT_TRUE(caps.supportsNPOT);
    if (!config->supportsS3TC()) {
        GTEST_SKIP() << "context without S3TC";
    }
    // 4x4 DXT1 block: colour 0 red, colour 1 red, all indices 0.
    std::vector<unsigned char> dds(128 + 8, 0);
    memcpy(dds.data(), "DDS ", 4);
    dds[12] = 4;  // height
    dds[16] = 4;  // width
    dds[28] = 1;
    memcpy(dds.data() + 84, "DXT1", 4);
    // Each colour is little-endian RGB565 0xF800, meaning r=31, g=0, b=0. With colour 0 not above
    // colour 1, DXT1 uses three-colour mode, but index 0 still selects colour 0: opaque red.
    const unsigned char block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    memcpy(dds.data() + 128, block, 8);
    Image image;
    ASSERT_TRUE(tarvo2d::decodeImage(image, dds.data(), static_cast<ptrdiff_t>(dds.size())));
    const Image::PixelFormatInfo& info = image.getPixelFormatInfo();

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // One 4x4 DXT1 block is 8 bytes, the length of mipmap 0.
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, info.internalFormat, 4, 4, 0, image.getMipmaps()[0].len,
                           image.getMipmaps()[0].address);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    unsigned char pixels[4 * 4 * 4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The driver decompresses on readback, so texel 0 must read 255, 0, 0, 255.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[3], 255);
    glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace tarvo2d
