// Hot-update manifests: the input is read as a manifest and compared with a
// small local one both ways (versions, differences, unfinished downloads,
// search paths), as a check for updates does.
#include "FuzzTarget.h"

#include "extensions/assets-manager/Manifest.h"
#include "platform/Log.h"

#include <string>

using tarvo2d::extension::Manifest;

namespace {
const char kLocal[] = R"({"packageUrl":"http://127.0.0.1/pkg/","remoteManifestUrl":"http://127.0.0.1/project.manifest",
"remoteVersionUrl":"http://127.0.0.1/version.manifest","version":"1.2.3","engineVersion":"2.0",
"groupVersions":{"1":"1.2.0","2":"1.2.3"},
"assets":{"a.png":{"md5":"0123456789abcdef0123456789abcdef","size":10},
"pack.zip":{"md5":"x","compressed":true},"dir/b.txt":{"md5":"y","path":"dir/b2.txt","size":3}},
"searchPaths":["res","dir"]})";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* local = new Manifest(kLocal, "/nonexistent/local/");
    auto* remote = new Manifest();
    remote->parseJSONString(text, "/nonexistent/remote/");
    const auto compare = [](const std::string& a, const std::string& b) {
        return tarvo2d::extension::compareVersionStrings(a, b);
    };
    (void)remote->versionEquals(local);
    (void)remote->versionGreater(local, compare);
    (void)local->versionGreaterOrEqual(remote, compare);
    (void)local->diffAgainst(remote);
    (void)remote->diffAgainst(local);
    for (const auto& asset : remote->getAssets()) {
        // A loaded manifest never names a file outside its folder.
        FUZZ_CHECK(!remote->isLoaded() || tarvo2d::extension::isContainedRelativePath(asset.second.path));
    }
    for (const auto& asset : local->getAssets()) {
        remote->setAssetDownloadState(asset.first, Manifest::DownloadState::Downloading);
    }
    tarvo2d::extension::DownloadUnits units;
    remote->collectUnfinishedAssets(units);
    (void)remote->getSearchPaths();
    // A second read replaces the first.
    remote->parseJSONString(text, "");
    local->parseJSONString(text, "/nonexistent/local/");
    remote->release();
    local->release();
    return 0;
}
