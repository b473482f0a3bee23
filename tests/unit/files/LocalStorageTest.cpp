#include "FilesTestSupport.h"

#include "base/LocalStorage.h"
#include "platform/Log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

using filestest::TempDir;
using filestest::writeFile;
using tarvo2d::ScopedLogCapture;

namespace {

class LocalStorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(localStorageInit(dir / "jsb.sqlite")); }
    void TearDown() override { localStorageFree(); }

    static std::vector<std::string> keys() {
        std::vector<std::string> list;
        int length = 0;
        localStorageGetLength(length);
        for (int i = 0; i < length; ++i) {
            std::string key;
            EXPECT_TRUE(localStorageGetKey(i, &key));
            list.push_back(key);
        }
        return list;
    }

    TempDir dir;
};

const char* const kHelperEnv = "TARVO_STORE_HELPER_DB";

}  // namespace

TEST_F(LocalStorageTest, SetGetRemoveClear) {
    ScopedLogCapture capture;
    EXPECT_TRUE(localStorageSetItem("a", "1"));
    EXPECT_TRUE(localStorageSetItem("b", "two"));
    std::string value = "unchanged";
    EXPECT_TRUE(localStorageGetItem("a", &value));
    EXPECT_EQ("1", value);
    EXPECT_TRUE(localStorageSetItem("a", "3"));
    EXPECT_TRUE(localStorageGetItem("a", &value));
    EXPECT_EQ("3", value);

    value = "unchanged";
    EXPECT_FALSE(localStorageGetItem("never", &value));  // absent: false, no message
    EXPECT_EQ("unchanged", value);
    EXPECT_TRUE(localStorageRemoveItem("a"));
    EXPECT_FALSE(localStorageGetItem("a", &value));
    EXPECT_TRUE(localStorageRemoveItem("a"));  // removing an absent key is fine

    EXPECT_TRUE(localStorageClear());
    int length = -1;
    EXPECT_TRUE(localStorageGetLength(length));
    EXPECT_EQ(0, length);
    EXPECT_EQ("", capture.all());
}

TEST_F(LocalStorageTest, KeyOrderFollowsLastWrite) {
    localStorageSetItem("a", "1");
    localStorageSetItem("b", "2");
    localStorageSetItem("c", "3");
    localStorageSetItem("a", "4");
    EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), keys());
}

TEST_F(LocalStorageTest, KeyIndexOutOfRange) {
    localStorageSetItem("only", "1");
    ScopedLogCapture capture;
    std::string key = "unchanged";
    EXPECT_FALSE(localStorageGetKey(1, &key));  // index == count: no key, no message
    EXPECT_EQ("unchanged", key);
    EXPECT_EQ("", capture.all());
    EXPECT_FALSE(localStorageGetKey(-1, &key));
    EXPECT_EQ("unchanged", key);
    EXPECT_EQ("Error in input localStorage index Less than zero\n", capture.out());
}

