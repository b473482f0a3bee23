/*
 * Routes every runtime allocation and file read through one process-wide SpineExtension, which is
 * made as a DefaultSpineExtension on first use if none is installed. SpineObject's new and delete
 * both call whichever extension is current at that moment. So an extension has to stay installed
 * from an object's allocation to its release, or a block would be freed by an extension that did
 * not allocate it.
 */
#include "editor-support/spine/SpineObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "editor-support/spine/SpineString.h"

namespace spine {

namespace {
// The installed extension. A null here (never set, or cleared with setInstance(nullptr)) makes the
// next getInstance fall back to s_default.
SpineExtension* s_instance = nullptr;
// The runtime's own extension once made; never deleted (blocks it handed out
// may be freed at any time), and held here after another is installed.
SpineExtension* s_default = nullptr;
}  // namespace

SpineExtension::~SpineExtension() = default;

SpineExtension* SpineExtension::getInstance() {
    if (!s_instance) {
        // Nothing installed: the runtime's own extension (an engine installs
        // its own when it starts).
        if (!s_default) s_default = new DefaultSpineExtension();
        s_instance = s_default;
    }
    return s_instance;
}

void SpineExtension::setInstance(SpineExtension* extension) { s_instance = extension; }

DefaultSpineExtension::~DefaultSpineExtension() = default;

void* DefaultSpineExtension::allocate(size_t size, const char*, int) {
    // Zero bytes give null, not a unique block.
    if (size == 0) return nullptr;
    return ::malloc(size);
}

void* DefaultSpineExtension::allocateZeroed(size_t size, const char*, int) {
    if (size == 0) return nullptr;
    void* p = ::malloc(size);
    if (p) memset(p, 0, size);
    return p;
}

void* DefaultSpineExtension::reallocate(void* ptr, size_t size, const char*, int) {
    if (size == 0) return nullptr;
    if (!ptr) return ::malloc(size);
    return ::realloc(ptr, size);
}

void DefaultSpineExtension::freeMemory(void* ptr, const char*, int) { ::free(ptr); }

char* DefaultSpineExtension::readWholeFile(const String& path, int* length) {
    if (!path.buffer()) return nullptr;
    FILE* file = fopen(path.buffer(), "rb");
    if (!file) return nullptr;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    // Sizes above the int range are refused because the length is reported as an int, and a failed
    // ftell gives -1.
    if (size < 0 || size > 0x7fffffffL) {
        fclose(file);
        return nullptr;
    }
    // The block comes from the current instance rather than from this one, so the caller frees it
    // with the installed extension's freeMemory. An empty file asks for zero bytes, so it returns
    // null.
    char* data = static_cast<char*>(SpineExtension::getInstance()->allocate((size_t)size, __FILE__, __LINE__));
    size_t got = data ? fread(data, 1, (size_t)size, file) : 0;
    fclose(file);
    if (data && got != (size_t)size) {
        SpineExtension::getInstance()->freeMemory(data, __FILE__, __LINE__);
        return nullptr;
    }
    *length = (int)size;
    return data;
}

void* SpineObject::operator new(size_t size) {
    return SpineExtension::getInstance()->allocateZeroed(size, __FILE__, __LINE__);
}

void* SpineObject::operator new(size_t size, const char* file, int line) {
    return SpineExtension::getInstance()->allocateZeroed(size, file, line);
}

void* SpineObject::operator new(size_t, void* where) { return where; }

void SpineObject::operator delete(void* p) { SpineExtension::getInstance()->freeMemory(p, __FILE__, __LINE__); }

void SpineObject::operator delete(void* p, const char* file, int line) {
    SpineExtension::getInstance()->freeMemory(p, file, line);
}

SpineObject::~SpineObject() = default;

}  // namespace spine
