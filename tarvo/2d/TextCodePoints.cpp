/*
 * Decodes UTF-8 into code points, one lead byte at a time. ASCII bytes are copied through
 * unchanged. Bytes that are not valid lead bytes, truncated or broken sequences, overlong forms,
 * surrogates and values above U+10FFFF each come out as a single U+FFFD.
 */
#include "2d/TextCodePoints.h"

#include <algorithm>

namespace tarvo2d {

std::u32string decodeUtf8Lenient(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (s[j] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[j] & 0x3F);
        }
        // Worked cases: `E2 82` at the end of the text fails on the missing byte, so both bytes
        // are consumed and one U+FFFD is emitted. `C0 80` decodes to 0, which is below min 0x80,
        // giving one U+FFFD for both bytes. `ED A0 80` decodes to the surrogate 0xD800, giving one
        // U+FFFD for three bytes.
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i = ok ? j : std::max(j, i + 1);
            continue;
        }
        out.push_back(c);
        i = j;
    }
    return out;
}

}  // namespace tarvo2d
