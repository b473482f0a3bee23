// Decoded images uploaded as the pixel-format table describes them, read
// back from the texture: what a game's texture shows.
#include "gl/support/GLContext.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Image.h"
#include "platform/ImageFiles.h"

namespace tarvo2d {
namespace {

std::vector<unsigned char> readImageFixture(const std::string& name) {
    std::ifstream in(std::string(TARVO_TEST_FIXTURES) + "/images/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 16-bit TGA (5-bit channels and an alpha bit) shows its own colours:
// each 5-bit channel v reads back as v x 255 / 31 (within one step of the
// driver's rounding), the alpha bit as 0 or 255.
TEST(ImageUploadGL, SixteenBitTgaShowsItsColours) {
    const std::vector<unsigned char> file = readImageFixture("rgb16_alpha.tga");
    ASSERT_FALSE(file.empty());
    Image image;
    ASSERT_TRUE(tarvo2d::decodeImage(image, file.data(), static_cast<ptrdiff_t>(file.size())));
    ASSERT_EQ(image.getRenderFormat(), Image::PixelFormat::RGB5A1);
    const Image::PixelFormatInfo& info = image.getPixelFormatInfo();

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat), image.getWidth(), image.getHeight(), 0,
                 info.format, info.type, image.getData());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::array<unsigned char, 4 * 2 * 4> pixels{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDeleteTextures(1, &texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Channels (0 31 14 1) (31 0 0 0) (1 2 3 1) (16 8 4 0) / (31 31 31 1)
    // (31 31 31 1) (10 21 5 1) (5 10 21 0), bottom row first.
    const std::array<unsigned char, 4 * 2 * 4> expected = {
        0,   255, 115, 255, 255, 0,   0,   0,   8,   16,  25,  255, 132, 66,  33,  0,
        255, 255, 255, 255, 255, 255, 255, 255, 82,  173, 41,  255, 41,  82,  173, 0,
    };
    for (size_t i = 0; i < pixels.size(); ++i) {
        EXPECT_LE(std::abs(int(pixels[i]) - int(expected[i])), (i % 4 == 3) ? 0 : 1)
            << "pixel " << i / 4 << " channel " << i % 4 << " is " << int(pixels[i]) << ", expected "
            << int(expected[i]);
    }
}

}  // namespace
}  // namespace tarvo2d
