// Zip archives opened for reading where every other file is opened: minizip
// reads the archive through platform::openFileForReading, so the archive's
// path passes the same check (a path the file system cannot name, empty or
// holding a NUL, opens nothing) and is never handed to minizip as a C string.
// Every reader of an entry reads it through readCurrentZipEntry, which hands
// out nothing as a whole entry but the entry its central directory records,
// zip64 sizes and offsets included.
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

// Reads the entry `zip` (opened by openZipArchive) stands at. Its sizes and
// the place of its local header are those of its central directory record,
// where each 32-bit field of all ones takes its value from the record's
// zip64 extended information field; a record whose zip64 field is missing,
// too short for those values, given twice, or whose extra field is cut
// fails. When the entry is stored or deflated and its local header agrees
// with the record, `start` is called once with the recorded size, then
// `take` with the entry's bytes in pieces of at most 8192 bytes, never more
// in all than that size; either may answer false to stop. True only when the
// whole entry was read and it has exactly the recorded size and CRC-32. On
// false, what `take` was given is not the entry. The archive stays at the
// same entry. The callbacks run on the calling thread and are not kept.
bool readCurrentZipEntry(unzFile zip, const std::function<bool(uint64_t size)>& start,
                         const std::function<bool(const unsigned char* bytes, size_t count)>& take);

}  // namespace platform
}  // namespace tarvo2d
