/*
 * Resolves resource names to file paths and reads, writes, lists and removes files for the engine,
 * behind one process-wide FileUtils object that getInstance builds as a FileUtilsDesktop. A
 * relative name is tried in every search path, and within each path in every resolution folder, in
 * order; the first existing file wins and is remembered in a path cache. The cache, the search
 * lists, the alias map and the roots share one reader-writer lock, and every change to what a name
 * could resolve to bumps a generation so that a probe begun earlier cannot store a stale answer.
 * Reads fill a ResizableBuffer through readOpenFile, and the desktop class supplies the real
 * file-system checks and operations that the base class answers with false or 0.
 */
#include "platform/FileUtils.h"

#include "base/PlistIO.h"
#include "platform/FileUtilsPlatform.h"
#include "platform/ZipArchive.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tarvo2d {

namespace {

// Created lazily by getInstance and replaced or deleted only through setDelegate and
// destroyInstance.
FileUtils* s_sharedFileUtils = nullptr;
// Process-wide rather than per object, so the flag survives setDelegate swapping the instance.
std::atomic<bool> s_popupNotify{false};

bool endsWithSlash(const std::string& path) {
    return !path.empty() && path.back() == '/';
}

}  // namespace

// ---------------------------------------------------------------------------
// ResizableBufferAdapter<Data>

void ResizableBufferAdapter<Data>::resize(size_t size) {
    // Same size returns early, so the block is not taken out and reallocated for nothing.
    if (static_cast<size_t>(_data->getSize()) == size) {
        return;
    }
    // The block is taken out of the Data first; every path below either hands a block back through
    // adoptBuffer or frees it, leaving the Data with no block, which readOpenFile reports as
    // TooLarge.
    int32_t oldSize = 0;
    unsigned char* old = _data->takeBuffer(&oldSize);
    // Data counts its size in an int32_t, so anything past INT32_MAX cannot be adopted.
    if (size > static_cast<size_t>(INT32_MAX)) {
        free(old);
        return;
    }
    if (size == 0) {
        free(old);
        return;
    }
    // realloc keeps the old bytes up to the smaller size: a 10-byte Data resized to 4 keeps its
    // first 4 bytes.
    auto* grown = static_cast<unsigned char*>(realloc(old, size));
    if (grown == nullptr) {
        free(old);
        return;
    }
    _data->adoptBuffer(grown, static_cast<int32_t>(size));
}

// ---------------------------------------------------------------------------
// Singleton

FileUtils* FileUtils::getInstance() {
    // Only a successful initialize publishes the object; on failure later calls try again from
    // scratch.
    if (s_sharedFileUtils == nullptr) {
        auto* created = new FileUtilsDesktop();
        s_sharedFileUtils = created;
        if (!created->initialize()) {
            delete created;
            s_sharedFileUtils = nullptr;
        }
    }
    return s_sharedFileUtils;
}

