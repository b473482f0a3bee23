/*
 * Decodes image files held in memory into an Image's single malloc'd pixel buffer, and encodes
 * RGB888 or RGBA8888 images back to PNG or JPEG. initWithImageData unwraps a gzip or Qzz wrapper;
 * decode then picks a decoder from detectFormat's signature checks. Each decoder sets the size,
 * _renderFormat and the premultiplied flag, and fills _data through allocateData, which enforces
 * the process-wide decode limit. The PNG and JPEG paths recover from library errors with setjmp
 * and longjmp, so anything allocated across the jump is held in a plain volatile pointer and freed
 * in the jump handler.
 */
#include "base/Image.h"

#include <GL/glew.h>
#include <jerror.h>
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/TextureContainers.h"
#include "base/ZipUtils.h"
#include "base/Log.h"

namespace tarvo2d {

namespace {

// The default limit is 1 << 30 = 1073741824 bytes of decoded pixels. It is a single value with no
// related state, so relaxed ordering is enough.
std::atomic<uint64_t> s_decodeLimit{uint64_t(1) << 30};

// Fills the pixel format and type fields of compressed formats, which are uploaded only by their
// internal format.
constexpr uint32_t kNoGLValue = 0xFFFFFFFF;

// The last three values in each row are read by the getters as bits per pixel, compressed and
// alpha; block formats give the average bits per pixel of the compressed data (for example 4 for
// ETC2 RGB).
Image::PixelFormatInfoMap makePixelFormatInfoMap() {
    using PF = Image::PixelFormat;
    using Info = Image::PixelFormatInfo;
    Image::PixelFormatInfoMap map;
    map[PF::BGRA8888] = Info{GL_BGRA, GL_BGRA, GL_UNSIGNED_BYTE, 32, false, true};
    map[PF::RGBA8888] = Info{GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true};
    map[PF::RGBA4444] = Info{GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true};
    map[PF::RGB5A1] = Info{GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true};
    map[PF::RGB565] = Info{GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false};
    map[PF::RGB888] = Info{GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false};
    map[PF::A8] = Info{GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false};
    map[PF::I8] = Info{GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false};
    map[PF::AI88] = Info{GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true};
    map[PF::ETC2_RGB] = Info{GL_COMPRESSED_RGB8_ETC2, kNoGLValue, kNoGLValue, 4, true, false};
    map[PF::ETC2_RGBA] = Info{GL_COMPRESSED_RGBA8_ETC2_EAC, kNoGLValue, kNoGLValue, 8, true, true};
    map[PF::S3TC_DXT1] = Info{GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, kNoGLValue, kNoGLValue, 4, true, false};
    map[PF::S3TC_DXT3] = Info{GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, kNoGLValue, kNoGLValue, 8, true, false};
    map[PF::S3TC_DXT5] = Info{GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kNoGLValue, kNoGLValue, 8, true, false};
    return map;
}

// Built during static initialisation, read-only afterwards.
[[maybe_unused]] const Image::PixelFormatInfoMap& s_pixelFormatInfoMapAtStart = Image::getPixelFormatInfoMap();

// Value-initialised, so for a format missing from the table getBitPerPixel returns 0 and hasAlpha
// and isCompressed return false.
const Image::PixelFormatInfo kNoPixelFormatInfo{};

}  // namespace

// ---------------------------------------------------------------------------
// Construction, table, accessors

Image::Image() = default;

// Uses free because _data always comes from malloc, both in allocateData and in freeData.
Image::~Image() {
    free(_data);
}

// A function-local static: it is built on the first call (which may occur during static
// initialisation), and C++11 makes that initialisation safe when several threads call at once.
const Image::PixelFormatInfoMap& Image::getPixelFormatInfoMap() {
    static const PixelFormatInfoMap map = makePixelFormatInfoMap();
    return map;
}

const Image::PixelFormatInfo* Image::findPixelFormatInfo(PixelFormat format) {
    const PixelFormatInfoMap& map = getPixelFormatInfoMap();
    auto it = map.find(format);
    return it != map.end() ? &it->second : nullptr;
}

// The table is looked up again on each call from the current _renderFormat, so the answers follow
// any change to the format.
const Image::PixelFormatInfo& Image::getPixelFormatInfo() const {
    const PixelFormatInfo* info = findPixelFormatInfo(_renderFormat);
    return info != nullptr ? *info : kNoPixelFormatInfo;
}

int Image::getBitPerPixel() const {
    return getPixelFormatInfo().bpp;
}

bool Image::hasAlpha() const {
    return getPixelFormatInfo().alpha;
}

bool Image::isCompressed() const {
    return getPixelFormatInfo().compressed;
}

void Image::setDecodeLimit(uint64_t bytes) {
    s_decodeLimit.store(bytes, std::memory_order_relaxed);
}

uint64_t Image::getDecodeLimit() {
    return s_decodeLimit.load(std::memory_order_relaxed);
}

// Also resets the mipmap count and entries, so no level description outlives the buffer it
// described.
void Image::freeData() {
    free(_data);
    _data = nullptr;
    _dataLen = 0;
    _numberOfMipmaps = 0;
    for (MipmapInfo& level : _mipmaps) {
        level = MipmapInfo{};
    }
}

// Frees first, so after a failure the Image holds no pixels at all. A zero size, a size over the
// decode limit, or one over INT32_MAX is refused; for example 20000 x 20000 RGBA = 1.6e9 bytes
// exceeds the default limit of 1073741824 bytes.
bool Image::allocateData(uint64_t bytes, const char* what) {
    freeData();
    if (bytes == 0 || bytes > getDecodeLimit() || bytes > uint64_t(INT32_MAX)) {
        log("Image: %s: %llu bytes of pixels is out of range", what, static_cast<unsigned long long>(bytes));
        return false;
    }
    _data = static_cast<unsigned char*>(malloc(static_cast<size_t>(bytes)));
    if (_data == nullptr) {
        log("Image: %s: out of memory", what);
        return false;
    }
    _dataLen = static_cast<ptrdiff_t>(bytes);
    return true;
}

bool Image::copyData(const unsigned char* bytes, uint64_t count, const char* what) {
    if (!allocateData(count, what)) {
        return false;
    }
    memcpy(_data, bytes, static_cast<size_t>(count));
    return true;
}

// ---------------------------------------------------------------------------
// Entry points

bool Image::initWithImageData(const unsigned char* bytes, ptrdiff_t length, const TextureCapabilities& caps) {
    // A null pointer or a non-positive length is refused before any signature is read.
    if (bytes == nullptr || length <= 0) {
        return false;
    }
    unsigned char* unpacked = nullptr;
    ptrdiff_t unpackedLength = 0;
    const auto size = static_cast<size_t>(length);
    // The Qzz test runs before the gzip test; data that matches neither is decoded as it stands.
    if (ArchiveUtils::isQzzBuffer(bytes, size)) {
        unpackedLength = ArchiveUtils::inflateQzzBuffer(bytes, size, &unpacked);
    } else if (ArchiveUtils::isGZipBuffer(bytes, size)) {
        unpackedLength = ArchiveUtils::inflateMemory(bytes, size, &unpacked);
    } else {
        return decode(bytes, length, caps);
    }
    // The inflated buffer is freed even on failure, because the inflate call may have allocated it
    // before failing.
    if (unpacked == nullptr || unpackedLength <= 0) {
        free(unpacked);
        log("Image: the compressed wrapper could not be inflated");
        return false;
    }
    const bool ok = decode(unpacked, unpackedLength, caps);
    free(unpacked);
    return ok;
}

// Records the detected type in _fileType before dispatching; anything not recognised, including
// UNKNOWN, goes to the TGA decoder, which serves as the fallback.
bool Image::decode(const unsigned char* bytes, ptrdiff_t length, const TextureCapabilities& caps) {
    _fileType = detectFormat(bytes, length);
    switch (_fileType) {
        case Format::PNG:
            return initWithPngData(bytes, length);
        case Format::JPG:
            return initWithJpgData(bytes, length);
        case Format::TIFF:
            return initWithTiffData(bytes, length);
        case Format::WEBP:
            return initWithWebpData(bytes, length);
        case Format::PVR:
            return initWithPVRData(bytes, length, caps);
        case Format::ETC:
            return initWithETCData(bytes, length);
        case Format::ETC2:
            return initWithETC2Data(bytes, length);
        case Format::DDS:
            return initWithS3TCData(bytes, length);
        default:
            return initWithTGAData(bytes, length);
    }
}

// The checks run in order and the first match wins. Each requires strictly more bytes than it
// reads, so a file that consists of exactly the eight-byte PNG signature is not detected as PNG.
Image::Format Image::detectFormat(const unsigned char* bytes, ptrdiff_t length) {
    if (bytes == nullptr || length <= 0) {
        return Format::UNKNOWN;
    }
    static const unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    const auto size = static_cast<size_t>(length);
    if (size > 8 && memcmp(bytes, kPngSignature, 8) == 0) {
        return Format::PNG;
    }
    if (size > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return Format::JPG;
    }
    // TIFF files start with "II" or "MM" (the byte order), followed by a 16-bit marker written in
    // that byte order; both forms are accepted.
    if (size > 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 0x2A && bytes[3] == 0x00) ||
                     (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0x00 && bytes[3] == 0x2A))) {
        return Format::TIFF;
    }
    // A RIFF container whose form type at byte 8 is "WEBP".
    if (size > 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WEBP", 4) == 0) {
        return Format::WEBP;
    }
    if (isPvrFile(bytes, size)) {
        return Format::PVR;
    }
    if (isPkmEtc1(bytes, size)) {
        return Format::ETC;
    }
    if (isPkmEtc2(bytes, size)) {
        return Format::ETC2;
    }
    if (isDdsFile(bytes, size)) {
        return Format::DDS;
    }
    return Format::UNKNOWN;
}

