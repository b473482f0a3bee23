/*
 * Checks the desktop FileUtils singleton against real files in temporary folders. Relative names
 * resolve through an ordered list of search paths and resolution subfolders, with answers cached
 * until a purge, a differing resolution list or a version 1 lookup dictionary; reads report a
 * status and refuse oversized files; writes replace whole files and keep mode and links. The
 * fixture points a fresh instance at a temporary root for each test and destroys it afterwards, so
 * search paths, caches and dictionaries never carry between tests; the standalone tests destroy
 * their own instance.
 */
#include "FilesTestSupport.h"

#include "platform/FileUtils.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <vector>

#include <fcntl.h>

using filestest::exists;
using filestest::makeDir;
using filestest::readFile;
using filestest::TempDir;
using filestest::writeFile;
using tarvo2d::Data;
using tarvo2d::FileUtils;
using tarvo2d::Value;
using tarvo2d::ValueMap;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        files = FileUtils::getInstance();
        ASSERT_NE(nullptr, files);
        // Relative search paths and names resolve against this temporary root rather than the
        // executable folder.
        files->setDefaultResourceRootPath(root.path());
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // root.path() ends in a slash, and root / name joins a relative name onto it.
    TempDir root;
    FileUtils* files = nullptr;
};

// Results are sorted so comparisons do not depend on the order a directory is read in.
std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

TEST(FileUtilsPaths, NormalizePath) {
    FileUtils* files = FileUtils::getInstance();
    ASSERT_NE(nullptr, files);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/././b", "/a/./b"},      // one pass, no overlap
        {"/a/b/../c", "/a/c"},
        {"a/../b", "a/../b"},        // the ".." starts at index 2
        {"/a/b/.", "/a/b"},          // a final "/." goes
        {"/a/b/..", "/a"},
        {"/a/b..c/d", "/a/b..c/d"},  // ".." inside a name is a name
        {"/a/..b/c", "/a/..b/c"},
        {"/a/b../c", "/a/b../c"},
        {"/x/y/z/../../w", "/x/w"},
        {"/x/../../y", "/../y"},
        {"", ""},
    };
    // A '..' counts only as a whole component, and one with nothing before it to remove is kept,
    // as '/x/../../y' shows.
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, files->normalizePath(c.in)) << c.in;
    }
    // Destroying the instance lets the next test start from fresh defaults.
    FileUtils::destroyInstance();
}

TEST(FileUtilsPaths, FileExtensionAndAbsolutePaths) {
    FileUtils* files = FileUtils::getInstance();
    ASSERT_NE(nullptr, files);
    EXPECT_EQ(".old/file", files->getFileExtension("dir.old/file"));
    EXPECT_EQ(".png", files->getFileExtension("A.PNG"));
    EXPECT_EQ("", files->getFileExtension("noext"));
    EXPECT_EQ(".gz", files->getFileExtension("a.tar.GZ"));

    // POSIX forms: only a leading "/" makes a path absolute.
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {{"/x", true}, {"//host/share", true}, {"C:", false}, {"C:/", false}, {"a/b", false}, {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.absolute, files->isAbsolutePath(c.path)) << c.path;
    }
    // getFileDir normalises the path first: "/a/b/../c/f.txt" gives "/a/c", and a name with no
    // slash gives "".
    EXPECT_EQ("/a/c", files->getFileDir("/a/b/../c/f.txt"));
    EXPECT_EQ("", files->getFileDir("f.txt"));
    FileUtils::destroyInstance();
}

TEST(FileUtilsPaths, FreshInstanceSearchesTheExecutableFolder) {
    FileUtils* files = FileUtils::getInstance();
    ASSERT_NE(nullptr, files);
    const std::string exeDir = tarvo2d::FileUtilsDesktop::executableDirectory();
    // The executable's folder ends in a slash and serves as the default root and the single search
    // path, with one empty resolution entry.
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ('/', exeDir.back());
    EXPECT_EQ(exeDir, files->getDefaultResourceRootPath());
    EXPECT_EQ(std::vector<std::string>{exeDir}, files->getSearchPaths());
    EXPECT_EQ(std::vector<std::string>{""}, files->getSearchResolutionsOrder());
    EXPECT_TRUE(files->getOriginalSearchPaths().empty());
    FileUtils::destroyInstance();
}

