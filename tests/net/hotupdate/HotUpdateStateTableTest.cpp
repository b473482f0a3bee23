// [HotUpdate] the manager's state-transition table, row by row: each row
// brings a fresh manager into its starting state through the public calls and
// the local HTTP peer, applies one trigger (a call, a download that ends, or a
// downloader report delivered directly, for the rows that hold in any state)
// and expects the next state and the events, in order. Each row has its own
// storage and server folders.
#include "net/download/DownloadTestSupport.h"
#include "net/hotupdate/HotUpdateTestSupport.h"

#include "assets-manager/AssetsManagerEx.h"
#include "base/AsyncTaskQueues.h"
#include "network/Downloader.h"
#include "platform/FileUtils.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testfiles::writeFile;
using tarvo_test::md5;
using tarvo2d::extension::AssetsManagerEx;
using tarvo2d::extension::EventAssetsManagerEx;
using tarvo2d::extension::Manifest;
using tarvo2d::network::DownloadTask;
using Code = EventAssetsManagerEx::EventCode;
using State = AssetsManagerEx::State;

// The manager with its downloader's reports reachable, for the rows that say
// "in any state": a report is delivered as the downloader would deliver it.
class TableManager : public AssetsManagerEx {
public:
    using AssetsManagerEx::AssetsManagerEx;
    // The first two arguments are passed empty and only the identifier is given. The rows use
    // "@version" and "@manifest", as a finished downloader report would name them.
    void arrives(const std::string& identifier) { onDownloadSuccess("", "", identifier); }
    // Only the identifier of the task is filled in. The failure is reported as an internal error
    // with status 404, the same report a missing file on the peer would produce.
    void fails(const std::string& identifier) {
        DownloadTask task;
        task.identifier = identifier;
        onDownloadError(task, DownloadTask::ERROR_IMPL_INTERNAL, 404, "HTTP 404");
    }
};

// Which URLs the local manifest names.
enum class Urls { kBoth, kManifestOnly, kNone };

// Each row numbered by `_row` works only in `_dir/r<N>`, which the peer serves under
// /fixtures/r<N>/. No row's files or storage can affect another row.
class HotUpdateStateTable : public tarvo_test::HotUpdateFixture {
protected:
    HotUpdateStateTable() : HotUpdateFixture("tarvo-hotupdate-table") {}

public:
    // ---- what a row uses -------------------------------------------------

    fs::path row() const { return _dir / ("r" + std::to_string(_row)); }
    // The storage folder of a row's manager. The manager is built with it in `fresh`.
    fs::path storage() const { return row() / "storage"; }
    // This is the folder where a report delivered through `arrives` finds its file. The "UpToDate
    // (any)" row writes version.manifest here before it calls `arrives`.
    fs::path temp() const { return row() / "storage_temp"; }
    // `remoteUrl("")` gives the row's remote folder URL, which serves as packageUrl and as the
    // root of the given server manifests.
    std::string remoteUrl(const std::string& name) const {
        return _peer->http("/fixtures/r" + std::to_string(_row) + "/remote/" + name);
    }

    // The package's manifest: version 1.0 with a.txt "a".
    std::string localJson(Urls urls) const {
        // kBoth adds both URLs, kManifestOnly adds only the manifest URL, and kNone adds neither.
        // Whether a check starts with the version file or the full manifest depends on this.
        std::string keys = "\"version\": \"1.0\"";
        if (urls != Urls::kNone) {
            keys += ", \"remoteManifestUrl\": \"" + remoteUrl("project.manifest") + "\"";
        }
        if (urls == Urls::kBoth) {
            keys += ", \"remoteVersionUrl\": \"" + remoteUrl("version.manifest") + "\"";
        }
        // The local a.txt is the md5 of "a" with size 1. A server manifest whose `a` is also "a"
        // therefore names the same bytes, and nothing needs updating.
        return "{" + keys + ", \"assets\": {\"a.txt\": {\"md5\": \"" + md5("a") + "\", \"size\": 1}}}";
    }
    // A server manifest at `version` whose a.txt holds `a` (the bytes the
    // server has for a.txt are `served`).
    std::string remoteJson(const std::string& version, const std::string& a) const {
        // The size is the byte length of `a`. For example, "new a" gives 5 and a md5 that differs
        // from the local one.
        return "{\"version\": \"" + version + "\", \"packageUrl\": \"" + remoteUrl("") +
               "\", \"assets\": {\"a.txt\": {\"md5\": \"" + md5(a) + "\", \"size\": " + std::to_string(a.size()) +
               "}}}";
    }
    // Publishes the version and full manifests (either may be left out).
    void publish(const std::string& version, const std::string& a, const std::string& served, bool versionFile = true,
                 bool manifestFile = true) {
        // Leaving a file out makes its download fail with 404 at the peer. Rows use this to take
        // the version-failure or manifest-failure path.
        if (versionFile) {
            writeFile(row() / "remote" / "version.manifest", "{\"version\": \"" + version + "\"}");
        }
        if (manifestFile) {
            writeFile(row() / "remote" / "project.manifest", remoteJson(version, a));
        }
        // An empty `served` leaves a.txt absent on the server, so a batch that needs it ends with
        // a failed asset. `failedBatch` relies on this.
        if (!served.empty()) {
            writeFile(row() / "remote" / "a.txt", served);
        }
    }

