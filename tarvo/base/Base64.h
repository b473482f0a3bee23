// Base64 decoding (standard alphabet A-Z, a-z, 0-9, "+", "/").
//
// Turns the payload of "data:" URLs into bytes. Characters outside the
// alphabet (white space, line breaks) are skipped; "=" ends the text. An
// incomplete last group is an error, reported on standard error through the
// engine log and counted.
//
// Needs: nothing but the engine log. Threads: any; nothing is shared.
#pragma once

#include <cstddef>

namespace tarvo2d {

// Decodes `inLength` characters of `in` into a block allocated with malloc
// that the caller owns and frees with free(). Returns the decoded length; on
// a decoding error the block is freed, `*out` is null and 0 is returned; on an
// allocation failure `*out` is null and 0 is returned. Empty text gives 0 and
// an allocated (empty) block.
size_t base64Decode(const unsigned char* in, size_t inLength, unsigned char** out);

// The decoding step: writes the bytes of `in` to `out`, which the caller
// owns and which holds `outCapacity` bytes ((inLength / 4) * 3 + 1 always
// suffice), and sets `*outLength` to the number written. Returns the number
// of errors, 0 or 1; output that would not fit counts as an error too.
int base64DecodeInto(const unsigned char* in, size_t inLength, unsigned char* out, size_t outCapacity,
                     size_t* outLength);

}  // namespace tarvo2d
