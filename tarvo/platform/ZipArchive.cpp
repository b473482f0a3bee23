#include "platform/ZipArchive.h"

#include "platform/FileUtilsPlatform.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarvo2d {

namespace {

// minizip's file callbacks over platform::ReadableFile, so that the archive
// is opened where every other file is. The "file name" minizip passes to the
// open callback is the std::string given to unzOpen2_64.
voidpf ZCALLBACK zipOpen(voidpf /*opaque*/, const void* filename, int mode) {
    if (filename == nullptr || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    return platform::openFileForReading(*static_cast<const std::string*>(filename)).release();
}

uLong ZCALLBACK zipRead(voidpf /*opaque*/, voidpf stream, void* buf, uLong size) {
    return static_cast<uLong>(static_cast<platform::ReadableFile*>(stream)->read(buf, size));
}

uLong ZCALLBACK zipWrite(voidpf /*opaque*/, voidpf /*stream*/, const void* /*buf*/, uLong /*size*/) {
    return 0;
}

ZPOS64_T ZCALLBACK zipTell(voidpf /*opaque*/, voidpf stream) {
    const int64_t position = static_cast<platform::ReadableFile*>(stream)->tell();
    return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

// Where minizip first placed an archive's stream from the start while
// readCurrentZipEntry asked it for the current entry's information: minizip
// begins that read by placing the stream at the entry's central directory
// record, so this names the archive's stream and the record's place in the
// file. One per thread: an archive is read on one thread at a time.
struct RecordPlacement {
    bool armed = false;
    platform::ReadableFile* file = nullptr;
    int64_t at = -1;
};
thread_local RecordPlacement t_recordPlacement;

long ZCALLBACK zipSeek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    auto* file = static_cast<platform::ReadableFile*>(stream);
    int64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        base = file->tell();
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        base = file->size();
    } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
        return -1;
    }
    if (base < 0 || offset > static_cast<ZPOS64_T>(INT64_MAX - base)) {
        return -1;
    }
    const int64_t to = base + static_cast<int64_t>(offset);
    RecordPlacement& placement = t_recordPlacement;
    if (origin == ZLIB_FILEFUNC_SEEK_SET && placement.armed && placement.file == nullptr) {
        placement.file = file;
        placement.at = to;
    }
    return file->seek(to) ? 0 : -1;
}

int ZCALLBACK zipClose(voidpf /*opaque*/, voidpf stream) {
    delete static_cast<platform::ReadableFile*>(stream);
    return 0;
}

int ZCALLBACK zipError(voidpf /*opaque*/, voidpf /*stream*/) {
    return 0;
}

zlib_filefunc64_def zipReadingThroughPlatform() {
    zlib_filefunc64_def files{};
    files.zopen64_file = zipOpen;
    files.zread_file = zipRead;
    files.zwrite_file = zipWrite;
    files.ztell64_file = zipTell;
    files.zseek64_file = zipSeek;
    files.zclose_file = zipClose;
    files.zerror_file = zipError;
    files.opaque = nullptr;
    return files;
}

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(le16(p)) | static_cast<uint32_t>(le16(p + 2)) << 16;
}

