/*
 * Front end of the downloader. It checks create requests, builds the task record that callers hold
 * and hands the work to the libcurl back end. It then turns the back end's progress and finish
 * hooks into the four public callbacks. The process-wide settings (scheduler source and CA file)
 * live in function-local statics behind one mutex. They are therefore built on first use and can
 * be read or written from any thread.
 */
#include "network/Downloader.h"

#include "network/DownloaderCURL.h"
#include "platform/Application.h"

#include <mutex>

namespace tarvo2d {
namespace network {

namespace {

std::mutex& settingsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<std::shared_ptr<Scheduler>()>& schedulerSource() {
    static std::function<std::shared_ptr<Scheduler>()> source;
    return source;
}

std::string& caFile() {
    static std::string path;
    return path;
}

}  // namespace

DownloadTask::DownloadTask() = default;
DownloadTask::~DownloadTask() = default;

Downloader::Downloader() : Downloader(DownloaderHints{}) {}

Downloader::Downloader(const DownloaderHints& hints) : _impl(std::make_unique<DownloaderCURL>(hints)) {
    // Each callback is called through a copy: it may destroy this downloader.
    _impl->onTaskProgress = [this](const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                                   int64_t totalBytesExpected) {
        if (auto callback = onTaskProgress) {
            callback(task, bytesReceived, totalBytesReceived, totalBytesExpected);
        }
    };
    _impl->onTaskFinish = [this](const DownloadTask& task, int errorCode, int errorCodeInternal,
                                 const std::string& errorStr, std::vector<unsigned char>& data) {
        // Any error wins. Otherwise an empty storagePath marks a data task, whose bytes go to
        // onDataTaskSuccess as a mutable vector; file tasks get only the task.
        if (errorCode != DownloadTask::ERROR_NO_ERROR) {
            if (auto callback = onTaskError) {
                callback(task, errorCode, errorCodeInternal, errorStr);
            }
        } else if (task.storagePath.empty()) {
            if (auto callback = onDataTaskSuccess) {
                callback(task, data);
            }
        } else if (auto callback = onFileTaskSuccess) {
            callback(task);
        }
    };
}

Downloader::~Downloader() = default;

std::shared_ptr<const DownloadTask> Downloader::createDownloadDataTask(const std::string& srcUrl,
                                                                     const std::string& identifier) {
    // The raw pointer is kept because the shared pointer is to const, and the fields must still be
    // filled. The shared pointer owns the object from the next line on.
    auto* task = new DownloadTask();
    std::shared_ptr<const DownloadTask> taskPtr(task);
    task->requestURL = srcUrl;
    task->identifier = identifier;
    // The check comes after the task is built so the error callback can receive it. On this path
    // the task is freed on return, so the callback's reference is valid only during the call.
    if (srcUrl.empty()) {
        if (onTaskError) {
            onTaskError(*task, DownloadTask::ERROR_INVALID_PARAMS, 0, "URL or is empty.");
        }
        return nullptr;
    }
    // The back-end handle is stored inside the task so that abort can reach it later.
    task->_coTask.reset(_impl->createCoTask(taskPtr));
    return taskPtr;
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                     const std::string& storagePath,
                                                                     const std::string& identifier) {
    auto* task = new DownloadTask();
    std::shared_ptr<const DownloadTask> taskPtr(task);
    task->requestURL = srcUrl;
    task->storagePath = storagePath;
    task->identifier = identifier;
    if (srcUrl.empty() || storagePath.empty()) {
        if (onTaskError) {
            onTaskError(*task, DownloadTask::ERROR_INVALID_PARAMS, 0, "URL or storage path is empty.");
        }
        return nullptr;
    }
    task->_coTask.reset(_impl->createCoTask(taskPtr));
    return taskPtr;
}

void Downloader::abort(const std::shared_ptr<const DownloadTask>& task) {
    if (task) {
        _impl->abort(task->_coTask);
    }
}

void Downloader::setSchedulerSource(std::function<std::shared_ptr<Scheduler>()> source) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    schedulerSource() = std::move(source);
}

std::shared_ptr<Scheduler> Downloader::currentScheduler() {
    std::function<std::shared_ptr<Scheduler>()> source;
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        // The function is copied under the lock and called outside it. A source that itself calls
        // setSchedulerSource or getCAFile therefore cannot deadlock on the settings mutex.
        source = schedulerSource();
    }
    return source ? source() : Application::getScheduler();
}

void Downloader::setCAFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    caFile() = path;
}

std::string Downloader::getCAFile() {
    std::lock_guard<std::mutex> lock(settingsMutex());
    // This returns a copy made under the lock, so a concurrent setCAFile cannot change the string
    // while it is being read.
    return caFile();
}

}  // namespace network
}  // namespace tarvo2d