void FileUtils::destroyInstance() {
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

void FileUtils::setDelegate(FileUtils* delegate) {
    // The current instance is deleted and the given one is owned from now on; passing null leaves
    // getInstance to build a fresh desktop instance next time.
    delete s_sharedFileUtils;
    s_sharedFileUtils = delegate;
}

FileUtils::FileUtils() = default;
FileUtils::~FileUtils() = default;

bool FileUtils::initialize() {
    std::unique_lock<std::shared_mutex> lock(_lock);
    // The root is pushed as it stands at this moment, so a subclass must set _defaultResRootPath
    // before calling this, as FileUtilsDesktop::initialize does.
    _searchPathArray.push_back(_defaultResRootPath);
    // The empty resolution means the name is tried with no resolution folder at all.
    _searchResolutionsOrder.push_back("");
    return true;
}

// ---------------------------------------------------------------------------
// Cache and search state

void FileUtils::purgeCacheLocked() {
    // Callers must already hold _lock exclusively.
    _fullPathCache.clear();
    // Any probe that snapshotted the old generation will now have its cacheFullPath refused.
    ++_cacheGeneration;
}

void FileUtils::purgeCachedEntries() {
    std::unique_lock<std::shared_mutex> lock(_lock);
    purgeCacheLocked();
}

FileUtils::SearchSnapshot FileUtils::snapshotSearchState() const {
    std::shared_lock<std::shared_mutex> lock(_lock);
    SearchSnapshot snapshot;
    snapshot.searchPaths = _searchPathArray;
    snapshot.resolutions = _searchResolutionsOrder;
    snapshot.generation = _cacheGeneration;
    return snapshot;
}

void FileUtils::cacheFullPath(const std::string& name, const std::string& fullPath, uint64_t generation) const {
    std::unique_lock<std::shared_mutex> lock(_lock);
    // A purge between the snapshot and now means the path was found under old settings, so it is
    // dropped rather than cached.
    if (generation == _cacheGeneration) {
        _fullPathCache[name] = fullPath;
    }
}

std::string FileUtils::lookupFilename(const std::string& filename) const {
    std::shared_lock<std::shared_mutex> lock(_lock);
    // Aliases come from setFilenameLookupMap; a name without an alias is searched as given.
    auto it = _filenameLookupMap.find(filename);
    if (it == _filenameLookupMap.end()) {
        return filename;
    }
    return it->second.asString();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) {
    // A name the file system cannot hold resolves nowhere, also for the
    // callers that open the resolved path themselves (audio decoders, fonts).
    if (!platform::isSystemPath(filename)) {
        return std::string();
    }
    if (isAbsolutePath(filename)) {
        // Absolute names skip the search and the cache, and need not exist.
        return normalizePath(filename);
    }
    {
        std::shared_lock<std::shared_mutex> lock(_lock);
        // Entries are keyed by the name as the caller gave it, before alias lookup.
        auto it = _fullPathCache.find(filename);
        if (it != _fullPathCache.end()) {
            return it->second;
        }
    }
    // Probe without the lock held: the probes touch the file system.
    const SearchSnapshot state = snapshotSearchState();
    const std::string newFilename = lookupFilename(filename);
    // Search paths are the outer loop: every resolution of the first path is tried before the
    // second path, so an earlier path beats a better resolution in a later one.
    for (const std::string& searchPath : state.searchPaths) {
        for (const std::string& resolution : state.resolutions) {
            std::string fullPath = resolvePathInSearchPath(newFilename, resolution, searchPath);
            if (!fullPath.empty()) {
                cacheFullPath(filename, fullPath, state.generation);
                return fullPath;
            }
        }
    }
    // Misses are not cached, so a file that appears later is found on the next call.
    return std::string();
}

// The resolution folder goes between the name's own folder and its file name: "img/a.png" with
// resolution "hd/" in "/res/" is tried as "/res/img/hd/a.png".
std::string FileUtils::resolvePathInSearchPath(const std::string& filename, const std::string& resolution,
                                               const std::string& searchPath) const {
    std::string directory;
    std::string file = filename;
    const size_t slash = filename.find_last_of('/');
    if (slash != std::string::npos) {
        directory = filename.substr(0, slash + 1);
        file = filename.substr(slash + 1);
    }
    return joinDirectoryAndFilename(searchPath + directory + resolution, file);
}

std::string FileUtils::joinDirectoryAndFilename(const std::string& directory, const std::string& filename) const {
    std::string path = directory;
    // A slash is added only when missing, so "a" and "a/" both give "a/file".
    if (!directory.empty() && directory.back() != '/') {
        path += '/';
    }
    path += filename;
    path = normalizePath(path);
    // fileExistsAt takes _lock itself, so this must run with no lock held.
    return fileExistsAt(path) ? path : std::string();
}

// The file must be a property list whose "metadata" map has version 1 and whose "filenames" map
// holds the aliases; anything else leaves the current aliases in place.
void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return;
    }
    const ValueMap dict = getValueMapFromFile(fullPath);
    if (dict.empty()) {
        return;
    }
    auto metadata = dict.find("metadata");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) {
        return;
    }
    const ValueMap& meta = metadata->second.asValueMap();
    auto version = meta.find("version");
    // asInt on a non-number is left to Value; only a value of exactly 1 is accepted.
    if (version == meta.end() || version->second.asInt() != 1) {
        return;
    }
    auto filenames = dict.find("filenames");
    if (filenames == dict.end() || filenames->second.getType() != Value::Type::MAP) {
        return;
    }
    setFilenameLookupMap(filenames->second.asValueMap());
}

void FileUtils::setFilenameLookupMap(const ValueMap& filenameLookupMap) {
    // The copy is made before locking so readers are not held up by it.
    ValueMap copy = filenameLookupMap;
    std::unique_lock<std::shared_mutex> lock(_lock);
    // Cached paths were found under the old aliases and may now be wrong.
    purgeCacheLocked();
    _filenameLookupMap = std::move(copy);
}

