// Text of scripts as code points for the canvas and labels: UTF-8 decoded
// leniently, so any bytes give something drawable.
// Threads: any.
#pragma once

#include <string>

namespace tarvo2d {

// UTF-8 to code points; each ill-formed sequence becomes U+FFFD.
std::u32string decodeUtf8Lenient(const std::string& text);

}  // namespace tarvo2d
