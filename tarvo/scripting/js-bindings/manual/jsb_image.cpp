/*
 * Loads images for scripts in the background and hands the pixels back to a script callback on the
 * engine thread. loadImageFromUrl sorts a path into a download, inline base64 data or a local
 * file; each non-empty request keeps its rooted callback under a request number and reaches
 * invokeRequest, which queues a DecodeJob on the image pool. The worker decodes, converts the
 * result with makeImageInfo and posts a Delivery through the scheduler, where deliver builds the
 * script image object and calls the callback once. Downloads wait in s_pendingDownloads until
 * onImageDownloaded or onImageDownloadError resolves them.
 */
#include "scripting/js-bindings/manual/jsb_image.h"

#include "base/Base64.h"
#include "base/Data.h"
#include "base/Image.h"
#include "base/Scheduler.h"
#include "base/ThreadPool.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "platform/ImageFiles.h"
#include "platform/Log.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

// The error text a download request gets when no download starter is installed.
const char* const kImageDownloadUnavailable = "Image downloads are not available";

namespace {

using tarvo2d::Image;

// Task type of decode tasks on the image pool.
constexpr int kDecodeTaskType = 0;
// Identifiers count up from here and are never reset, so the first download is
// "jsb_loadimage_1000000", the next "jsb_loadimage_1000001".
constexpr uint64_t kFirstDownloadIdentifier = 1000000;
constexpr char kDownloadIdentifierPrefix[] = "jsb_loadimage_";

// Pairs with the malloc in onImageDownloaded: buffers held as MallocBuffer are given back with
// free, not delete.
struct FreeDeleter {
    void operator()(unsigned char* bytes) const { free(bytes); }
};
using MallocBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// An image is held by one owner at a time; the last one releases it.
struct ImageReleaser {
    // The handle ends with release() rather than delete.
    void operator()(Image* image) const { image->release(); }
};
using ImageHandle = std::unique_ptr<Image, ImageReleaser>;

// ---- sources ------------------------------------------------------------------

std::mutex s_sourceMutex;
// Default scheduler source; setImageSchedulerSource replaces it under s_sourceMutex.
ImageSchedulerSource s_schedulerSource = [] { return tarvo2d::Application::getScheduler(); };
// Default pool source: the global bindings' pool, which is null from the before-cleanup hook until
// the next start.
ImagePoolSource s_poolSource = [] { return getImageThreadPool(); };
ImageDownloadStarter s_downloadStarter;

// Copies the source under the lock and calls it outside, so a concurrent setter cannot swap it
// mid-call and the source never runs with the mutex held.
std::shared_ptr<tarvo2d::Scheduler> currentScheduler() {
    ImageSchedulerSource source;
    {
        std::lock_guard<std::mutex> lock(s_sourceMutex);
        source = s_schedulerSource;
    }
    return source ? source() : nullptr;
}

// ---- main-thread state ----------------------------------------------------------

// Callbacks waiting for their result, by request number (rooted while
// waiting; null for a value that is no function). Engine thread only.
std::unordered_map<uint64_t, std::shared_ptr<se::HeldFunction>> s_callbacks;
// Starts at 1; keepCallback hands out each number once and only counts up.
uint64_t s_nextRequest = 1;

// Links a download identifier to its request number and the original path used in the delivery.
struct PendingDownload {
    uint64_t request = 0;
    std::string path;
};
// Downloads waiting for their outcome, by task identifier. Engine thread only.
std::map<std::string, PendingDownload> s_pendingDownloads;
uint64_t s_nextDownloadIdentifier = kFirstDownloadIdentifier;

// Before-cleanup hook: clearing the map releases the rooted functions, and any delivery that
// arrives later finds no entry and returns.
void dropWaitingCallbacks() {
    s_callbacks.clear();
}

// ---- decoding and delivery ------------------------------------------------------

// What a worker hands back to the main thread. Holds no script value.
struct Delivery {
    uint64_t request = 0;
    // True only when decoding succeeded and makeImageInfo returned an info.
    bool success = false;
    std::string path;
    // A non-empty text marks a request that failed before decoding; deliver passes it to the
    // callback as errorMsg.
    std::string errorText;
    ImageHandle image;
    std::unique_ptr<ImageInfo> info;
};

// What a decode task needs. Holds no script value.
struct DecodeJob {
    uint64_t request = 0;
    std::string path;
    // When non-empty the worker loads this file; otherwise it decodes bytes of length.
    std::string fullPath;
    std::string errorText;
    MallocBuffer bytes;
    size_t length = 0;
};

// Missing pixels give data null; each mipmap level becomes an {offset, length} object, and a level
// whose object cannot be made leaves a hole in the array.
bool makeImageObject(const ImageInfo& info, se::Value* out) {
    se::RootedObject obj(se::Object::createPlainObject());
    if (!obj) {
        return false;
    }
    se::Value data(se::Value::Null);
    if (info.data != nullptr && info.length > 0) {
        se::Object* array = se::Object::createUint8TypedArray(info.data, info.length);
        if (array != nullptr) {
            data.setObject(array);
            array->decRef();
        }
    }
    obj->setProperty("data", data);
    obj->setProperty("width", se::Value(info.width));
    obj->setProperty("height", se::Value(info.height));
    obj->setProperty("premultiplyAlpha", se::Value(info.premultiplyAlpha));
    obj->setProperty("bpp", se::Value(static_cast<uint32_t>(info.bpp)));
    obj->setProperty("hasAlpha", se::Value(info.hasAlpha));
    obj->setProperty("compressed", se::Value(info.compressed));
    obj->setProperty("numberOfMipmaps", se::Value(static_cast<uint32_t>(info.numberOfMipmaps)));
    if (info.numberOfMipmaps > 0) {
        se::RootedObject levels(se::Object::createArrayObject(info.mipmaps.size()));
        if (levels) {
            for (size_t i = 0; i < info.mipmaps.size(); ++i) {
                se::RootedObject level(se::Object::createPlainObject());
                if (!level) {
                    continue;
                }
                level->setProperty("offset", se::Value(static_cast<int32_t>(info.mipmaps[i].offset)));
                level->setProperty("length", se::Value(static_cast<int32_t>(info.mipmaps[i].length)));
                levels->setArrayElement(static_cast<uint32_t>(i), se::Value(level.get()));
            }
            obj->setProperty("mipmaps", se::Value(levels.get()));
        }
    }
    obj->setProperty("glFormat", se::Value(info.glFormat));
    obj->setProperty("glInternalFormat", se::Value(info.glInternalFormat));
    obj->setProperty("glType", se::Value(info.glType));
    out->setObject(obj.get());
    return true;
}

// Main thread: hands the result to the callback waiting for it, if any.
void deliver(Delivery& delivery) {
    auto it = s_callbacks.find(delivery.request);
    if (it == s_callbacks.end()) {
        return;  // dropped by an engine clean-up
    }
    // Moved out and erased before the call, so each request is answered at most once and a
    // callback that starts another load can change s_callbacks safely.
    const std::shared_ptr<se::HeldFunction> callback = std::move(it->second);
    s_callbacks.erase(it);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (callback == nullptr || !callback->isCallable()) {
        return;
    }
    // V8 handles made while building the arguments are freed when deliver returns.
    v8::HandleScope scope(engine->getIsolate());
    se::ValueList args;
    // Argument shapes: success gives (image); a failure with error text gives (error object with
    // errorMsg); a decode failure without text, or an image object that could not be made, gives
    // no arguments.
    if (delivery.success && delivery.info) {
        se::Value image;
        if (makeImageObject(*delivery.info, &image)) {
            args.push_back(std::move(image));
        }
    } else {
        SE_REPORT_ERROR("initWithImageFile: %s failed!", delivery.path.c_str());
    }
    delivery.info.reset();
    if (!delivery.errorText.empty()) {
        se::RootedObject error(se::Object::createPlainObject());
        if (error) {
            error->setProperty("errorMsg", se::Value(delivery.errorText));
            args.push_back(se::Value(error.get()));
        }
    }
    callback->call(args);
    // The Image is released only after the callback has returned.
    delivery.image.reset();
}

// Worker thread: decodes and posts the result to the main thread.
void decodeImageTask(DecodeJob& job) {
    // Shared so the posted lambda keeps the result alive until the main thread runs it.
    auto delivery = std::make_shared<Delivery>();
    delivery->request = job.request;
    delivery->path = std::move(job.path);
    delivery->errorText = std::move(job.errorText);
    delivery->image.reset(new Image());
    bool ok = false;
    // A request that already failed skips decoding and keeps its error text.
    if (!delivery->errorText.empty()) {
        ok = false;
    } else if (!job.fullPath.empty()) {
        ok = tarvo2d::loadImageFile(*delivery->image, job.fullPath);
    } else {
        ok = tarvo2d::decodeImage(*delivery->image, job.bytes.get(), static_cast<ptrdiff_t>(job.length));
        // The encoded bytes are freed as soon as decoding ends, before the result is posted.
        job.bytes.reset();
    }
    if (ok) {
        delivery->info = makeImageInfo(*delivery->image);
    }
    delivery->success = ok && delivery->info != nullptr;
    // Without a scheduler the result is dropped here; the image has had a
    // single owner all along, so its release touches nothing shared.
    std::shared_ptr<tarvo2d::Scheduler> scheduler = currentScheduler();
    if (scheduler) {
        scheduler->postToMainThread([delivery] { deliver(*delivery); });
    }
}

// Main thread: the image request invocation. `bytes` (may be null) is owned
// from now on.
void invokeRequest(uint64_t request, const std::string& path, const std::string& fullPath, MallocBuffer bytes,
                   size_t length, const std::string& errorText) {
    ImagePoolSource source;
    {
        std::lock_guard<std::mutex> lock(s_sourceMutex);
        source = s_poolSource;
    }
    std::shared_ptr<tarvo2d::ThreadPool> pool = source ? source() : nullptr;
    if (!pool) {
        s_callbacks.erase(request);  // engine clean-up under way: nothing will arrive
        return;
    }
    // The job sits behind a shared_ptr so the lambda that captures it stays copyable while it owns
    // the move-only buffer.
    auto job = std::make_shared<DecodeJob>();
    job->request = request;
    job->path = path;
    job->fullPath = fullPath;
    job->errorText = errorText;
    job->bytes = std::move(bytes);
    job->length = length;
    pool->addTask([job](int) { decodeImageTask(*job); }, kDecodeTaskType);
}

uint64_t keepCallback(const se::Value& callback) {
    const uint64_t request = s_nextRequest++;
    // Held rooted, so the function stays alive until deliver or the clean-up hook removes it.
    s_callbacks.emplace(request, se::HeldFunction::make(callback, se::HeldFunction::Keep::kRooted));
    return request;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// ---- bindings -------------------------------------------------------------------

bool js_loadImage(se::CallState& s) {
    const auto& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
        return false;
    }
    std::string path;
    seval_to_std_string(args[0], &path);
    // A callback that cannot be called would lose the result silently.
    SE_PRECONDITION2(args[1].isObject() && args[1].toObject()->isFunction(), false,
                     "js_loadImage : Error processing arguments");
    return loadImageFromUrl(path, args[1]);
}

bool js_saveImageData(se::CallState& s) {
    static const se::bind::Site site{"js_saveImageData", __FILE__, __LINE__};
    const auto& args = s.args();
    if (args.size() != 4) {
        se::bind::reportArgumentCount(site, args.size(), 4);
        return false;
    }
    tarvo2d::Data data;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string path;
    bool ok = seval_to_Data(args[0], &data);
    // Each conversion runs even after an earlier one failed, because ok sits on the right of &&;
    // one report then covers all bad arguments.
    ok = seval_to_uint32(args[1], &width) && ok;
    ok = seval_to_uint32(args[2], &height) && ok;
    ok = seval_to_std_string(args[3], &path) && ok;
    if (!ok) {
        se::bind::reportBadArguments(site);
        return false;
    }
    // The pixels must cover width x height RGBA8 pixels (64-bit arithmetic).
    const uint64_t needed = static_cast<uint64_t>(width) * height * 4;
    bool saved = false;
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        static_cast<uint64_t>(data.getSize()) < needed) {
        tarvo2d::log("saveImageData: %" PRId32 " bytes do not hold %ux%u RGBA pixels", data.getSize(), width,
                     height);
    } else {
        Image* image = new Image();
        saved = image->initWithRawData(data.getBytes(), data.getSize(), static_cast<int>(width),
                                       static_cast<int>(height), 8, false) &&
                tarvo2d::saveImageFile(*image, path, false);
        image->release();
    }
    s.rval().setBoolean(saved);
    // The saved flag is both the script value and the binding's own return.
    return saved;
}

}  // namespace

