/*
 * Decodes an in-memory TGA file into a malloc-ed pixel buffer owned by a TGAImage record. readTga
 * reads the 18-byte header, finds where the pixels start, refuses unsupported types and sizes,
 * allocates the buffer and fills it through readPlain or readRunLength. It then puts the channels
 * in GL order with toGLOrder and the rows bottom first with flipRows. Each failure sets status and
 * leaves imageData null, so only a record with status OK holds pixels.
 */
#include "base/TGAlib.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvo2d {

TGAImage::~TGAImage() {
    // free of null does nothing, so records that failed are destroyed the same way.
    free(imageData);
}

size_t TGAImage::dataSize() const {
    // Zero for unset or non-positive fields; pixelDepth / 8 drops any leftover bits.
    if (width <= 0 || height <= 0 || pixelDepth <= 0) {
        return 0;
    }
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(pixelDepth / 8);
}

unsigned char* TGAImage::takePixels() {
    // After this the destructor no longer frees the pixels.
    unsigned char* pixels = imageData;
    imageData = nullptr;
    return pixels;
}

namespace {

uint16_t readLE16(const unsigned char* p) {
    // TGA header fields and 16-bit pixels are little-endian.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Puts pixels as stored into the order GL reads them: BGR(A) becomes
// RGB(A); a true-colour 16-bit word (little-endian: attribute bit 15, red
// 14-10, green 9-5, blue 4-0) becomes an UNSIGNED_SHORT_5_5_5_1 word in
// native order (red 15-11, green 10-6, blue 5-1, alpha 0). The attribute
// bit is alpha only when the descriptor declares alpha bits; otherwise the
// pixel is opaque.
void toGLOrder(TGAImage& tga, size_t total, size_t bytesPerPixel, bool alphaBits) {
    unsigned char* pixels = tga.imageData;
    if (bytesPerPixel >= 3) {
        for (size_t i = 0; i < total; i += bytesPerPixel) {
            // Swaps bytes 0 and 2 and leaves a fourth (alpha) byte in place. Example B,G,R,A =
            // 10,20,30,40 becomes 30,20,10,40.
            const unsigned char t = pixels[i];
            pixels[i] = pixels[i + 2];
            pixels[i + 2] = t;
        }
    } else if (bytesPerPixel == 2 && tga.type != kTgaTypeGrey) {
        const uint16_t opaque = alphaBits ? 0 : 1;
        for (size_t i = 0; i < total; i += 2) {
            const uint16_t stored = readLE16(pixels + i);
            // Example: stored 0x7FFF (white, attribute bit clear) gives 0xFFFF without alpha bits
            // and 0xFFFE (transparent) with them.
            const auto word = static_cast<uint16_t>((stored & 0x7FFF) << 1 | (stored >> 15) | opaque);
            memcpy(pixels + i, &word, sizeof(word));
        }
    }
}

void flipRows(TGAImage& tga) {
    // Rows are swapped from the outside in; with an odd height the middle row stays put.
    const size_t rowBytes = static_cast<size_t>(tga.width) * static_cast<size_t>(tga.pixelDepth / 8);
    std::vector<unsigned char> row(rowBytes);
    for (int top = 0, bottom = tga.height - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = tga.imageData + rowBytes * static_cast<size_t>(top);
        unsigned char* b = tga.imageData + rowBytes * static_cast<size_t>(bottom);
        memcpy(row.data(), a, rowBytes);
        memcpy(a, b, rowBytes);
        memcpy(b, row.data(), rowBytes);
    }
    tga.flipped = false;
}

// `start` (the pixels' offset) is at most `length`.
bool readPlain(TGAImage& tga, const unsigned char* bytes, size_t length, size_t start, size_t total) {
    // readTga checks start <= length first, so this subtraction cannot wrap.
    if (length - start < total) {
        tga.status = TGAStatus::ErrorReadingFile;
        return false;
    }
    memcpy(tga.imageData, bytes + start, total);
    return true;
}

bool readRunLength(TGAImage& tga, const unsigned char* bytes, size_t length, size_t start, size_t total,
                   size_t bytesPerPixel) {
    // total is always a whole multiple of bytesPerPixel.
    const size_t pixelCount = total / bytesPerPixel;
    size_t pos = start;
    size_t done = 0;
    while (done < pixelCount) {
        if (pos >= length) {
            break;
        }
        const unsigned char header = bytes[pos++];
        const bool run = (header & 0x80) != 0;
        // Bit 7 marks a run of one repeated pixel; the low seven bits hold the count minus one, so
        // 1..128 pixels. Example 0x83 is a run of 4.
        size_t count = static_cast<size_t>(header & 0x7F) + 1;
        // A packet reaching past the image is clipped to the pixels left.
        if (count > pixelCount - done) {
            count = pixelCount - done;
        }
        if (run) {
            if (length - pos < bytesPerPixel) {
                break;
            }
            // readTga accepts at most four bytes per pixel, so this holds any pixel.
            unsigned char pixel[4] = {0, 0, 0, 0};
            memcpy(pixel, bytes + pos, bytesPerPixel);
            pos += bytesPerPixel;
            for (size_t i = 0; i < count; ++i) {
                memcpy(tga.imageData + (done + i) * bytesPerPixel, pixel, bytesPerPixel);
            }
            done += count;
        } else {
            for (size_t i = 0; i < count; ++i) {
                // A raw packet cut short stops here; done then stays below pixelCount and the
                // check after the loop fails the read.
                if (length - pos < bytesPerPixel) {
                    break;
                }
                memcpy(tga.imageData + done * bytesPerPixel, bytes + pos, bytesPerPixel);
                pos += bytesPerPixel;
                ++done;
            }
        }
    }
    // Data that ends early would leave pixels unset: that is a failure.
    if (done < pixelCount) {
        tga.status = TGAStatus::ErrorCompressed;
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<TGAImage> readTga(const unsigned char* bytes, size_t length) {
    if (bytes == nullptr) {
        return nullptr;
    }
    // Every non-null input gets a record, so the caller always sees a status.
    auto tga = std::make_unique<TGAImage>();
    if (length < kTgaHeaderSize) {
        tga->status = TGAStatus::ErrorReadingFile;
        return tga;
    }
    tga->type = bytes[2];
    tga->width = readLE16(bytes + 12);
    tga->height = readLE16(bytes + 14);
    tga->pixelDepth = bytes[16];
    tga->flipped = (bytes[17] & 0x20) != 0;
    // The low four descriptor bits count alpha bits; toGLOrder uses them for 16-bit pixels.
    const bool alphaBits = (bytes[17] & 0x0F) != 0;
    // The identification field (byte 0 gives its length) and, when byte 1
    // says a colour map is present, the map (bytes 5-6 entries of byte 7
    // bits, each in whole bytes) lie between the header and the pixels.
    size_t start = kTgaHeaderSize + bytes[0];
    if (bytes[1] == 1) {
        // Example: 256 entries of 24 bits add 256 * 3 = 768 bytes.
        start += static_cast<size_t>(readLE16(bytes + 5)) * ((static_cast<size_t>(bytes[7]) + 7) / 8);
    }

    // Colour-mapped files get their own status before the general type check.
    if (tga->type == kTgaTypeColorMapped) {
        tga->status = TGAStatus::ErrorIndexed;
        return tga;
    }
    if (tga->type != kTgaTypeTrueColor && tga->type != kTgaTypeGrey && tga->type != kTgaTypeRunLengthTrueColor) {
        tga->status = TGAStatus::ErrorReadingFile;
        return tga;
    }
    // Whole bytes per pixel, at most 4; no empty images.
    const size_t bytesPerPixel = static_cast<size_t>(tga->pixelDepth) / 8;
    if (tga->pixelDepth % 8 != 0 || bytesPerPixel == 0 || bytesPerPixel > 4 || tga->width == 0 ||
        tga->height == 0) {
        tga->status = TGAStatus::ErrorReadingFile;
        return tga;
    }
    // Computed in 64 bits: 65535 * 65535 * 4 cannot overflow, and the cap keeps total within
    // size_t.
    const uint64_t total64 = uint64_t(tga->width) * uint64_t(tga->height) * bytesPerPixel;
    if (total64 > kTgaMaxPixelBytes) {
        tga->status = TGAStatus::ErrorMemory;
        return tga;
    }
    // readPlain and readRunLength rely on start <= length.
    if (start > length) {
        tga->status = TGAStatus::ErrorReadingFile;
        return tga;
    }
    const auto total = static_cast<size_t>(total64);
    tga->imageData = static_cast<unsigned char*>(malloc(total));
    if (tga->imageData == nullptr) {
        tga->status = TGAStatus::ErrorMemory;
        return tga;
    }

    // Type 10 decodes packets; types 2 and 3 are copied as stored.
    const bool ok = tga->type == kTgaTypeRunLengthTrueColor
                        ? readRunLength(*tga, bytes, length, start, total, bytesPerPixel)
                        : readPlain(*tga, bytes, length, start, total);
    if (!ok) {
        // The helper has set the status; the buffer is dropped so the failed record holds no
        // pixels.
        free(tga->takePixels());
        return tga;
    }
    // Channel order first, then rows; flipRows clears flipped, so flipped is false whenever the
    // status is OK.
    toGLOrder(*tga, total, bytesPerPixel, alphaBits);
    if (tga->flipped) {
        flipRows(*tga);
    }
    tga->status = TGAStatus::OK;
    return tga;
}

}  // namespace tarvo2d
