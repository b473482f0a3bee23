#include "FilesTestSupport.h"

#include "platform/FileUtils.h"
#include "support/ZipFixtures.h"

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

    // Entry `name` of the archive at `path` reads whole as `bytes`.
    void expectEntry(const std::string& path, const char* name, const std::string& bytes) {
        int64_t size = -7;
        unsigned char* read = files->readZipEntry(path, name, &size);
        if (read == nullptr) {
            ADD_FAILURE() << path << " " << name << " answered null, size " << size;
            return;
        }
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), size) << path << " " << name;
        EXPECT_TRUE(bytes == std::string(reinterpret_cast<char*>(read), static_cast<size_t>(size)))
            << path << " " << name << ": " << size << " bytes";
        free(read);
    }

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
    const std::string good = zipfixtures::goodEntry();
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
        // The central size is 0xFFFFFFFF and the zip64 field cannot give it.
        {"zip64_missing.zip", "b.txt", false},       // no zip64 field
        {"zip64_other_size.zip", "b.txt", false},    // 10 bytes more than held
        {"zip64_hostile.zip", "fewer.txt", false},   // 10 bytes fewer than held
        {"zip64_hostile.zip", "short_field.txt", false},  // both sizes needed, one given
        {"zip64_hostile.zip", "overrun.txt", false},      // runs past the extra field
        {"zip64_hostile.zip", "cut_before.txt", false},   // a field before it does
        {"zip64_hostile.zip", "twice.txt", false},        // two that disagree
        {"zip64_hostile.zip", "elsewhere.txt", false},    // offset of another entry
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

// Archives whose central directory keeps sizes, offsets or the disk in the
// zip64 extended information field (tests/fixtures/zip): each 32-bit field
// of all ones takes its value from there. zip64.zip holds the records of
// Info-ZIP's "zip -fz" (the uncompressed size only), zip64_fields.zip the
// other fields, the compressed size and the local header's offset too.
TEST_F(ZipEntryTest, SizesAndOffsetsInTheZip64FieldReadWhole) {
    const std::string text = zipfixtures::zip64Text();
    const std::string stored = zipfixtures::kZip64Stored;
    const std::string good = zipfixtures::goodEntry();
    const struct {
        const char* archive;
        const char* name;
        std::string bytes;
    } cases[] = {
        {"zip64.zip", "dir/", ""},  // a folder entry reads as nothing
        {"zip64.zip", "dir/big.txt", text},
        {"zip64.zip", "dir/empty", ""},
        {"zip64.zip", "s.txt", stored},
        {"zip64_fields.zip", "f/", ""},
        {"zip64_fields.zip", "uc.bin", stored},   // stored, both sizes in the field
        {"zip64_fields.zip", "uco.txt", text},    // deflated, sizes and offset
        {"zip64_fields.zip", "o.bin", stored},    // the offset alone
        {"zip64_fields.zip", "d.txt", text},      // sizes, offset and disk
        {"zip64_hostile.zip", "good.txt", good},  // beside entries that fail
        {"zip64_hostile.zip", "tail.txt", good},
    };
    for (const auto& c : cases) {
        const std::string path = std::string(TARVO_TEST_FIXTURES) + "/zip/" + c.archive;
        ASSERT_FALSE(readFile(path).empty()) << path;
        expectEntry(path, c.name, c.bytes);
    }
}

// Bytes before the archive (a self-extractor's stub) move every local header
// by as much: offsets count from the archive's start, zip64 ones too.
TEST_F(ZipEntryTest, AnArchiveAfterOtherBytesReadsWhole) {
    const std::string text = zipfixtures::zip64Text();
    const std::string stub = "#!/bin/sh\necho a stub before the archive\nexit 0\n";
    writeFile(dir / "stub-pack.zip", stub + readFile(archive));
    writeFile(dir / "stub-fields.zip", stub + readFile(std::string(TARVO_TEST_FIXTURES) + "/zip/zip64_fields.zip"));
    const struct {
        std::string archive;
        const char* name;
        std::string bytes;
    } cases[] = {
        {dir / "stub-pack.zip", "a.txt", "hello zip"},
        {dir / "stub-pack.zip", "Dir/B.bin", patternBytes(100000)},
        {dir / "stub-fields.zip", "uco.txt", text},  // offset in the zip64 field
        {dir / "stub-fields.zip", "o.bin", zipfixtures::kZip64Stored},
    };
    for (const auto& c : cases) {
        expectEntry(c.archive, c.name, c.bytes);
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