// ---- public -----------------------------------------------------------------------

std::unique_ptr<ImageInfo> makeImageInfo(const Image& image) {
    auto info = std::make_unique<ImageInfo>();
    // A negative data length becomes 0.
    info->length = static_cast<uint32_t>(image.getDataLen() > 0 ? image.getDataLen() : 0);
    info->width = image.getWidth();
    info->height = image.getHeight();
    info->data = image.getData();
    const Image::PixelFormatInfo* format = Image::findPixelFormatInfo(image.getRenderFormat());
    if (format != nullptr) {
        info->glFormat = format->format;
        info->glInternalFormat = format->internalFormat;
        info->glType = format->type;
        info->bpp = static_cast<uint8_t>(format->bpp);
        info->hasAlpha = format->alpha;
        info->compressed = format->compressed;
    } else {
        // An unknown format reaches the conversion below with no channel count and ends as
        // "unknown image format".
        info->glFormat = 0;  // no GL description: cannot be handed over as it is
        info->glInternalFormat = 0;
    }
    info->premultiplyAlpha = image.hasPremultipliedAlpha();
    const int levels = image.getNumberOfMipmaps();
    info->numberOfMipmaps = static_cast<uint8_t>(levels > 0 ? levels : 0);
    for (int i = 0; i < info->numberOfMipmaps; ++i) {
        info->mipmaps.push_back(ImageInfo::Level{image.getMipmaps()[i].offset, image.getMipmaps()[i].len});
    }

    // Packed 16-bit RGB is a valid upload as it is, like compressed and RGBA data.
    const bool packedRGB = info->glFormat == kImageGLRGB && info->glType != kImageGLUnsignedByte;
    if (info->compressed || info->glFormat == kImageGLRGBA || packedRGB) {
        return info;
    }

    int channels = 0;
    switch (info->glFormat) {
        case kImageGLAlpha:
        case kImageGLLuminance:
            channels = 1;
            break;
        case kImageGLLuminanceAlpha:
            channels = 2;
            break;
        case kImageGLRGB:
            channels = 3;
            break;
        default:
            break;
    }
    const uint64_t pixels = info->width > 0 && info->height > 0
                                ? static_cast<uint64_t>(info->width) * static_cast<uint64_t>(info->height)
                                : 0;
    const unsigned char* src = info->data;
    // Conversion needs a known channel count, pixels, an output length that fits the uint32 length
    // field and enough source bytes: 2x2 luminance-alpha needs 8 bytes and yields 16.
    if (channels == 0 || src == nullptr || pixels == 0 || pixels * 4 > UINT32_MAX ||
        static_cast<uint64_t>(image.getDataLen()) < pixels * channels) {
        tarvo2d::log("unknown image format");
        info->data = nullptr;
        info->length = 0;
    } else {
        info->converted.resize(static_cast<size_t>(pixels * 4));
        unsigned char* dst = info->converted.data();
        switch (info->glFormat) {
            case kImageGLAlpha:
                for (uint64_t i = 0; i < pixels; ++i, dst += 4) {
                    dst[0] = dst[1] = dst[2] = 255;
                    dst[3] = src[i];
                }
                break;
            case kImageGLLuminance:
                for (uint64_t i = 0; i < pixels; ++i, dst += 4) {
                    dst[0] = dst[1] = dst[2] = src[i];
                    dst[3] = 255;
                }
                break;
            case kImageGLLuminanceAlpha:
                // A luminance-alpha pair (128, 64) becomes 128, 128, 128, 64.
                for (uint64_t i = 0; i < pixels; ++i, dst += 4, src += 2) {
                    dst[0] = dst[1] = dst[2] = src[0];
                    dst[3] = src[1];
                }
                break;
            default:  // RGB
                for (uint64_t i = 0; i < pixels; ++i, dst += 4, src += 3) {
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                    dst[3] = 255;
                }
                break;
        }
        info->data = info->converted.data();
        info->length = static_cast<uint32_t>(pixels * 4);
        // Only the first level is widened; the table describes the new buffer.
        if (info->numberOfMipmaps > 0) {
            info->numberOfMipmaps = 1;
            info->mipmaps.assign(1, ImageInfo::Level{0, static_cast<int>(info->length)});
        }
    }
    // Reached both after a conversion and after the unknown-format case, which leaves data null
    // and length 0 while still describing RGBA.
    info->hasAlpha = true;
    info->bpp = 32;
    info->glFormat = kImageGLRGBA;
    info->glInternalFormat = kImageGLRGBA;
    info->freeData = true;
    return info;
}