// The bits-per-component argument is ignored; the pixels are always taken as RGBA8888 at 4 bytes
// each. A 2 x 3 image needs 24 bytes, and if 30 bytes are passed only the first 24 are copied.
bool Image::initWithRawData(const unsigned char* bytes, ptrdiff_t length, int width, int height,
                            int /*bitsPerComponent*/, bool preMulti) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    const uint64_t needed = uint64_t(width) * uint64_t(height) * 4;
    if (bytes == nullptr || length < 0 || uint64_t(length) < needed) {
        log("Image: raw data of %lld bytes is short of %dx%d RGBA pixels", static_cast<long long>(length), width,
            height);
        return false;
    }
    if (!copyData(bytes, needed, "raw data")) {
        return false;
    }
    _width = width;
    _height = height;
    _renderFormat = PixelFormat::RGBA8888;
    _hasPremultipliedAlpha = preMulti;
    return true;
}

// ---------------------------------------------------------------------------
// PNG

namespace {

// A read cursor over the memory buffer; offset never exceeds size, because each read checks the
// remaining length first.
struct PngSource {
    const unsigned char* bytes;
    size_t size;
    size_t offset;
};

void pngReadCallback(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Computing size - offset cannot underflow, because offset never exceeds size. png_error does
    // not return: it jumps to the caller's setjmp.
    if (length > source->size - source->offset) {
        png_error(png, "pngReaderCallback failed");
    }
    memcpy(out, source->bytes + source->offset, length);
    source->offset += length;
}

// Used by both the reader and the writer: it stores the library's message in the std::string
// passed as the error pointer, for the jump handler to log, then leaves through png_longjmp.
void pngErrorCallback(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text != nullptr && message != nullptr) {
        *text = message;
    }
    png_longjmp(png, 1);
}