// Neither checks that the file exists nor consults the search paths: "ui/menu.plist" and "a.png"
// give "ui/a.png", and a relativeFile without a slash gives the aliased name alone.
std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) {
    const size_t slash = relativeFile.find_last_of('/');
    const std::string directory = slash == std::string::npos ? std::string() : relativeFile.substr(0, slash + 1);
    return directory + lookupFilename(filename);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder) {
    std::unique_lock<std::shared_mutex> lock(_lock);
    // The comparison is with the list as given, before slashes and the empty entry are added.
    if (searchResolutionsOrder == _searchResolutionsOrder) {
        return;
    }
    purgeCacheLocked();
    _searchResolutionsOrder.clear();
    bool hasEmpty = false;
    // Taken by value so the slash can be added to a copy.
    for (std::string order : searchResolutionsOrder) {
        if (order.empty()) {
            hasEmpty = true;
        } else if (!endsWithSlash(order)) {
            order += '/';
        }
        _searchResolutionsOrder.push_back(std::move(order));
    }
    // The empty resolution is appended last unless given, so the plain file is always the final
    // fallback: ["hd"] becomes ["hd/", ""].
    if (!hasEmpty) {
        _searchResolutionsOrder.push_back("");
    }
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front) {
    std::string resolution = order;
    // An empty order stays empty and still means no resolution folder.
    if (!resolution.empty() && !endsWithSlash(resolution)) {
        resolution += '/';
    }
    std::unique_lock<std::shared_mutex> lock(_lock);
    if (front) {
        _searchResolutionsOrder.insert(_searchResolutionsOrder.begin(), std::move(resolution));
    } else {
        _searchResolutionsOrder.push_back(std::move(resolution));
    }
}

std::vector<std::string> FileUtils::getSearchResolutionsOrder() const {
    std::shared_lock<std::shared_mutex> lock(_lock);
    return _searchResolutionsOrder;
}

// Callers hold _lock exclusively; _originalSearchPaths keeps the entries as given so a new root
// can rebuild them.
void FileUtils::setSearchPathsLocked(const std::vector<std::string>& searchPaths) {
    // setDefaultResourceRootPath passes _originalSearchPaths itself; the check skips copying a
    // list onto itself.
    if (&searchPaths != &_originalSearchPaths) {
        _originalSearchPaths = searchPaths;
    }
    // Purged first, before any path changes.
    purgeCacheLocked();
    _searchPathArray.clear();
    bool hasRoot = false;
    for (const std::string& entry : _originalSearchPaths) {
        // Relative entries hang off the root: with root "/game/", ["dlc", "/abs/x/"] gives
        // ["/game/dlc/", "/abs/x/", "/game/"].
        std::string fullPath = isAbsolutePath(entry) ? entry : _defaultResRootPath + entry;
        if (!entry.empty() && !endsWithSlash(entry)) {
            fullPath += '/';
        }
        // Compared with the entry as given, not its built form, so only an entry spelled exactly
        // like the root counts.
        if (entry == _defaultResRootPath) {
            hasRoot = true;
        }
        _searchPathArray.push_back(std::move(fullPath));
    }
    // The root always ends the list so plain resource names resolve even with no entry for it.
    if (!hasRoot) {
        _searchPathArray.push_back(_defaultResRootPath);
    }
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths) {
    std::unique_lock<std::shared_mutex> lock(_lock);
    setSearchPathsLocked(searchPaths);
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::unique_lock<std::shared_mutex> lock(_lock);
    // The same building as setSearchPathsLocked, kept in step in both lists so a later root change
    // rebuilds this entry too.
    std::string fullPath = isAbsolutePath(path) ? path : _defaultResRootPath + path;
    if (!fullPath.empty() && !endsWithSlash(fullPath)) {
        fullPath += '/';
    }
    if (front) {
        _originalSearchPaths.insert(_originalSearchPaths.begin(), path);
        _searchPathArray.insert(_searchPathArray.begin(), std::move(fullPath));
    } else {
        _originalSearchPaths.push_back(path);
        _searchPathArray.push_back(std::move(fullPath));
    }
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::shared_lock<std::shared_mutex> lock(_lock);
    return _searchPathArray;
}

std::vector<std::string> FileUtils::getOriginalSearchPaths() const {
    std::shared_lock<std::shared_mutex> lock(_lock);
    return _originalSearchPaths;
}

