// Runs the built `game` as a user would: a copy of the executable in a
// temporary folder beside small test scripts, under the test's display.
// The scripts report through jsb.nativeUtil.writeLogToFile ("game_log.txt").
#include <gtest/gtest.h>

#include "support/GameProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using gametest::exitedWithZero;
using gametest::GameFolder;
using gametest::readFile;
using gametest::waitExit;

TEST(Game, StartSequenceRunsScriptsInOrderAndClosesWithZero) {
    GameFolder game;
    game.setBuiltin(
        "say('size ' + window.innerWidth + 'x' + window.innerHeight);\n"
        "say('builtin ' + typeof window.openSystemBrowser + ' ' + typeof __gl + ' ' + typeof require);\n");
    game.setMain(
        "say('main');\n"
        "var ticks = 0;\n"
        "window.gameTick = function () { if (++ticks === 3) { say('tick3'); close(); } };\n");
    const int status = game.run({}, 15000);
    EXPECT_TRUE(exitedWithZero(status)) << game.output();
    EXPECT_EQ(game.log(), "size 1920x1080\r\nbuiltin function object function\r\nmain\r\ntick3\r\n") << game.output();
    // Shutdown: the engine is cleaned up after the loop ended.
    const std::string out = game.output();
    EXPECT_NE(out.find("ScriptEngine::cleanup end"), std::string::npos);
    // Nothing was passed: no launch URL line.
    EXPECT_EQ(out.find("[AppDelegate]"), std::string::npos);

    // The desktop entry of the URL scheme and the single-instance lock.
    const std::string entry = readFile(game.path() + "/xdg/applications/tarvo-zavikwebview-handler.desktop");
    EXPECT_NE(entry.find("Exec=\"" + game.path() + "/game\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/zavikwebview;\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(game.path() + "/run/Zavik2_PC_CN_SingleInstance_Mutex.lock"));

    // The voice-message service starts after the scripts with the game's
    // identity, its folder under the user's data folder.
    EXPECT_NE(out.find("[pc][GCloud] init begin, appId=4829*** openId="), std::string::npos) << out;
    EXPECT_NE(out.find("[pc][GCloud] init done, m_inited=true"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(game.path() + "/xdg/GVoice"));
}

TEST(Game, VoiceIdentityChosenByMainIsKept) {
    GameFolder game;
    game.setMain(
        "GCloudMsgNative.init('77', 'game-key', 'player-9');\n"
        "var ticks = 0;\n"
        "window.gameTick = function () {\n"
        "  GCloudMsgNative.poll();\n"
        "  if (++ticks === 3) { say(GCloudMsgNative.startRecord()); say(GCloudMsgNative.stopRecord()); close(); }\n"
        "};\n");
    EXPECT_TRUE(exitedWithZero(game.run({}, 15000))) << game.output();
    const std::string out = game.output();
    // Ids are logged as a short prefix only.
    const size_t scripted = out.find("[pc][GCloud] init begin, appId=*** openId=play***");
    const size_t startUp = out.find("[pc][GCloud] init begin, appId=4829***");
    EXPECT_EQ(out.find("player-9"), std::string::npos);
    ASSERT_NE(scripted, std::string::npos) << out;
    ASSERT_NE(startUp, std::string::npos) << out;
    EXPECT_LT(scripted, startUp);
    EXPECT_NE(out.find("[pc][GCloud] init skipped", startUp), std::string::npos);
    EXPECT_EQ(out.find("game-key"), std::string::npos) << "the key is not logged";
    // Polling let the kit apply the message key, so recording works.
    EXPECT_EQ(game.log(), "0\r\n" + game.path() + "/xdg/GVoice/record_tmp.dat\r\n");
}

TEST(Game, BundledSampleRunsAndClosesCleanly) {
    GameFolder game;
    fs::copy(TARVO_SOURCE_DIR "/samples/game", game.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // A bounded run, as a headless start of the sample asks for.
    std::ofstream(game.path() + "/jsb-adapter/jsb-builtin.js", std::ios::app) << "\nwindow.__sampleRunSeconds = 1.5;\n";
    // Drawing makes the GL driver keep a few blocks for the life of the
    // process; the game unloads the driver when it ends, after which a leak
    // checker (sanitizer builds) can no longer tell them from ours. The
    // other game tests keep leak checking on for the rest of the program.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    game.setEnvironment("LSAN_OPTIONS", std::string(lsan != nullptr ? lsan : "") + ":detect_leaks=0");
    game.setEnvironment("ALSOFT_DRIVERS", "null");  // no sound card: OpenAL Soft's null output
    // The run ends once what the sample awaits has happened (up to 15 s
    // past its time on a slow machine).
    EXPECT_TRUE(exitedWithZero(game.run({}, 30000))) << game.output();
    const std::string out = game.output();
    EXPECT_NE(out.find("[sample] main.js started"), std::string::npos) << out;
    EXPECT_NE(out.find("[sample] star.png loaded"), std::string::npos) << out;
    EXPECT_NE(out.find("[sample] chime 0"), std::string::npos) << "the start chime plays\n" << out;
    EXPECT_NE(out.find("[sample] text panel ready"), std::string::npos) << "the text panel draws\n" << out;
    // The scene is drawn through the native renderer: the star (red channel
    // 255) covers the player's place, not the dark blue background.
    EXPECT_NE(out.find("[sample] native renderer scene: 7 sprites and a particle trail"), std::string::npos) << out;
    EXPECT_NE(out.find("[sample] native frame, pixel under the player 255,"), std::string::npos) << out;
    // The text panel is a sprite of that scene: its dimmed background (55%
    // black over the camera's 13,20,51) shows inside its corner.
    const std::string panelLine = "[sample] panel 0 (native), pixel inside ";
    const size_t panel = out.find(panelLine);
    ASSERT_NE(panel, std::string::npos) << out;
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(std::sscanf(out.c_str() + panel + panelLine.size(), "%d,%d,%d", &r, &g, &b), 3) << out;
    EXPECT_TRUE(r < 10 && g < 14 && b < 36 && b > 0) << r << "," << g << "," << b << "\n" << out;
    // Its Chinese line shows every character in the line's colour, each its
    // own shape (not empty cells, not one missing-glyph box for all).
    const std::string chineseLine = "[sample] text: Chinese line of ";
    const size_t chinese = out.find(chineseLine);
    ASSERT_NE(chinese, std::string::npos) << out;
    int characters = -1, inked = -1, distinct = -1;
    ASSERT_EQ(std::sscanf(out.c_str() + chinese + chineseLine.size(), "%d characters, %d inked in its colour, %d distinct",
                          &characters, &inked, &distinct),
              3)
        << out;
    EXPECT_EQ(characters, 8);
    EXPECT_EQ(inked, characters) << out;
    EXPECT_EQ(distinct, characters) << out;
    EXPECT_NE(out.find("[sample] spine: kite playing \"spin\""), std::string::npos) << out;
    EXPECT_NE(out.find("[sample] spine: event \"beat\""), std::string::npos) << "the skeleton animates\n" << out;
    // The knight armature and the kite skeleton are drawn natively: where the
    // sample reads each back, its picture's colour shows (the knight's tabard
    // 200,50,60 of dragonbones/knight_tex.png; the middle of the kite's back,
    // an opaque #e8365a diamond of spine/kite.png), not the camera's dark
    // blue (13,20,51).
    const auto colourNear = [&out](const std::string& line, int r0, int g0, int b0, int tolerance) {
        const size_t at = out.find(line);
        int r1 = -1, g1 = -1, b1 = -1;
        if (at == std::string::npos ||
            std::sscanf(out.c_str() + at + line.size(), "%d,%d,%d", &r1, &g1, &b1) != 3) {
            return ::testing::AssertionFailure() << "no \"" << line << "\" line";
        }
        if (std::abs(r1 - r0) > tolerance || std::abs(g1 - g0) > tolerance || std::abs(b1 - b0) > tolerance) {
            return ::testing::AssertionFailure() << line << r1 << "," << g1 << "," << b1;
        }
        return ::testing::AssertionSuccess();
    };
    EXPECT_NE(out.find("[sample] armature knight plays walk"), std::string::npos) << out;
    EXPECT_TRUE(colourNear("[sample] armature: pixel at the knight's tabard ", 200, 50, 60, 12)) << out;
    EXPECT_NE(out.find("[sample] spine: kite drawn by the native renderer"), std::string::npos) << out;
    EXPECT_TRUE(colourNear("[sample] spine: native kite, pixel at its centre ", 232, 54, 90, 3)) << out;
    for (const char* fault : {"Uncaught Exception", "GL error", "failed", "did not load", "still waiting"}) {
        EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
    }
}

// A game folder made for players (scripts/package.sh) runs from anywhere:
// `game` finds V8 in its own lib/, nothing of the process comes from the
// checkout or the build folder, and the sample starts, draws and closes.
TEST(Game, PackagedSampleRunsOutsideTheCheckout) {
    GameFolder game;
    const std::string out = game.path() + "/shipped";
    const std::string command = "bash '" TARVO_SOURCE_DIR "/scripts/package.sh' '" TARVO_SOURCE_DIR
                                "/samples/game' '" + out + "' '" TARVO_BINARY_DIR "' > '" + game.path() +
                                "/package.txt' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(game.path() + "/package.txt");
    ASSERT_TRUE(fs::exists(out + "/lib/libnode.so.108"));
    std::ofstream(out + "/jsb-adapter/jsb-builtin.js", std::ios::app) << "\nwindow.__sampleRunSeconds = 1.5;\n";
    const char* lsan = std::getenv("LSAN_OPTIONS");
    game.setEnvironment("LSAN_OPTIONS", std::string(lsan != nullptr ? lsan : "") + ":detect_leaks=0");
    game.setEnvironment("LD_LIBRARY_PATH", "");
    game.setEnvironment("ALSOFT_DRIVERS", "null");  // no sound card: OpenAL Soft's null output

    const pid_t pid = game.start({}, "shipped/game");
    ASSERT_GT(pid, 0);
    // Once the scripts run, every library the process needs is mapped.
    std::string maps;
    for (int i = 0; i < 1500 && game.output().find("[sample] main.js started") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    maps = readFile("/proc/" + std::to_string(pid) + "/maps");
    const int status = waitExit(pid, 30000);
    EXPECT_TRUE(exitedWithZero(status)) << game.output();

    ASSERT_FALSE(maps.empty());
    EXPECT_NE(maps.find(out + "/lib/libnode.so.108"), std::string::npos) << maps;
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find(TARVO_SOURCE_DIR "/"), std::string::npos) << line;
        EXPECT_EQ(line.find(TARVO_BINARY_DIR "/"), std::string::npos) << line;
    }
    const std::string output = game.output();
    EXPECT_NE(output.find("[sample] star.png loaded"), std::string::npos) << output;
    EXPECT_NE(output.find("[sample] chime 0"), std::string::npos) << output;
    for (const char* fault : {"Uncaught Exception", "GL error", "failed", "did not load"}) {
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
    }
}

class FramePacingGame : public ::testing::TestWithParam<int> {};

TEST_P(FramePacingGame, TicksPerSecondFollowThePreferredRate) {
    const int fps = GetParam();
    GameFolder game;
    game.setMain(
        "jsb.setPreferredFramesPerSecond(" + std::to_string(fps) + ");\n"
        "var first = -1, n = 0;\n"
        "window.gameTick = function (now) {\n"
        "  if (first < 0) { first = now; return; }\n"
        "  ++n;\n"
        "  if (now - first >= 2000) { say(n + ' ' + Math.round(now - first)); close(); }\n"
        "};\n");
    const int status = game.run({}, 15000);
    ASSERT_TRUE(exitedWithZero(status)) << game.output();
    int ticks = 0;
    int ms = 0;
    ASSERT_EQ(std::sscanf(game.log().c_str(), "%d %d", &ticks, &ms), 2) << game.log();
    const double rate = ticks * 1000.0 / ms;
    // The loop never runs ahead of the preferred rate. How far a loaded
    // machine (a sanitizer build, software GL) falls behind it is not the
    // loop's doing, so the lower bound only shows that frames keep coming at
    // the rate's order of magnitude; the pacing arithmetic itself is checked
    // exactly by the unit tests.
    EXPECT_GT(rate, fps * 0.5) << ticks << " ticks in " << ms << " ms";
    EXPECT_LT(rate, fps * 1.1) << ticks << " ticks in " << ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(Rates, FramePacingGame, ::testing::Values(60, 30));

TEST(Game, RestartVMRunsTheStartScriptsAgain) {
    GameFolder game;
    // Each start appends a statement to the log file and evaluates the file,
    // so the script learns how many starts there were.
    game.setMain(
        "say('starts = (typeof starts === \"number\" ? starts : 0) + 1;');\n"
        "require('game_log.txt');\n"
        "var ticks = 0;\n"
        "window.gameTick = function () {\n"
        "  if (++ticks !== 3) return;\n"
        "  if (starts === 1) { __restartVM(); } else { say('// closed after ' + starts); close(); }\n"
        "};\n");
    const int status = game.run({}, 15000);
    EXPECT_TRUE(exitedWithZero(status)) << game.output();
    const std::string line = "starts = (typeof starts === \"number\" ? starts : 0) + 1;\r\n";
    EXPECT_EQ(game.log(), line + line + "// closed after 2\r\n") << game.output();
    // The voice-message service is started once per process, not per launch.
    const std::string out = game.output();
    const size_t done = out.find("[pc][GCloud] init done");
    ASSERT_NE(done, std::string::npos) << out;
    EXPECT_EQ(out.find("[pc][GCloud] init done", done + 1), std::string::npos);
    EXPECT_NE(out.find("[pc][GCloud] init skipped", done), std::string::npos);
}

TEST(Game, LaunchUrlArrivesIntact) {
    GameFolder game;
    game.setMain(
        "window.onNativeCallback = function (u) { say(JSON.stringify(u)); close(); };\n");
    const std::string url = "zavikwebview://open/room?name=O'Brien&path=C:\\dir\\'x'\\&t=secret";
    const int status = game.run({url}, 15000);
    EXPECT_TRUE(exitedWithZero(status)) << game.output();
    std::string json = "\"";
    for (char c : url) {
        if (c == '\\' || c == '"') {
            json.push_back('\\');
        }
        json.push_back(c);
    }
    json += "\"\r\n";
    EXPECT_EQ(game.log(), json);
    const std::string out = game.output();
    EXPECT_NE(out.find("zavikwebview://open/room"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << "the query is not logged";
}

TEST(Game, SecondStartEndsTheFirst) {
    GameFolder game;
    game.setMain(
        "say('started');\n"
        "window.onNativeCallback = function (u) { say('second'); close(); };\n");
    const pid_t first = game.startLogged();
    ASSERT_EQ(game.log(), "started\r\n") << game.output();
    // The second ends the first before it opens its own window.
    const int secondStatus = game.run({"zavikwebview://second"}, 30000);
    const int firstStatus = waitExit(first, 30000);
    EXPECT_TRUE(exitedWithZero(firstStatus)) << "the first ends in order, " << firstStatus;
    EXPECT_TRUE(exitedWithZero(secondStatus)) << game.output();
    EXPECT_EQ(game.log(), "started\r\nstarted\r\nsecond\r\n");
}

TEST(Game, CopyUnderAnotherNameIsNotEnded) {
    GameFolder game;
    game.setMain(
        "say('started');\n"
        "window.onNativeCallback = function (u) { say('copy'); close(); };\n");
    fs::copy_file(game.path() + "/game", game.path() + "/game-copy");
    const pid_t first = game.startLogged();
    ASSERT_EQ(game.log(), "started\r\n") << game.output();
    EXPECT_TRUE(exitedWithZero(game.run({"zavikwebview://copy"}, 30000, "game-copy"))) << game.output();
    EXPECT_EQ(game.log(), "started\r\nstarted\r\ncopy\r\n");
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first instance still runs";
    kill(first, SIGTERM);
    EXPECT_TRUE(exitedWithZero(waitExit(first, 8000))) << "SIGTERM ends the game in order";
}
