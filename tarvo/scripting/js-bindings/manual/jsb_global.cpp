/*
 * Loads script files for the engine. It installs a file delegate that prefers a ".jsc" sibling of
 * each script, deciphered with the key given to setScriptCipherKey and inflated when gzipped, over
 * the plain file. It also defines the global `require` and `requireModule`. `requireModule` wraps
 * a module's source in a function of its directory and rewrites nested requireModule calls to pass
 * that directory along. It then evaluates the result and caches the exports by full path until the
 * engine's after-clean-up hook clears the cache. The key must be set before compiled scripts are
 * read, and initFileOperationDelegate must run before the loaders do.
 */
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global.h"

#include "base/StringUtils.h"
#include "base/ZipUtils.h"
#include "base/xxtea.h"
#include "platform/FileUtils.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

std::string& cipherKey() {
    static std::string key;
    return key;
}

se::ScriptEngine::FileOperationDelegate& scriptDelegate() {
    static se::ScriptEngine::FileOperationDelegate delegate;
    return delegate;
}

std::unordered_map<std::string, se::Value>& moduleCache() {
    // The cache is allocated on the heap and never deleted, so its se::Value entries are never
    // destroyed during static destruction at exit.
    static auto* cache = new std::unordered_map<std::string, se::Value>();
    return *cache;
}

// False whenever the text is shorter than the suffix.
bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Example: "src/game.js" becomes "src/game.jsc", and "main" becomes "main.jsc".
std::string compiledName(const std::string& path) { return stripFileExtension(path) + ".jsc"; }

// Deciphers (and inflates) the compiled file `compiled`, handing the bytes to
// `consumer`. False after reporting when it cannot be read.
bool readCompiled(const std::string& compiled, const std::function<void(const uint8_t*, size_t)>& consumer) {
    tarvo2d::Data data = tarvo2d::FileUtils::getInstance()->getDataFromFile(compiled);
    const std::string& key = cipherKey();
    xxtea_long length = 0;
    unsigned char* plain = nullptr;
    // A missing or empty file never reaches decryption and is reported the same way as a
    // decryption failure.
    if (!data.isNull() && data.getSize() > 0) {
        plain = xxtea_decrypt(data.getBytes(), static_cast<xxtea_long>(data.getSize()),
                              reinterpret_cast<const unsigned char*>(key.data()), static_cast<xxtea_long>(key.size()),
                              &length);
    }
    if (plain == nullptr) {
        SE_REPORT_ERROR("Can't decrypt code for %s", compiled.c_str());
        return false;
    }
    if (tarvo2d::ArchiveUtils::isGZipBuffer(plain, length)) {
        unsigned char* inflated = nullptr;
        const ptrdiff_t inflatedLength = tarvo2d::ArchiveUtils::inflateMemory(plain, length, &inflated);
        free(plain);
        // A failed inflate frees both buffers and gives the same report as a failed decryption.
        if (inflated == nullptr || inflatedLength < 0) {
            free(inflated);
            SE_REPORT_ERROR("Can't decrypt code for %s", compiled.c_str());
            return false;
        }
        consumer(inflated, static_cast<size_t>(inflatedLength));
        free(inflated);
        return true;
    }
    consumer(plain, length);
    free(plain);
    return true;
}

// Opens the wrapper function, whose currentScriptDir parameter is the one the rewritten
// requireModule calls pass on. doModuleRequire appends the closing part.
const char kModuleHead[] =
    "(function(currentScriptDir){ window.module = window.module || {}; var exports = window.module.exports = {}; ";

}  // namespace

void setScriptCipherKey(const std::string& key) { cipherKey() = key; }

// Example: "a/b.js" becomes "a/b". ".hidden" and "noext" come back unchanged, because a dot at
// position 0, or no dot at all, is not an extension.
std::string stripFileExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return path;
    }
    return path.substr(0, dot);
}

// When the compiled file exists but cannot be read, the consumer is never called and the plain
// file is not tried. A missing plain file reaches the consumer with length 0.
void readScriptBytes(const std::string& path, const std::function<void(const uint8_t*, size_t)>& consumer) {
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    const std::string compiled = compiledName(path);
    if (files->isFileExist(compiled)) {
        readCompiled(compiled, consumer);
        return;
    }
    tarvo2d::Data data = files->getDataFromFile(path);
    consumer(data.getBytes(), data.isNull() ? 0 : static_cast<size_t>(data.getSize()));
}

