#include "base/TGAlib.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvo2d {

TGAImage::~TGAImage() {
    free(imageData);
}

size_t TGAImage::dataSize() const {
    if (width <= 0 || height <= 0 || pixelDepth <= 0) {
        return 0;
    }
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(pixelDepth / 8);
}

unsigned char* TGAImage::takePixels() {
    unsigned char* pixels = imageData;
    imageData = nullptr;
    return pixels;
}

namespace {

uint16_t readLE16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// BGR(A) -> RGB(A) for one pixel of `bytesPerPixel` >= 3.
void swapRedBlue(unsigned char* pixel) {
    const unsigned char t = pixel[0];
    pixel[0] = pixel[2];
    pixel[2] = t;
}

void flipRows(TGAImage& tga) {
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

bool readPlain(TGAImage& tga, const unsigned char* bytes, size_t length, size_t total, size_t bytesPerPixel) {
    if (length - kTgaHeaderSize < total) {
        tga.status = TGAStatus::ErrorReadingFile;
        return false;
    }
    memcpy(tga.imageData, bytes + kTgaHeaderSize, total);
    if (bytesPerPixel >= 3) {
        for (size_t i = 0; i < total; i += bytesPerPixel) {
            swapRedBlue(tga.imageData + i);
        }
    }
    return true;
}

bool readRunLength(TGAImage& tga, const unsigned char* bytes, size_t length, size_t total,
                   size_t bytesPerPixel) {
    const size_t pixelCount = total / bytesPerPixel;
    size_t pos = kTgaHeaderSize;
    size_t done = 0;
    while (done < pixelCount) {
        if (pos >= length) {
            break;
        }
        const unsigned char header = bytes[pos++];
        const bool run = (header & 0x80) != 0;
        size_t count = static_cast<size_t>(header & 0x7F) + 1;
        if (count > pixelCount - done) {
            count = pixelCount - done;
        }
        if (run) {
            if (length - pos < bytesPerPixel) {
                break;
            }
            unsigned char pixel[4] = {0, 0, 0, 0};
            memcpy(pixel, bytes + pos, bytesPerPixel);
            pos += bytesPerPixel;
            if (bytesPerPixel >= 3) {
                swapRedBlue(pixel);
            }
            for (size_t i = 0; i < count; ++i) {
                memcpy(tga.imageData + (done + i) * bytesPerPixel, pixel, bytesPerPixel);
            }
            done += count;
        } else {
            for (size_t i = 0; i < count; ++i) {
                if (length - pos < bytesPerPixel) {
                    break;
                }
                unsigned char* out = tga.imageData + done * bytesPerPixel;
                memcpy(out, bytes + pos, bytesPerPixel);
                pos += bytesPerPixel;
                if (bytesPerPixel >= 3) {
                    swapRedBlue(out);
                }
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
    const uint64_t total64 = uint64_t(tga->width) * uint64_t(tga->height) * bytesPerPixel;
    if (total64 > kTgaMaxPixelBytes) {
        tga->status = TGAStatus::ErrorMemory;
        return tga;
    }
    const auto total = static_cast<size_t>(total64);
    tga->imageData = static_cast<unsigned char*>(malloc(total));
    if (tga->imageData == nullptr) {
        tga->status = TGAStatus::ErrorMemory;
        return tga;
    }

    const bool ok = tga->type == kTgaTypeRunLengthTrueColor
                        ? readRunLength(*tga, bytes, length, total, bytesPerPixel)
                        : readPlain(*tga, bytes, length, total, bytesPerPixel);
    if (!ok) {
        free(tga->takePixels());
        return tga;
    }
    if (tga->flipped) {
        flipRows(*tga);
    }
    tga->status = TGAStatus::OK;
    return tga;
}

}  // namespace tarvo2d
