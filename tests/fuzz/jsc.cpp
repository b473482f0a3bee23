// Compiled scripts (.jsc): XXTEA deciphering with the script key, then
// gunzip when the result is gzip data, as the script loader reads them. The
// first byte chooses: the input as a file (almost always refused), or the
// rest enciphered first so the deciphered bytes reach the inflater.
#include "FuzzTarget.h"

#include "base/ZipUtils.h"
#include "base/xxtea.h"
#include "platform/Log.h"

#include <cstring>

namespace {
const unsigned char kKey[] = "fuzz-script-key!";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarvo2d::ArchiveUtils::setInflateLimit(size_t(16) * 1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    if (size == 0) {
        return 0;
    }
    const bool encipherFirst = (data[0] & 1) != 0;
    const unsigned char* file = data + 1;
    xxtea_long fileLength = static_cast<xxtea_long>(size - 1);
    unsigned char* enciphered = nullptr;
    if (encipherFirst) {
        xxtea_long length = 0;
        enciphered = xxtea_encrypt(file, fileLength, kKey, 16, &length);
        if (enciphered == nullptr) {
            return 0;
        }
        file = enciphered;
        fileLength = length;
    }
    xxtea_long plainLength = 0;
    unsigned char* plain = xxtea_decrypt(file, fileLength, kKey, 16, &plainLength);
    if (encipherFirst) {
        FUZZ_CHECK(size - 1 == 0 || (plain != nullptr && plainLength == size - 1 &&
                                     memcmp(plain, data + 1, size - 1) == 0));
    }
    if (plain != nullptr && tarvo2d::ArchiveUtils::isGZipBuffer(plain, plainLength)) {
        unsigned char* inflated = nullptr;
        tarvo2d::ArchiveUtils::inflateMemory(plain, plainLength, &inflated);
        free(inflated);
    }
    free(plain);
    free(enciphered);
    return 0;
}