// Gives an empty string when the compiled file fails or when neither file exists; doModuleRequire
// treats empty as not found.
std::string readScriptText(const std::string& path) {
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    const std::string compiled = compiledName(path);
    if (files->isFileExist(compiled)) {
        std::string text;
        readCompiled(compiled, [&text](const uint8_t* bytes, size_t length) {
            text.assign(reinterpret_cast<const char*>(bytes), length);
        });
        return text;
    }
    if (files->isFileExist(path)) {
        return files->getStringFromFile(path);
    }
    SE_LOGE("ScriptEngine::onGetStringFromFile %s not found, possible missing file.\n", path.c_str());
    return std::string();
}

bool scriptFileExists(const std::string& path) { return tarvo2d::FileUtils::getInstance()->isFileExist(path); }

// Gives the compiled file's full path whenever that file exists.
std::string fullPathOfScript(const std::string& path) {
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    const std::string compiled = compiledName(path);
    return files->fullPathForFilename(files->isFileExist(compiled) ? compiled : path);
}

// The delegate is filled only on the first call; later calls install the same delegate again.
void initFileOperationDelegate() {
    se::ScriptEngine::FileOperationDelegate& delegate = scriptDelegate();
    if (!delegate.isValid()) {
        delegate.onGetDataFromFile = readScriptBytes;
        delegate.onGetStringFromFile = readScriptText;
        delegate.onCheckFileExists = scriptFileExists;
        delegate.onGetFullPath = fullPathOfScript;
    }
    se::ScriptEngine::getInstance()->setFileOperationDelegate(delegate);
}

bool runScriptFile(const std::string& path, se::Value* ret) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::HandleScope scope(engine->getIsolate());
    return engine->runScript(path, ret);
}

