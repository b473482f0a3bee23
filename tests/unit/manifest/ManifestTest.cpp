// Hot-update manifests: version order, reading with wrong-typed keys, paths
// that would leave the storage folder, the client's marks written back into
// the saved text, differences and the resume list.
#include "assets-manager/Manifest.h"

#include "platform/FileUtils.h"
#include "support/DeepJson.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using tarvo2d::extension::AssetDiff;
using tarvo2d::extension::DownloadUnits;
using tarvo2d::extension::Manifest;
using tarvo2d::extension::compareVersionStrings;

// Owns one reference of a manifest.
struct Held {
    // Takes over one reference from a `new Manifest(...)` and drops it through `release()` when
    // the test scope ends, including the early return of a failed ASSERT. The raw `manifest`
    // member is passed where the API wants a `Manifest*`, as in `versionEquals(b.manifest)`.
    explicit Held(Manifest* m) : manifest(m) {}
    ~Held() { manifest->release(); }
    Manifest* operator->() const { return manifest; }
    Manifest* manifest;
};

// Each test gets a fresh directory from `mkdtemp` in SetUp, and TearDown removes it with
// everything written inside, so no test sees another's files.
class ManifestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` replaces the trailing XXXXXX in place, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/tarvo-manifest-XXXXXX";
        _dir = mkdtemp(pattern);
    }
    void TearDown() override {
        std::error_code ignored;
        // The `error_code` overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(_dir, ignored);
    }
    // Writes text under the test directory and returns the full path. Parent folders are created
    // first, so nested names such as "res/update/project.manifest" work.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = _dir / name;
        fs::create_directories(path.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path _dir;
};

TEST(VersionCompare, Table) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.10", "1.9", 1},      {"1.2", "1.2.0.0", 0},   {"1.2.3.4.5", "1.2.3.4", 0}, {"1.0.0-beta", "1.0.0", 0},
        {"", "0", 0},            {"", "0.0.1", -1},       {"beta2", "1.0", 1},         {"beta2", "beta10", 1},
        {"2", "10", -1},         {" 3.1", "3.1", 0},      {"1.-1", "1.0", -1},         {"99999999999", "1", 1},
    };
    for (const Case& c : cases) {
        const int got = compareVersionStrings(c.a, c.b);
        // Only the sign of the result is checked, so a comparer that returns any magnitude passes.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(ContainedPaths, Table) {
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"a/b.png", true}, {"a/./b", true},  {"..a/b", true},  {"", false},     {"/etc/passwd", false},
        {"\\x", false},    {"C:/x", false},  {"../x", false},  {"a/../b", false}, {"a\\..\\b", false},
        {"a/..", false},   {"..", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tarvo2d::extension::isContainedRelativePath(c.path), c.ok) << c.path;
    }
}

// Values of the wrong type fall back to the default for their key. The rest of the manifest still
// loads.
TEST_F(ManifestTest, KeysOfTheWrongTypeReadAsAbsent) {
    const std::string path = write("res/update/project.manifest", R"({
        "packageUrl": "http://h/p", "version": "1.2", "engineVersion": 3,
        "groupVersions": {"g1": "5", "g2": 7},
        "assets": {
            "a.png": {"md5": "m1", "size": 12},
            "b.png": {"path": "sub/b.png", "size": 12.5, "compressed": 1, "downloadState": 1},
            "c.zip": {"size": "12", "compressed": true}
        },
        "searchPaths": ["s1", 4, "s2/"]
    })");
    Held m(new Manifest(path));
    ASSERT_TRUE(m->isLoaded());
    // The root is the manifest file's own folder, with a trailing separator.
    EXPECT_EQ(m->getManifestRoot(), (_dir / "res/update/").string());
    // A slash is appended to the package URL, so later URLs are built as URL plus path.
    EXPECT_EQ(m->getPackageUrl(), "http://h/p/");
    EXPECT_EQ(m->getEngineVersion(), "");
    EXPECT_EQ(m->getGroups(), (std::vector<std::string>{"g1", "g2"}));
    // A group version that is not a string reads as "0", but the group is still listed in file
    // order at 102.
    EXPECT_EQ(m->getGroupVersions().at("g2"), "0");
    const auto& assets = m->getAssets();
    EXPECT_EQ(assets.at("a.png").path, "a.png");
    EXPECT_EQ(assets.at("a.png").size, 12.0f);
    // An asset without "downloadState" reads as 3. At 118, state 3 does not put an asset on the
    // resume list, and state 1 does.
    EXPECT_EQ(assets.at("a.png").downloadState, 3);
    EXPECT_EQ(assets.at("b.png").path, "sub/b.png");
    // A fractional size (12.5) reads as 0, like the string "12" at 111. A whole number (12) is
    // kept.
    EXPECT_EQ(assets.at("b.png").size, 0.0f);
    // The number 1 is not a boolean, so "compressed" stays false. Only `true` at 112 sets it.
    EXPECT_FALSE(assets.at("b.png").compressed);
    EXPECT_EQ(assets.at("c.zip").size, 0.0f);
    EXPECT_TRUE(assets.at("c.zip").compressed);
    const std::string root = m->getManifestRoot();
    // The root comes first, then the listed entries in reverse order. The non-string 4 is skipped,
    // and "s1" gains a trailing slash.
    EXPECT_EQ(m->getSearchPaths(), (std::vector<std::string>{root, root + "s2/", root + "s1/"}));

    DownloadUnits units;
    // Units are keyed by asset name, but both URLs use the asset's "path" value: package URL +
    // "sub/b.png" and root + "sub/b.png".
    m->collectUnfinishedAssets(units);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units.at("b.png").srcUrl, "http://h/p/sub/b.png");
    EXPECT_EQ(units.at("b.png").storagePath, root + "sub/b.png");

    // A file that is present but empty: no longer loaded.
    m->parseFile(write("empty.manifest", ""));
    EXPECT_FALSE(m->isLoaded());
    EXPECT_FALSE(m->isVersionLoaded());
}

// One bad path anywhere refuses the whole manifest: an asset name, an asset's path or a search
// path. The valid "version" is then dropped too.
TEST_F(ManifestTest, PathsLeavingTheRootRefuseTheWholeManifest) {
    const char* bad[] = {
        R"({"version": "1", "assets": {"../evil.js": {"md5": "x"}}})",
        R"({"version": "1", "assets": {"ok": {"path": "a/../../evil.js"}}})",
        R"({"version": "1", "assets": {"ok": {"path": "/tmp/evil.js"}}})",
        R"({"version": "1", "assets": {"": {"md5": "x"}}})",
        R"({"version": "1", "searchPaths": ["fine", "../up"]})",
    };
    for (const char* text : bad) {
        // This two-argument constructor takes the manifest text and the storage root. It is
        // checked along with the file constructor at 141.
        Held m(new Manifest(text, (_dir / "s/").string()));
        EXPECT_FALSE(m->isLoaded()) << text;
        EXPECT_TRUE(m->getAssets().empty()) << text;
        EXPECT_EQ(m->getVersion(), "") << text;
        Held fromFile(new Manifest(write("bad.manifest", text)));
        EXPECT_FALSE(fromFile->isLoaded()) << text;
    }
}

// Saving rewrites the original document. It keeps unknown keys such as "custom" and overwrites the
// two marks in place.
TEST_F(ManifestTest, MarksLandInTheSavedTextAndOtherKeysSurvive) {
    const std::string path = write("project.manifest",
                                   R"({"custom": [1, 2], "version": "1.0", "assets": {"a": {"md5": "m", "x": true},)"
                                   R"( "b": {"downloadState": "odd"}}})");
    Held m(new Manifest(path));
    ASSERT_TRUE(m->isLoaded());
    m->setAssetDownloadState("a", Manifest::DownloadState::Downloading);
    m->setAssetDownloadState("b", Manifest::DownloadState::Done);
    m->setAssetDownloadState("missing", Manifest::DownloadState::Done);
    m->setUpdating(true);
    const std::string saved = (_dir / "saved.manifest").string();
    ASSERT_TRUE(m->saveToFile(saved));
    const std::string text = readFile(saved);
    // The saved text ends in a newline. At 160 it is indented four spaces per level, with one
    // array element per line.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n    \"custom\": [\n        1,"), std::string::npos) << text;
    // Marking an asset name that is not in the manifest is ignored, not added.
    EXPECT_EQ(text.find("missing"), std::string::npos);
    Held again(new Manifest(saved));
    EXPECT_TRUE(again->isUpdating());
    // `Downloading` is stored as 1 and `Done` as 2.
    EXPECT_EQ(again->getAssets().at("a").downloadState, 1);
    // The odd-typed member took the mark: a later reading finds it.
    EXPECT_EQ(again->getAssets().at("b").downloadState, 2);
    // The mark updates the in-memory asset as well as the saved text.
    EXPECT_EQ(m->getAssets().at("b").downloadState, 2);
    // Read again from a file without "updating": no longer marked.
    m->parseFile(write("plain.manifest", R"({"version": "1"})"));
    EXPECT_FALSE(m->isUpdating());
    // An unwritable target answers false.
    EXPECT_FALSE(m->saveToFile((_dir / "no/such/dir/x.manifest").string()));
    // A manifest that never loaded ignores `setUpdating`.
    Held never(new Manifest());
    never->setUpdating(true);
    EXPECT_FALSE(never->isUpdating());
}

// A target the file system cannot name (a NUL inside) is refused: the save
// answers false and writes no file, neither under the name cut at the NUL
// nor anywhere else.
TEST_F(ManifestTest, SavingToAPathHoldingANulWritesNothing) {
    using namespace std::string_literals;
    const std::string path = write("project.manifest", R"({"version": "1.0", "assets": {}})");
    Held m(new Manifest(path));
    ASSERT_TRUE(m->isLoaded());
    const std::string dir = _dir.string() + "/";
    for (const std::string& target : {dir + "saved.manifest\0x"s, dir + "saved.manifest\0"s,
                                      dir + "sub\0/x.manifest"s, dir + "\0"s}) {
        // Shows the first NUL as "\0" so the failure message stays readable. Each target holds at
        // least one NUL, so `find` never returns npos here.
        std::string shown = target.substr(dir.size());
        shown.replace(shown.find('\0'), 1, "\\0");
        EXPECT_FALSE(m->saveToFile(target)) << shown;
        std::vector<std::string> names;
        // After each refused save, the folder must still hold only the source manifest: no file
        // cut at the NUL, and no temporary file.
        for (const auto& entry : fs::directory_iterator(_dir)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"project.manifest"}) << shown;
    }
}

// A save that cannot be written whole (here the file size limit cuts it
// short, as a full disk would) answers false and leaves the manifest saved
// before it: an update interrupted while saving its progress still resumes.
TEST_F(ManifestTest, ASaveCutShortKeepsThePreviousManifest) {
    Held m(new Manifest(write("project.manifest", R"({"version": "1.0", "assets": {"a": {"md5": "m"}}})")));
    ASSERT_TRUE(m->isLoaded());
    m->setUpdating(true);
    m->setAssetDownloadState("a", Manifest::DownloadState::Done);
    const std::string saved = (_dir / "project.manifest.temp").string();
    // This first save succeeds and records `Done` (2) and "updating". The cut-short save at 213
    // must not disturb it.
    ASSERT_TRUE(m->saveToFile(saved));
    const std::string before = readFile(saved);

    m->setAssetDownloadState("a", Manifest::DownloadState::Downloading);
    // The save runs under a 16-byte file size limit and must report failure.
    EXPECT_FALSE(testfiles::writeUnderFileSizeLimit(16, [&] { return m->saveToFile(saved); }));
    EXPECT_EQ(readFile(saved), before);
    Held again(new Manifest(saved));
    ASSERT_TRUE(again->isLoaded());
    EXPECT_TRUE(again->isUpdating());
    // The reloaded file still shows the `Done` state from the first save, not the `Downloading`
    // mark set at 212.
    EXPECT_EQ(again->getAssets().at("a").downloadState, 2);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(_dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The sorted listing shows no leftover partial file beside the two manifests.
    EXPECT_EQ(names, (std::vector<std::string>{"project.manifest", "project.manifest.temp"}));
}

// A mark written over a member of another type (or over several members of
// the name) is saved once, in place, and read back after a restart: an
// interrupted update stays recognisable and a half-downloaded asset is
// fetched again.
TEST_F(ManifestTest, MarksOverOddOrRepeatedMembersSurviveASaveAndReload) {
    // Each case puts "updating" and "downloadState" as a number, a string, null, a repeated key or
    // nothing. After saving, each key must appear exactly once.
    struct Case {
        const char* what;
        const char* text;
    } cases[] = {
        {"number", R"({"version": "1", "updating": 1, "assets": {"a": {"downloadState": 2.5}}})"},
        {"string", R"({"updating": "yes", "version": "1", "assets": {"a": {"downloadState": "1"}}})"},
        {"null", R"({"version": "1", "updating": null, "assets": {"a": {"downloadState": null, "md5": "m"}}})"},
        {"repeated", R"({"updating": 0, "version": "1", "updating": false,)"
                     R"( "assets": {"a": {"downloadState": "x", "downloadState": 0}}})"},
        {"absent", R"({"version": "1", "assets": {"a": {}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held m(new Manifest(write("project.manifest", c.text)));
        ASSERT_TRUE(m->isLoaded());
        m->setUpdating(true);
        m->setAssetDownloadState("a", Manifest::DownloadState::Downloading);
        const std::string saved = (_dir / "saved.manifest").string();
        ASSERT_TRUE(m->saveToFile(saved));
        const std::string text = readFile(saved);
        for (const char* key : {"\"updating\"", "\"downloadState\""}) {
            const size_t first = text.find(key);
            ASSERT_NE(first, std::string::npos) << key << "\n" << text;
            // The search for a second occurrence starts one past the first, so a duplicate
            // anywhere later fails.
            EXPECT_EQ(text.find(key, first + 1), std::string::npos) << key << "\n" << text;
        }
        Held again(new Manifest(saved));
        EXPECT_TRUE(again->isUpdating()) << text;
        EXPECT_EQ(again->getAssets().at("a").downloadState, 1) << text;
        // In some cases "updating" comes before "version" in the text, so this also checks that
        // rewriting the mark leaves the version intact.
        EXPECT_EQ(again->getVersion(), "1");
        // And back: the mark is cleared in the same member.
        again->setUpdating(false);
        ASSERT_TRUE(again->saveToFile(saved));
        Held third(new Manifest(saved));
        EXPECT_FALSE(third->isUpdating());
    }
}

TEST_F(ManifestTest, VersionEqualityCountsGroupsInOrderAndDiffFollowsMd5) {
    Held a(new Manifest(R"({"version": "1", "groupVersions": {"x": "1", "y": "2"},)"
                        R"( "assets": {"same": {"md5": "1"}, "changed": {"md5": "1"}, "gone": {"md5": "1"}}})",
                        "/r/"));
    Held b(new Manifest(R"({"version": "1", "groupVersions": {"y": "2", "x": "1"},)"
                        R"( "assets": {"same": {"md5": "1", "size": 5}, "changed": {"md5": "2"}, "new": {}}})",
                        "/r/"));
    Held c(new Manifest(R"({"version": "1", "groupVersions": {"x": "1"}})", "/r/"));
    Held d(new Manifest(R"({"version": "1", "groupVersions": {"x": "1", "y": "2"}})", "/r/"));
    // `a` and `b` list the same group versions in a different order and are not equal, so groups
    // are compared in order. `c` lacks group "y", so it differs too.
    EXPECT_FALSE(a->versionEquals(b.manifest));
    EXPECT_FALSE(a->versionEquals(c.manifest));
    EXPECT_TRUE(a->versionEquals(d.manifest));
    // With nullptr, `a` is greater than or equal to `b` but not greater. At 283, a comparator that
    // always answers 1 makes `a` greater, so the comparator decides.
    EXPECT_TRUE(a->versionGreaterOrEqual(b.manifest, nullptr));
    EXPECT_FALSE(a->versionGreater(b.manifest, nullptr));
    EXPECT_TRUE(a->versionGreater(b.manifest, [](const std::string&, const std::string&) { return 1; }));
    // The diff is keyed by asset name and follows md5 only. "same" differs only in size and is
    // left out. "changed" is Modified and carries `b`'s asset (md5 "2"), "gone" is only in `a`
    // (Deleted) and "new" is only in `b` (Added).
    auto diff = a->diffAgainst(b.manifest);
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff.at("changed").type, AssetDiff::Kind::Modified);
    EXPECT_EQ(diff.at("changed").asset.md5, "2");
    EXPECT_EQ(diff.at("gone").type, AssetDiff::Kind::Deleted);
    EXPECT_EQ(diff.at("new").type, AssetDiff::Kind::Added);
    EXPECT_TRUE(a->diffAgainst(a.manifest).empty());
}

TEST_F(ManifestTest, PrependingSearchPathsPutsTheFoldersFirstAndTheRootOnce) {
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    // `FileUtils` is a process-wide instance, so the search paths are saved here and restored at
    // 306.
    const std::vector<std::string> before = files->getSearchPaths();
    const std::string root = (_dir / "s/").string();
    fs::create_directories(_dir / "s" / "a");
    fs::create_directories(_dir / "s" / "b");
    Held m(new Manifest(R"({"searchPaths": ["a", "b"]})", root));
    m->prependSearchPaths();
    m->prependSearchPaths();
    std::vector<std::string> now = files->getSearchPaths();
    ASSERT_GE(now.size(), 5u);
    // Each call puts the listed folders in front again. The root appears only once, so after two
    // calls the head is a, b, a, b, root.
    EXPECT_EQ(std::vector<std::string>(now.begin(), now.begin() + 5),
              (std::vector<std::string>{root + "a/", root + "b/", root + "a/", root + "b/", root}));
    files->setSearchPaths(before);
}

TEST_F(ManifestTest, DeeplyNestedManifestsAreNotLoaded) {
    // Deep nesting is refused whether it is the whole text, an asset's value or an unknown key.
    // The same holds when loading from text and from a file.
    const std::string deep = tarvo_test::nestedArrays(tarvo_test::kDeepJson);
    const std::string texts[] = {
        deep,
        "{\"version\": \"1.0\", \"assets\": {\"a\": {\"md5\": " + deep + "}}}",
        "{\"version\": \"1.0\", \"x\": " + deep + "}",
    };
    for (const std::string& text : texts) {
        Held fromText(new Manifest(text, "/root/"));
        EXPECT_FALSE(fromText->isLoaded());
        Held fromFile(new Manifest(write("deep.manifest", text)));
        EXPECT_FALSE(fromFile->isLoaded());
        EXPECT_FALSE(fromFile->isVersionLoaded());
    }
    // Nesting real data could have still loads.
    Held nested(new Manifest("{\"version\": \"1.0\", \"x\": " + tarvo_test::nestedArrays(50) + "}", "/root/"));
    EXPECT_TRUE(nested->isLoaded());
}

}  // namespace
