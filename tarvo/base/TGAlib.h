// TGA reader: true-colour, grey and run-length true-colour TGA files.
//
// `readTga` decodes the bytes of a TGA file into plain pixels in the order
// GL reads them (BGR(A) turned into RGB(A), 16-bit true colour into
// UNSIGNED_SHORT_5_5_5_1 words); the rows come out bottom row first,
// whatever order the file stores them in. `Image` uses it for files whose
// leading bytes match no other format.
//
// Needs: nothing. Threads: any; a record belongs to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvo2d {

// Result of `readTga`.
enum class TGAStatus {
    OK = 0,
    ErrorFileOpen = 1,
    ErrorReadingFile = 2,
    ErrorIndexed = 3,  // colour-mapped images are not read
    ErrorMemory = 4,
    ErrorCompressed = 5,  // run-length data that ends before the last pixel
};

// Image types of the TGA header that `readTga` knows.
constexpr int kTgaTypeColorMapped = 1;
constexpr int kTgaTypeTrueColor = 2;
constexpr int kTgaTypeGrey = 3;
constexpr int kTgaTypeRunLengthTrueColor = 10;

// Size of the header. The identification field and the colour map (when
// the header declares one) follow it; the pixel data comes after them.
constexpr size_t kTgaHeaderSize = 18;

struct TGAImage {
    TGAStatus status = TGAStatus::OK;
    int type = 0;
    int pixelDepth = 0;  // bits per pixel
    int width = 0;
    int height = 0;
    // width x height x pixelDepth / 8 bytes, malloc-ed; freed by the record
    // unless taken with `takePixels`. True colour of 16 bits holds one
    // native-order word per pixel: red 15-11, green 10-6, blue 5-1, alpha 0
    // (set for every pixel when the descriptor declares no alpha bits).
    unsigned char* imageData = nullptr;
    // Bit 0x20 of the image descriptor: rows stored top first. Cleared once
    // the rows are put bottom first.
    bool flipped = false;

    TGAImage() = default;
    TGAImage(const TGAImage&) = delete;
    TGAImage& operator=(const TGAImage&) = delete;
    ~TGAImage();

    // Byte count of `imageData`.
    size_t dataSize() const;
    // Hands the pixels to the caller, who frees them with free().
    unsigned char* takePixels();
};

// Decodes `length` bytes of a TGA file (only read, never kept). Null for
// null bytes; otherwise a record whose status tells whether it succeeded
// (pixels are present only for OK). Checks every header field and length
// against the bytes present.
std::unique_ptr<TGAImage> readTga(const unsigned char* bytes, size_t length);

// Largest pixel buffer `readTga` allocates (bytes).
constexpr uint64_t kTgaMaxPixelBytes = uint64_t(1) << 30;

}  // namespace tarvo2d
