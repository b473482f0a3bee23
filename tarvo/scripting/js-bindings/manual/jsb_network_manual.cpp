#include "scripting/js-bindings/manual/jsb_network_manual.h"

#include "network/Downloader.h"
#include "scripting/js-bindings/auto/jsb_network_auto.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_image.h"

using tarvo2d::network::DownloadTask;
using tarvo2d::network::Downloader;

namespace jsb_network {

namespace {

// Set while a create call runs: a refusal reported inside it belongs to no
// rooted task.
bool s_creating = false;

// The handler for a setter's argument: the function (called with the
// downloader object as `this`), or null. The function is kept in a property
// of the downloader object named after the handler, so it lives as long as
// that object (and a replaced one can go) without a root that would keep the
// downloader itself alive through the function's closure.
std::shared_ptr<se::HeldFunction> handlerFor(se::Object* thisObject, const char* slot, const se::Value& value) {
    const bool isFunction = value.isObject() && value.toObject()->isFunction();
    if (thisObject != nullptr && slot != nullptr) {
        thisObject->setProperty(slot, isFunction ? value : se::Value::Undefined);
    }
    return se::HeldFunction::make(value, se::HeldFunction::Keep::kCounted, thisObject);
}

// The root a created task holds on its downloader's script object, given
// back when the task's success or error has been reported (handler or not;
// in the engine run that took it, also during a collection).
class TaskRoot {
public:
    explicit TaskRoot(se::Object* thisObject)
        : _object(thisObject != nullptr ? se::Value(thisObject) : se::Value()),
          _vmId(se::ScriptEngine::getInstance()->getVMId()) {}

    void release() const {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (_object.isObject() && engine->isValid() && engine->getVMId() == _vmId) {
            _object.toObject()->unroot();
        }
    }

private:
    se::Value _object;
    uint32_t _vmId;
};

// Reports a task's end to `handler` (may be null), then gives back the task's
// root unless a create call refused it at once. The handler may replace the
// callback that holds these: both are copies.
template <typename... A>
void reportTaskEnd(std::shared_ptr<se::HeldFunction> handler, TaskRoot root, const A&... args) {
    const bool unroot = !s_creating;
    if (handler != nullptr) {
        handler->invoke(nullptr, nullptr, args...);
    }
    if (unroot) {
        root.release();
    }
}

// Success and error always report to the binding, handler or not: each
// reported task gives back the root its creation took.
std::function<void(const DownloadTask&)> fileSuccessCallback(se::Object* thisObject, const se::Value& value) {
    auto handler = handlerFor(thisObject, value.isUndefined() ? nullptr : "__onFileTaskSuccess", value);
    return [handler, root = TaskRoot(thisObject)](const DownloadTask& task) { reportTaskEnd(handler, root, task); };
}

std::function<void(const DownloadTask&, int, int, const std::string&)> errorCallback(se::Object* thisObject,
                                                                                 const se::Value& value) {
    auto handler = handlerFor(thisObject, value.isUndefined() ? nullptr : "__onTaskError", value);
    return [handler, root = TaskRoot(thisObject)](const DownloadTask& task, int code, int internal,
                                                  const std::string& text) {
        reportTaskEnd(handler, root, task, static_cast<int32_t>(code), static_cast<int32_t>(internal), text);
    };
}

}  // namespace

void setCreating(bool creating) {
    s_creating = creating;
}

std::function<void(const DownloadTask&, int64_t, int64_t, int64_t)> progressCallback(se::Object* thisObject,
                                                                                 const se::Value& function) {
    if (!function.isObject() || !function.toObject()->isFunction()) {
        if (thisObject != nullptr) {
            thisObject->setProperty("__onTaskProgress", se::Value::Undefined);
        }
        return nullptr;
    }
    auto handler = handlerFor(thisObject, "__onTaskProgress", function);
    return [handler](const DownloadTask& task, int64_t received, int64_t total, int64_t expected) {
        const std::shared_ptr<se::HeldFunction> fn = handler;
        fn->invoke(nullptr, nullptr, task, received, total, expected);
    };
}

}  // namespace jsb_network