    // A manager that has not loaded a local manifest.
    TableManager* fresh() {
        // The empty manifest path leaves the manager in NotInitialised. The manager is created
        // with `new` and released by the row loop after its row.
        _manager = new TableManager("", storage().string());
        // Byte progress of one download (named by its asset or manifest id)
        // is no transition; the progress of a batch (no id) is.
        _manager->setEventCallback([this](EventAssetsManagerEx* e) {
            // Events from the batch (with no asset id) and every other code are recorded. A row's
            // expected list is compared in order against `_events`.
            if (e->getEventCode() != Code::UpdateProgression || e->getAssetId().empty()) {
                _events.push_back(e->getEventCode());
            }
        });
        return _manager;
    }
    // A manager in Unchecked with the package's manifest.
    TableManager* unchecked(Urls urls) {
        fresh();
        writeFile(row() / "package" / "project.manifest", localJson(urls));
        EXPECT_TRUE(_manager->loadLocalManifest((row() / "package" / "project.manifest").string()));
        EXPECT_EQ(_manager->getState(), State::Unchecked);
        return _manager;
    }
    // The manager with a server manifest given by the script side.
    TableManager* givenRemote(const std::string& version, const std::string& a) {
        unchecked(Urls::kBoth);
        // The test's own reference is released once the manager has accepted the manifest. Every
        // row that builds a Manifest follows the same pattern.
        auto* remote = new Manifest(remoteJson(version, a), remoteUrl(""));
        EXPECT_TRUE(_manager->loadRemoteManifest(remote));
        remote->release();
        return _manager;
    }
    TableManager* ready() {
        givenRemote("1.1", "new a");
        // With server a.txt "new a" against local "a", prepareUpdate has a file to fetch and
        // reaches ReadyToUpdate.
        _manager->prepareUpdate();
        EXPECT_EQ(_manager->getState(), State::ReadyToUpdate);
        return _manager;
    }
    // A manager whose last batch failed: the server lacks the new a.txt.
    TableManager* failedBatch() {
        // a.txt is named at 1.1 but not served. The whole update then runs version, manifest and
        // batch, and ends in UpdateFailed.
        publish("1.1", "new a", "");
        unchecked(Urls::kBoth);
        _manager->update();
        // The events seen while reaching the state are cleared by the row loop before the trigger,
        // so they never count toward the row.
        EXPECT_TRUE(pumpUntil([this] { return saw(Code::UpdateFailed); }));
        EXPECT_EQ(_manager->getState(), State::FailedToUpdate);
        return _manager;
    }
    TableManager* upToDate() {
        // The server's version and a.txt equal the package's, so the check ends in
        // AlreadyUpToDate.
        publish("1.0", "a", "a");
        unchecked(Urls::kBoth);
        _manager->checkUpdate();
        EXPECT_TRUE(pumpUntil([this] { return saw(Code::AlreadyUpToDate); }));
        EXPECT_EQ(_manager->getState(), State::UpToDate);
        return _manager;
    }
    // A check that has started the real download of `state` (the download
    // ends only when the test pumps).
    TableManager* downloading(State state, Urls urls) {
        unchecked(urls);
        // The state is read right after checkUpdate, before any frame is pumped.
        _manager->checkUpdate();
        EXPECT_EQ(_manager->getState(), state);
        return _manager;
    }

