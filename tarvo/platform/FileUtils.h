// File access and search paths.
//
// `tarvo2d::FileUtils` is the one way the engine and the game reach the file
// system. Relative resource names are resolved through an ordered list of
// search paths and, inside each, an ordered list of resolution folders, after
// an optional renaming through the filename lookup dictionary; every
// successful resolution is cached. It reads whole files and zip entries,
// writes files (atomically: a saved file is never left half written), lists,
// creates and removes directories, names the user's writable folder and reads
// and writes property lists.
//
// Needs: base/Data.h, base/Value.h, the property-list reader and writer
// (base/PlistIO.h), minizip, and the file-system calls of
// platform/FileUtilsPlatform.h, which every operation (zip archives
// included) goes through. Paths are UTF-8 with "/" separators; a path the
// file system cannot name (one holding a NUL byte) is refused there, so
// every operation answers false, empty or null for it and changes nothing.
//
// Threads: the search paths, resolution folders, lookup dictionary and the
// full-path cache are guarded by a shared mutex, so the image loader's worker
// threads may resolve and read files while the main thread changes them. The
// singleton itself is created and destroyed on the main thread.
#pragma once

#include "base/Data.h"
#include "base/Value.h"

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {

// Destination of `FileUtils::readFileInto`: something that can be resized and
// then written through a pointer to its first byte.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    // Makes room for exactly `size` bytes.
    virtual void resize(size_t size) = 0;
    // The first byte; null when there is no storage.
    virtual void* buffer() const = 0;
};

// Adapts a caller's container; the container must outlive the adapter.
template <typename T>
class ResizableBufferAdapter;

template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* string) : _string(string) {}
    void resize(size_t size) override { _string->resize(size); }
    void* buffer() const override { return &(*_string)[0]; }

private:
    std::string* _string;
};

template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* data) : _data(data) {}
    // Reallocates the Data's block; when that fails (or the size does not
    // fit a Data) the Data is left empty.
    void resize(size_t size) override;
    void* buffer() const override { return _data->getBytes(); }

private:
    Data* _data;
};

class FileUtils {
public:
    // Result of `readFileInto`. No status has the value 4.
    enum class Status { OK = 0, NotExists = 1, OpenFailed = 2, ReadFailed = 3, TooLarge = 5 };

    // The process-wide instance, created (and initialised) on first use; null
    // when initialisation fails. Main thread for the first call.
    static FileUtils* getInstance();
    // Deletes the instance. Main thread, with no other thread using it.
    static void destroyInstance();
    // Deletes the current instance and installs `delegate` (null allowed);
    // the singleton takes ownership of it.
    static void setDelegate(FileUtils* delegate);

    virtual ~FileUtils();

    // Empties the full-path cache.
    virtual void purgeCachedEntries();

    // Whole file through the search paths; empty when nothing was read. After
    // a failed read they hold the bytes read before the failure.
    virtual std::string getStringFromFile(const std::string& filename);
    virtual Data getDataFromFile(const std::string& filename);
    // Reads the resolved file into `buffer` (see Status).
    virtual Status readFileInto(const std::string& filename, ResizableBuffer* buffer);

    // Whole file as a malloc-ed block the caller frees with `free`; null with
    // `size` 0 on any failure. `mode` is ignored.
    virtual unsigned char* readFileBytes(const std::string& filename, const char* mode, int64_t* size);

    // One entry of a zip archive (the archive path is not resolved; the entry
    // name matches exactly) as a malloc-ed block the caller frees; null with
    // `size` 0 when anything fails, and for an entry that is not stored or
    // deflated or whose bytes differ in size or CRC-32 from what the archive
    // records.
    virtual unsigned char* readZipEntry(const std::string& zipFilePath, const std::string& filename,
                                        int64_t* size);

    // The full path of a resource name, or empty when it is found nowhere.
    // Absolute names come back normalised and untested; a name holding a
    // NUL byte is empty. Any thread.
    virtual std::string fullPathForFilename(const std::string& filename);

    // Loads a filename lookup dictionary (plist with "metadata" {"version": 1}
    // and "filenames" {name: new name}); anything else changes nothing.
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    // Replaces the lookup dictionary and empties the cache.
    virtual void setFilenameLookupMap(const ValueMap& filenameLookupMap);