void pngWarningCallback(png_structp, png_const_charp) {}

}  // namespace

bool Image::initWithPngData(const unsigned char* bytes, ptrdiff_t length) {
    // png_sig_cmp compares 8 bytes, so shorter input is refused before any of it is read.
    if (bytes == nullptr || length < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        log("Image: not a PNG file");
        return false;
    }
    std::string error;
    PngSource source{bytes, static_cast<size_t>(length), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngErrorCallback, pngWarningCallback);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Plain pointer, freed on both exits (nothing with a destructor may live
    // across the long jump).
    png_bytep* volatile rows = nullptr;
    // Every libpng error lands here, including the png_error calls below; freeData drops any
    // partly filled pixels.
    if (setjmp(png_jmpbuf(png)) != 0) {
        free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        freeData();
        log("Image: PNG decoding failed: %s", error.c_str());
        return false;
    }
    png_set_read_fn(png, &source, pngReadCallback);
    png_read_info(png, info);

    const png_byte colorType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    // These transforms expand palettes, low-bit grey and tRNS transparency, and reduce 16-bit
    // samples to 8 bits. After png_read_update_info, the colour type is therefore one of four
    // 8-bit types; a palette image with tRNS comes out as RGB with alpha.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (bitDepth < 8) {
        png_set_packing(png);
    }
    // Makes png_read_image run every interlace pass, so the rows it fills hold the final pixels.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The colour type is read again because the transforms above have changed it.
    switch (png_get_color_type(png, info)) {
        case PNG_COLOR_TYPE_GRAY:
            _renderFormat = PixelFormat::I8;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            _renderFormat = PixelFormat::AI88;
            break;
        case PNG_COLOR_TYPE_RGB:
            _renderFormat = PixelFormat::RGB888;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            _renderFormat = PixelFormat::RGBA8888;
            break;
        default:
            png_error(png, "unsupported colour type");
    }
    // The row size after transforms; a 100-pixel RGBA row takes 400 bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    // A failed allocation is raised through png_error so that the single jump handler frees the
    // row array and the libpng structs.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        !allocateData(uint64_t(rowBytes) * uint64_t(height), "PNG")) {
        png_error(png, "image size out of range");
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    // The row table only points into _data, which holds all rows one after another, with no
    // padding between them.
    rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * height));
    if (rows == nullptr) {
        png_error(png, "out of memory");
    }
    for (png_uint_32 i = 0; i < height; ++i) {
        rows[i] = _data + rowBytes * i;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    _hasPremultipliedAlpha = false;
    return true;
}

