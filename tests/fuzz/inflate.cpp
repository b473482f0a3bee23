// The compressed container and inflate: gzip and zlib streams through
// ArchiveUtils::inflateMemory (with and without a size hint) and the
// enciphered compressed container through inflateQzzBuffer.
#include "FuzzTarget.h"

#include "base/ZipUtils.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Bounded output, so a tiny bomb is refused instead of filling memory.
    tarvo2d::ArchiveUtils::setInflateLimit(size_t(16) * 1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    using tarvo2d::ArchiveUtils;
    unsigned char* out = nullptr;
    ptrdiff_t length = ArchiveUtils::inflateMemory(data, size, &out);
    FUZZ_CHECK(length <= 0 || out != nullptr);
    free(out);
    out = nullptr;
    length = ArchiveUtils::inflateMemoryWithHint(data, size, &out, 16);
    FUZZ_CHECK(length <= 0 || out != nullptr);
    free(out);
    out = nullptr;
    (void)ArchiveUtils::isGZipBuffer(data, size);
    if (ArchiveUtils::isQzzBuffer(data, size)) {
        length = ArchiveUtils::inflateQzzBuffer(data, size, &out);
        FUZZ_CHECK(length <= 0 || out != nullptr);
        free(out);
    }
    return 0;
}
