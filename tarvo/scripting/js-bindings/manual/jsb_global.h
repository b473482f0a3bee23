// Script and module loading: how script source reaches the script engine.
//
// The file-operation delegate reads every script: a compiled, enciphered
// "<name>.jsc" beside "<name>.js" is preferred (XXTEA with the script cipher
// key, then gunzip when the result is gzip data); otherwise the plain file is
// read through FileUtils. `runScriptFile` (script global `require`) evaluates
// a file unchanged; `doModuleRequire` (script global `requireModule`) wraps
// the source in a function receiving the module's directory, evaluates it
// once and caches its exports by full path until the next engine clean-up.
//
// Needs: the se layer, platform/FileUtils.h, base/xxtea.h, base/ZipUtils.h.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <cstdint>
#include <functional>
#include <string>

// Stores a copy of the key used for every later read of a compiled script.
void setScriptCipherKey(const std::string& key);
// Fills the process-wide delegate on first use and installs it in the engine.
void initFileOperationDelegate();

void readScriptBytes(const std::string& path, const std::function<void(const uint8_t*, size_t)>& consumer);
std::string readScriptText(const std::string& path);
bool scriptFileExists(const std::string& path);
std::string fullPathOfScript(const std::string& path);
// The text before the last '.'; the whole text when there is none or it is
// the first character.
std::string stripFileExtension(const std::string& path);

// Evaluates a script file unchanged; `ret` (may be null) gets its completion value.
bool runScriptFile(const std::string& path, se::Value* ret = nullptr);
// Loads `path` as a module relative to `currentScriptDir`; `ret` gets its exports.
bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& currentScriptDir);
bool runScriptModule(const std::string& path, se::Value* ret);
bool enableScriptDebugger(const std::string& address, uint32_t port, bool isWait = false);

// Rewrites every requireModule(...) call so that it passes the calling
// module's directory as a second argument (a scanner; no regex engine).
std::string rewriteRequireModuleCalls(const std::string& source);
// Empties the module cache (after every engine clean-up).
void clearModuleCache();

// The script globals `require` and `requireModule`; the register callback
// below defines them and adds the after-clean-up hook that empties the
// module cache.
SE_DECLARE_FUNC(require);
SE_DECLARE_FUNC(moduleRequire);
bool registerScriptLoaderGlobals(se::Object* global);