// ---------------------------------------------------------------------------
// JPEG

namespace {

// pub is the first member, so the library's err pointer can be cast back to the whole manager.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The message is formatted before the jump, because the jump handler logs it from this buffer.
void jpegErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    longjmp(manager->jump, 1);
}

void jpegQuietMessage(j_common_ptr, int) {}

void jpegOutputMessage(j_common_ptr) {}

// Silences all library output; the decoder later replaces emit_message so it can watch for
// warnings.
void initJpegErrors(JpegErrorManager& manager) {
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = jpegErrorExit;
    manager.pub.emit_message = jpegQuietMessage;
    manager.pub.output_message = jpegOutputMessage;
    manager.message[0] = '\0';
}

// The bytes of one JPEG file, handed to the library at once. Many files end
// without their end-of-image marker while every scan is whole; a file may
// also stop inside its data. When the library asks for more than the bytes,
// it gets the end marker, once, and the decode stands only if nothing was
// missing:
// - the marker must not be read as part of a segment (a second request, or
//   a segment longer than the bytes, fails);
// - the entropy decoder must never have run short of a segment's data
//   (its warnings say so; it would fill what is missing with grey);
// - every scan the image needs must have been read: each component in a
//   sequential file, every coefficient to its last bit in a progressive
//   one (a file cut between scans is missing scans);
// - arithmetic-coded data may end anywhere without the decoder noticing,
//   so it is accepted only with its end marker.
struct JpegSource {
    jpeg_source_mgr pub{};
    bool endSupplied = false;  // the bytes ran out; the end marker stood in
    bool dataMissing = false;  // the entropy decoder ran short of data
};

// Components that appeared in a scan so far (bit per component index).
struct JpegScans {
    // pub is the first member, so cinfo->progress can be cast back to JpegScans in jpegProgress.
    jpeg_progress_mgr pub{};
    unsigned components = 0;
};

// ERREXIT calls error_exit, which here is jpegErrorExit and jumps away, so this call never
// returns.
void jpegFailShort(j_decompress_ptr cinfo) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
}

void jpegInitSource(j_decompress_ptr) {}

// Called only after the whole buffer has been consumed. The first call supplies the end-of-image
// marker. A second call, a call after data has gone missing, or any call for arithmetic-coded data
// fails.
boolean jpegFillInput(j_decompress_ptr cinfo) {
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
    if (source->endSupplied || source->dataMissing || cinfo->arith_code) {
        jpegFailShort(cinfo);
    }
    source->endSupplied = true;
    source->pub.next_input_byte = kEndOfImage;
    source->pub.bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
}

// Skipping more bytes than remain means a segment's declared length runs past the data.
void jpegSkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) {
        return;
    }
    jpeg_source_mgr* source = cinfo->src;
    if (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
        jpegFailShort(cinfo);  // a segment runs past the data
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void jpegTermSource(j_decompress_ptr) {}

// Sets one bit for each component index in the current scan: a scan of components 0, 1 and 2 gives
// 0b111 = 7. Indices outside 0..31 are ignored, so the shift stays in range.
void jpegNoteScan(j_decompress_ptr cinfo, unsigned* components) {
    for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info* component = cinfo->cur_comp_info[i];
        if (component != nullptr && component->component_index >= 0 && component->component_index < 32) {
            *components |= 1u << component->component_index;
        }
    }
}

// Called by the library as it reads the scans of a multi-scan file.
void jpegProgress(j_common_ptr info) {
    if (info->is_decompressor) {
        auto* cinfo = reinterpret_cast<j_decompress_ptr>(info);
        jpegNoteScan(cinfo, &reinterpret_cast<JpegScans*>(cinfo->progress)->components);
    }
}

