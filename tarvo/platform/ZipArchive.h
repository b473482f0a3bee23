// Zip archives opened for reading where every other file is opened: minizip
// reads the archive through platform::openFileForReading, so the archive's
// path passes the same check (a path the file system cannot name, empty or
// holding a NUL, opens nothing) and is never handed to minizip as a C string.
// Every reader of an entry reads it through readCurrentZipEntry, which hands
// out nothing as a whole entry but the entry its central directory records.
#pragma once

#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tarvo2d {
namespace platform {

// The archive at `path`, opened for reading; null when the path is refused,
// the file cannot be opened or it is no zip archive. Closed with unzClose.
unzFile openZipArchive(const std::string& path);

// Reads the entry `zip` stands at. When the entry is stored or deflated and
// opens, `start` is called once with the size the central directory records,
// then `take` with the entry's bytes in pieces of at most 8192 bytes, never
// more in all than that size; either may answer false to stop. True only
// when the whole entry was read and it has exactly the recorded size and
// CRC-32. On false, what `take` was given is not the entry. The entry is
// closed again in every case; the archive stays at the same entry. The
// callbacks run on the calling thread and are not kept.
bool readCurrentZipEntry(unzFile zip, const std::function<bool(uint64_t size)>& start,
                         const std::function<bool(const unsigned char* bytes, size_t count)>& take);

}  // namespace platform
}  // namespace tarvo2d
