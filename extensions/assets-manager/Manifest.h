// Hot-update manifests.
//
// `tarvo2d::extension::Manifest` holds one manifest ("project.manifest" or
// "version.manifest", UTF-8 JSON) twice over: as typed fields (version keys,
// asset table, search paths) and as the parsed document, so that the client's
// marks ("downloadState" of an asset, "updating") are written back into the
// same text and saved with every other key kept in place.
//
// Asset paths (the "path" member, else the asset key) and "searchPaths"
// entries name files under the manifest's root folder: each must be relative
// and free of ".." segments. A manifest with any other entry is refused as a
// whole (it stays not loaded), so no downloaded manifest can make the client
// write or search outside its storage folder.
//
// Needs: RapidJSON, platform/FileUtils, base/Ref.
// Threads: main thread only.
#pragma once

#include "base/Ref.h"

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {

namespace extension {

struct ManifestAsset {
    std::string md5;
    std::string path;
    bool compressed = false;
    float size = 0;
    int downloadState = 3;
};

struct AssetDiff {
    enum class Kind : int32_t { Added = 0, Deleted = 1, Modified = 2 };
    ManifestAsset asset;
    Kind type = Kind::Added;
};

struct DownloadUnit {
    std::string srcUrl;
    std::string storagePath;
    std::string customId;
    float size = 0;
};

using DownloadUnits = std::unordered_map<std::string, DownloadUnit>;

// Above 0 when `a` is the newer version, 0 when equal, below 0 when older:
// up to four dot-separated integers compared in order; text that does not
// begin with a number is compared byte by byte.
int compareVersionStrings(const std::string& a, const std::string& b);

// True for a path that names something below a folder: not empty, not
// absolute (no leading separator, no drive letter), no ".." segment, no NUL.
bool isContainedRelativePath(const std::string& path);

class Manifest : public Ref {
public:
    enum class DownloadState : int32_t { NotStarted = 0, Downloading = 1, Done = 2, Unmarked = 3 };

    explicit Manifest(const std::string& manifestUrl = "");
    Manifest(const std::string& content, const std::string& manifestRoot);
    ~Manifest() override;

    void parseFile(const std::string& manifestUrl);
    void parseJSONString(const std::string& content, const std::string& manifestRoot);
    void parseVersionFile(const std::string& versionUrl);

    bool isLoaded() const { return _loaded; }
    bool isVersionLoaded() const { return _versionLoaded; }
    bool isUpdating() const { return _updating; }
    const std::string& getPackageUrl() const { return _packageUrl; }
    const std::string& getManifestFileUrl() const { return _remoteManifestUrl; }
    const std::string& getVersionFileUrl() const { return _remoteVersionUrl; }
    const std::string& getVersion() const { return _version; }
    const std::string& getManifestRoot() const { return _manifestRoot; }
    const std::string& getEngineVersion() const { return _engineVersion; }
    const std::vector<std::string>& getGroups() const { return _groups; }
    const std::unordered_map<std::string, std::string>& getGroupVersions() const { return _groupVersions; }
    const std::unordered_map<std::string, ManifestAsset>& getAssets() const { return _assets; }
    // The root, then root + each search path from the last to the first.
    std::vector<std::string> getSearchPaths() const;

    void setManifestRoot(const std::string& root) { _manifestRoot = root; }
    void setUpdating(bool updating);
    void setAssetDownloadState(const std::string& key, DownloadState state);
    // False when the file could not be written whole; the file at `path`
    // is then as it was.
    bool saveToFile(const std::string& path);
    void prependSearchPaths();

    bool versionEquals(const Manifest* other) const;
    bool versionGreater(const Manifest* other, const std::function<int(const std::string&, const std::string&)>& handle) const;
    bool versionGreaterOrEqual(const Manifest* other,
                               const std::function<int(const std::string&, const std::string&)>& handle) const;
    std::unordered_map<std::string, AssetDiff> diffAgainst(const Manifest* newer) const;
    void collectUnfinishedAssets(DownloadUnits& units) const;

private:
    void clear();
    bool loadJsonFile(const std::string& url);
    bool parseJsonText(const std::string& text);
    bool readVersionKeys(const rapidjson::Value& root);
    bool readManifestKeys(const rapidjson::Value& root);
    ManifestAsset readAsset(const std::string& key, const rapidjson::Value& value) const;
    int compareWith(const Manifest* other, const std::function<int(const std::string&, const std::string&)>& handle) const;

    bool _versionLoaded = false;
    bool _loaded = false;
    bool _updating = false;
    std::string _manifestRoot;
    std::string _packageUrl;
    std::string _remoteManifestUrl;
    std::string _remoteVersionUrl;
    std::string _version;
    std::vector<std::string> _groups;
    std::unordered_map<std::string, std::string> _groupVersions;
    std::string _engineVersion;
    std::unordered_map<std::string, ManifestAsset> _assets;
    std::vector<std::string> _searchPaths;
    rapidjson::Document _json;
};

}  // namespace extension
}  // namespace tarvo2d
