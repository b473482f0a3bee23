// The process-wide registry of loaded skeleton data, keyed by the asset
// uuid the game gives each skeleton. The script bindings register the data
// they load (with its atlas, attachment loader and the engine texture
// indexes of the atlas pages); renderers and caches borrow it by uuid. When
// the last user lets go, the data is deleted and the destroy callback is
// told, once per texture index, which textures the script side may free
// (each index goes to the callback set when it is told: a callback replaced
// or cleared while it runs hears no more).
//
// Registering a uuid that is still in use does not pull the data from under
// its users: the old entry leaves the lookup but stays alive until the last
// of them releases it (by uuid and data, as the renderers do).
//
// Needs: the Spine runtime, base/Ref. Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/SkeletonData.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace spine {

class SkeletonDataInfo : public tarvo2d::Ref {
public:
    SkeletonDataInfo() = default;
    ~SkeletonDataInfo() override;

    SkeletonData* data = nullptr;
    Atlas* atlas = nullptr;
    AttachmentLoader* attachmentLoader = nullptr;
    std::vector<int> texturesIndex;
};

class SkeletonDataMgr {
public:
    using DestroyCallback = std::function<void(int textureIndex)>;

    static SkeletonDataMgr* getInstance();
    static void destroyInstance();

    SkeletonDataMgr() = default;
    virtual ~SkeletonDataMgr();
    SkeletonDataMgr(const SkeletonDataMgr&) = delete;
    SkeletonDataMgr& operator=(const SkeletonDataMgr&) = delete;

    void setDestroyCallback(DestroyCallback callback) { _destroyCallback = std::move(callback); }
    bool hasSkeletonData(const std::string& uuid) const;
    // Takes ownership of data, atlas and loader (any may be null).
    void registerSkeletonData(const std::string& uuid, SkeletonData* data, Atlas* atlas,
                              AttachmentLoader* attachmentLoader, const std::vector<int>& texturesIndex);
    // Null for an unknown uuid.
    SkeletonData* retainSkeletonData(const std::string& uuid);
    // Releases one use of the current entry of `uuid`; when no current entry
    // exists, one use of the oldest replaced entry still alive.
    void releaseSkeletonData(const std::string& uuid);
    // Releases one use of the entry of `uuid` that holds `data` (current or
    // replaced): what a renderer that retained `data` calls.
    void releaseSkeletonData(const std::string& uuid, SkeletonData* data);

    // Entries replaced by a new registration and still in use (tests, tools).
    size_t retiredCount() const;

private:
    void releaseInfo(const std::string& uuid, SkeletonDataInfo* info, bool current);

    DestroyCallback _destroyCallback;
    std::map<std::string, SkeletonDataInfo*> _dataMap;
    std::multimap<std::string, SkeletonDataInfo*> _retired;
};

}  // namespace spine
