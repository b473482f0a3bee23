// Script image loading and saving: `jsb.loadImage` and `jsb.saveImageData`.
//
// `jsb.loadImage(path, callback)` decodes an image without blocking the
// frame loop. The source is a plain path (resolved through the search
// paths), a "file://" URL, a "data:...base64," URL, or an "http://" /
// "https://" URL fetched in memory by the image download starter. Decoding
// runs on the image pool (three worker threads); the result reaches the
// callback on the main thread, through the scheduler's main-thread queue, as
// a plain object holding the pixels (widened to RGBA8 where needed) and the
// GL upload parameters. `jsb.saveImageData(data, width, height, path)` writes
// RGBA8 pixels as a PNG or JPEG file chosen by the path's extension.
//
// Ownership of script values: every callback stays in a main-thread table,
// keyed by a request number. Worker tasks carry only the number, the bytes
// and the decoded image; the delivery on the main thread takes the callback
// out of the table. The table is emptied before every engine clean-up, so a
// result that arrives later is dropped.
//
// Needs: the se layer, base/Image.h, base/Base64.h, base/Scheduler.h,
// base/ThreadPool.h, platform/FileUtils.h; the application's scheduler and
// the image pool made by the global bindings (both replaceable, for tests).
// Threads: the binding functions, the download callbacks and the delivery run
// on the script engine's thread; `makeImageInfo` runs on any thread.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo2d {
class Image;
class Scheduler;
class ThreadPool;
}  // namespace tarvo2d

// GL enumerants used by the image records.
constexpr uint32_t kImageGLAlpha = 0x1906;
constexpr uint32_t kImageGLRGB = 0x1907;
constexpr uint32_t kImageGLRGBA = 0x1908;
constexpr uint32_t kImageGLLuminance = 0x1909;
constexpr uint32_t kImageGLLuminanceAlpha = 0x190A;
constexpr uint32_t kImageGLUnsignedByte = 0x1401;

// A decoded image as handed from a worker to the main thread. `data` points
// into the image's own buffer, or into `converted` when the pixels were
// widened to RGBA8 (freeData true); the record never outlives its image.
struct ImageInfo {
    struct Level {
        int offset = 0;
        int length = 0;
    };

    uint32_t length = 0;
    int32_t width = 0;
    int32_t height = 0;
    const unsigned char* data = nullptr;
    uint32_t glFormat = kImageGLRGBA;
    uint32_t glInternalFormat = kImageGLRGBA;
    uint32_t glType = kImageGLUnsignedByte;
    uint8_t bpp = 0;
    uint8_t numberOfMipmaps = 0;
    bool hasAlpha = false;
    bool premultiplyAlpha = false;
    bool compressed = false;
    bool freeData = false;
    // One entry per mipmap level (numberOfMipmaps entries).
    std::vector<Level> mipmaps;
    // The widened pixels when freeData is true.
    std::vector<unsigned char> converted;
};

// Any thread. Describes `image` for script delivery. Pixels whose GL format
// is ALPHA, LUMINANCE, LUMINANCE_ALPHA or RGB (bytes per channel) are widened
// to RGBA8 in a buffer the record owns: ALPHA a -> (255, 255, 255, a),
// LUMINANCE v -> (v, v, v, 255), LUMINANCE_ALPHA (l, a) -> (l, l, l, a),
// RGB -> (r, g, b, 255). Compressed data, RGBA data and packed 16-bit RGB
// (GL type other than UNSIGNED_BYTE) stay as they are. Another format, or a
// buffer shorter than its size, logs "unknown image format" and leaves the
// record without data. The image must outlive the record.
std::unique_ptr<ImageInfo> makeImageInfo(const tarvo2d::Image& image);

// Engine thread, at every start (register-callback time). Defines
// `loadImage` and `saveImageData` on `jsbObject` (borrowed) and adds the
// before-clean-up hook that drops the waiting callbacks. Always true.
bool registerImageFunctions(se::Object* jsbObject);

// Engine thread. The algorithm behind `jsb.loadImage`; false when the path
// cannot be loaded at all (the callback is then never called).
bool loadImageFromUrl(const std::string& path, const se::Value& callback);

// Where decode results find the main thread's scheduler; by default the
// application's (`Application::getScheduler`). An empty source means none:
// results are dropped. Any thread; workers read it when they post.
using ImageSchedulerSource = std::function<std::shared_ptr<tarvo2d::Scheduler>()>;
void setImageSchedulerSource(ImageSchedulerSource source);

// Where loads find the image pool; by default the pool of the global
// bindings (`getImageThreadPool`). Without a pool a load is dropped: nothing
// is decoded and the callback is never called. Engine thread.
using ImagePoolSource = std::function<std::shared_ptr<tarvo2d::ThreadPool>()>;
void setImagePoolSource(ImagePoolSource source);

// Starts an in-memory download of `url` whose outcome is reported later, on
// the engine thread, through `onImageDownloaded` or `onImageDownloadError`
// with the same identifier. While none is installed, an http or https load
// fails at once through `onImageDownloadError` (the callback then receives
// the errorMsg object from the main-thread delivery). Engine thread.
using ImageDownloadStarter = std::function<void(const std::string& url, const std::string& identifier)>;
void setImageDownloadStarter(ImageDownloadStarter starter);

// Error text of an http or https load while no download starter exists.
extern const char* const kImageDownloadUnavailable;

// Engine thread: a download finished with `bytes` (only read). No bytes is
// reported to the callback as an error.
void onImageDownloaded(const std::string& identifier, const std::string& requestURL,
                       const std::vector<unsigned char>& bytes);
// Engine thread: a download failed with `errorText`.
void onImageDownloadError(const std::string& identifier, const std::string& requestURL, int errorCode,
                          int errorCodeInternal, const std::string& errorText);

// Number of http and https loads still waiting for their download. Engine thread.
size_t getPendingImageDownloadCount();
