/*
 * Loads update manifests from JSON, compares their versions and asset tables, and records download
 * progress back into the parsed document. Parsing keeps the whole document in `_json` and copies
 * the version keys, assets and search paths into fields; `setUpdating` and `setAssetDownloadState`
 * change both the fields and `_json`, and `saveToFile` writes `_json` out, so the saved file keeps
 * the marks. `diffAgainst` and `collectUnfinishedAssets` turn the asset tables into changes and
 * download units. Asset paths are checked when a manifest is read, so a manifest holding a bad
 * path is not taken over.
 */
#include "assets-manager/Manifest.h"

#include "base/JsonText.h"
#include "platform/FileUtils.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tarvo2d {
namespace extension {

namespace {

// Member names read from manifest and version JSON; "updating" and "downloadState" are also
// written back through setMark.
const char* const kKeyPackageUrl = "packageUrl";
const char* const kKeyManifestUrl = "remoteManifestUrl";
const char* const kKeyVersionUrl = "remoteVersionUrl";
const char* const kKeyVersion = "version";
const char* const kKeyGroupVersions = "groupVersions";
const char* const kKeyEngineVersion = "engineVersion";
const char* const kKeyUpdating = "updating";
const char* const kKeyAssets = "assets";
const char* const kKeySearchPaths = "searchPaths";
const char* const kKeyMd5 = "md5";
const char* const kKeyPath = "path";
const char* const kKeyCompressed = "compressed";
const char* const kKeySize = "size";
const char* const kKeyDownloadState = "downloadState";

// Null for a non-object or an absent member, so callers test one pointer; with duplicate names
// rapidjson finds the first.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) {
        return nullptr;
    }
    auto it = object.FindMember(name);
    return it != object.MemberEnd() ? &it->value : nullptr;
}

// Writes a mark the client keeps in the document ("updating", an asset's
// "downloadState"): the first member of that name takes the value, whatever
// type it held, and later members of the name are dropped, so the saved text
// holds the mark once, where a later reading finds it. Without such a member
// the mark is added at the end of the object.
void setMark(rapidjson::Value& object, const char* name, rapidjson::Value value,
             rapidjson::Document::AllocatorType& allocator) {
    const rapidjson::Value key(rapidjson::StringRef(name));
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) {
        object.AddMember(rapidjson::StringRef(name), value, allocator);
        return;
    }
    it->value = value;
    // EraseMember keeps member order and returns the member after the erased one, so the loop only
    // steps forward when nothing was removed.
    for (auto next = it + 1; next != object.MemberEnd();) {
        next = next->name == key ? object.EraseMember(next) : next + 1;
    }
}

// found is true only for a string value, which lets callers tell an absent or non-string member
// from an empty string; the length is used, so embedded NULs survive.
std::string stringMember(const rapidjson::Value& object, const char* name, bool* found = nullptr) {
    const rapidjson::Value* value = member(object, name);
    const bool isString = value != nullptr && value->IsString();
    if (found != nullptr) {
        *found = isString;
    }
    return isString ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

// Up to four "%d." numbers as C's scanf reads them; false when the text,
// after blanks, does not begin with a number (empty text reads as zeros).
bool scanVersion(const std::string& text, long parts[4]) {
    const char* p = text.c_str();
    const char* q = p;
    // Only the blank check skips whitespace here; strtol below skips leading blanks itself.
    while (*q == ' ' || (*q >= '\t' && *q <= '\r')) {
        ++q;
    }
    // Blank text leaves every part at the caller's zero.
    if (*q == '\0') {
        return true;
    }
    // Example: "1.2.3" fills 1, 2, 3 and stops at the end; "1.x" keeps 1 and returns true because
    // one number was read; "abc" returns false; "1.2.3.4.5" reads only four parts.
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(p, &end, 10);
        if (end == p) {
            return i > 0;
        }
        // Each part is clamped to the int range.
        if (value > INT_MAX) {
            value = INT_MAX;
        } else if (value < INT_MIN) {
            value = INT_MIN;
        }
        parts[i] = value;
        if (*end != '.') {
            return true;
        }
        p = end + 1;
    }
    return true;
}

// Empty text stays empty, so an empty root or package URL never becomes "/".
std::string withSlash(const std::string& path) {
    if (!path.empty() && path.back() != '/') {
        return path + "/";
    }
    return path;
}

}  // namespace

// Numeric when both strings scan, otherwise strcmp, whose result is any negative or positive
// value, not only -1 or 1. Example: "1.10" against "1.9" gives 1; "1.2" against "1.2.0" gives 0
// because missing parts are zero; "" against "1" gives -1.
int compareVersionStrings(const std::string& a, const std::string& b) {
    long pa[4] = {0, 0, 0, 0};
    long pb[4] = {0, 0, 0, 0};
    if (scanVersion(a, pa) && scanVersion(b, pb)) {
        for (int i = 0; i < 4; ++i) {
            if (pa[i] != pb[i]) {
                return pa[i] > pb[i] ? 1 : -1;
            }
        }
        return 0;
    }
    return std::strcmp(a.c_str(), b.c_str());
}