TEST_F(FileUtilsTest, EmptyAndAbsoluteNames) {
    // The empty name resolves to empty rather than to the root; a missing relative name also gives
    // empty.
    EXPECT_EQ("", files->fullPathForFilename(""));
    // Absolute names are normalised, not tested for existence.
    EXPECT_EQ("/no/such/y", files->fullPathForFilename("/no/such/./x/../y"));
    EXPECT_EQ("", files->fullPathForFilename("missing.txt"));
}

TEST_F(FileUtilsTest, ResolvesThroughSearchPathsAndResolutions) {
    makeDir(root / "res");
    makeDir(root / "res/img");
    makeDir(root / "res/img/hd");
    makeDir(root / "other");
    writeFile(root / "res/img/hd/a.png", "hd");
    writeFile(root / "res/img/a.png", "sd");
    writeFile(root / "other/b.txt", "other");
    writeFile(root / "b.txt", "root");

    // "res" is joined onto the root and the absolute folder kept; both gain a trailing slash and
    // the root is appended last because it was not named, while getOriginalSearchPaths keeps the
    // list as given.
    files->setSearchPaths({"res", root / "other"});
    files->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ((std::vector<std::string>{root / "res/", root / "other/", root.path()}), files->getSearchPaths());
    EXPECT_EQ((std::vector<std::string>{"res", root / "other"}), files->getOriginalSearchPaths());

    // The hd subfolder wins over its parent and an earlier search path wins over the root:
    // img/a.png gives the hd copy and b.txt the one in other.
    EXPECT_EQ(root / "res/img/hd/a.png", files->fullPathForFilename("img/a.png"));
    EXPECT_EQ(root / "other/b.txt", files->fullPathForFilename("b.txt"));
    EXPECT_EQ("hd", files->getStringFromFile("img/a.png"));
    EXPECT_TRUE(files->isFileExist("img/a.png"));
    EXPECT_FALSE(files->isFileExist("img/none.png"));
    // isFileExist normalises an absolute name before checking it.
    EXPECT_TRUE(files->isFileExist(root / "res/./img/a.png"));
    EXPECT_FALSE(files->isFileExist(root / "res/img"));  // a directory is not a file

    // Lookups are exact: Linux names are case-sensitive.
    EXPECT_EQ("", files->fullPathForFilename("IMG/A.png"));
}

TEST_F(FileUtilsTest, CacheKeepsOldResultsUntilPurged) {
    makeDir(root / "front");
    writeFile(root / "f.txt", "root");
    writeFile(root / "front/f.txt", "front");
    // The first lookup caches root/f.txt under the name f.txt.
    EXPECT_EQ(root / "f.txt", files->fullPathForFilename("f.txt"));

    // front goes to the head of the search list, yet the cached answer still wins.
    files->addSearchPath(root / "front", true);
    EXPECT_EQ(root / "front/", files->getSearchPaths().front());
    EXPECT_EQ(root / "f.txt", files->fullPathForFilename("f.txt"));  // cached

    // A removed file still resolves from the cache.
    ASSERT_EQ(0, ::unlink((root / "f.txt").c_str()));
    EXPECT_EQ(root / "f.txt", files->fullPathForFilename("f.txt"));

    files->purgeCachedEntries();
    // After the purge the lookup runs again and now finds front's copy first.
    EXPECT_EQ(root / "front/f.txt", files->fullPathForFilename("f.txt"));
}

TEST_F(FileUtilsTest, SetSearchPathsAddsTheRootUnlessNamed) {
    // An empty entry resolves to the root but does not count as naming it, so the root appears
    // twice; naming the root's full path leaves one entry.
    files->setSearchPaths({""});
    EXPECT_EQ((std::vector<std::string>{root.path(), root.path()}), files->getSearchPaths());
    files->setSearchPaths({root.path()});
    EXPECT_EQ((std::vector<std::string>{root.path()}), files->getSearchPaths());
    files->setSearchPaths({"a", "b/"});
    EXPECT_EQ((std::vector<std::string>{root / "a/", root / "b/", root.path()}), files->getSearchPaths());

    // A new root rebuilds every relative entry on it.
    TempDir other;
    // The new root is given without its trailing slash; one is added, and every relative entry
    // plus the appended root is rebuilt on it.
    files->setDefaultResourceRootPath(other.path().substr(0, other.path().size() - 1));
    EXPECT_EQ(other.path(), files->getDefaultResourceRootPath());
    EXPECT_EQ((std::vector<std::string>{other / "a/", other / "b/", other.path()}), files->getSearchPaths());
}

