// Root object and allocation hook of the Spine runtime.
// Every runtime object and buffer is allocated through the process-wide
// SpineExtension; SpineObject routes class-level new/delete through it.
// Needs: nothing but the C library. Thread: main thread only.
#pragma once

#include <cstddef>

namespace spine {

class String;

/// Allocation and file hook. Install one with setInstance before any runtime object exists.
class SpineExtension {
public:
    virtual ~SpineExtension();

    /// The process-wide extension; made on first use (a DefaultSpineExtension). Never deleted.
    static SpineExtension* getInstance();
    /// Replaces the process-wide extension; the previous one is not deleted (ownership stays with the caller).
    static void setInstance(SpineExtension* extension);

    virtual void* allocate(size_t size, const char* file, int line) = 0;
    virtual void* allocateZeroed(size_t size, const char* file, int line) = 0;
    virtual void* reallocate(void* ptr, size_t size, const char* file, int line) = 0;
    virtual void freeMemory(void* ptr, const char* file, int line) = 0;
    /// Reads a whole file into a block from allocate (not terminated); length receives its size. Null on failure.
    virtual char* readWholeFile(const String& path, int* length) = 0;

    template <typename T>
    static T* alloc(size_t count, const char* file, int line) {
        return static_cast<T*>(getInstance()->allocate(sizeof(T) * count, file, line));
    }
    template <typename T>
    static T* calloc(size_t count, const char* file, int line) {
        return static_cast<T*>(getInstance()->allocateZeroed(sizeof(T) * count, file, line));
    }
    template <typename T>
    static T* realloc(T* ptr, size_t count, const char* file, int line) {
        return static_cast<T*>(getInstance()->reallocate(ptr, sizeof(T) * count, file, line));
    }
    template <typename T>
    static void free(T* ptr, const char* file, int line) {
        getInstance()->freeMemory(const_cast<void*>(static_cast<const void*>(ptr)), file, line);
    }

protected:
    SpineExtension() = default;
};

/// The C runtime behind the five hooks: malloc and friends, files read with
/// the C library. The extension in use until another is installed.
class DefaultSpineExtension : public SpineExtension {
public:
    DefaultSpineExtension() = default;
    ~DefaultSpineExtension() override;
    void* allocate(size_t size, const char* file, int line) override;
    void* allocateZeroed(size_t size, const char* file, int line) override;
    void* reallocate(void* ptr, size_t size, const char* file, int line) override;
    void freeMemory(void* ptr, const char* file, int line) override;
    char* readWholeFile(const String& path, int* length) override;
};

/// Polymorphic root: memory comes zero-filled from the extension.
class SpineObject {
public:
    void* operator new(size_t size);
    void* operator new(size_t size, const char* file, int line);
    void* operator new(size_t size, void* where);
    void operator delete(void* p);
    void operator delete(void* p, const char* file, int line);
    void operator delete(void*, void*) {}
    virtual ~SpineObject();
};

}  // namespace spine
