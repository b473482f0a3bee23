// The lowercase hex MD5 of some bytes, as the hot-update manifests list
// them, for the hot-update tests. Header only.
#pragma once

#include <openssl/evp.h>

#include <cstdio>
#include <string>

namespace tarvo_test {

inline std::string md5(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

}  // namespace tarvo_test