TEST_F(FileUtilsTest, ResolutionOrderChangesPurgeOnlyWhenDifferent) {
    files->setSearchResolutionsOrder({"hd"});
    // Entries gain a trailing slash and an empty entry is appended when the list has none; {"",
    // "sd/"} already has one and is kept as given.
    EXPECT_EQ((std::vector<std::string>{"hd/", ""}), files->getSearchResolutionsOrder());
    files->setSearchResolutionsOrder({"", "sd/"});
    EXPECT_EQ((std::vector<std::string>{"", "sd/"}), files->getSearchResolutionsOrder());

    writeFile(root / "c.txt", "c");
    EXPECT_EQ(root / "c.txt", files->fullPathForFilename("c.txt"));
    // c.txt is cached and then deleted, so a later lookup shows whether the cache survived.
    ASSERT_EQ(0, ::unlink((root / "c.txt").c_str()));
    files->setSearchResolutionsOrder(files->getSearchResolutionsOrder());  // same list: cache stays
    EXPECT_EQ(root / "c.txt", files->fullPathForFilename("c.txt"));
    files->setSearchResolutionsOrder({"x"});  // different list: cache emptied
    EXPECT_EQ("", files->fullPathForFilename("c.txt"));

    // true inserts at the front; the default appends after the empty entry; both gain a slash.
    files->addSearchResolutionsOrder("front", true);
    files->addSearchResolutionsOrder("back/");
    EXPECT_EQ((std::vector<std::string>{"front/", "x/", "", "back/"}), files->getSearchResolutionsOrder());
}

TEST_F(FileUtilsTest, LookupDictionaryRenamesOnlyForVersionOne) {
    writeFile(root / "real.txt", "real");
    const auto lookupPlist = [](int version) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
               "<key>metadata</key><dict><key>version</key><integer>" +
               std::to_string(version) +
               "</integer></dict>"
               "<key>filenames</key><dict><key>alias.txt</key><string>real.txt</string></dict>"
               "</dict></plist>";
    };
    writeFile(root / "v2.plist", lookupPlist(2));
    writeFile(root / "v1.plist", lookupPlist(1));

    // A cached lookup for a file that is then deleted shows below whether each dictionary load
    // purged the cache.
    writeFile(root / "cached.txt", "x");
    EXPECT_EQ(root / "cached.txt", files->fullPathForFilename("cached.txt"));
    ASSERT_EQ(0, ::unlink((root / "cached.txt").c_str()));

    // The version 2 dictionary is ignored entirely: alias.txt stays unknown and the cache is kept.
    files->loadFilenameLookupDictionaryFromFile("v2.plist");
    EXPECT_EQ("", files->fullPathForFilename("alias.txt"));
    EXPECT_EQ(root / "cached.txt", files->fullPathForFilename("cached.txt"));  // cache kept

    files->loadFilenameLookupDictionaryFromFile("v1.plist");
    // The version 1 dictionary maps alias.txt to real.txt, and loading it purged the cache.
    EXPECT_EQ(root / "real.txt", files->fullPathForFilename("alias.txt"));
    EXPECT_EQ("", files->fullPathForFilename("cached.txt"));  // cache emptied
    // fullPathFromRelativeFile keeps the relative file's folder, dir/ or nothing, and appends the
    // looked-up name without searching.
    EXPECT_EQ("dir/real.txt", files->fullPathFromRelativeFile("alias.txt", "dir/base.plist"));
    EXPECT_EQ("real.txt", files->fullPathFromRelativeFile("alias.txt", "base.plist"));

    files->loadFilenameLookupDictionaryFromFile("missing.plist");  // nothing changes
    EXPECT_EQ(root / "real.txt", files->fullPathForFilename("alias.txt"));
}