namespace {

template <typename Make>
bool setHandler(se::CallState& s, const se::bind::Site& site, Make make) {
    Downloader* self = se::bind::nativeThis<Downloader>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    make(self, s.thisObject(), s.args()[0]);
    return true;
}

bool js_network_Downloader_setOnFileTaskSuccess(se::CallState& s) {
    return setHandler(s, SE_BIND_SITE(js_network_Downloader_setOnFileTaskSuccess),
                      [](Downloader* self, se::Object* thisObject, const se::Value& value) {
                          self->onFileTaskSuccess = jsb_network::fileSuccessCallback(thisObject, value);
                      });
}

bool js_network_Downloader_setOnTaskError(se::CallState& s) {
    return setHandler(s, SE_BIND_SITE(js_network_Downloader_setOnTaskError),
                      [](Downloader* self, se::Object* thisObject, const se::Value& value) {
                          self->onTaskError = jsb_network::errorCallback(thisObject, value);
                      });
}

// createDownloadFileTask(url, storagePath[, identifier]) -> {identifier,
// requestURL, storagePath}; refused parameters (reported to the error
// handler at once) give null.
bool js_network_Downloader_createDownloadFileTask(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_network_Downloader_createDownloadFileTask);
    Downloader* self = se::bind::nativeThis<Downloader>(s, site);
    if (self == nullptr) {
        return false;
    }
    const se::ValueList& args = s.args();
    if (args.size() != 2 && args.size() != 3) {
        se::bind::reportArgumentCount(site, args.size(), 3);
        return false;
    }
    std::string url;
    std::string storagePath;
    std::string identifier;
    bool ok = seval_to_std_string(args[0], &url) && seval_to_std_string(args[1], &storagePath);
    if (ok && args.size() == 3) {
        ok = seval_to_std_string(args[2], &identifier);
    }
    if (!ok) {
        se::bind::reportBadArguments(site);
        return false;
    }
    se::Object* thisObject = s.thisObject();
    if (!self->onFileTaskSuccess) {
        self->onFileTaskSuccess = jsb_network::fileSuccessCallback(thisObject, se::Value());
    }
    if (!self->onTaskError) {
        self->onTaskError = jsb_network::errorCallback(thisObject, se::Value());
    }
    jsb_network::setCreating(true);
    std::shared_ptr<const DownloadTask> task = self->createDownloadFileTask(url, storagePath, identifier);
    jsb_network::setCreating(false);
    if (!task) {
        s.rval().setNull();
        return true;
    }
    if (!DownloadTask_to_seval(*task, &s.rval())) {
        se::bind::reportBadArguments(site);
        return false;
    }
    thisObject->root();
    return true;
}

// The one downloader of jsb.loadImage's http and https loads, made on first
// use and dropped when the engine cleans up.
std::shared_ptr<Downloader>& imageDownloader() {
    static std::shared_ptr<Downloader> downloader;
    return downloader;
}

void startImageDownload(const std::string& url, const std::string& identifier) {
    std::shared_ptr<Downloader>& downloader = imageDownloader();
    if (!downloader) {
        downloader = std::make_shared<Downloader>();
        downloader->onDataTaskSuccess = [](const DownloadTask& task, std::vector<unsigned char>& data) {
            onImageDownloaded(task.identifier, task.requestURL, data);
        };
        downloader->onTaskError = [](const DownloadTask& task, int code, int internal, const std::string& text) {
            onImageDownloadError(task.identifier, task.requestURL, code, internal, text);
        };
    }
    downloader->createDownloadDataTask(url, identifier);
}

void dropImageDownloader() {
    imageDownloader().reset();
}

const se::bind::Member kDownloaderManualMembers[] = {
    SE_ROW_FUNC("createDownloadFileTask", js_network_Downloader_createDownloadFileTask),
    SE_ROW_FUNC("setOnTaskError", js_network_Downloader_setOnTaskError),
    SE_ROW_FUNC("setOnFileTaskSuccess", js_network_Downloader_setOnFileTaskSuccess),
};

}  // namespace

bool register_all_network_manual(se::Object* /*global*/) {
    se::Object* proto = jsb_tarvo2d_network_Downloader_proto;
    if (proto == nullptr) {
        return false;
    }
    if (!se::bind::defineFunctions(proto, kDownloaderManualMembers)) {
        return false;
    }
    setImageDownloadStarter(startImageDownload);
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(dropImageDownloader);
    return true;
}
