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

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The exit status, or -1 (after killing it) when it ran longer than `ms`.
int waitExit(pid_t pid, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(HostileArguments, EveryNativeFunctionSurvivesHostileValuesAndTheGameGoesOn) {
    char pattern[] = "/tmp/tarvo-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    fs::copy_file(TARVO_BINARY_DIR "/game", folder + "/game");
    writeFile(folder + "/jsb-adapter/jsb-builtin.js",
              "function say(t) { jsb.nativeUtil.writeLogToFile(String(t) + '\\n'); }\n");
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
    writeFile(folder + "/main.js", "var __hostilePeers = {ws: '" + ws.url("ws", "") + "', sio: '" +
                                       sio.http("") + "'};\n" +
                                       readFile(TARVO_SOURCE_DIR "/tests/gl/hostile/hostile_arguments.js"));

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((folder + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out, 1);
        dup2(out, 2);
        setenv("XDG_DATA_HOME", (folder + "/xdg").c_str(), 1);
        mkdir((folder + "/run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
        const std::string program = folder + "/game";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(program.c_str(), argv);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // A sanitizer build on two cores takes about 150 s, twice that on a
    // loaded machine; the limit stays under ctest's own (600 s in CI).
    const int status = waitExit(pid, 540000);
    const std::string log = readFile(folder + "/game_log.txt");
    const std::string out = readFile(folder + "/out.txt");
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
    if (!HasFailure()) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

}  // namespace