TEST_F(FileUtilsTest, ReadFileIntoStatuses) {
    writeFile(root / "empty.bin", "");
    writeFile(root / "five.bin", "12345");
    makeDir(root / "adir");

    std::string text = "keep";
    // An empty name is NotExists, while a missing file and a directory both fail at open.
    EXPECT_EQ(FileUtils::Status::NotExists, files->readFileIntoString("", &text));
    EXPECT_EQ(FileUtils::Status::OpenFailed, files->readFileIntoString("nowhere.bin", &text));
    EXPECT_EQ(FileUtils::Status::OpenFailed, files->readFileIntoString(root / "adir", &text));
    EXPECT_EQ(FileUtils::Status::OK, files->readFileIntoString("empty.bin", &text));
    EXPECT_EQ("keep", text);  // an empty file leaves the buffer untouched
    EXPECT_EQ(FileUtils::Status::OK, files->readFileIntoString("five.bin", &text));
    EXPECT_EQ("12345", text);

    Data data;
    EXPECT_EQ(FileUtils::Status::OK, files->readFileIntoData("five.bin", &data));
    ASSERT_EQ(5, data.getSize());
    EXPECT_EQ(0, memcmp("12345", data.getBytes(), 5));
    EXPECT_EQ("12345", files->getStringFromFile(root / "five.bin"));
    EXPECT_TRUE(files->getDataFromFile("nowhere.bin").isNull());

    // size starts at 99 so the test can tell that each call writes it: 5 on success, 0 on failure.
    int64_t size = 99;
    unsigned char* bytes = files->readFileBytes("five.bin", "rb", &size);
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(5, size);
    EXPECT_EQ(0, memcmp("12345", bytes, 5));
    // The bytes come back in a buffer the caller releases with free.
    free(bytes);
    EXPECT_EQ(nullptr, files->readFileBytes("nowhere.bin", "rb", &size));
    EXPECT_EQ(0, size);
}

TEST_F(FileUtilsTest, HugeFilesAreTooLargeWithoutAllocating) {
    // Sparse files: 5 GiB is past the 4 GiB limit of every reader; 2.5 GiB
    // does not fit a Data, whose size is 32-bit.
    const struct {
        const char* name;
        int64_t size;
    } cases[] = {{"five.bin", int64_t{5} << 30}, {"twoandahalf.bin", (int64_t{5} << 30) / 2}};
    for (const auto& c : cases) {
        const std::string path = root / c.name;
        // ftruncate sets the length without writing data, so the huge files take almost no disk
        // space.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::ftruncate(fd, c.size));
        ::close(fd);
        Data data;
        EXPECT_EQ(FileUtils::Status::TooLarge, files->readFileIntoData(c.name, &data)) << c.name;
        // A refused read leaves the Data null and zeroes the size.
        EXPECT_TRUE(data.isNull());
        int64_t size = 5;
        EXPECT_EQ(nullptr, files->readFileBytes(c.name, "rb", &size));
        EXPECT_EQ(0, size);
    }
    std::string text = "keep";
    // The string reader refuses the 5 GiB file and leaves the string as it was.
    EXPECT_EQ(FileUtils::Status::TooLarge, files->readFileIntoString("five.bin", &text));
    EXPECT_EQ("keep", text);
}

TEST_F(FileUtilsTest, DataBufferAdapterResizes) {
    Data data;
    data.copy(reinterpret_cast<const unsigned char*>("abcdef"), 6);
    tarvo2d::ResizableBufferAdapter<Data> adapter(&data);
    // Shrinking keeps the leading bytes: "abcdef" resized to 3 reads "abc".
    adapter.resize(3);
    ASSERT_EQ(3, data.getSize());
    EXPECT_EQ(0, memcmp("abc", adapter.buffer(), 3));
    // Resizing to 0 leaves the Data null, not an empty non-null buffer.
    adapter.resize(0);
    EXPECT_TRUE(data.isNull());
    // A size that does not fit a Data leaves it empty rather than short.
    adapter.resize(size_t{1} << 33);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(nullptr, adapter.buffer());
}

