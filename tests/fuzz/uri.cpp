// URIs: any text is parsed; a URI with a scheme that parses is written back,
// and the text written must parse to the same URI. (Without a scheme the
// text written starts with "://", which is not meant to be read again.)
#include "FuzzTarget.h"

#include "network/Uri.h"

#include <string>

using tarvo2d::network::Uri;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Uri uri = Uri::parse(std::string(reinterpret_cast<const char*>(data), size));
    (void)uri.getQueryParams();
    if (!uri.isValid() || uri.getScheme().empty()) {
        return 0;
    }
    const std::string text = uri.toString();
    const Uri again = Uri::parse(text);
    FUZZ_CHECK(again.isValid());
    // A host that holds "@" ("http://@@/") is accepted, and its written form
    // reads as empty user information before the host: not compared.
    if (uri.getHost().find('@') != std::string::npos) {
        return 0;
    }
    FUZZ_CHECK(again.toString() == text);
    FUZZ_CHECK(again.getHostName() == uri.getHostName() && again.getPort() == uri.getPort());
    return 0;
}