    // A 20-second limit for every wait in the table. A row whose download never ends fails instead
    // of hanging.
    bool pumpUntil(const std::function<bool()>& done) { return tarvo_test::pumpUntil(*_scheduler, done, 20); }
    bool saw(Code code) const { return std::find(_events.begin(), _events.end(), code) != _events.end(); }

    // `_row` starts at 0 and is raised before each row, so the first row uses r1.
    int _row = 0;
    TableManager* _manager = nullptr;
    std::vector<Code> _events;
};

// How a row's trigger ends.
enum class Wait {
    kNone,       // the trigger's effect is immediate
    kLeaveFrom,  // a download ends: pump until the state leaves `from`
};

// One row of the table: `reach` returns a manager in `from`, `trigger` acts once, and `wait` says
// whether a download must end before the state and the events are checked.
struct Row {
    const char* name;  // "from | trigger"
    State from;
    std::function<TableManager*(HotUpdateStateTable&)> reach;
    std::function<void(HotUpdateStateTable&, TableManager&)> trigger;
    Wait wait;
    State to;
    std::vector<Code> events;  // after the trigger, in order
};

using T = HotUpdateStateTable;
using M = TableManager;
// The trigger for rows whose transition is the download that `reach` already started. The wait
// then pumps until that download ends.
const auto kNothing = [](T&, M&) {};

