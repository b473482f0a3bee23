// Zip entries: the archive is the input (in an anonymous memory file); a
// few entry names are read through FileUtils::readZipEntry.
#include "FuzzTarget.h"

#include "platform/FileUtils.h"
#include "platform/Log.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    const int fd = memfd_create("fuzz-zip", 0);
    FUZZ_CHECK(fd >= 0);
    size_t written = 0;
    while (written < size) {
        // A write may take fewer bytes than asked, so the loop writes the rest; requiring n > 0
        // stops on an error instead of looping forever.
        const ssize_t n = write(fd, data + written, size - written);
        FUZZ_CHECK(n > 0);
        written += static_cast<size_t>(n);
    }
    // The memory file has no path on disk, so readZipEntry opens it through this process's
    // descriptor link.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (const char* name : {"a", "a.txt", "project.manifest", "dir/b.png", ""}) {
        int64_t length = 0;
        unsigned char* bytes = tarvo2d::FileUtils::getInstance()->readZipEntry(path, name, &length);
        // Only a null buffer with a nonzero length fails; a buffer with length 0 passes as an
        // empty entry.
        FUZZ_CHECK((bytes == nullptr) == (length == 0) || (bytes != nullptr && length == 0));
        if (bytes != nullptr && length > 0) {
            // Reading the last byte through a volatile lets a sanitizer confirm the buffer really
            // spans length bytes.
            volatile unsigned char last = bytes[length - 1];
            (void)last;
        }
        free(bytes);
    }
    close(fd);
    return 0;
}
