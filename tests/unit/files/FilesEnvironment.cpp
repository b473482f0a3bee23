/*
 * Gives the file tests throwaway folders and, before any test runs, points HOME and XDG_DATA_HOME
 * into one of them. TempDir makes a unique folder with mkdtemp and removes it through removeTree
 * when destroyed; the global environment holds one TempDir for the whole run and drops it in
 * TearDown.
 */
#include "FilesTestSupport.h"

#include <dirent.h>

#include <cstring>
#include <memory>
#include <vector>

namespace filestest {

// Uses lstat, so a link, even one to a folder, is unlinked rather than entered.
void removeTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = ::opendir(path.c_str())) {
            // Names are gathered and the stream closed before recursing, so only one directory
            // stream is open at a time.
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
                    names.push_back(entry->d_name);
                }
            }
            ::closedir(dir);
            for (const std::string& name : names) {
                removeTree(path + "/" + name);
            }
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR counts only when it is absolute; otherwise /tmp is used.
    std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/tarvo-files-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = ::mkdtemp(buffer.data());
    if (made == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        _path = "/nonexistent-tarvo-tmp/";
    } else {
        _path = std::string(made) + "/";
    }
}

TempDir::~TempDir() {
    // Drops the trailing slash that path() ends with.
    removeTree(_path.substr(0, _path.size() - 1));
}

namespace {

// Points the user's folders into a temporary folder for the whole run.
class FilesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        _home = std::make_unique<TempDir>();
        // The data folder exists before XDG_DATA_HOME names it.
        makeDir(_home->path() + "data");
        ::setenv("HOME", _home->path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (_home->path() + "data").c_str(), 1);
    }
    void TearDown() override { _home.reset(); }

private:
    std::unique_ptr<TempDir> _home;
};

[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new FilesEnvironment);

}  // namespace

}  // namespace filestest