TEST_F(HotUpdateStateTable, EveryRowGivesItsNextStateAndEvents) {
    const std::vector<Row> rows = {
        // Loading the local manifest.
        {"NotInitialised | a local manifest loads from its url", State::NotInitialised,
         [](T& t) { return t.fresh(); },
         [](T& t, M& m) {
             writeFile(t.row() / "package" / "project.manifest", t.localJson(Urls::kBoth));
             EXPECT_TRUE(m.loadLocalManifest((t.row() / "package" / "project.manifest").string()));
         },
         Wait::kNone, State::Unchecked, {}},
        {"NotInitialised | a given local manifest loads", State::NotInitialised, [](T& t) { return t.fresh(); },
         [](T& t, M& m) {
             // The manifest is handed over as an object with the root "/package/" and an empty
             // storage argument, instead of being read from a file.
             auto* local = new Manifest(t.localJson(Urls::kBoth), "/package/");
             EXPECT_TRUE(m.loadLocalManifest(local, ""));
             local->release();
         },
         Wait::kNone, State::Unchecked, {}},
        {"NotInitialised | no local manifest loads from the url", State::NotInitialised,
         [](T& t) { return t.fresh(); },
         [](T& t, M& m) { EXPECT_FALSE(m.loadLocalManifest((t.row() / "missing.manifest").string())); },
         Wait::kNone, State::NotInitialised, {Code::NoLocalManifest}},
        {"Unchecked | a second local manifest is refused", State::Unchecked,
         [](T& t) { return t.unchecked(Urls::kBoth); },
         [](T& t, M& m) {
             // A second, different manifest is refused once one is loaded, and no event is sent.
             writeFile(t.row() / "other.manifest", t.localJson(Urls::kNone));
             EXPECT_FALSE(m.loadLocalManifest((t.row() / "other.manifest").string()));
         },
         Wait::kNone, State::Unchecked, {}},
        {"NotInitialised | checkUpdate without a local manifest", State::NotInitialised,
         [](T& t) { return t.fresh(); }, [](T&, M& m) { m.checkUpdate(); }, Wait::kNone, State::NotInitialised,
         {Code::NoLocalManifest}},

        // Fetching the version manifest.
        {"Unchecked | update, with a version url", State::Unchecked, [](T& t) { return t.unchecked(Urls::kBoth); },
         [](T&, M& m) { m.update(); }, Wait::kNone, State::DownloadingVersion, {}},
        {"Unchecked | checkUpdate, with a version url", State::Unchecked,
         [](T& t) { return t.unchecked(Urls::kBoth); }, [](T&, M& m) { m.checkUpdate(); }, Wait::kNone,
         State::DownloadingVersion, {}},
        {"Unchecked | checkUpdate, without a version url", State::Unchecked,
         [](T& t) { return t.unchecked(Urls::kManifestOnly); }, [](T&, M& m) { m.checkUpdate(); }, Wait::kNone,
         State::DownloadingManifest, {}},
        {"FailedToUpdate | checkUpdate", State::FailedToUpdate, [](T& t) { return t.failedBatch(); },
         [](T&, M& m) { m.checkUpdate(); }, Wait::kNone, State::DownloadingVersion, {}},

        // The version manifest ends.
        {"DownloadingVersion | the version arrives, same version", State::DownloadingVersion,
         [](T& t) {
             t.publish("1.0", "a", "a");
             return t.downloading(State::DownloadingVersion, Urls::kBoth);
         },
         kNothing, Wait::kLeaveFrom, State::UpToDate, {Code::AlreadyUpToDate}},
        {"DownloadingVersion | the version arrives, newer", State::DownloadingVersion,
         [](T& t) {
             t.publish("1.1", "new a", "new a");
             return t.downloading(State::DownloadingVersion, Urls::kBoth);
         },
         kNothing, Wait::kLeaveFrom, State::DownloadingManifest, {}},
        {"DownloadingVersion | the version arrives, unreadable", State::DownloadingVersion,
         [](T& t) {
             // The version file is left unpublished and then written as broken JSON. An unreadable
             // version answer still moves on to the full manifest, just as a failed one does.
             t.publish("1.0", "a", "a", false);
             writeFile(t.row() / "remote" / "version.manifest", "{not json");
             return t.downloading(State::DownloadingVersion, Urls::kBoth);
         },
         kNothing, Wait::kLeaveFrom, State::DownloadingManifest, {}},
        {"DownloadingVersion | the version download fails", State::DownloadingVersion,
         [](T& t) {
             // Without a version file, the version download fails with 404 and the manager moves
             // on to fetch the full manifest.
             t.publish("1.1", "new a", "new a", false);
             return t.downloading(State::DownloadingVersion, Urls::kBoth);
         },
         kNothing, Wait::kLeaveFrom, State::DownloadingManifest, {}},
        {"UpToDate (any) | the version arrives, same version", State::UpToDate, [](T& t) { return t.upToDate(); },
         [](T& t, M& m) {
             // The arriving version file is read from the temp folder, so it is written there
             // before the report is delivered directly to a manager already UpToDate.
             writeFile(t.temp() / "version.manifest", "{\"version\": \"1.0\"}");
             m.arrives("@version");
         },
         Wait::kNone, State::UpToDate, {Code::AlreadyUpToDate}},
        {"Unchecked (any) | the version download fails", State::Unchecked,
         [](T& t) { return t.unchecked(Urls::kManifestOnly); }, [](T&, M& m) { m.fails("@version"); }, Wait::kNone,
         State::DownloadingManifest, {}},

        // Fetching the full manifest.
        {"Unchecked | checkUpdate, no manifest url", State::Unchecked, [](T& t) { return t.unchecked(Urls::kNone); },
         [](T&, M& m) { m.checkUpdate(); }, Wait::kNone, State::Unchecked, {Code::ManifestDownloadFailed}},
        {"DownloadingManifest | checkUpdate while the check runs", State::DownloadingManifest,
         [](T& t) { return t.downloading(State::DownloadingManifest, Urls::kManifestOnly); },
         [](T&, M& m) {
             // Neither a second check nor an update changes anything while the manifest download
             // runs.
             m.checkUpdate();
             m.update();
         },
         Wait::kNone, State::DownloadingManifest, {}},

        // The full manifest ends.
        {"DownloadingManifest | the manifest arrives, newer, for a check", State::DownloadingManifest,
         [](T& t) {
             t.publish("1.1", "new a", "new a");
             return t.downloading(State::DownloadingManifest, Urls::kManifestOnly);
         },
         kNothing, Wait::kLeaveFrom, State::ReadyToUpdate, {Code::NewVersionFound}},
        {"DownloadingManifest | the manifest arrives, newer, for an update", State::DownloadingManifest,
         [](T& t) {
             t.publish("1.1", "new a", "new a");
             // This row calls update instead of checkUpdate, so when the newer manifest arrives
             // the batch begins (Updating) instead of stopping at ReadyToUpdate.
             t.unchecked(Urls::kManifestOnly)->update();
             EXPECT_EQ(t._manager->getState(), State::DownloadingManifest);
             return t._manager;
         },
         kNothing, Wait::kLeaveFrom, State::Updating, {Code::UpdateProgression, Code::NewVersionFound}},
        {"DownloadingManifest | the manifest arrives, same version", State::DownloadingManifest,
         [](T& t) {
             t.publish("1.0", "a", "a");
             return t.downloading(State::DownloadingManifest, Urls::kManifestOnly);
         },
         kNothing, Wait::kLeaveFrom, State::UpToDate, {Code::AlreadyUpToDate}},
        {"DownloadingManifest | the manifest arrives, unreadable", State::DownloadingManifest,
         [](T& t) {
             // The truncated JSON fails to parse, which returns the manager to Unchecked with
             // ManifestParseFailed.
             writeFile(t.row() / "remote" / "project.manifest", "{\"version\": ");
             return t.downloading(State::DownloadingManifest, Urls::kManifestOnly);
         },
         kNothing, Wait::kLeaveFrom, State::Unchecked, {Code::ManifestParseFailed}},
        {"DownloadingManifest | the manifest download fails", State::DownloadingManifest,
         [](T& t) { return t.downloading(State::DownloadingManifest, Urls::kManifestOnly); }, kNothing,
         Wait::kLeaveFrom, State::FailedToUpdate, {Code::ManifestDownloadFailed}},
        {"ReadyToUpdate (any) | the manifest download fails", State::ReadyToUpdate, [](T& t) { return t.ready(); },
         [](T&, M& m) { m.fails("@manifest"); }, Wait::kNone, State::FailedToUpdate,
         {Code::ManifestDownloadFailed}},

        // A server manifest given by the script side.
        {"Unchecked | loadRemoteManifest, newer", State::Unchecked, [](T& t) { return t.unchecked(Urls::kBoth); },
         [](T& t, M& m) {
             auto* remote = new Manifest(t.remoteJson("1.1", "new a"), t.remoteUrl(""));
             EXPECT_TRUE(m.loadRemoteManifest(remote));
             remote->release();
         },
         Wait::kNone, State::NeedUpdate, {Code::NewVersionFound}},
        {"Unchecked | loadRemoteManifest, same version", State::Unchecked,
         [](T& t) { return t.unchecked(Urls::kBoth); },
         [](T& t, M& m) {
             auto* remote = new Manifest(t.remoteJson("1.0", "a"), t.remoteUrl(""));
             EXPECT_TRUE(m.loadRemoteManifest(remote));
             remote->release();
         },
         Wait::kNone, State::UpToDate, {Code::AlreadyUpToDate}},
        {"NotInitialised | loadRemoteManifest is refused", State::NotInitialised, [](T& t) { return t.fresh(); },
         [](T& t, M& m) {
             auto* remote = new Manifest(t.remoteJson("1.1", "new a"), t.remoteUrl(""));
             EXPECT_FALSE(m.loadRemoteManifest(remote));
             remote->release();
         },
         Wait::kNone, State::NotInitialised, {}},

        // Preparing and beginning.
        {"NeedUpdate | prepareUpdate", State::NeedUpdate, [](T& t) { return t.givenRemote("1.1", "new a"); },
         [](T&, M& m) { m.prepareUpdate(); }, Wait::kNone, State::ReadyToUpdate, {}},
        {"NeedUpdate | prepareUpdate, nothing differs", State::NeedUpdate,
         [](T& t) { return t.givenRemote("1.1", "a"); }, [](T&, M& m) { m.prepareUpdate(); }, Wait::kNone,
         State::UpToDate, {Code::UpdateFinished}},
        {"ReadyToUpdate | update begins", State::ReadyToUpdate, [](T& t) { return t.ready(); },
         [](T&, M& m) { m.update(); }, Wait::kNone, State::Updating, {Code::UpdateProgression}},
        {"ReadyToUpdate | checkUpdate answers at once", State::ReadyToUpdate, [](T& t) { return t.ready(); },
         [](T&, M& m) { m.checkUpdate(); }, Wait::kNone, State::ReadyToUpdate, {Code::NewVersionFound}},

        // The batch.
        {"Updating | the batch ends without failures", State::Updating,
         [](T& t) {
             t.publish("1.1", "new a", "new a");
             t.ready()->update();
             return t._manager;
         },
         kNothing, Wait::kLeaveFrom, State::UpToDate,
         {Code::UpdateProgression, Code::AssetUpdated, Code::UpdateFinished}},
        {"Updating | the batch ends with a failure", State::Updating,
         [](T& t) {
             // a.txt is not served, so its download fails, and the batch ends with
             // AssetUpdateError and then UpdateFailed.
             t.publish("1.1", "new a", "");
             t.ready()->update();
             return t._manager;
         },
         kNothing, Wait::kLeaveFrom, State::FailedToUpdate, {Code::AssetUpdateError, Code::UpdateFailed}},
        {"FailedToUpdate | downloadFailedAssets", State::FailedToUpdate, [](T& t) { return t.failedBatch(); },
         [](T&, M& m) { m.downloadFailedAssets(); }, Wait::kNone, State::Updating, {}},
        {"FailedToUpdate | update prepares again and begins", State::FailedToUpdate,
         [](T& t) { return t.failedBatch(); }, [](T&, M& m) { m.update(); }, Wait::kNone, State::Updating,
         {Code::UpdateProgression}},
        // With nothing of an earlier batch to retry, the whole update runs.
        {"ReadyToUpdate | downloadFailedAssets, nothing failed, begins the whole update", State::ReadyToUpdate,
         [](T& t) { return t.ready(); }, [](T&, M& m) { m.downloadFailedAssets(); }, Wait::kNone, State::Updating,
         {Code::UpdateProgression}},
        {"NeedUpdate | downloadFailedAssets, nothing failed, prepares and begins", State::NeedUpdate,
         [](T& t) { return t.givenRemote("1.1", "new a"); }, [](T&, M& m) { m.downloadFailedAssets(); },
         Wait::kNone, State::Updating, {Code::UpdateProgression}},
        {"Updating | downloadFailedAssets changes nothing", State::Updating,
         [](T& t) {
             // This starts a batch that would succeed, so downloadFailedAssets arrives while it
             // runs and leaves it untouched.
             t.publish("1.1", "new a", "new a");
             t.ready()->update();
             return t._manager;
         },
         [](T&, M& m) { m.downloadFailedAssets(); }, Wait::kNone, State::Updating, {}},

        // Up to date stays.
        {"UpToDate | checkUpdate", State::UpToDate, [](T& t) { return t.upToDate(); },
         [](T&, M& m) { m.checkUpdate(); }, Wait::kNone, State::UpToDate, {Code::AlreadyUpToDate}},
        {"UpToDate | update", State::UpToDate, [](T& t) { return t.upToDate(); }, [](T&, M& m) { m.update(); },
         Wait::kNone, State::UpToDate, {}},
    };

    for (const Row& r : rows) {
        // Failures inside a row carry its "from | trigger" name.
        SCOPED_TRACE(r.name);
        ++_row;
        // `_events` is cleared once before `reach` and once after. Only the events of the trigger
        // itself, plus any from the awaited download, are compared.
        _events.clear();
        TableManager* m = r.reach(*this);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->getState(), r.from);
        _events.clear();
        r.trigger(*this, *m);
        if (r.wait == Wait::kLeaveFrom) {
            // The pump ends at the first state other than `from`. A row with an intermediate state
            // would stop there.
            EXPECT_TRUE(pumpUntil([m, &r] { return m->getState() != r.from; }));
        }
        // The states are compared as integers so a failure prints their values.
        EXPECT_EQ(static_cast<int>(m->getState()), static_cast<int>(r.to));
        EXPECT_EQ(_events, r.events);
        // Releasing drops the test's reference. `_manager` is cleared so no later helper uses the
        // released pointer.
        m->release();
        _manager = nullptr;
        // The `done` function never returns true, so this pumps frames for about 0.05 s. Scheduler
        // work left over from the released manager runs before the next row starts.
        tarvo_test::pumpUntil(*_scheduler, [] { return false; }, 0.05);
    }
}

}  // namespace