TEST_F(LocalStorageTest, TextIsBoundNeverSpliced) {
    // Quotes and SQL in keys and values are plain text.
    const std::vector<std::pair<std::string, std::string>> items = {
        {"it's", "a 'quoted' value"},
        {"x'); DROP TABLE data; --", "v"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80"},
        {"", "empty key"},
        {"empty value", ""},
    };
    for (const auto& item : items) {
        EXPECT_TRUE(localStorageSetItem(item.first, item.second)) << item.first;
    }
    for (const auto& item : items) {
        std::string value;
        EXPECT_TRUE(localStorageGetItem(item.first, &value)) << item.first;
        EXPECT_EQ(item.second, value) << item.first;
    }
    int length = 0;
    localStorageGetLength(length);
    EXPECT_EQ(static_cast<int>(items.size()), length);
}

TEST_F(LocalStorageTest, TextIsCutAtTheFirstNul) {
    EXPECT_TRUE(localStorageSetItem(std::string("ke\0y", 4), std::string("va\0lue", 6)));
    std::string value;
    EXPECT_TRUE(localStorageGetItem("ke", &value));
    EXPECT_EQ("va", value);
}

TEST(LocalStorage, InMemoryStoreForgetsOnClose) {
    ASSERT_TRUE(localStorageInit(""));
    EXPECT_TRUE(localStorageSetItem("k", "v"));
    std::string value;
    EXPECT_TRUE(localStorageGetItem("k", &value));
    localStorageFree();
    localStorageFree();  // a second close does nothing
    EXPECT_FALSE(localStorageIsOpen());
    ASSERT_TRUE(localStorageInit(""));
    EXPECT_FALSE(localStorageGetItem("k", &value));
    localStorageFree();
}

TEST(LocalStorage, SecondInitKeepsTheOpenStore) {
    TempDir dir;
    ASSERT_TRUE(localStorageInit(dir / "first.sqlite"));
    localStorageSetItem("k", "first");
    EXPECT_TRUE(localStorageInit(dir / "second.sqlite"));
    std::string value;
    EXPECT_TRUE(localStorageGetItem("k", &value));
    EXPECT_EQ("first", value);
    localStorageFree();
    EXPECT_FALSE(filestest::exists(dir / "second.sqlite"));
}

TEST(LocalStorage, FailedOpenLeavesTheStoreClosed) {
    using namespace std::string_literals;
    TempDir dir;
    const struct {
        const char* what;
        std::string path;
        const char* message;
    } cases[] = {
        {"missing folder", dir / "no/such/dir/jsb.sqlite", "Error initializing DB\n"},
        {"not a database", dir / "junk.sqlite", "Error in CREATE TABLE\n"},
        // A name the file system cannot hold: SQLite would open cut.sqlite.
        {"NUL in the name", dir / "cut.sqlite" + "\0x"s, "Error initializing DB\n"},
        {"NUL at the end", dir / "cut.sqlite" + "\0"s, "Error initializing DB\n"},
    };
    writeFile(dir / "junk.sqlite", std::string(4096, 'j'));
    for (const auto& c : cases) {
        ScopedLogCapture capture;
        EXPECT_FALSE(localStorageInit(c.path)) << c.what;
        EXPECT_FALSE(localStorageIsOpen()) << c.what;
        EXPECT_EQ(c.message, capture.out()) << c.what;

        // Every operation answers failure, none touches a missing statement.
        capture.clear();
        std::string text = "unchanged";
        int length = 7;
        EXPECT_FALSE(localStorageSetItem("k", "v"));
        EXPECT_FALSE(localStorageGetItem("k", &text));
        EXPECT_FALSE(localStorageRemoveItem("k"));
        EXPECT_FALSE(localStorageClear());
        EXPECT_FALSE(localStorageGetKey(0, &text));
        EXPECT_FALSE(localStorageGetLength(length));
        EXPECT_EQ("unchanged", text);
        EXPECT_EQ(0, length);
        EXPECT_EQ(
            "Error in localStorage.setItem()\nError in localStorage.getItem()\n"
            "Error in localStorage.removeItem()\nError in localStorage.clear()\n"
            "Error in localStorage.key(n)\nError in localStorage.length\n",
            capture.out());
        localStorageFree();
    }
    EXPECT_FALSE(filestest::exists(dir / "cut.sqlite"));
    // A good path opens afterwards.
    EXPECT_TRUE(localStorageInit(dir / "good.sqlite"));
    localStorageFree();
}

// Helper run in a child process by the test below: writes into the store
// named by the environment and exits. Skipped in a normal run.
TEST(LocalStorageHelper, WriteForNextProcess) {
    const char* path = std::getenv(kHelperEnv);
    if (path == nullptr) {
        GTEST_SKIP() << "only runs as the child of WrittenInOneProcessReadInTheNext";
    }
    ASSERT_TRUE(localStorageInit(path));
    ASSERT_TRUE(localStorageSetItem("from child", "saved \xC3\xA9"));
    ASSERT_TRUE(localStorageSetItem("second", "2"));
    localStorageFree();
}

TEST(LocalStorage, WrittenInOneProcessReadInTheNext) {
    TempDir dir;
    const std::string db = dir / "jsb.sqlite";
    const std::string envEntry = std::string(kHelperEnv) + "=" + db;

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.push_back(envEntry);
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(&entry[0]);
    }
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=LocalStorageHelper.WriteForNextProcess";
    char* argv[] = {&exe[0], &filter[0], nullptr};

    pid_t child = 0;
    ASSERT_EQ(0, posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    ASSERT_NE(child, getpid());

    ASSERT_TRUE(localStorageInit(db));
    std::string value;
    EXPECT_TRUE(localStorageGetItem("from child", &value));
    EXPECT_EQ("saved \xC3\xA9", value);
    std::string key;
    EXPECT_TRUE(localStorageGetKey(1, &key));
    EXPECT_EQ("second", key);
    localStorageFree();
}