// Adds the module directory to every requireModule call whose arguments close on the same line.
// Example: "x=requireModule('./a');" becomes "x=requireModule('./a', currentScriptDir);", while
// "myrequireModule(" is left alone because a letter precedes it.
std::string rewriteRequireModuleCalls(const std::string& source) {
    static const char kName[] = "requireModule(";
    const size_t nameLength = sizeof(kName) - 1;
    std::string out;
    out.reserve(source.size());
    size_t start = 0;  // first byte not yet copied (nor consumed by a match)
    size_t search = 0;
    for (;;) {
        const size_t q = source.find(kName, search);
        if (q == std::string::npos) {
            break;
        }
        search = q + 1;
        // The byte before the name is part of the match (a non-alphanumeric
        // byte not consumed by the previous match), or the name starts the text.
        bool precededOk = false;
        // A name that begins exactly where the previous match ended is not rewritten: in
        // "requireModule(a)requireModule(b)", only the first call changes.
        if (q > start) {
            const unsigned char before = static_cast<unsigned char>(source[q - 1]);
            const bool alnum = (before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z') ||
                               (before >= '0' && before <= '9');
            precededOk = !alnum;
        } else if (q == 0) {
            precededOk = true;
        }
        if (!precededOk) {
            continue;
        }
        // Arguments up to the first ')' on the same line.
        size_t close = q + nameLength;
        while (close < source.size() && source[close] != ')' && source[close] != '\n' && source[close] != '\r') {
            ++close;
        }
        if (close >= source.size() || source[close] != ')') {
            continue;
        }
        out.append(source, start, q - start);  // includes the byte before the name
        out += kName;
        out.append(source, q + nameLength, close - (q + nameLength));
        out += ", currentScriptDir)";
        // Copying and searching both resume after the ')', so no source byte is copied twice.
        start = close + 1;
        search = start;
    }
    out.append(source, start, std::string::npos);
    return out;
}

bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& currentScriptDir) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return false;
    }
    v8::HandleScope scope(engine->getIsolate());
    const se::ScriptEngine::FileOperationDelegate& delegate = engine->getFileOperationDelegate();
    if (!delegate.isValid()) {
        return false;
    }
    // ".js" is appended when missing before the delegate's own lookup.
    const std::string suffixed = endsWith(path, ".js") ? path : path + ".js";
    std::string source = delegate.onGetStringFromFile(suffixed);
    std::string fullPath;
    // If that lookup finds nothing and a directory is known, the path is resolved against it.
    // Example: from dir "/g/src", "lib" becomes "/g/src/lib/index.js" when lib is a directory, and
    // "/g/src/lib.js" otherwise. Here currentScriptDir is non-empty, so back() is valid.
    if (!source.empty() || currentScriptDir.empty()) {
        fullPath = delegate.onGetFullPath(suffixed);
    } else {
        std::string resolved = currentScriptDir;
        if (resolved.back() != '/') {
            resolved += "/";
        }
        resolved += path;
        if (tarvo2d::FileUtils::getInstance()->isDirectoryExist(resolved)) {
            if (resolved.back() != '/') {
                resolved += "/";
            }
            resolved += "index.js";
        } else if (!endsWith(path, ".js")) {
            resolved += ".js";
        }
        fullPath = delegate.onGetFullPath(resolved);
        source = delegate.onGetStringFromFile(fullPath);
    }
    if (source.empty()) {
        SE_LOGE("doModuleRequire %s, buffer is empty!\n", path.c_str());
        return false;
    }
    // The source is read before the cache is checked, so a cached module is still read each time
    // but never evaluated again.
    auto cached = moduleCache().find(fullPath);
    if (cached != moduleCache().end()) {
        if (ret != nullptr) {
            *ret = cached->second;
        }
        return true;
    }
    const std::string moduleDir = tarvo2d::FileUtils::getInstance()->getFileDir(fullPath);
    // Inside the wrapper, module.exports starts as a fresh object. After the source runs,
    // module.exports is kept if it is truthy and replaced by the local `exports` otherwise.
    std::string script = kModuleHead;
    script += rewriteRequireModuleCalls(source);
    script += "\nwindow.module.exports = window.module.exports || exports;\n})(";
    script += tarvo2d::quoteForScript(moduleDir);
    script += "); ";

    // A module required from inside another keeps the outer module's exports
    // intact: the outer value is saved and put back after the inner one ran.
    se::Object* global = engine->getGlobalObject();
    se::Value moduleVal;
    se::Value savedExports;
    if (global->getProperty("module", &moduleVal) && moduleVal.isObject()) {
        moduleVal.toObject()->getProperty("exports", &savedExports);
    }

    const bool ok = engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()), nullptr, fullPath.c_str());
    se::Value exported;
    moduleVal.setUndefined();
    if (ok && global->getProperty("module", &moduleVal) && moduleVal.isObject()) {
        se::Object* module = moduleVal.toObject();
        if (module->getProperty("exports", &exported) && ret != nullptr) {
            *ret = exported;
        }
        // Puts back the outer value, which is undefined for a top-level call.
        module->setProperty("exports", savedExports);
    }
    // The entry is written whatever the outcome, so a later call with the same full path returns
    // this value without evaluating again.
    moduleCache()[fullPath] = exported;
    return ok;
}

// With no current directory, only the delegate's own lookup of the path is tried.
bool runScriptModule(const std::string& path, se::Value* ret) { return doModuleRequire(path, ret, std::string()); }

bool enableScriptDebugger(const std::string& address, uint32_t port, bool isWait) {
    // The debugger is started only with a non-empty address and a non-zero port.
    if (address.empty() || port == 0) {
        return false;
    }
    se::ScriptEngine::getInstance()->enableDebugger(address, port, isWait);
    return true;
}

void clearModuleCache() { moduleCache().clear(); }

static bool require(se::CallState& s) {
    const se::ValueList& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    std::string path;
    seval_to_std_string(args[0], &path);
    // The script's result is written into this call's return value.
    return runScriptFile(path, &s.rval());
}

static bool moduleRequire(se::CallState& s) {
    const se::ValueList& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
        return false;
    }
    std::string path;
    std::string currentDir;
    seval_to_std_string(args[0], &path);
    // The optional second argument is the directory that rewritten calls pass; without it,
    // relative resolution is skipped.
    if (args.size() > 1) {
        seval_to_std_string(args[1], &currentDir);
    }
    return doModuleRequire(path, &s.rval(), currentDir);
}

const se::bind::Member kLoaderFunctions[] = {
    SE_ROW_FUNC("require", require),
    SE_ROW_FUNC("requireModule", moduleRequire),
};

bool registerScriptLoaderGlobals(se::Object* global) {
    se::bind::defineFunctions(global, kLoaderFunctions);
    // The hook empties the module cache after each engine clean-up, so modules are evaluated again
    // after the engine restarts.
    se::ScriptEngine::getInstance()->addAfterCleanupHook(clearModuleCache);
    return true;
}