// Rejects empty text, embedded NULs, a leading slash or backslash, a second character ':' (so
// "a:b" too) and any segment exactly "..", splitting on both separators. Example: "a/../b" fails,
// "a/..b" and "./a" pass.
bool isContainedRelativePath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos || path[0] == '/' || path[0] == '\\') {
        return false;
    }
    if (path.size() >= 2 && path[1] == ':') {
        return false;  // a drive letter
    }
    size_t start = 0;
    // Runs to size so the last segment, even an empty one after a trailing slash, is checked;
    // start then passes size and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (path.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// An empty URL leaves the manifest unloaded.
Manifest::Manifest(const std::string& manifestUrl) {
    if (!manifestUrl.empty()) {
        parseFile(manifestUrl);
    }
}

Manifest::Manifest(const std::string& content, const std::string& manifestRoot) {
    if (!content.empty()) {
        parseJSONString(content, manifestRoot);
    }
}

Manifest::~Manifest() = default;

// Version fields go when either flag is set, assets and search paths only when the full manifest
// was loaded; `_json`, `_manifestRoot` and `_packageUrl` are left as they are.
void Manifest::clear() {
    if (_versionLoaded || _loaded) {
        _groups.clear();
        _groupVersions.clear();
        _remoteManifestUrl.clear();
        _remoteVersionUrl.clear();
        _version.clear();
        _engineVersion.clear();
        _updating = false;
        _versionLoaded = false;
    }
    if (_loaded) {
        _assets.clear();
        _searchPaths.clear();
        _loaded = false;
    }
}

// Parses into a local document and swaps only when the root is an object, so a failed parse keeps
// the previous `_json`.
bool Manifest::parseJsonText(const std::string& text) {
    rapidjson::Document parsed;
    if (!tarvo2d::parseOutsideJson(parsed, text.data(), text.size()) || !parsed.IsObject()) {
        return false;
    }
    _json.Swap(parsed);
    return true;
}

// Clears first, so a missing, empty or unparsable file leaves both loaded flags false.
bool Manifest::loadJsonFile(const std::string& url) {
    clear();
    if (!FileUtils::getInstance()->isFileExist(url)) {
        return false;
    }
    const std::string text = FileUtils::getInstance()->getStringFromFile(url);
    return !text.empty() && parseJsonText(text);
}

void Manifest::parseFile(const std::string& manifestUrl) {
    if (!loadJsonFile(manifestUrl)) {
        return;
    }
    // The root keeps its trailing separator, so asset paths append directly; a name with no
    // separator leaves the root unchanged.
    const size_t slash = manifestUrl.find_last_of("/\\");
    if (slash != std::string::npos) {
        _manifestRoot = manifestUrl.substr(0, slash + 1);
    }
    // The result is ignored: when a path check fails, `_loaded` stays false after the clear.
    readManifestKeys(_json);
}

// Unlike parseFile it does not clear, and readManifestKeys appends, so it expects a fresh manifest
// as the constructor gives it.
void Manifest::parseJSONString(const std::string& content, const std::string& manifestRoot) {
    if (content.empty() || !parseJsonText(content)) {
        return;
    }
    _manifestRoot = manifestRoot;
    readManifestKeys(_json);
}

// Only version keys are read; assets, search paths and root stay empty after the clear.
void Manifest::parseVersionFile(const std::string& versionUrl) {
    if (loadJsonFile(versionUrl)) {
        readVersionKeys(_json);
    }
}

// Each key overwrites its field only when present as a string, so absent keys keep earlier values;
// groups keep document order, which versionEquals compares, and a non-string group version reads
// as "0".
bool Manifest::readVersionKeys(const rapidjson::Value& root) {
    bool found = false;
    std::string text = stringMember(root, kKeyManifestUrl, &found);
    if (found) {
        _remoteManifestUrl = text;
    }
    text = stringMember(root, kKeyVersionUrl, &found);
    if (found) {
        _remoteVersionUrl = text;
    }
    text = stringMember(root, kKeyVersion, &found);
    if (found) {
        _version = text;
    }
    if (const rapidjson::Value* groups = member(root, kKeyGroupVersions); groups != nullptr && groups->IsObject()) {
        for (auto it = groups->MemberBegin(); it != groups->MemberEnd(); ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            const std::string version =
                it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength()) : "0";
            _groups.push_back(name);
            // For a repeated group name the name is pushed twice but emplace keeps the first
            // version.
            _groupVersions.emplace(name, version);
        }
    }
    text = stringMember(root, kKeyEngineVersion, &found);
    if (found) {
        _engineVersion = text;
    }
    if (const rapidjson::Value* updating = member(root, kKeyUpdating); updating != nullptr && updating->IsBool()) {
        _updating = updating->GetBool();
    }
    _versionLoaded = true;
    return true;
}

