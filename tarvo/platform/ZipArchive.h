// Zip archives opened for reading where every other file is opened: minizip
// reads the archive through platform::openFileForReading, so the archive's
// path passes the same check (a path the file system cannot name, empty or
// holding a NUL, opens nothing) and is never handed to minizip as a C string.
#pragma once

#include <minizip/unzip.h>

#include <string>

namespace tarvo2d {
namespace platform {

// The archive at `path`, opened for reading; null when the path is refused,
// the file cannot be opened or it is no zip archive. Closed with unzClose.
unzFile openZipArchive(const std::string& path);

}  // namespace platform
}  // namespace tarvo2d
