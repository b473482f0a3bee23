/*
 * Checks the desktop entry that registers the game as the handler of a URL scheme. The text is
 * built from a Description, and the executable path is quoted for the Exec line. A path or scheme
 * the entry cannot hold gives empty text. The file is written into a folder, which is made if
 * missing, and an earlier file is replaced. The applications folder is chosen from the
 * environment, and the directory is split from the executable path.
 */
#include "AppTestSupport.h"
#include "AppDelegate.h"

#include "platform/DesktopEntry.h"

using tarvo2d::DesktopEntry;

// The Exec line quotes the path and ends with %u, so the clicked URL is handed over as one
// argument. The MimeType line names the scheme as x-scheme-handler/<scheme> followed by a
// semicolon.
TEST(DesktopEntry, TextStartsExecutableDirectlyWithUrlArgument) {
    DesktopEntry::Description d;
    d.scheme = "zavikwebview";
    d.name = "URL:ZavikWebView Protocol";
    d.executablePath = "/opt/game/game";
    d.workingDirectory = "/opt/game";
    EXPECT_EQ(DesktopEntry::text(d),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=URL:ZavikWebView Protocol\n"
              "Exec=\"/opt/game/game\" %u\n"
              "Path=/opt/game\n"
              "Terminal=false\n"
              "NoDisplay=true\n"
              "MimeType=x-scheme-handler/zavikwebview;\n");
}

TEST(DesktopEntry, ExecArgumentEscapes) {
    struct Case {
        const char* path;
        const char* quoted;
    };
    // Each pair is a path, then the expected quoted text as C++ literals. Traced through the
    // escapes, a '%' is doubled, and a '$', '"' or '`' gets two backslashes in front. A backslash
    // becomes four, while ';' and '&' pass unchanged.
    const Case cases[] = {
        {"/a b/game", "\"/a b/game\""},
        {"/x/100%/game", "\"/x/100%%/game\""},
        {"/x/$HOME/game", "\"/x/\\\\$HOME/game\""},
        {"/x/\"q\"/game", "\"/x/\\\\\"q\\\\\"/game\""},
        {"/x/`cmd`/game", "\"/x/\\\\`cmd\\\\`/game\""},
        {"/x/back\\slash/game", "\"/x/back\\\\\\\\slash/game\""},
        {"/x/semi;colon&amp/game", "\"/x/semi;colon&amp/game\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopEntry::quoteExecArgument(c.path), c.quoted) << c.path;
    }
}

// A newline in the path, a space in the scheme and an empty scheme each make text() answer ""
// rather than a partial entry.
TEST(DesktopEntry, RefusesWhatAnEntryCannotCarry) {
    DesktopEntry::Description d;
    d.scheme = "zavikwebview";
    d.name = "n";
    d.executablePath = "/opt/ga\nme/game";
    EXPECT_EQ(DesktopEntry::text(d), "");
    d.executablePath = "/opt/game";
    d.scheme = "bad scheme";
    EXPECT_EQ(DesktopEntry::text(d), "");
    d.scheme = "";
    EXPECT_EQ(DesktopEntry::text(d), "");
}

// The second writeTo must overwrite the first file completely, with no trace of "/first/" left. It
// must also make the missing "deep/applications" folders on the way.
TEST(DesktopEntry, WriteReplacesTheFileSilently) {
    app_test::TempFolder temp;
    DesktopEntry::Description d;
    d.scheme = "zavikwebview";
    d.name = "n";
    d.executablePath = "/first/game";
    const std::string folder = temp.path() + "/deep/applications";
    ASSERT_TRUE(DesktopEntry::writeTo(folder, d));
    d.executablePath = "/second/game";
    ASSERT_TRUE(DesktopEntry::writeTo(folder, d));
    const std::string text = app_test::readFile(folder + "/" + DesktopEntry::fileName("zavikwebview"));
    EXPECT_NE(text.find("Exec=\"/second/game\" %u\n"), std::string::npos);
    EXPECT_EQ(text.find("/first/"), std::string::npos);
    // A folder that cannot be made: no file, no report, no crash.
    EXPECT_FALSE(DesktopEntry::writeTo("/proc/no-such/applications", d));
}

// With XDG_DATA_HOME set, the folder lies under it. Without it, the folder falls back to HOME plus
// ".local/share/applications".
TEST(DesktopEntry, FolderFollowsXdgDataHome) {
    setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(DesktopEntry::applicationsFolder(), "/tmp/xdg-data/applications");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(DesktopEntry::applicationsFolder(), "/home/player/.local/share/applications");
}

// A bare name with no slash gives "." and a file at the root gives "/", never an empty string.
TEST(ProgramEntry, ExecutableDirectory) {
    EXPECT_EQ(executableDirectory("/opt/game/game"), "/opt/game");
    EXPECT_EQ(executableDirectory("game"), ".");
    EXPECT_EQ(executableDirectory("/game"), "/");
}
