// Runs the built `game` with hostile_arguments.js as its main script: every
// reachable native function, constructor and setter is called with hostile
// values (see the script), while the callbacks of every module that takes
// them replace themselves inside their own delivery, against a local
// WebSocket and Socket.IO peer (tests/net/peers). The game must end by itself
// with status 0 after drawing again, with no sanitizer report (in the
// sanitizer build the game is built with the sanitizers and inherits their
// options), and the network callbacks must have fired.
#include <gtest/gtest.h>

#include "net/LocalPeer.h"
#include "support/GameProcess.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using gametest::readFile;

TEST(HostileArguments, EveryNativeFunctionSurvivesHostileValuesAndTheGameGoesOn) {
    gametest::GameFolder game("tarvo-hostile");
    const std::string& folder = game.path();
    // The fixtures the callback part uses (skeletons, sound), beside the game.
    for (const char* name : {"spine/hero.json", "spine/hero.atlas", "dragonbones/knight_ske.json",
                             "dragonbones/knight_tex.json", "audio/short_mono.ogg"}) {
        const std::string to = folder + "/fixtures/" + fs::path(name).filename().string();
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(std::string(TARVO_TEST_FIXTURES) + "/" + name, to);
    }
    nettest::WsPeer ws;
    nettest::SocketIOPeer sio;
    ASSERT_TRUE(ws.ready()) << "the WebSocket peer did not start";
    ASSERT_TRUE(sio.plainReady()) << "the Socket.IO peer did not start";
    game.setMain("var __hostilePeers = {ws: '" + ws.url("ws", "") + "', sio: '" + sio.http("") + "'};\n" +
                 readFile(TARVO_SOURCE_DIR "/tests/gl/hostile/hostile_arguments.js"));

    const pid_t pid = game.start();
    ASSERT_GT(pid, 0);
    // A sanitizer build on two cores takes about 150 s, twice that on a
    // loaded machine; the limit stays under ctest's own (600 s in CI).
    const int status = gametest::waitExit(pid, 540000);
    const std::string log = game.log();
    const std::string out = game.output();
    // The tail of the game's output says what went wrong, if anything did.
    const std::string tail = out.size() > 6000 ? out.substr(out.size() - 6000) : out;
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (status == -1 ? std::string("still running after 540 s") : "status " + std::to_string(status))
        << "\noutput tail:\n" << tail;
    EXPECT_NE(log.find("device draws: true"), std::string::npos);
    EXPECT_NE(log.find("done after"), std::string::npos);
    // The callbacks replaced inside their own delivery did fire, the network
    // ones included (the script's report line: name -> deliveries).
    for (const char* event : {"\"ws message\"", "\"ws closed close\"", "\"ws refused error\"", "\"sio echo\"",
                              "\"sio disconnect\"", "\"sio refused error\"", "\"canvas\"", "\"onError\"",
                              "\"spine setStartListener\"", "\"spine setDisposeListener\"", "\"dragonbones\"",
                              "\"hot update\"", "\"hot update after\""}) {
        EXPECT_NE(log.find(event), std::string::npos) << event << " never delivered";
    }
    EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << tail;
    EXPECT_EQ(out.find("ERROR: LeakSanitizer"), std::string::npos) << tail;
    EXPECT_EQ(out.find("runtime error:"), std::string::npos) << tail;
    // The report lines (the hostile calls also write to the log).
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("targets ", 0) == 0 || line.rfind("calls ", 0) == 0 || line.rfind("device draws", 0) == 0 ||
            line.rfind("done after", 0) == 0 || line.rfind("reentrant callbacks", 0) == 0) {
            printf("%s\n", line.c_str());
        }
    }
    if (HasFailure()) {
        game.keep();
    }
}

}  // namespace
