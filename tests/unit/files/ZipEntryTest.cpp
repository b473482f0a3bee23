#include "FilesTestSupport.h"

#include "platform/FileUtils.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>

using filestest::readFile;
using filestest::TempDir;
using filestest::writeFile;
using tarvo2d::FileUtils;

namespace {

struct Entry {
    const char* name;
    std::string bytes;
};

// Writes a deflated zip archive with the given entries.
void makeZip(const std::string& path, const std::vector<Entry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    for (const Entry& entry : entries) {
        zip_fileinfo info = {};
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip64(zip, entry.name, &info, nullptr, 0, nullptr, 0, nullptr,
                                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0));
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())));
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    }
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

std::string patternBytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 13) & 0xFF);
    }
    return bytes;
}

class ZipEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        files = FileUtils::getInstance();
        ASSERT_NE(nullptr, files);
        makeZip(archive, {{"a.txt", "hello zip"}, {"Dir/B.bin", patternBytes(100000)}, {"empty", ""}});
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    TempDir dir;
    std::string archive = dir / "pack.zip";
    FileUtils* files = nullptr;
};

}  // namespace

TEST_F(ZipEntryTest, ReadsEntriesByExactName) {
    const struct {
        const char* name;
        bool found;
        std::string bytes;
    } cases[] = {
        {"a.txt", true, "hello zip"},
        {"Dir/B.bin", true, patternBytes(100000)},
        {"empty", true, ""},
        {"dir/b.bin", false, ""},  // names are case-sensitive
        {"A.TXT", false, ""},
        {"missing", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        int64_t size = -7;
        unsigned char* bytes = files->readZipEntry(archive, c.name, &size);
        if (c.found) {
            ASSERT_NE(nullptr, bytes) << c.name;
            EXPECT_EQ(static_cast<int64_t>(c.bytes.size()), size) << c.name;
            EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size))) << c.name;
        } else {
            EXPECT_EQ(nullptr, bytes) << c.name;
            EXPECT_EQ(0, size) << c.name;
        }
        free(bytes);
    }
}

TEST_F(ZipEntryTest, MissingOrDamagedArchivesAnswerNull) {
    int64_t size = -1;
    EXPECT_EQ(nullptr, files->readZipEntry("", "a.txt", &size));
    EXPECT_EQ(0, size);
    EXPECT_EQ(nullptr, files->readZipEntry(dir / "none.zip", "a.txt", &size));
    writeFile(dir / "junk.zip", "this is not a zip archive at all");
    EXPECT_EQ(nullptr, files->readZipEntry(dir / "junk.zip", "a.txt", &size));

    // Damage the compressed bytes of the large entry: the inflate or the
    // checksum fails, and nothing short or wrong is handed out.
    std::string bytes = readFile(archive);
    const size_t at = bytes.find("Dir/B.bin");
    ASSERT_NE(std::string::npos, at);
    for (size_t i = at + 200; i < at + 2000 && i < bytes.size(); i += 3) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    }
    writeFile(dir / "bad.zip", bytes);
    size = -1;
    unsigned char* data = files->readZipEntry(dir / "bad.zip", "Dir/B.bin", &size);
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0, size);
    free(data);

    // A truncated archive (central directory gone) opens nothing.
    writeFile(dir / "cut.zip", readFile(archive).substr(0, 200));
    EXPECT_EQ(nullptr, files->readZipEntry(dir / "cut.zip", "a.txt", &size));
}

// Archives written by another zip writer (tests/fixtures/zip): an entry is
// handed out only when it is stored or deflated and reads whole with the size
// and CRC-32 the archive records, in the local header and the central
// directory alike. bzip2 (method 12) is not inflated here: its compressed
// bytes were handed out as the entry.
TEST_F(ZipEntryTest, EntriesThatDoNotReadAsRecordedAnswerNull) {
    const std::string good = [] {
        std::string text;
        for (int i = 0; i < 4; ++i) {
            text += "deflated beside the others ";
        }
        return text;
    }();
    const struct {
        const char* archive;
        const char* name;
        bool found;
    } cases[] = {
        {"bzip2.zip", "good.txt", true},
        {"bzip2.zip", "big.bin", false},    // 100000 bytes, a 47-byte stream
        {"bzip2.zip", "short.txt", false},  // 11 bytes, a longer stream
        {"bad_crc.zip", "good.txt", true},
        {"bad_crc.zip", "b.txt", false},     // stored, CRC-32 one off
        {"long_size.zip", "b.txt", false},   // 10 bytes more recorded than held
        {"short_size.zip", "b.txt", false},  // 10 bytes fewer recorded than held
    };
    for (const auto& c : cases) {
        const std::string path = std::string(TARVO_TEST_FIXTURES) + "/zip/" + c.archive;
        ASSERT_FALSE(readFile(path).empty()) << path;
        int64_t size = -7;
        unsigned char* bytes = files->readZipEntry(path, c.name, &size);
        if (c.found) {
            ASSERT_NE(nullptr, bytes) << c.archive << " " << c.name;
            EXPECT_EQ(good, std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)));
        } else {
            EXPECT_EQ(nullptr, bytes) << c.archive << " " << c.name << " answered " << size << " bytes";
            EXPECT_EQ(0, size) << c.archive << " " << c.name;
        }
        free(bytes);
    }
}

TEST_F(ZipEntryTest, NamesHoldingANulReachNoArchiveAndNoEntry) {
    using namespace std::string_literals;
    int64_t size = 99;
    // The archive's name cut at the NUL would name pack.zip, the entry's a.txt.
    EXPECT_EQ(nullptr, files->readZipEntry(archive + "\0.bak"s, "a.txt", &size));
    EXPECT_EQ(0, size);
    size = 99;
    EXPECT_EQ(nullptr, files->readZipEntry(archive, "a.txt\0junk"s, &size));
    EXPECT_EQ(0, size);
    // The clean names still read.
    unsigned char* bytes = files->readZipEntry(archive, "a.txt", &size);
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ("hello zip", std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)));
    free(bytes);
}
