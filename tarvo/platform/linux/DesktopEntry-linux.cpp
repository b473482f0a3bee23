// Linux form of the desktop entry's folder and file writing.
#include "platform/DesktopEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tarvo2d {

namespace {

// Makes every prefix ending at a slash, then the whole path, each with mode 0700; folders that
// exist already are skipped. For "/a/b" it tries "/a", then "/a/b". It succeeds only when the path
// ends up a directory, so a file with that name fails.
bool makeFolders(const std::string& path) {
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        partial = path.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        start = slash + 1;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Relative values are ignored. The result is empty when neither variable holds an absolute path.
std::string DesktopEntry::applicationsFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return std::string(dataHome) + "/applications";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share/applications";
    }
    return std::string();
}

bool DesktopEntry::writeTo(const std::string& folder, const Description& description) {
    const std::string content = text(description);
    if (content.empty() || !makeFolders(folder)) {
        return false;
    }
    const std::string target = folder + "/" + fileName(description.scheme);
    // The pid-named sibling sits in the same folder, so the rename replaces the target in one step
    // and readers never see a half-written entry.
    const std::string temporary = target + ".tmp-" + std::to_string(static_cast<long>(getpid()));
    // O_NOFOLLOW makes the open fail on a link at the temporary name instead of writing through
    // it.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            unlink(temporary.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // A failed close can mean lost data, so it blocks the rename. The temporary file is removed on
    // any failure.
    if (::close(fd) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace tarvo2d