// Warnings are quiet; a short segment is noted, and fails the decode once the
// data has ended without its end marker.
void jpegDecodeMessage(j_common_ptr info, int level) {
    // A negative level marks a warning in libjpeg; trace messages, and messages from anything that
    // is not a decompressor, are ignored.
    if (level >= 0 || !info->is_decompressor) {
        return;
    }
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(info);
    auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
    // These two warnings are the signs that the entropy decoder met a marker, or the end, before a
    // segment's data was complete.
    if (info->err->msg_code == JWRN_HIT_MARKER || info->err->msg_code == JWRN_MUST_RESYNC) {
        source->dataMissing = true;
    }
    if (source->endSupplied && source->dataMissing) {
        jpegFailShort(cinfo);
    }
}

// Whether every scan the image needs has been read (the whole input has).
bool jpegScansComplete(j_decompress_ptr cinfo, unsigned components) {
    // In progressive mode, a coef_bits entry other than 0 means that coefficient has not yet been
    // read down to its last bit, including entries never reached by any scan.
    if (cinfo->progressive_mode) {
        if (cinfo->coef_bits == nullptr) {
            return false;
        }
        for (int c = 0; c < cinfo->num_components; ++c) {
            for (int k = 0; k < DCTSIZE2; ++k) {
                if (cinfo->coef_bits[c][k] != 0) {
                    return false;
                }
            }
        }
        return true;
    }
    const int count = cinfo->num_components;
    // For a sequential file, every component must have appeared in some scan: with 3 components
    // the mask must equal (1 << 3) - 1 = 7.
    return count > 0 && count < 32 && components == (1u << count) - 1;
}

}  // namespace

bool Image::initWithJpgData(const unsigned char* bytes, ptrdiff_t length) {
    if (bytes == nullptr || length <= 0) {
        return false;
    }
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    initJpegErrors(errors);
    // Only the decoder watches warnings; the encoder keeps the quiet handler that initJpegErrors
    // installs.
    errors.pub.emit_message = jpegDecodeMessage;
    cinfo.err = &errors.pub;
    JpegSource source;
    JpegScans scans;
    // Every library error and every longjmp in this function lands here; the struct is destroyed
    // and any partly filled pixels are freed.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        freeData();
        log("Image: JPEG decoding failed: %s", errors.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The whole buffer is handed over at once, so jpegFillInput is called only after every byte
    // has been consumed.
    source.pub.next_input_byte = bytes;
    source.pub.bytes_in_buffer = static_cast<size_t>(length);
    source.pub.init_source = jpegInitSource;
    source.pub.fill_input_buffer = jpegFillInput;
    source.pub.skip_input_data = jpegSkipInput;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = jpegTermSource;
    cinfo.src = &source.pub;
    scans.pub.progress_monitor = jpegProgress;
    cinfo.progress = &scans.pub;
    jpeg_read_header(&cinfo, TRUE);
    // Header reading stops at the start of the first scan, so that scan's components are recorded
    // here; later scans are recorded by jpegProgress.
    jpegNoteScan(&cinfo, &scans.components);

    // Greyscale input stays at one byte per pixel; every other colour space is converted by the
    // library to RGB.
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        _renderFormat = PixelFormat::I8;
    } else {
        cinfo.out_color_space = JCS_RGB;
        _renderFormat = PixelFormat::RGB888;
    }
    // Checked before the library allocates its own buffers for the image.
    if (uint64_t(cinfo.image_width) * cinfo.image_height * uint64_t(cinfo.num_components) > getDecodeLimit()) {
        snprintf(errors.message, sizeof(errors.message), "image of %ux%u is too large", cinfo.image_width,
                 cinfo.image_height);
        longjmp(errors.jump, 1);
    }
    jpeg_start_decompress(&cinfo);
    // A multi-scan file has been read whole by now; a single scan holds every
    // component.
    if (source.endSupplied && !jpegScansComplete(&cinfo, scans.components)) {
        snprintf(errors.message, sizeof(errors.message), "scans missing where the data ends");
        longjmp(errors.jump, 1);
    }

    _width = static_cast<int>(cinfo.output_width);
    _height = static_cast<int>(cinfo.output_height);
    _hasPremultipliedAlpha = false;
    // The row size comes from the library's output values, so it matches the one- or three-byte
    // layout chosen above.
    const uint64_t rowBytes = uint64_t(cinfo.output_width) * uint64_t(cinfo.output_components);
    if (!allocateData(rowBytes * cinfo.output_height, "JPEG")) {
        snprintf(errors.message, sizeof(errors.message), "no pixel buffer");
        longjmp(errors.jump, 1);
    }
    // Rows are decoded one at a time, straight into their place in _data.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = _data + rowBytes * cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            snprintf(errors.message, sizeof(errors.message), "scanline not read");
            longjmp(errors.jump, 1);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// ---------------------------------------------------------------------------
// TIFF

namespace {

struct TiffSource {
    const unsigned char* bytes;
    toff_t size;
    toff_t offset;
};

tmsize_t tiffRead(thandle_t handle, void* out, tmsize_t count) {
    auto* source = static_cast<TiffSource*>(handle);
    // A request larger than what remains returns 0, which the library treats as a failed read;
    // offset never exceeds size, because tiffSeek limits every target to size.
    if (count < 0 || toff_t(count) > source->size - source->offset) {
        return 0;
    }
    memcpy(out, source->bytes + source->offset, static_cast<size_t>(count));
    source->offset += toff_t(count);
    return count;
}

// The file is opened read-only, so a write always reports that nothing was written.
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) {
    return 0;
}

// Standard seek over the bytes: the target may be anywhere from 0 to the
// size (the end itself included).
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    // A toff_t offset that stands for a negative move (for example toff_t(-4) with SEEK_END)
    // becomes -4 here, so the target works out to size - 4.
    const auto delta = static_cast<int64_t>(offset);
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<int64_t>(source->offset);
    } else if (whence == SEEK_END) {
        base = static_cast<int64_t>(source->size);
    } else if (whence != SEEK_SET) {
        return static_cast<toff_t>(-1);
    }
    // Guards base + delta against signed overflow; a negative delta cannot overflow, because base
    // is never negative.
    if ((delta > 0 && base > INT64_MAX - delta)) {
        return static_cast<toff_t>(-1);
    }
    const int64_t target = base + delta;
    if (target < 0 || static_cast<toff_t>(target) > source->size) {
        return static_cast<toff_t>(-1);
    }
    source->offset = static_cast<toff_t>(target);
    return source->offset;
}

