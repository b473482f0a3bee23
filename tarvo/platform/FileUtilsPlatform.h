// The operating-system calls behind FileUtils.
//
// FileUtils keeps the search logic, the caches and the path rules; everything
// that touches the file system goes through these few functions, so another
// operating system needs only its own implementation of this header
// (platform/linux/FileUtils-linux.cpp here). Paths are UTF-8 with "/".
//
// Threads: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo2d {
namespace platform {

// What a path names, following symbolic links. Anything that exists and is
// not a directory (a device, a pipe) counts as a file.
enum class PathKind { Missing, File, Directory };
PathKind pathKind(const std::string& path);

// True when the path itself (not its target) is a symbolic link. Trailing
// "/" characters are ignored.
bool isSymbolicLink(const std::string& path);

// Size in bytes of what the path names (following links); -1 when it cannot
// be read. Relative paths are relative to the current folder.
int64_t fileSize(const std::string& path);

// One entry of a directory listing.
struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;     // follows a link to its target
    bool isSymbolicLink = false;  // the entry itself is a link
};

// Lists the directory's entries, "." and ".." included, in the file system's
// order, appending them to `entries`. False when the directory cannot be
// opened or an entry cannot be read; the entries read before that stay.
bool readDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);

enum class MakeDirectoryResult { Created, AlreadyExists, Failed };
// Creates one directory (its parent must exist).
MakeDirectoryResult makeDirectory(const std::string& path);

// Removes an empty directory. A symbolic link is not followed (fails).
bool removeEmptyDirectory(const std::string& path);

// Removes a file or a symbolic link (never what the link points to); fails
// for a directory.
bool unlinkEntry(const std::string& path);

// Moves `from` to `to` in one atomic step, replacing a file at `to`. When it
// fails, `to` is untouched.
bool replaceEntry(const std::string& from, const std::string& to);

// Writes `size` bytes to `path` without ever leaving a partial file there:
// the bytes go to a new file in the same folder, which is flushed, closed
// and renamed over `path`. Any short write, flush or close error answers
// false and leaves an existing file at `path` as it was. A replaced file
// keeps its permission bits; a link is followed (the file it names is
// replaced); a device or pipe is written in place.
bool writeFileReplacing(const std::string& path, const void* bytes, size_t size);

// A file opened for reading. Owned by the caller; closes on destruction.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    // Size in bytes, or -1 when it cannot be read.
    virtual int64_t size() = 0;
    // Reads up to `count` bytes into `into`; returns the number read, which
    // is below `count` only at the end of the file or on an error.
    virtual size_t read(void* into, size_t count) = 0;
};
// Opens an existing file (following links) for reading; null on failure.
std::unique_ptr<ReadableFile> openFileForReading(const std::string& path);

// The running executable's full path; empty when it cannot be read.
std::string executablePath();

// The user's data folder without a trailing "/": $XDG_DATA_HOME when it is
// an absolute path, else $HOME/.local/share; empty when neither is known.
std::string userDataHome();

}  // namespace platform
}  // namespace tarvo2d
