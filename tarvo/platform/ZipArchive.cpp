#include "platform/ZipArchive.h"

#include "platform/FileUtilsPlatform.h"

#include <zlib.h>

#include <cstdint>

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
    return file->seek(base + static_cast<int64_t>(offset)) ? 0 : -1;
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
    unz_file_info64 info;
    if (zip == nullptr || unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    // Only stored and deflated entries are inflated here. minizip opens an
    // entry of another method it knows but was built without (bzip2) raw,
    // and would hand out its compressed bytes as the entry.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        return false;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        return false;
    }
    if (!start(info.uncompressed_size)) {
        unzCloseCurrentFile(zip);
        return false;
    }
    unsigned char buffer[8192];
    uint64_t got = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        const auto count = static_cast<size_t>(n);
        if (count > info.uncompressed_size - got || !take(buffer, count)) {
            ok = false;
            break;
        }
        crc = crc32(crc, buffer, static_cast<uInt>(count));
        got += count;
    }
    // minizip checks the checksum on closing only when it read the declared
    // size through its inflater: a short entry would pass. Both are checked
    // here against the central directory, whatever minizip did.
    ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
    return ok && got == info.uncompressed_size && crc == info.crc;
}

}  // namespace platform

}  // namespace tarvo2d