TEST_F(FileUtilsTest, GetFileSizeIn64Bits) {
    writeFile(root / "seven.bin", "1234567");
    EXPECT_EQ(7, files->getFileSize(root / "seven.bin"));
    EXPECT_EQ(0, files->getFileSize(root / "missing.bin"));

    // Sparse files: sizes that do not fit the 32-bit result answer -1, never
    // a wrapped value (5 GiB would otherwise read as 1 GiB).
    const struct {
        const char* name;
        int64_t size;
        int32_t expected;
    } cases[] = {
        {"max.bin", INT32_MAX, INT32_MAX},
        {"three.bin", int64_t{3} << 30, -1},
        {"five.bin", int64_t{5} << 30, -1},
    };
    // INT32_MAX is the largest size that fits and comes back as is; 3 GiB, 3221225472 bytes, is
    // already past it.
    for (const auto& c : cases) {
        const std::string path = root / c.name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::ftruncate(fd, c.size));
        ::close(fd);
        EXPECT_EQ(c.expected, files->getFileSize(path)) << c.name;
        ::unlink(path.c_str());
    }

    // A relative name is measured from the current folder, not the search paths.
    makeDir(root / "cwd");
    writeFile(root / "cwd/rel.bin", "123");
    writeFile(root / "rel.bin", "1");
    // The current folder is saved so it can be restored for the tests that follow.
    char previous[4096];
    ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
    ASSERT_EQ(0, ::chdir((root / "cwd").c_str()));
    // The 3-byte cwd/rel.bin is measured, not the 1-byte rel.bin at the root that the search paths
    // would find.
    EXPECT_EQ(3, files->getFileSize("rel.bin"));
    ASSERT_EQ(0, ::chdir(previous));
}

TEST_F(FileUtilsTest, ListFilesIncludesDotEntries) {
    makeDir(root / "list");
    makeDir(root / "list/sub");
    writeFile(root / "list/f.txt", "f");
    // Entries come back as full paths; folders, including the "./" and "../" entries, end in a
    // slash and files do not.
    const std::vector<std::string> expected = {root / "list/../", root / "list/./", root / "list/f.txt",
                                               root / "list/sub/"};
    EXPECT_EQ(expected, sorted(files->listFiles(root / "list")));
    // A trailing slash on the folder gives the same list.
    EXPECT_EQ(expected, sorted(files->listFiles(root / "list/")));
    EXPECT_TRUE(files->listFiles(root / "nothere").empty());
    // Both a missing folder and a regular file list as empty.
    EXPECT_TRUE(files->listFiles(root / "list/f.txt").empty());
}

TEST_F(FileUtilsTest, ListFilesRecursivelyIsPreOrderWithoutDotNames) {
    makeDir(root / "tree");
    makeDir(root / "tree/a");
    makeDir(root / "tree/a/b");
    makeDir(root / "tree/.hidden");
    writeFile(root / "tree/a/b/deep.txt", "d");
    writeFile(root / "tree/a/.dotfile", "x");
    writeFile(root / "tree/.hidden/in.txt", "x");
    writeFile(root / "tree/top.txt", "t");
    // A link back to an ancestor is listed but not entered.
    ASSERT_EQ(0, ::symlink((root / "tree").c_str(), (root / "tree/a/loop").c_str()));

    // The list starts with "kept" to show that results are appended, not written over.
    std::vector<std::string> list = {"kept"};
    files->listFilesRecursively(root / "tree", &list);
    EXPECT_EQ("kept", list.front());
    for (const std::string& path : list) {
        EXPECT_EQ(std::string::npos, path.find("/.")) << path;
    }
    // The dot-named folder and file are left out, so nothing inside .hidden appears; the loop link
    // shows up with a trailing slash like a folder.
    EXPECT_EQ((std::vector<std::string>{root / "tree/a/", root / "tree/a/b/", root / "tree/a/b/deep.txt",
                                        root / "tree/a/loop/", root / "tree/top.txt", "kept"}),
              sorted(list));
    // Pre-order: every directory comes before its contents.
    const auto index = [&](const std::string& p) { return std::find(list.begin(), list.end(), p) - list.begin(); };
    EXPECT_LT(index(root / "tree/a/"), index(root / "tree/a/b/"));
    EXPECT_LT(index(root / "tree/a/b/"), index(root / "tree/a/b/deep.txt"));
}

