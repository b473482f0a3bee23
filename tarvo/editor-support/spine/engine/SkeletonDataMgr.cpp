#include "editor-support/spine/engine/SkeletonDataMgr.h"

namespace spine {

namespace {
SkeletonDataMgr* s_instance = nullptr;
}

SkeletonDataInfo::~SkeletonDataInfo() {
    delete data;
    data = nullptr;
    delete atlas;
    atlas = nullptr;
    delete attachmentLoader;
    attachmentLoader = nullptr;
}

SkeletonDataMgr* SkeletonDataMgr::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new SkeletonDataMgr();
    }
    return s_instance;
}

void SkeletonDataMgr::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

SkeletonDataMgr::~SkeletonDataMgr() {
    // Whatever is still registered goes with the registry; users that still
    // hold an entry keep it alive through its count.
    for (auto& entry : _dataMap) {
        entry.second->release();
    }
    _dataMap.clear();
    for (auto& entry : _retired) {
        entry.second->release();
    }
    _retired.clear();
}

bool SkeletonDataMgr::hasSkeletonData(const std::string& uuid) const { return _dataMap.count(uuid) != 0; }

void SkeletonDataMgr::registerSkeletonData(const std::string& uuid, SkeletonData* data, Atlas* atlas,
                                           AttachmentLoader* attachmentLoader,
                                           const std::vector<int>& texturesIndex) {
    auto found = _dataMap.find(uuid);
    if (found != _dataMap.end()) {
        SkeletonDataInfo* old = found->second;
        _dataMap.erase(found);
        if (old->getReferenceCount() > 1) {
            // Still in use: the registrant's hold goes, the users' stay.
            _retired.emplace(uuid, old);
        }
        releaseInfo(uuid, old, false);
    }
    auto* info = new SkeletonDataInfo();
    info->data = data;
    info->atlas = atlas;
    info->attachmentLoader = attachmentLoader;
    info->texturesIndex = texturesIndex;
    _dataMap[uuid] = info;
}

SkeletonData* SkeletonDataMgr::retainSkeletonData(const std::string& uuid) {
    auto found = _dataMap.find(uuid);
    if (found == _dataMap.end()) {
        return nullptr;
    }
    found->second->retain();
    return found->second->data;
}

void SkeletonDataMgr::releaseSkeletonData(const std::string& uuid) {
    auto found = _dataMap.find(uuid);
    if (found != _dataMap.end()) {
        releaseInfo(uuid, found->second, true);
        return;
    }
    auto retired = _retired.find(uuid);
    if (retired != _retired.end()) {
        releaseInfo(uuid, retired->second, false);
    }
}

void SkeletonDataMgr::releaseSkeletonData(const std::string& uuid, SkeletonData* data) {
    auto found = _dataMap.find(uuid);
    if (found != _dataMap.end() && found->second->data == data) {
        releaseInfo(uuid, found->second, true);
        return;
    }
    auto range = _retired.equal_range(uuid);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->data == data) {
            releaseInfo(uuid, it->second, false);
            return;
        }
    }
}

size_t SkeletonDataMgr::retiredCount() const { return _retired.size(); }

void SkeletonDataMgr::releaseInfo(const std::string& uuid, SkeletonDataInfo* info, bool current) {
    if (info->getReferenceCount() == 1) {
        // Last user: out of the registry, textures handed back, data deleted.
        if (current) {
            _dataMap.erase(uuid);
        } else {
            auto range = _retired.equal_range(uuid);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == info) {
                    _retired.erase(it);
                    break;
                }
            }
        }
        // Each index goes to the callback set at that moment: one that
        // replaces or clears itself is not told the rest. The copy lets the
        // running callback be replaced under it.
        const std::vector<int> textures = info->texturesIndex;
        for (int index : textures) {
            if (!_destroyCallback) {
                break;
            }
            DestroyCallback callback = _destroyCallback;
            callback(index);
        }
    }
    info->release();
}

}  // namespace spine
