// The operating-system calls behind FileUtils.
//
// FileUtils keeps the search logic, the caches and the path rules; everything
// that touches the file system goes through these few functions, so another
// operating system needs only its own implementation of this header
// (platform/linux/FileUtils-linux.cpp here). Paths are UTF-8 with "/".
//
// Every path given to these functions passes one check before any call that
// takes it: a path the file system cannot name (`isSystemPath` false: empty,
// or holding a NUL byte, which would cut the name short so that the call
// acted on another file) is refused, with the function's failure answer and
// nothing touched. A function that makes several calls (creating a path's
// folders, removing a tree) checks its whole path before the first.
//
// Threads: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarvo2d {
namespace platform {

// Whether the file system can name the path: not empty, and no NUL byte.
bool isSystemPath(const std::string& path);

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

// Creates every missing directory along the path, splitting it at every
// "/" and backslash. True when the path already names something (even a
// file) or every missing directory was made; false at the first directory
// that cannot be made (those made before it stay).
bool makeDirectoryPath(const std::string& path);

// Removes the directory and everything in it, and answers whether all of it
// went. A symbolic link at `path` is removed itself. Inside, each entry is
// removed by the name it was listed under, relative to the open directory
// that listed it: links are unlinked, never followed, a sub-directory is
// opened without following links before it is emptied, and "." and ".." are
// skipped, so no name can lead the walk back to a directory it is already
// in. It stops at the first failure. When the directory cannot be listed,
// the answer is whether it can be removed as an empty one.
bool removeDirectoryTree(const std::string& path);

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
    // Moves the read position to `offset` bytes from the start; false when
    // it cannot.
    virtual bool seek(int64_t offset) = 0;
    // The read position, or -1 when it cannot be read.
    virtual int64_t tell() = 0;
};
// Opens an existing file (following links) for reading; null on failure.
std::unique_ptr<ReadableFile> openFileForReading(const std::string& path);

// Opens a C stream on the file as std::fopen does with `mode` ("rb", "wb",
// "ab", ...), for code that reads or writes a file itself (downloads, hot
// update, decoders, logs). Null when the path is refused or the open fails
// (errno then says why). The caller closes it with std::fclose.
std::FILE* openFile(const std::string& path, const char* mode);

// The running executable's full path; empty when it cannot be read.
std::string executablePath();

// The user's data folder without a trailing "/": $XDG_DATA_HOME when it is
// an absolute path, else $HOME/.local/share; empty when neither is known.
std::string userDataHome();

}  // namespace platform
}  // namespace tarvo2d