TEST_F(FileUtilsTest, CreateDirectory) {
    // Missing intermediate folders a and a/b are created along the way.
    EXPECT_TRUE(files->createDirectory(root / "a/b/c"));
    EXPECT_TRUE(files->isDirectoryExist(root / "a"));
    EXPECT_TRUE(files->isDirectoryExist(root / "a/b"));
    EXPECT_TRUE(files->isDirectoryExist(root / "a/b/c/"));
    EXPECT_TRUE(files->createDirectory(root / "a/b/c"));  // exists already

    // A path naming a file answers true and leaves the file alone.
    writeFile(root / "plain", "file");
    EXPECT_TRUE(files->createDirectory(root / "plain"));
    EXPECT_EQ("file", readFile(root / "plain"));
    // Below a file nothing can be created.
    EXPECT_FALSE(files->createDirectory(root / "plain/sub/dir"));
}

TEST_F(FileUtilsTest, IsDirectoryExistThroughSearchPaths) {
    makeDir(root / "assets");
    makeDir(root / "assets/sounds");
    files->setSearchPaths({"assets"});
    // A relative name is looked up through the search paths, so "sounds" is found inside assets.
    EXPECT_TRUE(files->isDirectoryExist("sounds"));
    EXPECT_TRUE(files->isDirectoryExist("sounds"));  // from the cache
    EXPECT_FALSE(files->isDirectoryExist("music"));
    EXPECT_FALSE(files->isDirectoryExist(root / "assets/none"));
}

TEST_F(FileUtilsTest, RemoveDirectoryNeverFollowsLinks) {
    TempDir outside;
    writeFile(outside / "precious.txt", "keep me");
    makeDir(root / "doomed");
    makeDir(root / "doomed/sub");
    writeFile(root / "doomed/sub/f.txt", "x");
    writeFile(root / "doomed/.hidden", "x");
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), (root / "doomed/link").c_str()));
    ASSERT_EQ(0, ::symlink((outside / "precious.txt").c_str(), (root / "doomed/filelink").c_str()));

    // Every entry goes, hidden file and both links included, while the files the links point at
    // are untouched.
    EXPECT_TRUE(files->removeDirectory(root / "doomed/"));
    EXPECT_FALSE(exists(root / "doomed"));
    EXPECT_EQ("keep me", readFile(outside / "precious.txt"));

    // A link given as the directory itself is unlinked, its target kept.
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), (root / "dirlink").c_str()));
    EXPECT_TRUE(files->removeDirectory(root / "dirlink/"));
    EXPECT_FALSE(exists(root / "dirlink"));
    EXPECT_EQ("keep me", readFile(outside / "precious.txt"));

    EXPECT_FALSE(files->removeDirectory(root / "never-there/"));
}

TEST_F(FileUtilsTest, RemoveFile) {
    makeDir(root / "d");
    writeFile(root / "d/x.txt", "x");
    // The doubled slash is tolerated.
    EXPECT_TRUE(files->removeFile(root / "d//x.txt"));
    EXPECT_FALSE(exists(root / "d/x.txt"));
    // A second removal of the same file answers false.
    EXPECT_FALSE(files->removeFile(root / "d/x.txt"));
    EXPECT_FALSE(files->removeFile(root / "d"));  // directories are not files
    EXPECT_TRUE(exists(root / "d"));
}

TEST_F(FileUtilsTest, RenameReplacesAtomically) {
    writeFile(root / "old.txt", "new content");
    writeFile(root / "target.txt", "old content");
    // The target takes the source's content and the source name is gone.
    EXPECT_TRUE(files->renameFile(root / "old.txt", root / "target.txt"));
    EXPECT_EQ("new content", readFile(root / "target.txt"));
    EXPECT_FALSE(exists(root / "old.txt"));

    // A failed move never deletes the target first.
    EXPECT_FALSE(files->renameFile(root / "missing.txt", root / "target.txt"));
    EXPECT_EQ("new content", readFile(root / "target.txt"));

    writeFile(root / "one", "1");
    // The three-argument form renames inside the given folder.
    EXPECT_TRUE(files->renameFile(root.path(), "one", "two"));
    EXPECT_EQ("1", readFile(root / "two"));
    EXPECT_FALSE(exists(root / "one"));
}