uint64_t le64(const unsigned char* p) {
    return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

bool readAt(platform::ReadableFile& file, uint64_t at, unsigned char* into, size_t count) {
    return at <= static_cast<uint64_t>(INT64_MAX) && file.seek(static_cast<int64_t>(at)) &&
           file.read(into, count) == count;
}

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr size_t kCentralRecordSize = 46;
constexpr size_t kLocalHeaderSize = 30;

// What the central directory record of an entry says about it.
struct CentralRecord {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeader = 0;
    uint16_t nameLength = 0;
};

// Gives the record the values its zip64 extended information field (header
// 0x0001) holds: each size or offset whose 32-bit field is all ones, and the
// disk when its 16-bit field is, follow one another in the field in this
// order, only those so marked: uncompressed size, compressed size, local
// header offset (8 bytes each), disk (4 bytes). The extra field is read only
// when a value is marked. False when one is and the zip64 field is missing
// or too short for the marked values, when there are two zip64 fields, or
// when a sub-field runs past the end of the extra field: the record cannot
// be trusted. Fewer than 4 bytes left after the last sub-field are padding.
bool applyZip64Field(const unsigned char* extra, size_t length, uint16_t disk, CentralRecord& record) {
    const bool uncompressed = record.uncompressedSize == kAllOnes;
    const bool compressed = record.compressedSize == kAllOnes;
    const bool offset = record.localHeader == kAllOnes;
    const bool diskMarked = disk == 0xFFFF;
    if (!uncompressed && !compressed && !offset && !diskMarked) {
        return true;
    }
    const unsigned char* field = nullptr;
    size_t fieldLength = 0;
    size_t at = 0;
    while (length - at >= 4) {
        const uint16_t id = le16(extra + at);
        const size_t size = le16(extra + at + 2);
        if (size > length - at - 4) {
            return false;
        }
        if (id == 0x0001) {
            if (field != nullptr) {
                return false;
            }
            field = extra + at + 4;
            fieldLength = size;
        }
        at += 4 + size;
    }
    const size_t needed = 8 * (size_t{uncompressed} + size_t{compressed} + size_t{offset}) + 4 * size_t{diskMarked};
    if (field == nullptr || fieldLength < needed) {
        return false;
    }
    if (uncompressed) {
        record.uncompressedSize = le64(field);
        field += 8;
    }
    if (compressed) {
        record.compressedSize = le64(field);
        field += 8;
    }
    if (offset) {
        record.localHeader = le64(field);
    }
    // The disk is not needed: minizip opens single-disk archives only.
    return true;
}

// Reads the central directory record at `at` and checks that it is the one
// minizip described in `info`.
bool readCentralRecord(platform::ReadableFile& file, uint64_t at, const unz_file_info64& info, CentralRecord& record) {
    unsigned char fixed[kCentralRecordSize];
    if (!readAt(file, at, fixed, sizeof fixed) || le32(fixed) != 0x02014b50) {
        return false;
    }
    record.flags = le16(fixed + 8);
    record.method = le16(fixed + 10);
    record.crc = le32(fixed + 16);
    record.compressedSize = le32(fixed + 20);
    record.uncompressedSize = le32(fixed + 24);
    record.nameLength = le16(fixed + 28);
    const uint16_t extraLength = le16(fixed + 30);
    const uint16_t disk = le16(fixed + 34);
    record.localHeader = le32(fixed + 42);
    if (record.flags != info.flag || record.method != info.compression_method || record.crc != info.crc ||
        record.nameLength != info.size_filename || extraLength != info.size_file_extra) {
        return false;
    }
    std::vector<unsigned char> extra(extraLength);
    return readAt(file, at + kCentralRecordSize + record.nameLength, extra.data(), extra.size()) &&
           applyZip64Field(extra.data(), extra.size(), disk, record);
}

// The place of the entry's data after its local header, which must agree
// with the central record as minizip checks it when it opens an entry: same
// method and name length, and, unless the sizes follow the data (flag bit
// 3), the same CRC-32 and the same sizes where they are not all ones.
bool findEntryData(platform::ReadableFile& file, uint64_t localHeader, const CentralRecord& record,
                   uint64_t& data) {
    unsigned char fixed[kLocalHeaderSize];
    if (!readAt(file, localHeader, fixed, sizeof fixed) || le32(fixed) != 0x04034b50 ||
        le16(fixed + 8) != record.method || le16(fixed + 26) != record.nameLength) {
        return false;
    }
    if ((le16(fixed + 6) & 8) == 0) {
        const uint32_t compressed = le32(fixed + 18);
        const uint32_t uncompressed = le32(fixed + 22);
        if (le32(fixed + 14) != record.crc || (compressed != kAllOnes && compressed != record.compressedSize) ||
            (uncompressed != kAllOnes && uncompressed != record.uncompressedSize)) {
            return false;
        }
    }
    data = localHeader + kLocalHeaderSize + record.nameLength + le16(fixed + 28);
    return true;
}

// Ends an inflater when it goes out of scope; none when null.
struct InflateEnd {
    z_stream* stream;
    ~InflateEnd() {
        if (stream != nullptr) {
            inflateEnd(stream);
        }
    }
};

}  // namespace

