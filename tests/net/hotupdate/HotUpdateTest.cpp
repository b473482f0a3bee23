// The hot-update manager against the local HTTP peer: a whole update
// (download, verification, extraction, installation), resume from the temp
// manifest after the manager is gone, retry of failed assets (and a retry
// with nothing failed), a version installed only whole, cancel, a zip-slip
// archive, and the check paths of the state table.
#include "net/download/DownloadTestSupport.h"
#include "net/hotupdate/HotUpdateTestSupport.h"

#include "assets-manager/AssetsManagerEx.h"
#include "base/AsyncTaskQueues.h"
#include "network/Downloader.h"
#include "platform/FileUtils.h"
#include "support/TestFiles.h"
#include "support/ZipFixtures.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;
using tarvo_test::md5;
using tarvo2d::extension::AssetsManagerEx;
using tarvo2d::extension::EventAssetsManagerEx;
using Code = EventAssetsManagerEx::EventCode;
using State = AssetsManagerEx::State;

void writeZip(const fs::path& path, const std::map<std::string, std::string>& entries) {
    fs::create_directories(path.parent_path());
    zipFile zip = zipOpen(path.string().c_str(), 0);
    ASSERT_NE(zip, nullptr);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        zipWriteInFileInZip(zip, entry.second.data(), static_cast<unsigned>(entry.second.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

struct Asset {
    Asset(std::string k, std::string b, bool c = false) : key(std::move(k)), bytes(std::move(b)), compressed(c) {}
    std::string key;
    std::string bytes;
    bool compressed;
};

class HotUpdateTest : public tarvo_test::HotUpdateFixture {
protected:
    HotUpdateTest() : HotUpdateFixture("tarvo-hotupdate") {}

    void SetUp() override {
        HotUpdateFixture::SetUp();
        fs::create_directories(_dir / "remote");
    }

    std::string remoteUrl(const std::string& name) const { return _peer->http("/fixtures/remote/" + name); }

    // The server's manifests for `assets` at `version`.
    void publish(const std::string& version, const std::vector<Asset>& assets) {
        std::string table;
        for (const Asset& a : assets) {
            table += (table.empty() ? "" : ", ") + std::string("\"") + a.key + "\": {\"md5\": \"" +
                     md5(a.bytes) + "\", \"size\": " +
                     std::to_string(a.bytes.size()) + (a.compressed ? ", \"compressed\": true" : "") + "}";
            writeFile(_dir / "remote" / a.key, a.bytes);
        }
        const std::string keys = "\"packageUrl\": \"" + remoteUrl("") + "\", \"remoteManifestUrl\": \"" +
                                 remoteUrl("project.manifest") + "\", \"remoteVersionUrl\": \"" +
                                 remoteUrl("version.manifest") + "\", \"version\": \"" + version + "\"";
        writeFile(_dir / "remote" / "project.manifest", "{" + keys + ", \"assets\": {" + table + "}}");
        writeFile(_dir / "remote" / "version.manifest", "{" + keys + "}");
    }

    // The package's manifest: version 1.0 with an old a.txt and gone.txt.
    std::string package(const std::string& extraKeys = "") {
        const std::string text = "{\"version\": \"1.0\", \"remoteManifestUrl\": \"" + remoteUrl("project.manifest") +
                                 "\", \"remoteVersionUrl\": \"" + remoteUrl("version.manifest") + "\"" + extraKeys +
                                 ", \"assets\": {\"a.txt\": {\"md5\": \"old\"}, \"gone.txt\": {\"md5\": \"g\"}}}";
        writeFile(_dir / "package" / "project.manifest", text);
        return (_dir / "package" / "project.manifest").string();
    }

    AssetsManagerEx* manager() { return manager((_dir / "storage").string()); }
    AssetsManagerEx* manager(const std::string& storage) {
        auto* m = new AssetsManagerEx(package(), storage);
        m->setEventCallback([this](EventAssetsManagerEx* e) {
            _events.push_back(e->getEventCode());
            _messages.push_back(e->getMessage());
            if (e->getEventCode() == Code::AssetUpdateError) {
                _failedIds.push_back(e->getAssetId());
            }
        });
        return m;
    }
    bool pumpUntil(const std::function<bool()>& done, double seconds = 20) {
        return tarvo_test::pumpUntil(*_scheduler, done, seconds);
    }
    bool ended() const {
        for (Code c : _events) {
            if (c == Code::UpdateFinished || c == Code::UpdateFailed || c == Code::AlreadyUpToDate ||
                c == Code::ManifestDownloadFailed || c == Code::ManifestParseFailed) {
                return true;
            }
        }
        return false;
    }
    // The events other than progress reports.
    std::vector<Code> outcomes() const {
        std::vector<Code> result;
        for (Code c : _events) {
            if (c != Code::UpdateProgression) {
                result.push_back(c);
            }
        }
        return result;
    }
    bool saw(Code code) const { return std::find(_events.begin(), _events.end(), code) != _events.end(); }
    void clearEvents() {
        _events.clear();
        _messages.clear();
        _failedIds.clear();
    }

    std::vector<Code> _events;
    std::vector<std::string> _messages;
    std::vector<std::string> _failedIds;
};

const std::vector<Asset> kRelease = {
    {"a.txt", "new a"},
    {"sub/b.txt", std::string(50000, 'b')},
    {"pack.zip", ""},  // filled by the test
};

std::vector<Asset> releaseWithZip(const fs::path& dir, const std::map<std::string, std::string>& entries) {
    writeZip(dir / "pack.zip.src", entries);
    std::vector<Asset> assets = kRelease;
    assets[2].bytes = readFile(dir / "pack.zip.src");
    assets[2].compressed = true;
    return assets;
}

TEST_F(HotUpdateTest, AnUpdateDownloadsVerifiesExtractsAndInstalls) {
    publish("1.1", releaseWithZip(_dir, {{"c.txt", "see"}, {"d/e.txt", "deep"}}));
    writeFile(_dir / "storage" / "gone.txt", "old");
    AssetsManagerEx* m = manager();
    EXPECT_TRUE(fs::is_directory(_dir / "storage_temp"));
    ASSERT_EQ(m->getState(), State::Unchecked);
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    ASSERT_TRUE(saw(Code::UpdateFinished)) << (_messages.empty() ? "" : _messages.back());
    EXPECT_TRUE(saw(Code::NewVersionFound));
    EXPECT_EQ(m->getState(), State::UpToDate);
    EXPECT_EQ(readFile(_dir / "storage" / "a.txt"), "new a");
    EXPECT_EQ(readFile(_dir / "storage" / "sub" / "b.txt"), std::string(50000, 'b'));
    EXPECT_EQ(readFile(_dir / "storage" / "c.txt"), "see");
    EXPECT_EQ(readFile(_dir / "storage" / "d" / "e.txt"), "deep");
    EXPECT_FALSE(fs::exists(_dir / "storage" / "pack.zip"));
    EXPECT_FALSE(fs::exists(_dir / "storage" / "gone.txt"));
    EXPECT_FALSE(fs::exists(_dir / "storage_temp"));
    EXPECT_EQ(m->getLocalManifest()->getVersion(), "1.1");
    EXPECT_EQ(m->getLocalManifest()->getManifestRoot(), (_dir / "storage").string() + "/");
    EXPECT_EQ(tarvo2d::FileUtils::getInstance()->getSearchPaths().front(), (_dir / "storage").string() + "/");
    m->release();

    // The next start reads the cached manifest: nothing to do.
    clearEvents();
    AssetsManagerEx* again = manager();
    EXPECT_EQ(again->getLocalManifest()->getVersion(), "1.1");
    again->checkUpdate();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_TRUE(saw(Code::AlreadyUpToDate));
    again->release();
}

// A storage folder the file system cannot name (a NUL inside) takes no
// file: the update fails and nothing is written, neither under the folder
// named by the part before the NUL nor beside it.
TEST_F(HotUpdateTest, AStoragePathHoldingANulFailsAndWritesNothing) {
    using namespace std::string_literals;
    publish("1.1", releaseWithZip(_dir, {{"c.txt", "see"}}));
    package();
    const auto before = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(_dir)) {
            names.push_back(entry.path().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> files = before();
    for (const std::string& storage : {(_dir / "storage").string() + "\0x"s, (_dir / "storage").string() + "\0/"s,
                                       _dir.string() + "/\0storage"s}) {
        clearEvents();
        AssetsManagerEx* m = manager(storage);
        m->update();
        ASSERT_TRUE(pumpUntil([&] { return ended(); }));
        EXPECT_FALSE(saw(Code::UpdateFinished));
        EXPECT_EQ(before(), files) << "storage " << storage.substr(_dir.string().size());
        m->release();
    }
}

TEST_F(HotUpdateTest, AZipSlipArchiveFailsAndWritesNothingOutside) {
    publish("1.1", releaseWithZip(_dir, {{"../../escaped.txt", "evil"}}));
    AssetsManagerEx* m = manager();
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_TRUE(saw(Code::DecompressionFailed));
    EXPECT_TRUE(saw(Code::UpdateFailed));
    EXPECT_FALSE(saw(Code::UpdateFinished));
    EXPECT_EQ(_failedIds, std::vector<std::string>{"pack.zip"});
    EXPECT_FALSE(fs::exists(_dir / "escaped.txt"));
    EXPECT_FALSE(fs::exists(_dir / "storage" / "a.txt"));  // nothing installed
    EXPECT_EQ(m->getState(), State::FailedToUpdate);
    m->release();
}

// An archive of another zip writer (tests/fixtures/zip), as the release's
// compressed asset.
std::vector<Asset> releaseWithFixture(const std::string& name) {
    std::vector<Asset> assets = kRelease;
    assets[2].bytes = readFile(std::string(TARVO_TEST_FIXTURES) + "/zip/" + name);
    assets[2].compressed = true;
    return assets;
}

// The regular files below `folder`, relative to it, sorted.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
        if (it->is_regular_file()) {
            names.push_back(fs::relative(it->path(), folder).string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An archive with an entry that cannot be read as the archive records it
// fails as a damaged archive does, and nothing of the version is installed:
// not its other files, nor the good entry written before the bad one. A
// bzip2 entry (method 12) is not inflated here; it was installed as its
// compressed bytes, as was a deflated entry recording more bytes than it
// holds.
TEST_F(HotUpdateTest, AnArchiveWithAnEntryNotReadableAsRecordedFailsAndInstallsNothing) {
    for (const char* archive : {"bzip2.zip", "bad_crc.zip", "long_size.zip", "short_size.zip", "zip64_missing.zip",
                                "zip64_other_size.zip", "zip64_hostile.zip"}) {
        SCOPED_TRACE(archive);
        const std::vector<Asset> assets = releaseWithFixture(archive);
        ASSERT_FALSE(assets[2].bytes.empty());
        publish("1.1", assets);
        clearEvents();
        const fs::path storage = _dir / (std::string("storage-") + archive);
        AssetsManagerEx* m = manager(storage.string());
        m->update();
        ASSERT_TRUE(pumpUntil([&] { return ended(); }));
        EXPECT_FALSE(saw(Code::UpdateFinished));
        // The two plain files arrive; their order against the archive's is
        // the downloads'.
        std::vector<Code> heard = outcomes();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), Code::UpdateFailed);
        std::sort(heard.begin(), heard.end());
        std::vector<Code> expected = {Code::NewVersionFound,     Code::AssetUpdated,     Code::AssetUpdated,
                                      Code::DecompressionFailed, Code::AssetUpdateError, Code::UpdateFailed};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(_failedIds, std::vector<std::string>{"pack.zip"});
        EXPECT_NE(std::find(_messages.begin(), _messages.end(),
                            "Unable to decompress file " + storage.string() + "_temp/pack.zip"),
                  _messages.end());
        EXPECT_EQ(m->getState(), State::FailedToUpdate);
        EXPECT_EQ(m->getLocalManifest()->getVersion(), "1.0");
        EXPECT_EQ(filesBelow(storage), std::vector<std::string>{});
        m->release();
    }
}

// Archives whose central directory keeps sizes and offsets in the zip64
// field install every entry byte for byte: zip64.zip as Info-ZIP's
// "zip -r -fz" writes it (the uncompressed sizes there), zip64_fields.zip
// with the compressed sizes, local header offsets and disk there too.
TEST_F(HotUpdateTest, AnArchiveWithZip64SizeRecordsInstallsEveryEntry) {
    const std::string text = zipfixtures::zip64Text();
    const std::string stored = zipfixtures::kZip64Stored;
    const struct {
        const char* archive;
        std::vector<std::string> folders;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"zip64.zip", {"dir"}, {{"dir/big.txt", text}, {"dir/empty", ""}, {"s.txt", stored}}},
        {"zip64_fields.zip", {"f"}, {{"uc.bin", stored}, {"uco.txt", text}, {"o.bin", stored}, {"d.txt", text}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        publish("1.1", releaseWithFixture(c.archive));
        clearEvents();
        const fs::path storage = _dir / (std::string("storage-") + c.archive);
        AssetsManagerEx* m = manager(storage.string());
        m->update();
        ASSERT_TRUE(pumpUntil([&] { return ended(); }));
        std::string heard;
        for (const std::string& message : _messages) {
            heard += message.empty() ? "" : "[" + message + "] ";
        }
        EXPECT_TRUE(saw(Code::UpdateFinished)) << heard;
        EXPECT_FALSE(saw(Code::DecompressionFailed));
        EXPECT_EQ(m->getLocalManifest()->getVersion(), "1.1");
        m->release();
        std::vector<std::string> expected = {"a.txt", "project.manifest", "sub/b.txt"};
        for (const auto& file : c.files) {
            expected.push_back(file.first);
            const std::string installed = readFile(storage / file.first);
            EXPECT_TRUE(installed == file.second) << file.first << ": " << installed.size() << " bytes installed";
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesBelow(storage), expected);
        for (const std::string& folder : c.folders) {
            EXPECT_TRUE(fs::is_directory(storage / folder)) << folder;
        }
    }
}

// The same archive as the upgrade of a good version: the good version's files
// and manifest stay, and the next check still offers the new version (it was
// reported up to date, with the compressed bytes installed).
TEST_F(HotUpdateTest, AnUpgradeWhoseArchiveHasABzip2EntryKeepsTheGoodVersion) {
    const std::map<std::string, std::string> good = {
        {"good.txt", "good of 1.1"}, {"big.bin", std::string(1000, 'g')}, {"short.txt", "short of 1.1"}};
    publish("1.1", releaseWithZip(_dir, good));
    AssetsManagerEx* m = manager();
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    ASSERT_TRUE(saw(Code::UpdateFinished)) << (_messages.empty() ? "" : _messages.back());
    m->release();
    const std::string installedManifest = readFile(_dir / "storage" / "project.manifest");
    ASSERT_NE(installedManifest.find("\"1.1\""), std::string::npos);

    std::vector<Asset> upgrade = releaseWithFixture("bzip2.zip");
    upgrade[0].bytes = "a of 1.2";
    publish("1.2", upgrade);
    clearEvents();
    m = manager();
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_FALSE(saw(Code::UpdateFinished));
    EXPECT_TRUE(saw(Code::DecompressionFailed));
    EXPECT_TRUE(saw(Code::UpdateFailed));
    EXPECT_EQ(m->getLocalManifest()->getVersion(), "1.1");
    m->release();
    EXPECT_EQ(readFile(_dir / "storage" / "a.txt"), "new a");
    for (const auto& entry : good) {
        EXPECT_EQ(readFile(_dir / "storage" / entry.first), entry.second) << entry.first;
    }
    EXPECT_EQ(readFile(_dir / "storage" / "project.manifest"), installedManifest);

    clearEvents();
    m = manager();
    EXPECT_EQ(m->getLocalManifest()->getVersion(), "1.1");
    m->checkUpdate();
    ASSERT_TRUE(pumpUntil([&] { return saw(Code::NewVersionFound) || ended(); }));
    EXPECT_TRUE(saw(Code::NewVersionFound));
    EXPECT_FALSE(saw(Code::AlreadyUpToDate));
    m->release();
}

// A restart (or the exit) that drops the queue while an archive's
// extraction waits to report gives the manager back: the extraction holds
// it only until its report runs or is dropped, and a dropped report fires
// nothing.
TEST_F(HotUpdateTest, AnExtractionWhoseReportIsDroppedGivesTheManagerBack) {
    publish("1.1", releaseWithZip(_dir, {{"c.txt", "see"}}));
    // The extraction's queue is kept busy until the extraction is queued, so
    // its report cannot come in the same turn (a worker faster than the
    // rest of that turn would report at once).
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool open = false;
    ASSERT_TRUE(tarvo2d::AsyncTaskQueues::getInstance()->enqueue(2, nullptr, nullptr, [&] {
        std::unique_lock<std::mutex> lock(gateMutex);
        gateOpened.wait_for(lock, std::chrono::seconds(30), [&] { return open; });
    }));
    auto openGate = [&] {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            open = true;
        }
        gateOpened.notify_all();
    };
    AssetsManagerEx* m = manager();
    ASSERT_EQ(m->getReferenceCount(), 1);
    m->update();
    // Stops in the turn that queued the extraction (it holds the manager).
    const bool queued = pumpUntil([&] { return m->getReferenceCount() > 1 || ended(); });
    // A task behind the extraction: when it runs, the extraction has ended
    // and its report waits in the main-thread queue (no turn runs).
    std::atomic<bool> behind{false};
    const bool marked =
        tarvo2d::AsyncTaskQueues::getInstance()->enqueue(2, nullptr, nullptr, [&] { behind = true; });
    openGate();
    ASSERT_TRUE(queued);
    ASSERT_FALSE(ended());
    ASSERT_TRUE(marked);
    for (int i = 0; i < 3000 && !behind; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(behind);
    const size_t heard = _events.size();
    _scheduler->clearMainThreadQueue();
    EXPECT_EQ(m->getReferenceCount(), 1);
    EXPECT_EQ(_events.size(), heard);
    m->release();
}

// A relative path of exactly `length` bytes: folders of 100-byte names, then
// the file's own name ending in `tag`.
std::string pathOfLength(size_t length, const std::string& tag) {
    std::string path;
    while (length - path.size() > 100 + tag.size() + 1) {
        path += std::string(99, 'd') + "/";
    }
    path += std::string(length - path.size() - tag.size(), 'f') + tag;
    return path;
}

TEST_F(HotUpdateTest, EntryNamesAroundAndPastFiveHundredBytesExtractWhole) {
    const size_t lengths[] = {511, 512, 513, 1000, 3000};
    std::map<std::string, std::string> entries;
    for (size_t length : lengths) {
        const std::string path = pathOfLength(length, "." + std::to_string(length));
        ASSERT_EQ(path.size(), length);
        entries[path] = "bytes of " + std::to_string(length);
    }
    publish("1.1", releaseWithZip(_dir, entries));
    AssetsManagerEx* m = manager();
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_TRUE(saw(Code::UpdateFinished)) << (_messages.empty() ? "" : _messages.back());
    for (const auto& entry : entries) {
        EXPECT_EQ(readFile(_dir / "storage" / entry.first), entry.second) << entry.first.size();
    }
    m->release();
}

TEST_F(HotUpdateTest, WrongDigestFailsVerificationAndARetryAfterTheFixInstalls) {
    std::vector<Asset> assets = {{"a.txt", "new a"}, {"sub/b.txt", "bbb"}};
    publish("1.1", assets);
    fs::remove(_dir / "remote" / "sub" / "b.txt");  // missing on the server at first
    writeFile(_dir / "remote" / "a.txt", "tampered");  // not what the manifest says
    AssetsManagerEx* m = manager();
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_TRUE(saw(Code::UpdateFailed));
    std::sort(_failedIds.begin(), _failedIds.end());
    EXPECT_EQ(_failedIds, (std::vector<std::string>{"a.txt", "sub/b.txt"}));
    EXPECT_FALSE(fs::exists(_dir / "storage" / "a.txt"));

    writeFile(_dir / "remote" / "a.txt", "new a");
    writeFile(_dir / "remote" / "sub" / "b.txt", "bbb");
    clearEvents();
    m->downloadFailedAssets();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    ASSERT_TRUE(saw(Code::UpdateFinished));
    EXPECT_EQ(readFile(_dir / "storage" / "a.txt"), "new a");
    EXPECT_EQ(readFile(_dir / "storage" / "sub" / "b.txt"), "bbb");
    m->release();
}

// A retry asked for when no file has failed (a check found the new version,
// no update ran) runs the whole update: the version is installed with every
// file, never without them.
TEST_F(HotUpdateTest, RetryingWithNothingFailedRunsTheWholeUpdate) {
    const std::vector<Asset> assets = {{"a.txt", "new a"}, {"b.txt", "b"}, {"sub/c.txt", "c"}, {"d.txt", "d"}};
    publish("1.1.0", assets);
    AssetsManagerEx* m = manager();
    m->checkUpdate();
    ASSERT_TRUE(pumpUntil([&] { return saw(Code::NewVersionFound); }));
    clearEvents();
    m->downloadFailedAssets();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    ASSERT_TRUE(saw(Code::UpdateFinished));
    EXPECT_EQ(std::count(_events.begin(), _events.end(), Code::AssetUpdated), 4);
    EXPECT_EQ(m->getState(), State::UpToDate);
    for (const Asset& a : assets) {
        EXPECT_EQ(readFile(_dir / "storage" / a.key), a.bytes) << a.key;
    }
    EXPECT_NE(readFile(_dir / "storage" / "project.manifest").find("1.1.0"), std::string::npos);
    m->release();
}

// The version is installed only with every file in place: a resumed update
// whose temp manifest records a file as done that is no longer in the temp
// folder fails with that file as its failed unit, and the retry installs.
TEST_F(HotUpdateTest, AVersionIsInstalledOnlyWithEveryFileInPlace) {
    const std::vector<Asset> assets = {{"a.txt", "new a"}, {"f1.txt", "one"}, {"y.txt", "y"}};
    publish("1.1", assets);
    fs::remove(_dir / "remote" / "y.txt");
    {
        AssetsManagerEx* m = manager();
        m->update();
        ASSERT_TRUE(pumpUntil([&] { return ended(); }));
        ASSERT_TRUE(saw(Code::UpdateFailed));
        m->release();
    }
    ASSERT_TRUE(fs::exists(_dir / "storage_temp" / "f1.txt"));
    fs::remove(_dir / "storage_temp" / "f1.txt");  // recorded as done, gone since
    writeFile(_dir / "remote" / "y.txt", "y");
    clearEvents();
    AssetsManagerEx* m = manager();
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_FALSE(saw(Code::UpdateFinished));
    ASSERT_TRUE(saw(Code::UpdateFailed));
    EXPECT_EQ(_messages.back(), "1 files of version 1.1 are not in place: f1.txt");
    EXPECT_EQ(m->getState(), State::FailedToUpdate);
    EXPECT_EQ(m->getLocalManifest()->getVersion(), "1.0");
    EXPECT_FALSE(fs::exists(_dir / "storage" / "project.manifest"));
    EXPECT_FALSE(fs::exists(_dir / "storage" / "y.txt"));

    clearEvents();
    m->downloadFailedAssets();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    ASSERT_TRUE(saw(Code::UpdateFinished));
    for (const Asset& a : assets) {
        EXPECT_EQ(readFile(_dir / "storage" / a.key), a.bytes) << a.key;
    }
    EXPECT_EQ(m->getLocalManifest()->getVersion(), "1.1");
    m->release();
}

TEST_F(HotUpdateTest, ANewManagerResumesTheUnfinishedUpdate) {
    std::vector<Asset> assets = {{"a.txt", "new a"}, {"x.txt", "x"}, {"y.txt", "y"}};
    publish("1.1", assets);
    fs::remove(_dir / "remote" / "y.txt");
    {
        AssetsManagerEx* m = manager();
        m->update();
        ASSERT_TRUE(pumpUntil([&] { return ended(); }));
        EXPECT_TRUE(saw(Code::UpdateFailed));
        m->release();  // as if the process ended here
    }
    writeFile(_dir / "remote" / "y.txt", "y");
    clearEvents();
    AssetsManagerEx* m = manager();
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    ASSERT_TRUE(saw(Code::UpdateFinished));
    EXPECT_NE(std::find(_messages.begin(), _messages.end(),
                        "Resuming from previous unfinished update, 1 files remains to be finished."),
              _messages.end());
    EXPECT_EQ(readFile(_dir / "storage" / "x.txt"), "x");
    EXPECT_EQ(readFile(_dir / "storage" / "y.txt"), "y");
    m->release();
}

// Run by KilledMidwayTheNextRunResumes in a child process of its own, which
// is killed while the update runs.
TEST(HotUpdateChild, RunsAnUpdateUntilKilled) {
    const char* package = getenv("TARVO_HOTUPDATE_PACKAGE");
    const char* storage = getenv("TARVO_HOTUPDATE_STORAGE");
    if (package == nullptr || storage == nullptr) {
        GTEST_SKIP() << "only as the child of KilledMidwayTheNextRunResumes";
    }
    auto scheduler = std::make_shared<tarvo2d::Scheduler>();
    tarvo2d::network::Downloader::setSchedulerSource([scheduler] { return scheduler; });
    auto* m = new AssetsManagerEx(package, storage);
    m->update();
    tarvo_test::pumpUntil(*scheduler, [] { return false; }, 30);
    m->release();
}

TEST_F(HotUpdateTest, KilledMidwayTheNextRunResumes) {
    std::vector<Asset> assets = {{"f1.txt", "one"}, {"f2.txt", "two"}, {"f3.txt", "three"}, {"slow.txt", "late"}};
    publish("1.1", assets);
    const std::string storage = (_dir / "storage").string();
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // Everything the child needs is made before the fork: it only execs.
    std::string filter = "--gtest_filter=HotUpdateChild.*";
    std::string packageEnv = "TARVO_HOTUPDATE_PACKAGE=" + package();
    std::string storageEnv = "TARVO_HOTUPDATE_STORAGE=" + storage;
    char* argv[] = {exe, &filter[0], nullptr};
    char* envp[] = {&packageEnv[0], &storageEnv[0], nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execve(exe, argv, envp);
        _exit(127);
    }
    // Kill it once the temp manifest records finished files but the slow one
    // is still on its way (its answer waits 3 s after its request, which the
    // child makes with the others; the child's own start may take long on a
    // loaded machine).
    const fs::path temp = _dir / "storage_temp" / "project.manifest.temp";
    bool sawProgress = false;
    for (int i = 0; i < 1000 && !sawProgress; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sawProgress = readFile(temp).find("\"downloadState\": 2") != std::string::npos;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(sawProgress);
    EXPECT_FALSE(fs::exists(_dir / "storage" / "f1.txt"));  // nothing installed yet

    AssetsManagerEx* m = manager();
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    ASSERT_TRUE(saw(Code::UpdateFinished));
    bool resumed = false;
    for (const std::string& message : _messages) {
        resumed = resumed || message.rfind("Resuming from previous unfinished update", 0) == 0;
    }
    EXPECT_TRUE(resumed);
    for (const Asset& a : assets) {
        EXPECT_EQ(readFile(_dir / "storage" / a.key), a.bytes) << a.key;
    }
    m->release();
}

TEST_F(HotUpdateTest, ACancelledBatchFailsWithItsUnstartedUnitsAndCanBeResumed) {
    std::vector<Asset> assets;
    for (int i = 0; i < 6; ++i) {
        assets.push_back({"f" + std::to_string(i) + ".txt", std::string(1000, static_cast<char>('a' + i))});
    }
    publish("1.1", assets);
    AssetsManagerEx* m = manager();
    m->setMaxConcurrentTask(1);
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return saw(Code::AssetUpdated); }));
    m->cancelUpdate();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_TRUE(saw(Code::UpdateFailed));
    EXPECT_FALSE(saw(Code::UpdateFinished));
    EXPECT_EQ(m->getState(), State::FailedToUpdate);
    EXPECT_FALSE(fs::exists(_dir / "storage" / "f0.txt"));
    // Asked to update again, it prepares again and finishes what is left.
    clearEvents();
    m->update();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    ASSERT_TRUE(saw(Code::UpdateFinished));
    for (const Asset& a : assets) {
        EXPECT_EQ(readFile(_dir / "storage" / a.key), a.bytes) << a.key;
    }
    m->release();
}

TEST_F(HotUpdateTest, CheckPathsFollowTheStateTable) {
    // Same version in the version manifest: up to date without the manifest.
    publish("1.0", {Asset("a.txt", "a")});
    AssetsManagerEx* m = manager();
    m->checkUpdate();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_EQ(outcomes(), std::vector<Code>{Code::AlreadyUpToDate});
    EXPECT_EQ(m->getState(), State::UpToDate);
    EXPECT_FALSE(fs::exists(_dir / "storage_temp"));
    m->release();

    // A newer version: NewVersionFound, prepared; a second check answers at once.
    clearEvents();
    publish("1.2", {Asset("a.txt", "a")});
    m = manager();
    m->checkUpdate();
    ASSERT_TRUE(pumpUntil([&] { return saw(Code::NewVersionFound); }));
    EXPECT_EQ(m->getState(), State::ReadyToUpdate);
    clearEvents();
    m->checkUpdate();
    EXPECT_EQ(outcomes(), std::vector<Code>{Code::NewVersionFound});
    m->release();

    // No manifest URL: ManifestDownloadFailed, back to Unchecked.
    clearEvents();
    fs::remove_all(_dir / "storage_temp");
    auto* bare = new AssetsManagerEx("", (_dir / "storage2").string());
    bare->setEventCallback([this](EventAssetsManagerEx* e) { _events.push_back(e->getEventCode()); });
    auto* local = new tarvo2d::extension::Manifest("{\"version\": \"1\"}", "/r/");
    EXPECT_TRUE(bare->loadLocalManifest(local, ""));
    EXPECT_FALSE(bare->loadLocalManifest(local, ""));
    bare->checkUpdate();
    EXPECT_EQ(_events, std::vector<Code>{Code::ManifestDownloadFailed});
    EXPECT_EQ(bare->getState(), State::Unchecked);
    local->release();
    bare->release();

    // A missing package manifest: NoLocalManifest on every check.
    clearEvents();
    auto* none = new AssetsManagerEx((_dir / "missing.manifest").string(), (_dir / "storage3").string());
    none->setEventCallback([this](EventAssetsManagerEx* e) { _events.push_back(e->getEventCode()); });
    none->checkUpdate();
    none->checkUpdate();
    EXPECT_EQ(_events, (std::vector<Code>{Code::NoLocalManifest, Code::NoLocalManifest}));
    EXPECT_EQ(none->getState(), State::NotInitialised);
    none->release();
}

TEST(EventPercent, ZeroWhenNothingIsExpected) {
    EventAssetsManagerEx event("", nullptr, Code::UpdateProgression);
    EXPECT_EQ(event.getPercent(), 0.0f);
    EXPECT_EQ(event.getPercentByFile(), 0.0f);
}

}  // namespace