std::string FileUtils::getDefaultResourceRootPath() const {
    std::shared_lock<std::shared_mutex> lock(_lock);
    return _defaultResRootPath;
}

void FileUtils::setDefaultResourceRootPath(const std::string& path) {
    std::unique_lock<std::shared_mutex> lock(_lock);
    // Compared before the slash is added, so "res" against a stored "res/" still rebuilds.
    if (path == _defaultResRootPath) {
        return;
    }
    purgeCacheLocked();
    _defaultResRootPath = path;
    // The slash keeps root plus entry from running together: "res" and "dlc" give "res/dlc/".
    if (!_defaultResRootPath.empty() && !endsWithSlash(_defaultResRootPath)) {
        _defaultResRootPath += '/';
    }
    // Rebuild every relative search path on the new root.
    setSearchPathsLocked(_originalSearchPaths);
}

void FileUtils::setWritablePath(const std::string& writablePath) {
    std::unique_lock<std::shared_mutex> lock(_lock);
    _writablePath = writablePath;
}

void FileUtils::setPopupNotify(bool notify) {
    // Atomic, so any thread may set or read it without _lock.
    s_popupNotify = notify;
}

bool FileUtils::isPopupNotify() const {
    return s_popupNotify;
}

// ---------------------------------------------------------------------------
// Reading

FileUtils::Status FileUtils::readFileIntoString(const std::string& filename, std::string* out) {
    // The adapter grows and shrinks out directly while the file is read.
    ResizableBufferAdapter<std::string> buffer(out);
    return readFileInto(filename, &buffer);
}

FileUtils::Status FileUtils::readFileIntoData(const std::string& filename, Data* out) {
    ResizableBufferAdapter<Data> buffer(out);
    return readFileInto(filename, &buffer);
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
    std::string text;
    // The status is dropped: any failure gives whatever the buffer holds, usually empty.
    readFileIntoString(filename, &text);
    return text;
}

Data FileUtils::getDataFromFile(const std::string& filename) {
    Data data;
    readFileIntoData(filename, &data);
    return data;
}

namespace {

// Reads the whole open file into `buffer`. Files of 4 GiB or more, and files
// the buffer cannot hold, are TooLarge. With `emptyIsUntouched` an empty file
// leaves the buffer as it was.
FileUtils::Status readOpenFile(platform::ReadableFile& file, ResizableBuffer* buffer, bool emptyIsUntouched) {
    // A negative size is the platform's sign that it could not be measured.
    const int64_t size = file.size();
    if (size < 0) {
        return FileUtils::Status::ReadFailed;
    }
    // Sizes of 4 GiB or more are refused before anything is allocated.
    if (static_cast<uint64_t>(size) >= (uint64_t{1} << 32)) {
        return FileUtils::Status::TooLarge;
    }
    // With emptyIsUntouched set the buffer keeps its old contents; otherwise it is resized to 0
    // below.
    if (size == 0 && emptyIsUntouched) {
        return FileUtils::Status::OK;
    }
    const auto wanted = static_cast<size_t>(size);
    // resize may fail without saying so; the null check below is how that shows.
    buffer->resize(wanted);
    if (wanted == 0) {
        return FileUtils::Status::OK;
    }
    void* into = buffer->buffer();
    if (into == nullptr) {
        // The destination could not take that many bytes.
        return FileUtils::Status::TooLarge;
    }
    // A short read trims the buffer to the bytes actually read before reporting failure, so 1000
    // bytes wanted and 600 read leave 600.
    const size_t got = file.read(into, wanted);
    if (got < wanted) {
        buffer->resize(got);
        return FileUtils::Status::ReadFailed;
    }
    return FileUtils::Status::OK;
}

}  // namespace

FileUtils::Status FileUtils::readFileInto(const std::string& filename, ResizableBuffer* buffer) {
    if (buffer == nullptr) {
        return Status::ReadFailed;
    }
    // An unresolved name is NotExists here; the desktop override instead reports OpenFailed.
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return Status::NotExists;
    }
    std::unique_ptr<platform::ReadableFile> file = platform::openFileForReading(getSuitableFOpen(fullPath));
    if (!file) {
        return Status::OpenFailed;
    }
    return readOpenFile(*file, buffer, false);
}

