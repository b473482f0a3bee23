// Helpers shared by the file tests: a temporary folder per test and small
// file writers. Every test runs with XDG_DATA_HOME and HOME pointing into a
// temporary folder (see FilesEnvironment.cpp), never at the user's own.
#pragma once

#include "base/PlistIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace filestest {

// Removes a tree without following links (test cleanup only).
void removeTree(const std::string& path);

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Absolute, ending in "/".
    const std::string& path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + name; }

private:
    std::string _path;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline void makeDir(const std::string& path) {
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0755)) << path;
}

// The property-list text of a tree the writer takes (a failure otherwise).
inline std::string plistText(const tarvo2d::ValueMap& dict) {
    std::string text;
    EXPECT_TRUE(tarvo2d::plistTextFromValueMap(dict, &text)) << "the writer refused the list";
    return text;
}

inline std::string plistText(const tarvo2d::ValueVector& array) {
    std::string text;
    EXPECT_TRUE(tarvo2d::plistTextFromValueVector(array, &text)) << "the writer refused the list";
    return text;
}

}  // namespace filestest
