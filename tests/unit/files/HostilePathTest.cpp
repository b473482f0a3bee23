// Paths the file system cannot name (a NUL byte inside or at the end, an
// empty path, ...) given to every FileUtils call that takes a path and to
// the platform calls that open a file: each refuses (false, empty, null) and
// nothing changes on disk. Before, the name was cut at the NUL on its way to
// the file system, so calls acted on another file ("keep.txt\0.bak" read,
// renamed or removed keep.txt) and removeDirectory of "r05/\0x/" recursed
// without end.
#include "FilesTestSupport.h"

#include "base/PlistIO.h"
#include "platform/FileUtils.h"
#include "platform/FileUtilsPlatform.h"
#include "platform/ZipArchive.h"

#include <dirent.h>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using filestest::makeDir;
using filestest::readFile;
using filestest::TempDir;
using filestest::writeFile;
using tarvo2d::Data;
using tarvo2d::FileUtils;
using tarvo2d::Value;
using tarvo2d::ValueMap;
using tarvo2d::ValueVector;

namespace {

// Everything under `root`: relative path -> "dir", "link -> target" or the
// file's bytes.
void snapshot(const std::string& root, const std::string& relative, std::map<std::string, std::string>* out) {
    DIR* dir = ::opendir((root + relative).c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
            names.push_back(entry->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = relative + name;
        struct stat st;
        ASSERT_EQ(0, ::lstat((root + path).c_str(), &st));
        if (S_ISLNK(st.st_mode)) {
            char target[4096] = {};
            (*out)[path] = "link -> " + std::string(target, static_cast<size_t>(std::max<ssize_t>(
                                                                0, ::readlink((root + path).c_str(), target,
                                                                              sizeof target - 1))));
        } else if (S_ISDIR(st.st_mode)) {
            (*out)[path] = "dir";
            snapshot(root, path + "/", out);
        } else {
            (*out)[path] = readFile(root + path);
        }
    }
}

std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    snapshot(root, "", &out);
    return out;
}

class HostilePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        files = FileUtils::getInstance();
        ASSERT_NE(nullptr, files);
        files->setDefaultResourceRootPath(root.path());
        writeFile(root / "keep.txt", "keep");
        writeFile(root / "moved.txt", "moved");
        writeFile(root / "dict.plist", filestest::plistText(ValueMap{{"k", Value("v")}}));
        writeFile(root / "array.plist", filestest::plistText(ValueVector{Value("v")}));
        makeDir(root / "r05");
        makeDir(root / "r05/sub");
        writeFile(root / "r05/sub/inner.txt", "inner");
        makeDir(root / "empty");
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    TempDir root;
    FileUtils* files = nullptr;
};

// The hostile paths, each with what it would name once cut at its NUL.
std::vector<std::string> hostilePaths(const std::string& dir) {
    using namespace std::string_literals;
    return {
        dir + "keep.txt\0.bak"s,  // NUL inside: cut, names keep.txt
        dir + "keep.txt\0"s,      // NUL at the end
        dir + "\0"s,              // cut, names the folder itself
        dir + "r05/\0x/"s,        // cut, names a folder with a sub-folder
        dir + "empty\0/"s,        // cut, names an empty folder
        dir + "newdir\0/x/"s,     // cut, names a folder that is not there
        "\0"s + dir + "keep.txt", // NUL first
        "keep.txt\0x"s,           // relative, resolved through the search paths
        "r05\0/sub/"s,            // relative folder
        "dict.plist\0"s,          // relative property list
    };
}

namespace platform = tarvo2d::platform;

// Whether platform::openFile refused the path (a stream it opened anyway is
// closed).
bool refusedStream(const std::string& path, const char* mode) {
    std::FILE* file = platform::openFile(path, mode);
    if (file != nullptr) {
        std::fclose(file);
    }
    return file == nullptr;
}

bool hasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// The part after the last "/".
std::string nameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

std::string shown(const std::string& path) {
    std::string out;
    for (const char c : path) {
        out += c == '\0' ? std::string("\\0") : std::string(1, c);
    }
    return out;
}

}  // namespace