int tiffClose(thandle_t) {
    return 0;
}

toff_t tiffSize(thandle_t handle) {
    return static_cast<TiffSource*>(handle)->size;
}

// Returning 0 refuses memory mapping, so the library reads everything through tiffRead.
int tiffMap(thandle_t, void**, toff_t*) {
    return 0;
}

void tiffUnmap(thandle_t, void*, toff_t) {}

// Installed for both errors and warnings; because it returns non-zero, nothing reaches the
// library's global handlers.
int tiffQuietHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // handled: nothing reaches the global handlers
}

// The library's RGBA read premultiplies unassociated alpha for some layouts
// (RGB, planar grey) and not for others (interleaved grey), and drops the
// alpha of others (palette, 16-bit grey, CMYK). So that every image comes
// out premultiplied, an image whose alpha is unassociated is declared
// associated for the read (colours come out as stored, whatever the layout)
// and premultiplied here, with the library's rounding. Answers whether the
// pixels read must be premultiplied.
bool readAlphaAsStored(TIFF* tif) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    // Only the first extra sample is checked, and only an unassociated alpha there is rewritten.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 0 || count == 0 || kinds == nullptr ||
        kinds[0] != EXTRASAMPLE_UNASSALPHA) {
        return false;
    }
    // The kinds array belongs to the library, so a modified copy is made and set back.
    std::vector<uint16_t> associated(kinds, kinds + count);
    associated[0] = EXTRASAMPLE_ASSOCALPHA;
    return TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, associated.data()) != 0;
}

void premultiplyRGBA(unsigned char* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        const unsigned alpha = pixels[3];
        for (int c = 0; c < 3; ++c) {
            // Each colour is scaled by alpha with rounding: 200 with alpha 128 gives (25600 + 127)
            // / 255 = 100.
            pixels[c] = static_cast<unsigned char>((pixels[c] * alpha + 127) / 255);
        }
    }
}

}  // namespace

