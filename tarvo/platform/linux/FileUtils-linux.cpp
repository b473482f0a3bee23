// Linux forms of the file-system calls behind FileUtils (POSIX calls).
#include "platform/FileUtilsPlatform.h"

#include "base/SystemPath.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace tarvo2d {
namespace platform {

namespace {

// The one gate between a path and the kernel: the C string a call may take,
// or null when the file system cannot name the path. The kernel reads a path
// up to its first NUL byte, so a name holding one would reach another
// (shorter) name; every function below takes its paths through here.
const char* systemPath(const std::string& path) {
    return isSystemPath(path) ? path.c_str() : nullptr;
}

std::string withoutTrailingSlashes(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return trimmed;
}

class PosixReadableFile final : public ReadableFile {
public:
    explicit PosixReadableFile(int fd) : _fd(fd) {}
    ~PosixReadableFile() override { ::close(_fd); }
    PosixReadableFile(const PosixReadableFile&) = delete;
    PosixReadableFile& operator=(const PosixReadableFile&) = delete;

    int64_t size() override {
        struct stat st;
        if (::fstat(_fd, &st) != 0) {
            return -1;
        }
        return static_cast<int64_t>(st.st_size);
    }

    size_t read(void* into, size_t count) override {
        auto* out = static_cast<unsigned char*>(into);
        size_t done = 0;
        while (done < count) {
            const size_t chunk = count - done < static_cast<size_t>(SSIZE_MAX) ? count - done : SSIZE_MAX;
            const ssize_t n = ::read(_fd, out + done, chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        return done;
    }

    bool seek(int64_t offset) override {
        return offset >= 0 && ::lseek(_fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
    }

    int64_t tell() override { return static_cast<int64_t>(::lseek(_fd, 0, SEEK_CUR)); }

private:
    int _fd;
};

bool writeAll(int fd, const unsigned char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const size_t chunk = size - done < static_cast<size_t>(SSIZE_MAX) ? size - done : SSIZE_MAX;
        const ssize_t n = ::write(fd, bytes + done, chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool isSystemPath(const std::string& path) {
    return tarvo2d::isSystemPath(path);
}

PathKind pathKind(const std::string& path) {
    const char* name = systemPath(path);
    struct stat st;
    if (name == nullptr || ::stat(name, &st) != 0) {
        return PathKind::Missing;
    }
    return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
}

bool isSymbolicLink(const std::string& path) {
    if (!isSystemPath(path)) {
        return false;
    }
    const std::string trimmed = withoutTrailingSlashes(path);
    struct stat st;
    return ::lstat(trimmed.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int64_t fileSize(const std::string& path) {
    const char* name = systemPath(path);
    struct stat st;
    if (name == nullptr || ::stat(name, &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool readDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    const char* name = systemPath(path);
    if (name == nullptr) {
        return false;
    }
    DIR* dir = ::opendir(name);
    if (dir == nullptr) {
        return false;
    }
    const int dirFd = ::dirfd(dir);
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        DirectoryEntry item;
        item.name = entry->d_name;
        // Each entry is examined by its name in the directory just listed.
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        item.isSymbolicLink = S_ISLNK(st.st_mode);
        if (item.isSymbolicLink) {
            struct stat target;
            item.isDirectory = ::fstatat(dirFd, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        } else {
            item.isDirectory = S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return ok;
}

MakeDirectoryResult makeDirectory(const std::string& path) {
    const char* name = systemPath(path);
    if (name == nullptr) {
        return MakeDirectoryResult::Failed;
    }
    if (::mkdir(name, 0777) == 0) {
        return MakeDirectoryResult::Created;
    }
    return errno == EEXIST ? MakeDirectoryResult::AlreadyExists : MakeDirectoryResult::Failed;
}

bool makeDirectoryPath(const std::string& path) {
    // The whole path is checked before the first folder is made, so a
    // refused path leaves no folder behind.
    if (systemPath(path) == nullptr) {
        return false;
    }
    if (pathKind(path) != PathKind::Missing) {
        return true;  // something (even a file) is there already
    }
    std::string prefix;
    for (size_t i = 0; i < path.size(); ++i) {
        prefix += path[i];
        const bool last = i + 1 == path.size();
        if (path[i] != '/' && path[i] != '\\' && !last) {
            continue;
        }
        if (prefix.size() == 1 && (prefix[0] == '/' || prefix[0] == '\\')) {
            continue;  // the root
        }
        if (pathKind(prefix) == PathKind::Directory) {
            continue;
        }
        if (makeDirectory(prefix) == MakeDirectoryResult::Failed) {
            return false;
        }
    }
    return true;
}

namespace {

// Empties the open directory `dirFd` (taken: it is closed here). The names
// are read first and then removed one by one, each by its name relative to
// this directory: nothing is resolved from a path again, links are never
// followed, and a sub-directory is opened with O_NOFOLLOW before it is
// emptied in turn. An entry that went away meanwhile counts as removed.
bool emptyDirectoryAt(int dirFd) {
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return false;
    }
    std::vector<std::string> names;
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    for (size_t i = 0; ok && i < names.size(); ++i) {
        const char* name = names[i].c_str();
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ok = child >= 0 && emptyDirectoryAt(child) && ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
        } else {
            ok = ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
        }
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

bool removeDirectoryTree(const std::string& path) {
    const char* name = systemPath(path);
    if (name == nullptr) {
        return false;
    }
    // A link is removed itself; what it points to is never touched.
    if (isSymbolicLink(path)) {
        return unlinkEntry(path);
    }
    const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return removeEmptyDirectory(path);
    }
    return emptyDirectoryAt(fd) && removeEmptyDirectory(path);
}

bool removeEmptyDirectory(const std::string& path) {
    const char* name = systemPath(path);
    if (name == nullptr || isSymbolicLink(path)) {
        return false;
    }
    return ::rmdir(name) == 0;
}

bool unlinkEntry(const std::string& path) {
    if (!isSystemPath(path)) {
        return false;
    }
    const std::string trimmed = withoutTrailingSlashes(path);
    return ::unlink(trimmed.c_str()) == 0;
}

bool replaceEntry(const std::string& from, const std::string& to) {
    const char* fromName = systemPath(from);
    const char* toName = systemPath(to);
    return fromName != nullptr && toName != nullptr && ::rename(fromName, toName) == 0;
}

bool writeFileReplacing(const std::string& path, const void* bytes, size_t size) {
    if (systemPath(path) == nullptr || path.back() == '/' || (bytes == nullptr && size != 0)) {
        return false;
    }
    // Writing through a link replaces the file it names, as an in-place
    // write would, rather than the link itself.
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            ::free(resolved);
        }
    }
    // An existing file keeps its permissions (a private save stays private).
    bool keepMode = false;
    mode_t mode = 0;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or pipe cannot be replaced: write to it directly.
            const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                return false;
            }
            const bool written = writeAll(fd, static_cast<const unsigned char*>(bytes), size);
            return ::close(fd) == 0 && written;
        }
        keepMode = true;
        mode = st.st_mode & 07777;
    }
    // A unique sibling name: same folder, so the final rename stays atomic.
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
        // 0666 before the umask: the same mode fopen would give a new file.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    bool ok = !keepMode || ::fchmod(fd, mode) == 0;
    ok = ok && writeAll(fd, static_cast<const unsigned char*>(bytes), size);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

std::FILE* openFile(const std::string& path, const char* mode) {
    const char* name = systemPath(path);
    if (name == nullptr || mode == nullptr) {
        errno = name == nullptr ? ENOENT : EINVAL;
        return nullptr;
    }
    return std::fopen(name, mode);
}

std::unique_ptr<ReadableFile> openFileForReading(const std::string& path) {
    const char* name = systemPath(path);
    if (name == nullptr) {
        return nullptr;
    }
    int fd;
    do {
        fd = ::open(name, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixReadableFile>(fd);
}

std::string executablePath() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", &buffer[0], buffer.size());
        if (n < 0) {
            return std::string();
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string userDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (xdg != nullptr && xdg[0] == '/') {
        return withoutTrailingSlashes(xdg);
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        std::string base = withoutTrailingSlashes(home);
        if (base == "/") {
            base.clear();
        }
        return base + "/.local/share";
    }
    return std::string();
}

}  // namespace platform
}  // namespace tarvo2d
