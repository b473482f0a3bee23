// Image decoding against the libraries' own simple APIs, on 2048x2048
// pictures encoded in memory before the timed runs:
//   PNG (RGBA)       `Image::initWithImageData`  vs  png_image_* into RGBA
//   JPEG (RGB)       `Image::initWithImageData`  vs  plain libjpeg scanlines
//   WebP (opaque)    `Image::initWithImageData`  vs  WebPDecodeRGB
//   WebP (alpha)     `Image::initWithImageData`  vs  WebPDecodeRGBA (the
//                    engine also premultiplies, which the baseline does not)
// Each pair is printed as a ratio (engine CPU time / baseline CPU time) at
// the end.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <png.h>
#include <stdio.h>
#include <jpeglib.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Image.h"
#include "base/TextureContainers.h"

namespace {

using Bytes = std::vector<unsigned char>;
// Width and height of every test picture. At 4 channels, one raw picture is 2048 * 2048 * 4 bytes,
// or 16 MiB.
constexpr int kSize = 2048;

// Smooth gradients with a little noise: compresses like painted art.
Bytes makePixels(int channels) {
    Bytes out(size_t(kSize) * kSize * channels);
    // A fixed seed makes every run encode the same bytes, so the compressed sizes, and therefore
    // the decode work, match from run to run.
    uint32_t noise = 2463534242u;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // One xorshift32 step (shifts 13, 17, 5). A nonzero state never becomes zero, so the
            // noise never stalls.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            unsigned char* p = &out[(size_t(y) * kSize + x) * channels];
            // Red steps up every 8 pixels of x, plus noise 0..7 from the low three bits. For
            // example, x = 100 gives 12 plus that noise. The & 0xFF wraps the ramp every 2048 / 8
            // = 256 steps.
            p[0] = static_cast<unsigned char>((x / 8 + (noise & 7)) & 0xFF);
            p[1] = static_cast<unsigned char>((y / 8 + ((noise >> 3) & 7)) & 0xFF);
            p[2] = static_cast<unsigned char>(((x + y) / 16) & 0xFF);
            // Alpha varies between 128 and 255 in a pattern of x ^ y, so the RGBA inputs really
            // carry an alpha channel.
            if (channels == 4) p[3] = static_cast<unsigned char>(128 + ((x ^ y) & 127));
        }
    }
    return out;
}