bool Image::initWithTiffData(const unsigned char* bytes, ptrdiff_t length) {
    if (bytes == nullptr || length <= 0) {
        return false;
    }
    TiffSource source{bytes, static_cast<toff_t>(length), 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuietHandler, nullptr);
    // Ties the library's largest single allocation to the decode limit, so TIFF internals are
    // capped as well.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(getDecodeLimit()));
    TIFF* tif = TIFFClientOpenExt("file.tif", "r", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                  tiffMap, tiffUnmap, options);
    // The options are only needed during the open call and can be freed as soon as it returns.
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
        log("Image: TIFF could not be opened");
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // A missing tag leaves the value at 0, which the range check below rejects.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    bool ok = false;
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        log("Image: TIFF size %ux%u is out of range", width, height);
    } else if (allocateData(uint64_t(width) * height * 4, "TIFF")) {
        _width = static_cast<int>(width);
        _height = static_cast<int>(height);
        _renderFormat = PixelFormat::RGBA8888;
        // This must run before the read, because the read consults the extra-samples tag that it
        // may rewrite.
        const bool premultiply = readAlphaAsStored(tif);
        // The raster is our pixel buffer: 32-bit ABGR words, which in memory
        // are R, G, B, A on this little-endian machine.
        if (TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(_data), ORIENTATION_TOPLEFT,
                                      1) != 0) {
            if (premultiply) {
                premultiplyRGBA(_data, size_t(width) * height);
            }
            // Set on every successful read: associated alpha arrives premultiplied, unassociated
            // alpha was premultiplied just above, and images without alpha have no colours to
            // scale.
            _hasPremultipliedAlpha = true;
            ok = true;
        } else {
            log("Image: TIFF pixels could not be read");
            freeData();
        }
    }
    // Reached on every path after a successful open, whether or not the pixels were read.
    TIFFClose(tif);
    return ok;
}

// ---------------------------------------------------------------------------
// WebP

bool Image::initWithWebpData(const unsigned char* bytes, ptrdiff_t length) {
    if (bytes == nullptr || length <= 0) {
        return false;
    }
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        return false;
    }
    if (WebPGetFeatures(bytes, static_cast<size_t>(length), &config.input) != VP8_STATUS_OK) {
        log("Image: WebP features could not be read");
        return false;
    }
    if (config.input.width <= 0 || config.input.height <= 0) {
        log("Image: WebP without pixels");
        return false;
    }
    const bool alpha = config.input.has_alpha != 0;
    const int bytesPerPixel = alpha ? 4 : 3;
    // MODE_rgbA yields premultiplied RGBA, which is why _hasPremultipliedAlpha follows alpha.
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    _renderFormat = alpha ? PixelFormat::RGBA8888 : PixelFormat::RGB888;
    _hasPremultipliedAlpha = alpha;
    _width = config.input.width;
    _height = config.input.height;
    if (!allocateData(uint64_t(_width) * uint64_t(_height) * bytesPerPixel, "WebP")) {
        return false;
    }
    // The decoder writes straight into _data with a stride of width x bytes per pixel; 10 RGBA
    // pixels give a stride of 40 bytes.
    config.output.u.RGBA.rgba = _data;
    config.output.u.RGBA.stride = _width * bytesPerPixel;
    config.output.u.RGBA.size = static_cast<size_t>(_dataLen);
    config.output.is_external_memory = 1;
    if (WebPDecode(bytes, static_cast<size_t>(length), &config) != VP8_STATUS_OK) {
        // With is_external_memory set, WebPFreeDecBuffer does not free _data; freeData does.
        WebPFreeDecBuffer(&config.output);
        freeData();
        log("Image: WebP decoding failed");
        return false;
    }
    WebPFreeDecBuffer(&config.output);
    return true;
}

// ---------------------------------------------------------------------------
// Saving

namespace {

// Appends each chunk of encoded bytes to the std::string passed as the I/O pointer.
void pngWriteCallback(png_structp png, png_bytep bytes, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(bytes), length);
}

void pngFlushCallback(png_structp) {}

}  // namespace