// The mode is ignored; files are always read whole as bytes.
unsigned char* FileUtils::readFileBytes(const std::string& filename, const char* /*mode*/, int64_t* size) {
    Data data;
    if (readFileIntoData(filename, &data) != Status::OK) {
        if (size != nullptr) {
            *size = 0;
        }
        return nullptr;
    }
    int32_t taken = 0;
    // Ownership of the block moves to the caller, who releases it with free as the adapter's
    // blocks come from realloc; *size is 0 for an empty file.
    unsigned char* bytes = data.takeBuffer(&taken);
    if (size != nullptr) {
        *size = taken;
    }
    return bytes;
}

unsigned char* FileUtils::readZipEntry(const std::string& zipFilePath, const std::string& filename, int64_t* size) {
    if (size != nullptr) {
        *size = 0;
    }
    // minizip matches the entry name as a C string: a name holding a NUL
    // would match the entry named by its part before the NUL.
    if (zipFilePath.empty() || filename.find('\0') != std::string::npos) {
        return nullptr;
    }
    // Entries are found with case-sensitive matching (the 1 passed to unzLocateFile).
    unzFile zip = platform::openZipArchive(getSuitableFOpen(zipFilePath));
    if (zip == nullptr) {
        return nullptr;
    }
    unsigned char* bytes = nullptr;
    size_t got = 0;
    bool read = false;
    if (unzLocateFile(zip, filename.c_str(), 1) == UNZ_OK) {
        read = platform::readCurrentZipEntry(
            zip,
            [&](uint64_t wanted) {
                // The size is refused above INT32_MAX, keeping it in the range the rest of the
                // engine counts in.
                if (wanted > static_cast<uint64_t>(INT32_MAX)) {
                    return false;
                }
                // One spare byte, so an empty entry still gives a block to free.
                bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(wanted) + 1));
                return bytes != nullptr;
            },
            // Never more than the size given to the block above.
            [&](const unsigned char* piece, size_t count) {
                // The copy callback appends at got, so pieces land in order one after another.
                memcpy(bytes + got, piece, count);
                got += count;
                return true;
            });
    }
    unsigned char* result = nullptr;
    // On success the caller owns the block and frees it with free; on any failure a partly filled
    // block is freed here.
    if (read) {
        result = bytes;
        if (size != nullptr) {
            *size = static_cast<int64_t>(got);
        }
    } else {
        free(bytes);
    }
    // The archive is closed on every path that opened it.
    unzClose(zip);
    return result;
}

// ---------------------------------------------------------------------------
// Property lists

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return ValueMap();
    }
    // fullPath is absolute from the search, so getDataFromFile takes it as is after normalising.
    const Data data = getDataFromFile(fullPath);
    if (data.isNull()) {
        return ValueMap();
    }
    DictMaker maker;
    return maker.readDictionaryFromData(reinterpret_cast<const char*>(data.getBytes()),
                                        static_cast<size_t>(data.getSize()));
}

ValueMap FileUtils::getValueMapFromData(const char* filedata, int filesize) {
    // A null pointer or a size of 0 or less gives an empty map without parsing.
    if (filedata == nullptr || filesize <= 0) {
        return ValueMap();
    }
    DictMaker maker;
    return maker.readDictionaryFromData(filedata, static_cast<size_t>(filesize));
}

ValueVector FileUtils::getValueVectorFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return ValueVector();
    }
    const Data data = getDataFromFile(fullPath);
    if (data.isNull()) {
        return ValueVector();
    }
    DictMaker maker;
    return maker.readArrayFromData(reinterpret_cast<const char*>(data.getBytes()),
                                   static_cast<size_t>(data.getSize()));
}

// Reads through the shared instance and fails when it cannot be created or the file gives no data.
bool parseXmlFile(SAXParser& parser, const std::string& filename) {
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) {
        return false;
    }
    const Data data = files->getDataFromFile(filename);
    if (data.isNull()) {
        return false;
    }
    return parser.parse(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

bool FileUtils::writeToFile(const ValueMap& dict, const std::string& fullPath) {
    return writeValueMapToFile(dict, fullPath);
}

// A list the format cannot hold is refused before the file is touched
// (base/PlistIO.h).
bool FileUtils::writeValueMapToFile(const ValueMap& dict, const std::string& fullPath) {
    std::string text;
    // Nothing is written when the list cannot be turned into text.
    return plistTextFromValueMap(dict, &text) && writeStringToFile(text, fullPath);
}

bool FileUtils::writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) {
    std::string text;
    return plistTextFromValueVector(vecData, &text) && writeStringToFile(text, fullPath);
}