TEST_F(FileUtilsTest, WritesReplaceWholeFiles) {
    const std::string path = root / "save.dat";
    EXPECT_TRUE(files->writeStringToFile("first", path));
    EXPECT_EQ("first", readFile(path));
    Data data;
    data.copy(reinterpret_cast<const unsigned char*>("\0\1\2"), 3);
    EXPECT_TRUE(files->writeDataToFile(data, path));
    EXPECT_EQ(std::string("\0\1\2", 3), readFile(path));
    // An empty Data still rewrites the file, leaving it empty.
    EXPECT_TRUE(files->writeDataToFile(Data(), path));
    EXPECT_EQ("", readFile(path));

    EXPECT_FALSE(files->writeStringToFile("x", root / "no/such/dir/file"));
    // Writing to a path that names a folder fails.
    EXPECT_FALSE(files->writeStringToFile("x", root.path()));
    // No temporary files are left behind.
    std::vector<std::string> list = files->listFiles(root.path());
    EXPECT_EQ((std::vector<std::string>{root / "../", root / "./", path}), sorted(list));
}

TEST_F(FileUtilsTest, RewritesKeepModeAndLinks) {
    const std::string path = root / "private.dat";
    writeFile(path, "old");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    // The rewrite keeps the file's 0600 mode; the check below masks off the file type bits.
    EXPECT_TRUE(files->writeStringToFile("new", path));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777u);
    EXPECT_EQ("new", readFile(path));

    // Through a link the linked file is rewritten; the link stays a link.
    const std::string link = root / "link.dat";
    ASSERT_EQ(0, ::symlink(path.c_str(), link.c_str()));
    EXPECT_TRUE(files->writeStringToFile("via link", link));
    ASSERT_EQ(0, ::lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ("via link", readFile(path));

    // A device is written in place, never replaced.
    EXPECT_TRUE(files->writeStringToFile("discarded", "/dev/null"));
    ASSERT_EQ(0, ::stat("/dev/null", &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(FileUtilsTest, ShortWriteFailsAndKeepsTheOldFile) {
    const std::string path = root / "save.dat";
    ASSERT_TRUE(files->writeStringToFile("the saved game", path));

    // The write runs under a limit of 16 bytes, so the 4096-byte content cannot be written and the
    // call answers false; the old content and the folder listing stay as before.
    EXPECT_FALSE(testfiles::writeUnderFileSizeLimit(
        16, [&] { return files->writeStringToFile(std::string(4096, 'z'), path); }));
    EXPECT_EQ("the saved game", readFile(path));
    EXPECT_EQ((std::vector<std::string>{root / "../", root / "./", path}), sorted(files->listFiles(root.path())));
}

TEST_F(FileUtilsTest, WritablePathIsUnderXdgDataHome) {
    // The test environment must set XDG_DATA_HOME; the writable path is that folder plus
    // "/unit_files/", and it exists once asked for.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(nullptr, dataHome);
    const std::string expected = std::string(dataHome) + "/unit_files/";
    EXPECT_EQ(expected, files->getWritablePath());
    EXPECT_TRUE(files->isDirectoryExist(expected));

    // A relative XDG_DATA_HOME is ignored in favour of ~/.local/share.
    const std::string saved = dataHome;
    ::setenv("XDG_DATA_HOME", "relative/dir", 1);
    // The variable is restored before the expectation, so a failure cannot leave it changed for
    // later tests.
    const std::string fromHome = files->getWritablePath();
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    EXPECT_EQ(std::string(std::getenv("HOME")) + ".local/share/unit_files/", fromHome);

    files->setWritablePath(root / "w");
    // An explicit writable path is returned as given, with no slash added.
    EXPECT_EQ(root / "w", files->getWritablePath());
}

TEST_F(FileUtilsTest, ValueMapFromMissingFileIsEmpty) {
    EXPECT_TRUE(files->getValueMapFromFile("none.plist").empty());
    EXPECT_TRUE(files->getValueVectorFromFile("none.plist").empty());
    // Null data with a nonzero length also gives an empty map.
    EXPECT_TRUE(files->getValueMapFromData(nullptr, 10).empty());
}

TEST_F(FileUtilsTest, PopupNotifyFlag) {
    // The flag starts off in a fresh instance.
    EXPECT_FALSE(files->isPopupNotify());
    files->setPopupNotify(true);
    EXPECT_TRUE(files->isPopupNotify());
    files->setPopupNotify(false);
}