// An absent or non-string "path" falls back to the key; "compressed" counts only as boolean true;
// a size that is not an int (a double, or above INT_MAX) reads as 0; an absent or non-int state
// reads as 3.
ManifestAsset Manifest::readAsset(const std::string& key, const rapidjson::Value& value) const {
    ManifestAsset asset;
    asset.md5 = stringMember(value, kKeyMd5);
    bool hasPath = false;
    asset.path = stringMember(value, kKeyPath, &hasPath);
    if (!hasPath) {
        asset.path = key;
    }
    const rapidjson::Value* compressed = member(value, kKeyCompressed);
    asset.compressed = compressed != nullptr && compressed->IsBool() && compressed->GetBool();
    const rapidjson::Value* size = member(value, kKeySize);
    asset.size = size != nullptr && size->IsInt() ? static_cast<float>(size->GetInt()) : 0.0f;
    const rapidjson::Value* state = member(value, kKeyDownloadState);
    asset.downloadState = state != nullptr && state->IsInt() ? state->GetInt() : 3;
    return asset;
}

bool Manifest::readManifestKeys(const rapidjson::Value& root) {
    // Every path is checked before anything is taken over.
    std::vector<std::pair<std::string, ManifestAsset>> assets;
    if (const rapidjson::Value* table = member(root, kKeyAssets); table != nullptr && table->IsObject()) {
        assets.reserve(table->MemberCount());
        for (auto it = table->MemberBegin(); it != table->MemberEnd(); ++it) {
            const std::string key(it->name.GetString(), it->name.GetStringLength());
            ManifestAsset asset = readAsset(key, it->value);
            // One bad path rejects the whole manifest before any field changes, leaving `_loaded`
            // as it was.
            if (!isContainedRelativePath(asset.path)) {
                return false;
            }
            assets.emplace_back(key, std::move(asset));
        }
    }
    std::vector<std::string> searchPaths;
    if (const rapidjson::Value* paths = member(root, kKeySearchPaths); paths != nullptr && paths->IsArray()) {
        for (const rapidjson::Value& entry : paths->GetArray()) {
            if (!entry.IsString()) {
                continue;
            }
            const std::string path(entry.GetString(), entry.GetStringLength());
            // An empty search path is allowed and later stands for the root itself; non-string
            // entries were skipped above.
            if (!path.empty() && !isContainedRelativePath(path)) {
                return false;
            }
            searchPaths.push_back(path);
        }
    }

    // Version keys are taken only after every path passed.
    readVersionKeys(root);
    bool found = false;
    const std::string packageUrl = stringMember(root, kKeyPackageUrl, &found);
    if (found) {
        _packageUrl = withSlash(packageUrl);
    }
    _assets.reserve(_assets.size() + assets.size());
    for (auto& entry : assets) {
        // emplace never replaces an entry, so for a key seen twice the first one wins.
        _assets.emplace(entry.first, std::move(entry.second));
    }
    _searchPaths.insert(_searchPaths.end(), searchPaths.begin(), searchPaths.end());
    _loaded = true;
    return true;
}

// Root first, then search paths in reverse. Example: root "r/", paths ["a", "b"] gives ["r/",
// "r/b/", "r/a/"].
std::vector<std::string> Manifest::getSearchPaths() const {
    std::vector<std::string> result{_manifestRoot};
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        result.push_back(_manifestRoot + withSlash(*it));
    }
    return result;
}

// The root is added only when absent, but search paths are inserted on every call. Inserting at
// the front while walking backwards leaves the listed order: root "r/", paths ["a", "b"] give
// "r/a/", "r/b/", "r/", then the old paths.
void Manifest::prependSearchPaths() {
    std::vector<std::string> paths = FileUtils::getInstance()->getSearchPaths();
    bool changed = false;
    if (std::find(paths.begin(), paths.end(), _manifestRoot) == paths.end()) {
        paths.insert(paths.begin(), _manifestRoot);
        changed = true;
    }
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        paths.insert(paths.begin(), _manifestRoot + withSlash(*it));
        changed = true;
    }
    if (changed) {
        FileUtils::getInstance()->setSearchPaths(paths);
    }
}

// A no-op unless loaded; the mark goes into `_json` so the next saveToFile records it.
void Manifest::setUpdating(bool updating) {
    if (!_loaded || !_json.IsObject()) {
        return;
    }
    setMark(_json, kKeyUpdating, rapidjson::Value(updating), _json.GetAllocator());
    _updating = updating;
}