const se::bind::Member kImageFunctions[] = {
    SE_ROW_FUNC("loadImage", js_loadImage),
    SE_ROW_FUNC("saveImageData", js_saveImageData),
};

bool registerImageFunctions(se::Object* jsbObject) {
    se::bind::defineFunctions(jsbObject, kImageFunctions);
    // Adds the hook at every call; clearing an already empty map does nothing.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(dropWaitingCallbacks);
    return true;
}

bool loadImageFromUrl(const std::string& path, const se::Value& callback) {
    // An empty path calls the callback at once with no arguments and keeps nothing waiting.
    if (path.empty()) {
        if (callback.isObject()) {
            callback.toObject()->call(se::EmptyValueArray, nullptr);
        }
        return true;
    }

    if (startsWith(path, "http://") || startsWith(path, "https://")) {
        const std::string identifier = kDownloadIdentifierPrefix + std::to_string(s_nextDownloadIdentifier++);
        // The callback is kept before the starter runs, so an outcome reported at once still finds
        // its entry.
        s_pendingDownloads[identifier] = PendingDownload{keepCallback(callback), path};
        if (s_downloadStarter) {
            s_downloadStarter(path, identifier);
        } else {
            // Without a starter the error is resolved right away, but the callback still gets it
            // later through the pool and a delivery.
            onImageDownloadError(identifier, path, -1, 0, kImageDownloadUnavailable);
        }
        return true;
    }

    const size_t base64 = startsWith(path, "data:") ? path.find("base64,") : std::string::npos;
    if (base64 != std::string::npos) {
        // Skips the seven characters of "base64,"; only paths beginning with "data:" are searched.
        const size_t start = base64 + 7;
        unsigned char* decoded = nullptr;
        const size_t length = tarvo2d::base64Decode(reinterpret_cast<const unsigned char*>(path.data()) + start,
                                                    path.size() - start, &decoded);
        MallocBuffer bytes(decoded);
        // An empty decode or no buffer fails the call before any callback is kept.
        if (length == 0 || !bytes) {
            SE_REPORT_ERROR("Decode base64 image data failed!");
            return false;
        }
        invokeRequest(keepCallback(callback), path, std::string(), std::move(bytes), length, std::string());
        return true;
    }

    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    const std::string fullPath =
        files->fullPathForFilename(startsWith(path, "file://") ? path.substr(7) : path);
    if (fullPath.empty()) {
        // A path that does not resolve fails the call before any callback is kept.
        SE_REPORT_ERROR("File (%s) doesn't exist!", path.c_str());
        return false;
    }
    invokeRequest(keepCallback(callback), path, fullPath, nullptr, 0, std::string());
    return true;
}