namespace platform {

unzFile openZipArchive(const std::string& path) {
    if (!isSystemPath(path)) {
        return nullptr;
    }
    zlib_filefunc64_def files = zipReadingThroughPlatform();
    // The path goes to the open callback as it is, never as a C string;
    // minizip keeps no pointer to it once the archive is open.
    return unzOpen2_64(&path, &files);
}

bool readCurrentZipEntry(unzFile zip, const std::function<bool(uint64_t size)>& start,
                         const std::function<bool(const unsigned char* bytes, size_t count)>& take) {
    if (zip == nullptr) {
        return false;
    }
    // minizip lists and finds the entries, but its entry reading is not used:
    // it applies no zip64 field (it compares each 32-bit field with
    // (unsigned long)-1, 64 bits wide here, which no 32-bit value equals), so
    // for such an entry it would report a size of 0xFFFFFFFF, look for the
    // local header at offset 0xFFFFFFFF, and read at most 0xFFFFFFFF bytes.
    // The entry's central directory record is read again here, where
    // minizip's read of the entry's information placed the archive's stream.
    unz_file_info64 info;
    t_recordPlacement = RecordPlacement{true, nullptr, -1};
    const int described = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    const RecordPlacement placement = t_recordPlacement;
    t_recordPlacement = RecordPlacement{};
    if (described != UNZ_OK || placement.file == nullptr) {
        return false;
    }
    // Only stored and deflated entries are read: zlib inflates no other
    // method (bzip2 fails here rather than handing out compressed bytes).
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        return false;
    }
    platform::ReadableFile& file = *placement.file;
    CentralRecord record;
    // The record's offsets count from the archive's start, which follows
    // whatever bytes precede it in the file.
    const ZPOS64_T recorded = unzGetOffset64(zip);
    if (placement.at < 0 || static_cast<uint64_t>(placement.at) < recorded ||
        !readCentralRecord(file, static_cast<uint64_t>(placement.at), info, record)) {
        return false;
    }
    const uint64_t before = static_cast<uint64_t>(placement.at) - recorded;
    uint64_t data = 0;
    if (record.localHeader > UINT64_MAX - before || !findEntryData(file, record.localHeader + before, record, data) ||
        !start(record.uncompressedSize)) {
        return false;
    }

    // As minizip reads an entry: never more than the recorded compressed
    // size from the file, never more than the recorded size handed out, and
    // a deflate stream ends where it says or at the recorded size.
    if (data > static_cast<uint64_t>(INT64_MAX) || !file.seek(static_cast<int64_t>(data))) {
        return false;
    }
    const bool stored = record.method == 0;
    z_stream inflater{};
    if (!stored && inflateInit2(&inflater, -MAX_WBITS) != Z_OK) {
        return false;
    }
    const InflateEnd inflaterEnd{stored ? nullptr : &inflater};
    unsigned char input[8192];
    unsigned char output[8192];
    uint64_t unread = record.compressedSize;
    uint64_t got = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    bool ended = false;
    while (!ended && got < record.uncompressedSize) {
        const auto wanted = static_cast<size_t>(std::min<uint64_t>(sizeof output, record.uncompressedSize - got));
        size_t produced = 0;
        if (stored) {
            produced = static_cast<size_t>(std::min<uint64_t>(wanted, unread));
            if (produced == 0 || file.read(output, produced) != produced) {
                return false;
            }
            unread -= produced;
        } else {
            if (inflater.avail_in == 0 && unread > 0) {
                const auto count = static_cast<size_t>(std::min<uint64_t>(sizeof input, unread));
                if (file.read(input, count) != count) {
                    return false;
                }
                unread -= count;
                inflater.next_in = input;
                inflater.avail_in = static_cast<uInt>(count);
            }
            inflater.next_out = output;
            inflater.avail_out = static_cast<uInt>(wanted);
            const int result = inflate(&inflater, Z_SYNC_FLUSH);
            // Z_BUF_ERROR: the compressed bytes ended before the stream did.
            if (result != Z_OK && result != Z_STREAM_END) {
                return false;
            }
            ended = result == Z_STREAM_END;
            produced = wanted - inflater.avail_out;
        }
        if (produced > 0 && !take(output, produced)) {
            return false;
        }
        crc = crc32(crc, output, static_cast<uInt>(produced));
        got += produced;
    }
    return got == record.uncompressedSize && crc == record.crc;
}

}  // namespace platform

}  // namespace tarvo2d