TEST(HostilePaths, PlatformGateRefusesEmptyAndNul) {
    using namespace std::string_literals;
    EXPECT_FALSE(tarvo2d::platform::isSystemPath(""));
    EXPECT_FALSE(tarvo2d::platform::isSystemPath("\0"s));
    EXPECT_FALSE(tarvo2d::platform::isSystemPath("/tmp\0/x"s));
    EXPECT_TRUE(tarvo2d::platform::isSystemPath("/tmp/x"));
    EXPECT_TRUE(tarvo2d::platform::isSystemPath("relative name"));
}

TEST_F(HostilePathTest, EveryFileCallRefusesAndChangesNothing) {
    const std::string dir = root.path();
    const std::string good = dir + "moved.txt";
    // Each call with the hostile path; answers true when it refused.
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> calls = {
        {"getStringFromFile", [&](const std::string& p) { return files->getStringFromFile(p).empty(); }},
        {"getDataFromFile", [&](const std::string& p) { return files->getDataFromFile(p).isNull(); }},
        {"readFileIntoString",
         [&](const std::string& p) {
             std::string s;
             return files->readFileIntoString(p, &s) != FileUtils::Status::OK && s.empty();
         }},
        {"readFileBytes",
         [&](const std::string& p) {
             int64_t size = 99;
             unsigned char* bytes = files->readFileBytes(p, "rb", &size);
             free(bytes);
             return bytes == nullptr && size == 0;
         }},
        {"readZipEntry archive",
         [&](const std::string& p) {
             int64_t size = 99;
             unsigned char* bytes = files->readZipEntry(p, "a.txt", &size);
             free(bytes);
             return bytes == nullptr && size == 0;
         }},
        {"fullPathForFilename", [&](const std::string& p) { return files->fullPathForFilename(p).empty(); }},
        {"isFileExist", [&](const std::string& p) { return !files->isFileExist(p); }},
        {"isDirectoryExist", [&](const std::string& p) { return p.empty() || !files->isDirectoryExist(p); }},
        {"getFileSize", [&](const std::string& p) { return files->getFileSize(p) == 0; }},
        {"getValueMapFromFile", [&](const std::string& p) { return files->getValueMapFromFile(p).empty(); }},
        {"getValueVectorFromFile", [&](const std::string& p) { return files->getValueVectorFromFile(p).empty(); }},
        {"loadFilenameLookupDictionaryFromFile",
         [&](const std::string& p) {
             files->loadFilenameLookupDictionaryFromFile(p);
             return files->fullPathForFilename("keep.txt") == dir + "keep.txt";
         }},
        {"listFiles", [&](const std::string& p) { return files->listFiles(p).empty(); }},
        {"listFilesRecursively",
         [&](const std::string& p) {
             std::vector<std::string> list;
             files->listFilesRecursively(p, &list);
             return list.empty();
         }},
        {"writeStringToFile", [&](const std::string& p) { return !files->writeStringToFile("x", p); }},
        {"writeDataToFile",
         [&](const std::string& p) {
             Data data;
             data.copy(reinterpret_cast<const unsigned char*>("x"), 1);
             return !files->writeDataToFile(data, p);
         }},
        {"writeToFile", [&](const std::string& p) { return !files->writeToFile(ValueMap{{"a", Value(1)}}, p); }},
        {"writeValueMapToFile",
         [&](const std::string& p) { return !files->writeValueMapToFile(ValueMap{{"a", Value(1)}}, p); }},
        {"writeValueVectorToFile",
         [&](const std::string& p) { return !files->writeValueVectorToFile(ValueVector{Value(1)}, p); }},
        {"createDirectory", [&](const std::string& p) { return p.empty() || !files->createDirectory(p); }},
        {"removeDirectory", [&](const std::string& p) { return !files->removeDirectory(p); }},
        {"removeFile", [&](const std::string& p) { return !files->removeFile(p); }},
        {"renameFile from", [&](const std::string& p) { return !files->renameFile(p, good); }},
        {"renameFile to", [&](const std::string& p) { return !files->renameFile(dir + "keep.txt", p); }},
        {"renameFile both", [&](const std::string& p) { return !files->renameFile(p, p + "2"); }},
        {"renameFile in folder, old name",
         [&](const std::string& p) { return !hasNul(nameOf(p)) || !files->renameFile(dir, nameOf(p), "x.txt"); }},
        {"renameFile in folder, new name",
         [&](const std::string& p) { return !hasNul(nameOf(p)) || !files->renameFile(dir, "keep.txt", nameOf(p)); }},
        {"renameFile in hostile folder",
         [&](const std::string& p) { return !hasNul(p) || !files->renameFile(p, "keep.txt", "x.txt"); }},
        // The calls that code reading or writing a file itself opens it with.
        {"platform::openFileForReading", [&](const std::string& p) { return !platform::openFileForReading(p); }},
        {"platform::openFile rb", [&](const std::string& p) { return refusedStream(p, "rb"); }},
        {"platform::openFile wb", [&](const std::string& p) { return refusedStream(p, "wb"); }},
        {"platform::openFile ab", [&](const std::string& p) { return refusedStream(p, "ab"); }},
        {"platform::openFile r+b", [&](const std::string& p) { return refusedStream(p, "r+b"); }},
        {"platform::openZipArchive",
         [&](const std::string& p) {
             unzFile zip = platform::openZipArchive(p);
             if (zip != nullptr) {
                 unzClose(zip);
             }
             return zip == nullptr;
         }},
    };
    const auto before = snapshot(dir);
    ASSERT_EQ("keep", before.at("keep.txt"));
    std::vector<std::string> paths = hostilePaths(dir);
    paths.push_back("");
    for (const std::string& path : paths) {
        for (const auto& call : calls) {
            EXPECT_TRUE(call.second(path)) << call.first << "(\"" << shown(path) << "\") did not refuse";
            EXPECT_EQ(before, snapshot(dir)) << call.first << "(\"" << shown(path) << "\") changed the folder";
            if (snapshot(dir) != before) {
                return;  // later calls would only repeat the damage
            }
        }
    }
}