void Manifest::setAssetDownloadState(const std::string& key, DownloadState state) {
    auto found = _assets.find(key);
    if (found == _assets.end()) {
        return;
    }
    // The field changes even when `_json` has no object entry for the key; the mark is written
    // only when it has one.
    found->second.downloadState = static_cast<int>(state);
    if (!_json.IsObject()) {
        return;
    }
    auto table = _json.FindMember(kKeyAssets);
    if (table == _json.MemberEnd() || !table->value.IsObject()) {
        return;
    }
    auto entry = table->value.FindMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size())));
    if (entry == table->value.MemberEnd() || !entry->value.IsObject()) {
        return;
    }
    setMark(entry->value, kKeyDownloadState, rapidjson::Value(static_cast<int>(state)), _json.GetAllocator());
}

// Writes `_json`, the document as parsed plus its marks, with four-space indent and a final
// newline; fields changed any other way are not saved.
bool Manifest::saveToFile(const std::string& path) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    _json.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    text += '\n';
    // Replaced whole: a save cut short (a full disk, the process killed)
    // leaves the previous manifest, so an interrupted update still resumes.
    return FileUtils::getInstance()->writeStringToFile(text, path);
}

// The handle gets this version first; a positive result means this one is newer. other must not be
// null here; the versionGreater forms test it first.
int Manifest::compareWith(const Manifest* other,
                          const std::function<int(const std::string&, const std::string&)>& handle) const {
    return handle ? handle(_version, other->_version) : compareVersionStrings(_version, other->_version);
}

// Exact text comparison with groups in the same order, so "1.0" and "1.0.0" differ here though
// compareVersionStrings returns 0 for them.
bool Manifest::versionEquals(const Manifest* other) const {
    if (other == nullptr || _version != other->_version || _groups.size() != other->_groups.size()) {
        return false;
    }
    for (size_t i = 0; i < _groups.size(); ++i) {
        if (_groups[i] != other->_groups[i]) {
            return false;
        }
        auto mine = _groupVersions.find(_groups[i]);
        auto theirs = other->_groupVersions.find(other->_groups[i]);
        if (mine == _groupVersions.end() || theirs == other->_groupVersions.end() || mine->second != theirs->second) {
            return false;
        }
    }
    return true;
}

bool Manifest::versionGreater(const Manifest* other,
                              const std::function<int(const std::string&, const std::string&)>& handle) const {
    return other != nullptr && compareWith(other, handle) > 0;
}

bool Manifest::versionGreaterOrEqual(const Manifest* other,
                                     const std::function<int(const std::string&, const std::string&)>& handle) const {
    return other != nullptr && compareWith(other, handle) >= 0;
}

// Only a differing md5 text marks a change, so a new size with the same md5 is not Modified.
// Deleted carries the local asset, the others the newer one. Example: local {a:m1, b:m2}, newer
// {a:m1, b:m3, c:m4} gives b Modified and c Added.
std::unordered_map<std::string, AssetDiff> Manifest::diffAgainst(const Manifest* newer) const {
    std::unordered_map<std::string, AssetDiff> diff;
    if (newer == nullptr) {
        return diff;
    }
    for (const auto& entry : _assets) {
        auto theirs = newer->_assets.find(entry.first);
        if (theirs == newer->_assets.end()) {
            diff.emplace(entry.first, AssetDiff{entry.second, AssetDiff::Kind::Deleted});
        } else if (theirs->second.md5 != entry.second.md5) {
            diff.emplace(entry.first, AssetDiff{theirs->second, AssetDiff::Kind::Modified});
        }
    }
    for (const auto& entry : newer->_assets) {
        if (_assets.find(entry.first) == _assets.end()) {
            diff.emplace(entry.first, AssetDiff{entry.second, AssetDiff::Kind::Added});
        }
    }
    return diff;
}

void Manifest::collectUnfinishedAssets(DownloadUnits& units) const {
    for (const auto& entry : _assets) {
        const int state = entry.second.downloadState;
        if (state == static_cast<int>(DownloadState::Done) || state == static_cast<int>(DownloadState::Unmarked)) {
            continue;
        }
        // Units the caller already holds take precedence.
        if (units.find(entry.first) != units.end()) {
            continue;
        }
        DownloadUnit unit;
        unit.customId = entry.first;
        // Example: package URL "pkg/", root "s/", path "img/a.png" give source "pkg/img/a.png" and
        // storage path "s/img/a.png".
        unit.srcUrl = _packageUrl + entry.second.path;
        unit.storagePath = _manifestRoot + entry.second.path;
        unit.size = entry.second.size;
        units.emplace(entry.first, unit);
    }
}

}  // namespace extension
}  // namespace tarvo2d