    // The directory of `relativeFile` (through its last "/") + the looked-up
    // name; no search, no existence test.
    virtual std::string fullPathFromRelativeFile(const std::string& filename,
                                                 const std::string& relativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual std::vector<std::string> getSearchResolutionsOrder() const;

    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    // The search paths as probed (relative entries prefixed with the root).
    virtual std::vector<std::string> getSearchPaths() const;
    // The search paths as the caller gave them.
    virtual std::vector<std::string> getOriginalSearchPaths() const;

    // The user's writable folder, ending in "/".
    virtual std::string getWritablePath() const = 0;
    // Stores the path unchanged; an empty path means the computed folder.
    virtual void setWritablePath(const std::string& writablePath);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    // Property lists (dictionary or array root). The readers resolve the name.
    // A write answers true only when the list reads back as given; a list
    // holding a text the format cannot hold (U+0000, not UTF-8) answers
    // false and leaves the file as it was (base/PlistIO.h).
    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    virtual bool writeToFile(const ValueMap& dict, const std::string& fullPath);
    virtual bool writeValueMapToFile(const ValueMap& dict, const std::string& fullPath);
    virtual bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath);
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    // Writes the bytes to `fullPath` through a new file renamed into place;
    // false on any failure, with an existing file left untouched.
    virtual bool writeStringToFile(const std::string& dataStr, const std::string& fullPath);
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);

    // The path as the C runtime's fopen wants it.
    virtual std::string getSuitableFOpen(const std::string& filenameUtf8) const;

    // An absolute name: that file exists; a relative one: it resolves.
    virtual bool isFileExist(const std::string& filename) const;
    // From the last "." of the path to the end, lower-cased ("" when none).
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath) const;

    // Entries of a directory, "." and ".." included; directories end in "/".
    virtual std::vector<std::string> listFiles(const std::string& dirPath) const;
    // Pre-order walk appended to `files`, skipping names that begin with ".".
    virtual void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const;

    virtual bool createDirectory(const std::string& dirPath);
    // Removes a directory and everything in it, each entry by the name its
    // folder's listing gave; symbolic links inside are unlinked, never
    // entered.
    virtual bool removeDirectory(const std::string& dirPath);
    virtual bool removeFile(const std::string& filepath);
    // Atomically moves `oldfullpath` over `newfullpath`.
    virtual bool renameFile(const std::string& oldfullpath, const std::string& newfullpath);
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    // Size of the file (relative paths: from the current folder); 0 when it
    // cannot be read; -1 when it does not fit the result.
    virtual int32_t getFileSize(const std::string& filepath);

    // Non-virtual helpers.
    void addSearchPath(const std::string& path, bool front = false);
    std::string getDefaultResourceRootPath() const;
    void setDefaultResourceRootPath(const std::string& path);
    // Collapses "/./", a final "/." and whole ".." components.
    std::string normalizePath(const std::string& path) const;
    // The part before the last "/", normalised.
    std::string getFileDir(const std::string& path) const;
    Status readFileIntoString(const std::string& filename, std::string* out);
    Status readFileIntoData(const std::string& filename, Data* out);

protected:
    FileUtils();

    virtual bool initialize();
    virtual std::string lookupFilename(const std::string& filename) const;
    virtual bool fileExistsAt(const std::string& filename) const = 0;
    virtual bool directoryExistsAt(const std::string& dirPath) const;
    virtual std::string resolvePathInSearchPath(const std::string& filename, const std::string& resolution,
                                                const std::string& searchPath) const;
    virtual std::string joinDirectoryAndFilename(const std::string& directory,
                                                 const std::string& filename) const;
    virtual void compactValueMap(ValueMap& valueMap) const;
    virtual void compactValueVector(ValueVector& valueVector) const;

    // A consistent copy of the search state, taken under the shared lock.
    struct SearchSnapshot {
        std::vector<std::string> searchPaths;
        std::vector<std::string> resolutions;
        uint64_t generation = 0;
    };
    SearchSnapshot snapshotSearchState() const;
    // Caches `fullPath` under `name` unless the cache was emptied since
    // `generation` was read.
    void cacheFullPath(const std::string& name, const std::string& fullPath, uint64_t generation) const;

    // Guards every field below.
    mutable std::shared_mutex _lock;
    ValueMap _filenameLookupMap;
    std::vector<std::string> _searchResolutionsOrder;
    std::vector<std::string> _searchPathArray;
    std::vector<std::string> _originalSearchPaths;
    std::string _defaultResRootPath;
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    // Counts cache purges, so a resolution that raced a purge is not cached.
    mutable uint64_t _cacheGeneration = 0;
    std::string _writablePath;

private:
    void purgeCacheLocked();
    void setSearchPathsLocked(const std::vector<std::string>& searchPaths);
};

// The desktop form of FileUtils: the root is the executable's folder, the
// writable folder is the user's data folder + the executable's name.
class FileUtilsDesktop : public FileUtils {
public:
    // The executable's folder with a trailing "/"; computed once.
    static const std::string& executableDirectory();

    std::string getWritablePath() const override;
    Status readFileInto(const std::string& filename, ResizableBuffer* buffer) override;
    bool createDirectory(const std::string& dirPath) override;
    bool removeDirectory(const std::string& dirPath) override;
    bool removeFile(const std::string& filepath) override;
    bool renameFile(const std::string& oldfullpath, const std::string& newfullpath) override;
    bool renameFile(const std::string& path, const std::string& oldname, const std::string& name) override;
    int32_t getFileSize(const std::string& filepath) override;

protected:
    friend class FileUtils;
    FileUtilsDesktop() = default;

    bool initialize() override;
    bool fileExistsAt(const std::string& filename) const override;
    bool directoryExistsAt(const std::string& dirPath) const override;
};

class SAXParser;

// Reads the file through FileUtils (search paths apply) and has `parser`
// parse its bytes: false when it is missing or empty, else the parse's
// result.
bool parseXmlFile(SAXParser& parser, const std::string& filename);

}  // namespace tarvo2d
