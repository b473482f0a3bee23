// The extraction of a downloaded update archive: the input is written as
// <tmp>/fuzz-update-*/inner/update.zip and extracted next to itself; nothing
// may appear outside "inner". The folder is emptied after every input.
#include "FuzzTarget.h"

#include "extensions/assets-manager/AssetsManagerEx.h"
#include "platform/Log.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {
fs::path s_root;

void removeTree(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "fuzz-update-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    s_root = pattern;
    atexit([] { removeTree(s_root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    const fs::path inner = s_root / "inner";
    fs::create_directories(inner);
    const fs::path archive = inner / "update.zip";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }
    (void)tarvo2d::extension::AssetsManagerEx::unzipArchive(archive.string());
    for (const auto& entry : fs::directory_iterator(s_root)) {
        FUZZ_CHECK(entry.path().filename() == "inner");
    }
    removeTree(inner);
    return 0;
}