// Only RGBA8888 counts as having alpha. toRGB drops the alpha; an RGB888 image is always written
// as RGB.
bool Image::encodePng(bool toRGB, std::string* out) const {
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngErrorCallback, pngWarningCallback);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_bytep* volatile rows = nullptr;
    unsigned char* volatile rgb = nullptr;
    // Every png_error, including the out-of-memory cases below, lands here and frees both
    // temporary buffers.
    if (setjmp(png_jmpbuf(png)) != 0) {
        free(rows);
        free(rgb);
        png_destroy_write_struct(&png, &info);
        log("Image: PNG encoding failed: %s", error.c_str());
        return false;
    }
    png_set_write_fn(png, out, pngWriteCallback, pngFlushCallback);
    const bool hasAlphaChannel = _renderFormat == PixelFormat::RGBA8888;
    const bool writeRGB = toRGB || !hasAlphaChannel;
    png_set_IHDR(png, info, static_cast<png_uint_32>(_width), static_cast<png_uint_32>(_height), 8,
                 writeRGB ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_packing(png);

    rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * static_cast<size_t>(_height)));
    if (rows == nullptr) {
        png_error(png, "out of memory");
    }
    const size_t width = static_cast<size_t>(_width);
    // Alpha is dropped by copying the first three bytes of each four-byte pixel into a packed RGB
    // buffer, and the rows point into that copy.
    if (hasAlphaChannel && writeRGB) {
        rgb = static_cast<unsigned char*>(malloc(width * static_cast<size_t>(_height) * 3));
        if (rgb == nullptr) {
            png_error(png, "out of memory");
        }
        const size_t pixels = width * static_cast<size_t>(_height);
        for (size_t i = 0; i < pixels; ++i) {
            rgb[i * 3] = _data[i * 4];
            rgb[i * 3 + 1] = _data[i * 4 + 1];
            rgb[i * 3 + 2] = _data[i * 4 + 2];
        }
        for (int y = 0; y < _height; ++y) {
            rows[y] = rgb + width * 3 * static_cast<size_t>(y);
        }
    } else {
        // Otherwise the rows point straight into _data at 3 or 4 bytes per pixel.
        const size_t rowBytes = width * (hasAlphaChannel ? 4 : 3);
        for (int y = 0; y < _height; ++y) {
            rows[y] = _data + rowBytes * static_cast<size_t>(y);
        }
    }
    png_write_image(png, rows);
    png_write_end(png, info);
    free(rows);
    free(rgb);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Always writes three-component RGB at quality 90; an RGBA image loses its alpha.
bool Image::encodeJpg(std::string* out) const {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    initJpegErrors(errors);
    cinfo.err = &errors.pub;
    // volatile because the library updates these values and the jump handler still needs them
    // after a longjmp.
    unsigned char* volatile buffer = nullptr;
    unsigned long volatile bufferSize = 0;
    unsigned char* volatile rgb = nullptr;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        free(rgb);
        log("Image: JPEG encoding failed: %s", errors.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest allocates the output buffer and grows it as needed; it is released here with
    // free.
    jpeg_mem_dest(&cinfo, const_cast<unsigned char**>(&buffer), const_cast<unsigned long*>(&bufferSize));
    cinfo.image_width = static_cast<JDIMENSION>(_width);
    cinfo.image_height = static_cast<JDIMENSION>(_height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    const size_t width = static_cast<size_t>(_width);
    unsigned char* source = _data;
    // RGBA pixels are packed into a three-byte copy; RGB888 pixels are passed to the library as
    // they stand.
    if (_renderFormat == PixelFormat::RGBA8888) {
        rgb = static_cast<unsigned char*>(malloc(width * static_cast<size_t>(_height) * 3));
        if (rgb == nullptr) {
            snprintf(errors.message, sizeof(errors.message), "out of memory");
            longjmp(errors.jump, 1);
        }
        const size_t pixels = width * static_cast<size_t>(_height);
        for (size_t i = 0; i < pixels; ++i) {
            rgb[i * 3] = _data[i * 4];
            rgb[i * 3 + 1] = _data[i * 4 + 1];
            rgb[i * 3 + 2] = _data[i * 4 + 2];
        }
        source = rgb;
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = source + width * 3 * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Only after jpeg_finish_compress do buffer and bufferSize describe the complete file.
    out->assign(reinterpret_cast<const char*>(buffer), bufferSize);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    free(rgb);
    return true;
}

// The format is chosen from the path's last dot, lowercased: "a.JPG" writes JPEG, while ".jpeg", a
// path with no dot, or "dir.v2/file" (whose extension reads ".v2/file") are refused.
bool Image::encodeForFile(const std::string& path, bool toRGB, std::string* encoded) const {
    if (isCompressed() ||
        (_renderFormat != PixelFormat::RGB888 && _renderFormat != PixelFormat::RGBA8888)) {
        log("Image: only RGB888 and RGBA8888 images can be saved");
        return false;
    }
    if (_data == nullptr || _width <= 0 || _height <= 0 || encoded == nullptr) {
        return false;
    }
    // The extension after the last dot, in lower case.
    std::string extension;
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos) {
        extension = path.substr(dot);
        for (char& c : extension) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (extension == ".png") {
        return encodePng(toRGB, encoded);
    }
    if (extension == ".jpg") {
        return encodeJpg(encoded);
    }
    log("Image: cannot save \"%s\": only .png and .jpg are written", path.c_str());
    return false;
}

}  // namespace tarvo2d
