/* XXTEA (Corrected Block TEA) over byte strings.
 *
 * Deciphers compiled script files for the script loader. The executable
 * exports both functions by these plain C names.
 *
 * Key: exactly 16 bytes are used; a shorter key is padded with zero bytes,
 * a longer one contributes its first 16. Bytes map to 32-bit words
 * little-endian. Encryption appends one word holding the data length, so
 * decryption can check it: a wrong key or damaged data gives null.
 *
 * Needs: nothing. Threads: any; nothing is shared.
 */
#ifndef TARVO_BASE_XXTEA_H
#define TARVO_BASE_XXTEA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t xxtea_long;

#if defined(_WIN32)
#define TARVO_XXTEA_EXPORT __declspec(dllexport)
#else
#define TARVO_XXTEA_EXPORT __attribute__((visibility("default")))
#endif

/* Enciphers `data_len` bytes with `key`. Returns a block allocated with
 * malloc that the caller frees: 4 x (ceil(data_len / 4) + 1) bytes, followed
 * by one NUL byte that `*ret_length` does not count. `*ret_length` is set to
 * 0 first. Null with length 0 when memory runs out or the result would not
 * fit a 32-bit length. */
TARVO_XXTEA_EXPORT unsigned char* xxtea_encrypt(const unsigned char* data, xxtea_long data_len,
                                                const unsigned char* key, xxtea_long key_len,
                                                xxtea_long* ret_length);

/* Deciphers what `xxtea_encrypt` produced. Returns a block allocated with
 * malloc that the caller frees, holding the original bytes followed by one
 * NUL byte that `*ret_length` does not count; `*ret_length` is set to 0 first.
 * Null with length 0 for empty data, a wrong key or damaged data. */
TARVO_XXTEA_EXPORT unsigned char* xxtea_decrypt(const unsigned char* data, xxtea_long data_len,
                                                const unsigned char* key, xxtea_long key_len,
                                                xxtea_long* ret_length);

#ifdef __cplusplus
}
#endif

#endif /* TARVO_BASE_XXTEA_H */