void setImageSchedulerSource(ImageSchedulerSource source) {
    std::lock_guard<std::mutex> lock(s_sourceMutex);
    s_schedulerSource = std::move(source);
}

void setImagePoolSource(ImagePoolSource source) {
    std::lock_guard<std::mutex> lock(s_sourceMutex);
    s_poolSource = std::move(source);
}

void setImageDownloadStarter(ImageDownloadStarter starter) {
    s_downloadStarter = std::move(starter);
}

void onImageDownloaded(const std::string& identifier, const std::string& requestURL,
                       const std::vector<unsigned char>& bytes) {
    auto it = s_pendingDownloads.find(identifier);
    // An unknown or already resolved identifier is only reported; no request is touched.
    if (it == s_pendingDownloads.end()) {
        SE_REPORT_ERROR("Getting image from (%s), callback not found!!", requestURL.c_str());
        return;
    }
    if (bytes.empty()) {
        // Reported to the script rather than leaving the request waiting forever.
        SE_REPORT_ERROR("Getting image from (%s) failed!", requestURL.c_str());
        const PendingDownload pending = it->second;
        s_pendingDownloads.erase(it);
        invokeRequest(pending.request, pending.path, std::string(), nullptr, 0,
                      "Getting image from (" + requestURL + ") failed: no data received");
        return;
    }
    MallocBuffer copy(static_cast<unsigned char*>(malloc(bytes.size())));
    const PendingDownload pending = it->second;
    // Erased before invokeRequest, so a repeated notice for the same identifier finds nothing.
    s_pendingDownloads.erase(it);
    if (!copy) {
        // When the copy cannot be allocated the request gets an error text instead of data.
        invokeRequest(pending.request, pending.path, std::string(), nullptr, 0, "out of memory");
        return;
    }
    memcpy(copy.get(), bytes.data(), bytes.size());
    invokeRequest(pending.request, pending.path, std::string(), std::move(copy), bytes.size(), std::string());
}

void onImageDownloadError(const std::string& identifier, const std::string& requestURL, int /*errorCode*/,
                          int /*errorCodeInternal*/, const std::string& errorText) {
    SE_REPORT_ERROR("Getting image from (%s) failed!", requestURL.c_str());
    auto it = s_pendingDownloads.find(identifier);
    if (it == s_pendingDownloads.end()) {
        SE_REPORT_ERROR("Getting image from (%s), callback not found!!", requestURL.c_str());
        return;
    }
    const PendingDownload pending = it->second;
    s_pendingDownloads.erase(it);
    // An empty text would read as success in the delivery.
    invokeRequest(pending.request, pending.path, std::string(), nullptr, 0,
                  errorText.empty() ? std::string("download failed") : errorText);
}

size_t getPendingImageDownloadCount() {
    // Downloads handed to the starter whose outcome has not arrived yet.
    return s_pendingDownloads.size();
}