// ---------------------------------------------------------------------------
// Writing

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath) {
    // Every write replaces the whole file with the given bytes.
    return platform::writeFileReplacing(getSuitableFOpen(fullPath), dataStr.data(), dataStr.size());
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
    return platform::writeFileReplacing(getSuitableFOpen(fullPath), data.getBytes(),
                                        static_cast<size_t>(data.getSize()));
}

std::string FileUtils::getSuitableFOpen(const std::string& filenameUtf8) const {
    // Names are passed to the platform calls unchanged on this platform.
    return filenameUtf8;
}

// ---------------------------------------------------------------------------
// Queries

bool FileUtils::isFileExist(const std::string& filename) const {
    if (isAbsolutePath(filename)) {
        // Absolute names are checked directly, with no search or cache.
        return fileExistsAt(normalizePath(filename));
    }
    // A relative name exists when the search finds it, which also caches its path.
    return !const_cast<FileUtils*>(this)->fullPathForFilename(filename).empty();
}

std::string FileUtils::getFileExtension(const std::string& filePath) const {
    // The extension keeps its dot and is lowercased in ASCII only: "Img.PNG" gives ".png",
    // "README" gives "".
    const size_t dot = filePath.find_last_of('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    std::string extension = filePath.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

bool FileUtils::isAbsolutePath(const std::string& path) const {
    // Only a leading '/' counts, so "C:\\x" is relative here.
    return !path.empty() && path[0] == '/';
}

bool FileUtils::directoryExistsAt(const std::string& /*dirPath*/) const {
    // The base form knows no file system; FileUtilsDesktop overrides it.
    return false;
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const {
    if (isAbsolutePath(dirPath)) {
        return directoryExistsAt(normalizePath(dirPath));
    }
    {
        // Shares _fullPathCache with file names, so a directory name and a file name alike resolve
        // to one cached path.
        std::string cached;
        bool found = false;
        {
            std::shared_lock<std::shared_mutex> lock(_lock);
            auto it = _fullPathCache.find(dirPath);
            if (it != _fullPathCache.end()) {
                cached = it->second;
                found = true;
            }
        }
        if (found) {
            return directoryExistsAt(cached);
        }
    }
    const SearchSnapshot state = snapshotSearchState();
    auto* self = const_cast<FileUtils*>(this);
    for (const std::string& searchPath : state.searchPaths) {
        for (const std::string& resolution : state.resolutions) {
            // The joined path is passed through fullPathForFilename, which normalises it when
            // absolute and searches again when relative.
            const std::string candidate = self->fullPathForFilename(searchPath + dirPath + resolution);
            if (directoryExistsAt(candidate)) {
                // Stored under the same generation rule as file paths.
                cacheFullPath(dirPath, candidate, state.generation);
                return true;
            }
        }
    }
    return false;
}

// Pure string work: nothing is checked against the disk and symbolic links are not followed.
std::string FileUtils::normalizePath(const std::string& path) const {
    std::string ret;
    // 1. Every "/./" becomes "/" (one left-to-right pass, no overlap).
    ret.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        if (path.compare(i, 3, "/./") == 0) {
            ret += '/';
            i += 3;
        } else {
            ret += path[i];
            ++i;
        }
    }
    // 2. A final "/." goes.
    if (ret.size() >= 2 && ret.compare(ret.size() - 2, 2, "/.") == 0) {
        ret.erase(ret.size() - 2);
    }
    // 3. A whole ".." component removes itself and the component before it.
    //    A ".." inside a name ("b..c") is a name, not a step up.
    for (;;) {
        size_t pos = std::string::npos;
        // Found from the left each time, so the first whole ".." is folded before later ones.
        for (size_t i = ret.find(".."); i != std::string::npos; i = ret.find("..", i + 1)) {
            const bool startsComponent = i > 0 && ret[i - 1] == '/';
            const bool endsComponent = i + 2 == ret.size() || ret[i + 2] == '/';
            if (startsComponent && endsComponent) {
                pos = i;
                break;
            }
        }
        // A ".." in the first three characters is kept, so "/../x" and "../x" have nothing before
        // them removed.
        if (pos == std::string::npos || pos < 3) {
            break;
        }
        // Example "/a/b/../c": ".." is at 5, the slash before "b" is at 2, and erasing 5
        // characters from 2 leaves "/a/c".
        const size_t prevSlash = ret.rfind('/', pos - 2);
        if (prevSlash == std::string::npos) {
            break;
        }
        ret.erase(prevSlash, pos + 2 - prevSlash);
    }
    return ret;
}

std::string FileUtils::getFileDir(const std::string& path) const {
    // "/a/b/c.png" gives "/a/b"; a path without a slash gives "".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return normalizePath(path.substr(0, slash));
}

// ---------------------------------------------------------------------------
// Listing

namespace {

std::string withoutTrailingSeparators(std::string path) {
    // Both slash kinds are stripped, so "/" becomes "" and is read as "/" by the callers below.
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    return path;
}

}  // namespace

// Each result is the folder path plus the entry's name, with '/' appended to folders; entries are
// listed as the platform reports them, with no filtering.
std::vector<std::string> FileUtils::listFiles(const std::string& dirPath) const {
    std::vector<std::string> files;
    // Relative names go through the search paths like files, so the first matching folder is
    // listed.
    const std::string fullPath = const_cast<FileUtils*>(this)->fullPathForFilename(dirPath);
    // A name that resolves nowhere lists nothing (not the root folder).
    if (fullPath.empty() || !isDirectoryExist(fullPath)) {
        return files;
    }
    const std::string directory = withoutTrailingSeparators(fullPath);
    std::vector<platform::DirectoryEntry> entries;
    platform::readDirectory(directory.empty() ? std::string("/") : directory, entries);
    for (const platform::DirectoryEntry& entry : entries) {
        // Example: "/res/ui" with entry "icons" gives "/res/ui/icons/" when it is a folder.
        std::string path = directory + "/" + entry.name;
        if (entry.isDirectory) {
            path += '/';
        }
        files.push_back(std::move(path));
    }
    return files;
}

// Results are appended to *files, so earlier contents are kept.
void FileUtils::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const {
    if (files == nullptr) {
        return;
    }
    const std::string fullPath = const_cast<FileUtils*>(this)->fullPathForFilename(dirPath);
    if (fullPath.empty() || !isDirectoryExist(fullPath)) {
        return;
    }
    const std::string directory = withoutTrailingSeparators(fullPath);
    std::vector<platform::DirectoryEntry> entries;
    platform::readDirectory(directory.empty() ? std::string("/") : directory, entries);
    for (const platform::DirectoryEntry& entry : entries) {
        // Every name starting with '.' is skipped, which covers "." and ".." as well as hidden
        // entries and their contents.
        if (entry.name.empty() || entry.name[0] == '.') {
            continue;
        }
        std::string path = directory + "/" + entry.name;
        if (entry.isDirectory) {
            path += '/';
            // A folder is listed before its contents.
            files->push_back(path);
            // A linked directory is listed but not entered: a link back to
            // an ancestor would otherwise make the walk endless.
            if (!entry.isSymbolicLink) {
                listFilesRecursively(path, files);
            }
        } else {
            files->push_back(std::move(path));
        }
    }
}

// ---------------------------------------------------------------------------
// Base forms of the operations a platform provides

bool FileUtils::createDirectory(const std::string& /*dirPath*/) {
    // The base forms here do nothing and report failure or 0; FileUtilsDesktop gives the real
    // ones.
    return false;
}

bool FileUtils::removeDirectory(const std::string& /*dirPath*/) {
    return false;
}

bool FileUtils::removeFile(const std::string& /*filepath*/) {
    return false;
}

bool FileUtils::renameFile(const std::string& /*oldfullpath*/, const std::string& /*newfullpath*/) {
    return false;
}

bool FileUtils::renameFile(const std::string& /*path*/, const std::string& /*oldname*/,
                           const std::string& /*name*/) {
    return false;
}

int32_t FileUtils::getFileSize(const std::string& /*filepath*/) {
    return 0;
}

void FileUtils::compactValueMap(ValueMap& /*valueMap*/) const {}

void FileUtils::compactValueVector(ValueVector& /*valueVector*/) const {}

// ---------------------------------------------------------------------------
// FileUtilsDesktop

const std::string& FileUtilsDesktop::executableDirectory() {
    // Worked out once per process; later calls return the same string, ending in '/', or "" when
    // the executable path has no slash.
    static const std::string directory = [] {
        const std::string exe = platform::executablePath();
        const size_t slash = exe.find_last_of('/');
        return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
    }();
    return directory;
}

bool FileUtilsDesktop::initialize() {
    {
        // The root must be in place before FileUtils::initialize pushes it onto the search paths.
        std::unique_lock<std::shared_mutex> lock(_lock);
        _defaultResRootPath = executableDirectory();
    }
    return FileUtils::initialize();
}

// An explicit setWritablePath wins; otherwise the folder is built as userDataHome/<executable
// name>/, falling back to the executable's folder.
std::string FileUtilsDesktop::getWritablePath() const {
    {
        std::shared_lock<std::shared_mutex> lock(_lock);
        if (!_writablePath.empty()) {
            return _writablePath;
        }
    }
    const std::string exe = platform::executablePath();
    const size_t slash = exe.find_last_of('/');
    const std::string dataHome = platform::userDataHome();
    if (slash == std::string::npos || dataHome.empty()) {
        return executableDirectory();
    }
    // The executable's name without an extension ("game.bin" -> "game").
    std::string name = exe.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // dot > 0 keeps a name such as ".game" whole instead of emptying it.
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    const std::string folder = dataHome + "/" + name + "/";
    // The folder is used whatever the creation reports, as the caller may
    // still create it later; every call tries again.
    const_cast<FileUtilsDesktop*>(this)->createDirectory(folder);
    return folder;
}

FileUtils::Status FileUtilsDesktop::readFileInto(const std::string& filename, ResizableBuffer* buffer) {
    // Empty names are rejected before any search.
    if (filename.empty()) {
        return Status::NotExists;
    }
    if (buffer == nullptr) {
        return Status::ReadFailed;
    }
    // A name that resolves nowhere gives an empty path, which fails to open.
    const std::string fullPath = fullPathForFilename(filename);
    std::unique_ptr<platform::ReadableFile> file = platform::openFileForReading(getSuitableFOpen(fullPath));
    if (!file) {
        return Status::OpenFailed;
    }
    // An empty file leaves the buffer untouched here, unlike the base readFileInto.
    return readOpenFile(*file, buffer, true);
}

// Only regular files count; a relative path is taken against the resource root, not the working
// directory. Callers must not hold _lock, which is taken here.
bool FileUtilsDesktop::fileExistsAt(const std::string& filename) const {
    if (filename.empty()) {
        return false;
    }
    std::string path = filename;
    if (!isAbsolutePath(path)) {
        std::shared_lock<std::shared_mutex> lock(_lock);
        path = _defaultResRootPath + path;
    }
    return platform::pathKind(path) == platform::PathKind::File;
}

bool FileUtilsDesktop::directoryExistsAt(const std::string& dirPath) const {
    // The path is checked as given, with no root added.
    return platform::pathKind(dirPath) == platform::PathKind::Directory;
}

bool FileUtilsDesktop::createDirectory(const std::string& dirPath) {
    // isDirectoryExist searches relative names through the search paths, so one found there counts
    // as already present.
    if (isDirectoryExist(dirPath)) {
        return true;
    }
    return platform::makeDirectoryPath(dirPath);
}

bool FileUtilsDesktop::removeDirectory(const std::string& dirPath) {
    // The tree is removed by the names its listings gave, relative to the
    // folder that listed them (see removeDirectoryTree): a path is never
    // rebuilt and resolved again, so no name can send the walk back into a
    // folder it is already emptying.
    return platform::removeDirectoryTree(dirPath);
}

bool FileUtilsDesktop::removeFile(const std::string& filepath) {
    // A symbolic link to a folder is removed as a link; a real folder is refused.
    if (platform::pathKind(filepath) == platform::PathKind::Directory && !platform::isSymbolicLink(filepath)) {
        return false;
    }
    return platform::unlinkEntry(filepath);
}

bool FileUtilsDesktop::renameFile(const std::string& oldfullpath, const std::string& newfullpath) {
    // One atomic step: the target is replaced only when the move succeeds.
    return platform::replaceEntry(oldfullpath, newfullpath);
}

bool FileUtilsDesktop::renameFile(const std::string& path, const std::string& oldname, const std::string& name) {
    // The parts are joined without a separator, so path must end in '/': "/save/", "a.tmp" and
    // "a.dat" rename "/save/a.tmp" to "/save/a.dat".
    return renameFile(path + oldname, path + name);
}

int32_t FileUtilsDesktop::getFileSize(const std::string& filepath) {
    const int64_t size = platform::fileSize(filepath);
    // A size that cannot be read gives 0.
    if (size < 0) {
        return 0;
    }
    // A size too large for int32_t gives -1, keeping it apart from failure and an empty file.
    if (size > INT32_MAX) {
        return -1;
    }
    return static_cast<int32_t>(size);
}

}  // namespace tarvo2d
