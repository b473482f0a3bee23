// An owned byte buffer with its size: the unit of file contents and payloads.
//
// The bytes come from `malloc` and are freed with `free`, so a buffer can be
// handed in (`adoptBuffer`) or taken out (`takeBuffer`) across C interfaces.
//
// Threads: a Data is a plain value; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo2d {

class Data {
public:
    // A process-wide empty Data, for accessors that must return a reference.
    static const Data Null;

    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    // The bytes (null when empty); owned by this Data, valid until it changes.
    unsigned char* getBytes() const { return _bytes; }
    // Number of bytes.
    int32_t getSize() const { return _size; }

    // Frees the old buffer; when size > 0 copies `size` bytes of `bytes` into
    // a new buffer, otherwise stays empty. `bytes` is only read.
    void copy(const unsigned char* bytes, int32_t size);

    // Frees the old buffer and takes ownership of `bytes`, which must come
    // from malloc (or be null) and hold `size` bytes.
    void adoptBuffer(unsigned char* bytes, int32_t size);

    // Frees the buffer; the Data becomes empty.
    void clear();

    // True when there are no bytes (null pointer or size 0).
    bool isNull() const;

    // Hands the buffer to the caller, who must `free` it; writes the size to
    // `size` when given. The Data becomes empty.
    unsigned char* takeBuffer(int32_t* size = nullptr);

private:
    unsigned char* _bytes = nullptr;
    int32_t _size = 0;
};

}  // namespace tarvo2d