TEST_F(HostilePathTest, RemoveDirectoryOfACutNameReturnsAndRemovesNothing) {
    using namespace std::string_literals;
    // Before, this listed the cut name "r05/", removed "r05/\0x/sub/", which
    // listed "r05/" again, and so on without end.
    EXPECT_FALSE(files->removeDirectory(root.path() + "r05/\0x/"s));
    EXPECT_EQ("inner", readFile(root / "r05/sub/inner.txt"));
}

TEST_F(HostilePathTest, RemoveDirectoryRemovesWhatItListed) {
    // A link loop, a link to the folder's parent, a link to a file outside,
    // a dangling link and a deep chain: everything inside goes, nothing
    // outside is touched.
    TempDir outside;
    writeFile(outside / "precious.txt", "keep me");
    const std::string tree = root / "tree";
    makeDir(tree);
    makeDir(tree + "/a");
    makeDir(tree + "/a/b");
    writeFile(tree + "/a/b/f.txt", "x");
    ASSERT_EQ(0, ::symlink("../..", (tree + "/a/b/up").c_str()));
    ASSERT_EQ(0, ::symlink(tree.c_str(), (tree + "/a/self").c_str()));
    ASSERT_EQ(0, ::symlink((tree + "/loop2").c_str(), (tree + "/loop1").c_str()));
    ASSERT_EQ(0, ::symlink((tree + "/loop1").c_str(), (tree + "/loop2").c_str()));
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), (tree + "/out").c_str()));
    ASSERT_EQ(0, ::symlink("missing", (tree + "/dangling").c_str()));
    std::string deep = tree + "/d";
    for (int i = 0; i < 60; ++i) {
        makeDir(deep);
        deep += "/d";
    }
    EXPECT_TRUE(files->removeDirectory(tree + "/"));
    EXPECT_FALSE(filestest::exists(tree));
    EXPECT_EQ("keep me", readFile(outside / "precious.txt"));
    EXPECT_EQ("inner", readFile(root / "r05/sub/inner.txt"));
    EXPECT_EQ("keep", readFile(root / "keep.txt"));
}

TEST_F(HostilePathTest, CreateDirectoryOfAHostilePathMakesNoFolder) {
    using namespace std::string_literals;
    EXPECT_FALSE(files->createDirectory(root.path() + "new/\0x/y/"s));
    EXPECT_FALSE(filestest::exists(root / "new"));
    // A clean path still makes every missing folder.
    EXPECT_TRUE(files->createDirectory(root / "new/x/y/"));
    EXPECT_TRUE(files->isDirectoryExist(root / "new/x/y/"));
}
