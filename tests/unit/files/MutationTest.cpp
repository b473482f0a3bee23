// Mutation loops over the outside-data readers of this folder (property
// lists, zip archives). Run under the sanitizers they prove that damaged
// input never reads or writes out of bounds; here they only must not crash.
#include "FilesTestSupport.h"

#include "base/PlistIO.h"
#include "platform/FileUtils.h"
#include "support/ZipFixtures.h"

#include <zip.h>

#include <cstdlib>
#include <map>
#include <random>
#include <vector>

using filestest::readFile;
using filestest::TempDir;
using filestest::writeFile;
using tarvo2d::DictMaker;
using tarvo2d::FileUtils;
using tarvo2d::Value;
using tarvo2d::ValueMap;
using tarvo2d::ValueVector;

namespace {

// Flips, drops, duplicates or inserts a few bytes.
std::string mutate(const std::string& input, std::mt19937& rng) {
    std::string out = input;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !out.empty(); ++e) {
        const size_t at = rng() % out.size();
        switch (rng() % 4) {
            case 0:
                out[at] = static_cast<char>(out[at] ^ (1 << (rng() % 8)));
                break;
            case 1:
                out.erase(at, 1 + rng() % 8);
                break;
            case 2:
                out.insert(at, out.substr(at, 1 + rng() % 16));
                break;
            default:
                out.insert(at, 1, "<>/\"&;!?[]"[rng() % 10]);
                break;
        }
    }
    return out;
}

// Writes `rounds` damaged copies of `archive` to `path` one after another
// and reads the named entries of each through `readZipEntry`. An entry
// refused must report size 0; one handed out goes to `check` with the
// copy's number.
template <typename Check>
void readDamagedCopies(const std::string& archive, const std::string& path, uint32_t rngSeed, int rounds,
                       const std::vector<const char*>& names, Check check) {
    FileUtils* files = FileUtils::getInstance();
    ASSERT_NE(nullptr, files);
    std::mt19937 rng(rngSeed);
    for (int i = 0; i < rounds; ++i) {
        writeFile(path, mutate(archive, rng));
        for (const char* name : names) {
            int64_t size = -1;
            unsigned char* bytes = files->readZipEntry(path, name, &size);
            if (bytes != nullptr) {
                check(i, name, std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)));
            } else {
                EXPECT_EQ(0, size);
            }
            free(bytes);
        }
    }
}

}  // namespace

TEST(PlistMutation, DamagedPlistsNeverCrash) {
    ValueMap dict;
    dict["list"] = Value(ValueVector{Value(1), Value("two"), Value(ValueMap{{"k", Value(2.5)}}), Value(true)});
    dict["nested"] = Value(ValueMap{{"a", Value(ValueVector{Value(ValueVector{Value(false)})})}});
    dict["text"] = Value("x &amp; y");
    const std::string seed = filestest::plistText(dict);

    std::mt19937 rng(20261213);
    for (int i = 0; i < 3000; ++i) {
        const std::string input = mutate(seed, rng);
        DictMaker maker;
        const ValueMap result = maker.readDictionaryFromData(input.data(), input.size());
        EXPECT_LE(result.size(), dict.size() + 8);
    }
}

TEST(PlistMutation, DeepNestingIsRefused) {
    std::string deep = "<plist>";
    for (int i = 0; i < 5000; ++i) {
        deep += i % 2 ? "<dict><key>k</key>" : "<array>";
    }
    DictMaker maker;
    EXPECT_TRUE(maker.readDictionaryFromData(deep.data(), deep.size()).empty());
}

TEST(ZipMutation, DamagedArchivesNeverCrash) {
    TempDir dir;
    const std::string good = dir / "good.zip";
    {
        zipFile zip = zipOpen64(good.c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(nullptr, zip);
        const std::string payload(3000, 'q');
        for (const char* name : {"one.txt", "two/three.bin"}) {
            zip_fileinfo info = {};
            ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                                    Z_DEFAULT_COMPRESSION, 0));
            ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, payload.data(), static_cast<unsigned>(payload.size())));
            ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
        }
        ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
    }
    // Whatever is handed out is whole: exactly the entry's size.
    readDamagedCopies(readFile(good), dir / "damaged.zip", 7, 400, {"one.txt", "two/three.bin"},
                      [](int, const char*, const std::string& bytes) { EXPECT_EQ(3000u, bytes.size()); });
    FileUtils::destroyInstance();
}

// The same over an archive whose sizes, local header offsets and disk are
// kept in zip64 fields (tests/fixtures/zip/zip64_fields.zip): what is handed
// out is the entry as written, never other bytes of the right length.
TEST(ZipMutation, DamagedZip64RecordsNeverCrash) {
    TempDir dir;
    const std::string seed = readFile(std::string(TARVO_TEST_FIXTURES) + "/zip/zip64_fields.zip");
    ASSERT_FALSE(seed.empty());
    const std::string text = zipfixtures::zip64Text();
    const std::map<std::string, std::string> entries = {
        {"uc.bin", zipfixtures::kZip64Stored}, {"uco.txt", text}, {"o.bin", zipfixtures::kZip64Stored}, {"d.txt", text}};
    readDamagedCopies(seed, dir / "damaged.zip", 11, 300, {"uc.bin", "uco.txt", "o.bin", "d.txt"},
                      [&](int i, const char* name, const std::string& bytes) {
                          EXPECT_TRUE(entries.at(name) == bytes)
                              << name << " after mutation " << i << ": " << bytes.size() << " bytes";
                      });
    FileUtils::destroyInstance();
}