Bytes encodePng(const Bytes& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, given a null buffer, only reports the needed size. The second call writes
    // into a buffer of that size. The resize trims to the length actually written.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

Bytes encodeJpeg(const Bytes& rgb) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest lets libjpeg allocate the buffer and sets buffer and size at finish. That is
    // why the copy and the free come after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kSize;
    cinfo.image_height = kSize;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the image fields must be set before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Row start is the scanline index times 2048 * 3 bytes. libjpeg takes a non-const row type
        // and only reads from it here.
        JSAMPROW row = const_cast<unsigned char*>(&rgb[size_t(cinfo.next_scanline) * kSize * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return out;
}

Bytes encodeWebp(const Bytes& pixels, int channels) {
    uint8_t* output = nullptr;
    // Lossy quality 80 with a stride of width times channels. WebP allocates the output, which is
    // released with WebPFree after the copy.
    const size_t size = channels == 4 ? WebPEncodeRGBA(pixels.data(), kSize, kSize, kSize * 4, 80.0f, &output)
                                      : WebPEncodeRGB(pixels.data(), kSize, kSize, kSize * 3, 80.0f, &output);
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

// Compressed files for the four benchmark pairs, built once and shared by the engine and baseline
// sides.
struct Inputs {
    Bytes png;
    Bytes jpeg;
    Bytes webpOpaque;
    Bytes webpAlpha;
};

const Inputs& inputs() {
    // A function-local static is built on the first call only. main calls inputs() before the
    // runs, so no benchmark pays for the encoding.
    static const Inputs in = [] {
        const Bytes rgba = makePixels(4);
        const Bytes rgb = makePixels(3);
        return Inputs{encodePng(rgba), encodeJpeg(rgb), encodeWebp(rgb, 3), encodeWebp(rgba, 4)};
    }();
    return in;
}

// Default-constructed capabilities, passed unchanged to every engine decode.
const tarvo2d::TextureCapabilities kCaps{};

// The Image is built inside the loop, so each iteration includes allocating and releasing the
// decoded pixels, as the baselines do with malloc and free. A failed decode stops the loop and
// marks the benchmark as skipped.
void decodeWithEngine(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        tarvo2d::Image image;
        if (!image.initWithImageData(file.data(), static_cast<ptrdiff_t>(file.size()), kCaps)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image.getData());
    }
    // Items are pixels, 2048 * 2048 = 4 194 304 per iteration, so the items/s column reads as
    // pixels per second for every pair.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void BM_Png_Engine(benchmark::State& state) {
    decodeWithEngine(state, inputs().png);
}

void BM_Png_SimpleApi_Baseline(benchmark::State& state) {
    const Bytes& file = inputs().png;
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // Only the header is read here; the pixels are decoded in png_image_finish_read.
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
            state.SkipWithError("begin failed");
            break;
        }
        image.format = PNG_FORMAT_RGBA;
        // PNG_IMAGE_SIZE depends on image.format, so it must follow the assignment above: 2048 *
        // 2048 * 4 bytes for RGBA.
        unsigned char* pixels = static_cast<unsigned char*>(malloc(PNG_IMAGE_SIZE(image)));
        png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void BM_Jpeg_Engine(benchmark::State& state) {
    decodeWithEngine(state, inputs().jpeg);
}

void BM_Jpeg_Libjpeg_Baseline(benchmark::State& state) {
    const Bytes& file = inputs().jpeg;
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        // out_color_space must be set between reading the header and starting decompression. The
        // output dimensions used below are valid only after jpeg_start_decompress.
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        // Output row stride: 2048 * 3 = 6144 bytes for RGB.
        const size_t row = size_t(cinfo.output_width) * cinfo.output_components;
        unsigned char* pixels = static_cast<unsigned char*>(malloc(row * cinfo.output_height));
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW line = pixels + row * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &line, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void BM_WebpOpaque_Engine(benchmark::State& state) {
    decodeWithEngine(state, inputs().webpOpaque);
}

void BM_WebpOpaque_DecodeRGB_Baseline(benchmark::State& state) {
    const Bytes& file = inputs().webpOpaque;
    for (auto _ : state) {
        int w = 0;
        int h = 0;
        // The width and height outputs are not checked. The library allocates the pixels, and they
        // are freed each iteration so allocation is part of the timed cost.
        uint8_t* pixels = WebPDecodeRGB(file.data(), file.size(), &w, &h);
        benchmark::DoNotOptimize(pixels);
        WebPFree(pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void BM_WebpAlpha_Engine(benchmark::State& state) {
    decodeWithEngine(state, inputs().webpAlpha);
}

void BM_WebpAlpha_DecodeRGBA_Baseline(benchmark::State& state) {
    const Bytes& file = inputs().webpAlpha;
    for (auto _ : state) {
        int w = 0;
        int h = 0;
        uint8_t* pixels = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
        benchmark::DoNotOptimize(pixels);
        WebPFree(pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

// Millisecond units. Each name here must match a name in the reporter's pairs for its ratio to
// print.
BENCHMARK(BM_Png_SimpleApi_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Libjpeg_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpOpaque_DecodeRGB_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpOpaque_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpAlpha_DecodeRGBA_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpAlpha_Engine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // CPU time: the decoders are single-threaded and the machine may be
    // shared, which inflates wall time unevenly.
    tarvo2d::bench::RatioReporter reporter(
        {
            {"BM_Png_Engine", "BM_Png_SimpleApi_Baseline"},
            {"BM_Jpeg_Engine", "BM_Jpeg_Libjpeg_Baseline"},
            {"BM_WebpOpaque_Engine", "BM_WebpOpaque_DecodeRGB_Baseline"},
            {"BM_WebpAlpha_Engine", "BM_WebpAlpha_DecodeRGBA_Baseline"},
        },
        "ratio (engine CPU time / baseline CPU time)", tarvo2d::bench::RatioTime::Cpu);
    // Encode the inputs outside the timed runs.
    return tarvo2d::bench::runWithRatios(argc, argv, reporter, [] { inputs(); });
}
