// Start to first frame: the built `game` (build/game) with an empty main.js against a
// bare GLFW window with its GL context, both started as new processes on the
// same display, rounds alternating. Each process marks its first swapped
// frame by writing a file; the time is from fork to that file. Printed: the
// median, min and max ratio game / bare over the rounds. Run under
// xvfb-run -a (one X server for both).
#include <benchmark/benchmark.h>

#include "support/GameProcess.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;
constexpr const char* kBareFlag = "--bare-first-frame";

using gametest::writeFile;

// The anchor's child: window, context, one cleared and swapped frame, the mark.
int bareFirstFrame(const char* mark) {
    if (!glfwInit()) {
        return 1;
    }
    GLFWwindow* window = glfwCreateWindow(1920, 1080, "bare", nullptr, nullptr);
    if (window == nullptr) {
        return 1;
    }
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    glewInit();
    glfwPollEvents();
    glClear(GL_COLOR_BUFFER_BIT);
    writeFile(mark, "frame\n");  // as the game: marked in the frame, before its swap
    glfwSwapBuffers(window);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

// Starts `args` in `folder` (output to a file there) and returns the seconds
// until `mark` exists, or a negative value when it never appeared (10 s).
double secondsToMark(const std::string& folder, const std::vector<std::string>& args, const std::string& mark) {
    std::error_code ignored;
    fs::remove(mark, ignored);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = gametest::startInFolder(folder, args.front(), {args.begin() + 1, args.end()});
    double seconds = -1.0;
    const auto deadline = start + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(mark)) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (fs::exists(mark)) {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            return seconds;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return seconds;
}

std::string s_self;

void BM_StartToFirstFrame_GameVsBareGLFW(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a display");
        return;
    }
    const gametest::GameFolder gameFolder("tarvo-startup");
    const std::string& folder = gameFolder.path();
    // An empty game whose first tick marks the first frame and ends the game.
    writeFile(folder + "/jsb-adapter/jsb-builtin.js", "");
    gameFolder.setMain(
        "window.gameTick = function () { jsb.nativeUtil.writeLogToFile('frame\\n'); close(); "
        "window.gameTick = null; };\n");
    const std::string gameMark = folder + "/game_log.txt";
    const std::string bareMark = folder + "/bare_mark";
    std::vector<double> ratios;
    std::vector<double> games;
    std::vector<double> bares;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            const double game = secondsToMark(folder, {folder + "/game"}, gameMark);
            const double bare = secondsToMark(folder, {s_self, kBareFlag, bareMark}, bareMark);
            if (game <= 0.0 || bare <= 0.0) {
                state.SkipWithError("a process did not reach its first frame");
                break;
            }
            games.push_back(game);
            bares.push_back(bare);
            ratios.push_back(game / bare);
        }
    }
    if (ratios.empty()) {
        return;
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::sort(games.begin(), games.end());
    std::sort(bares.begin(), bares.end());
    state.counters["ratio_median"] = median;
    state.counters["game_ms_median"] = 1000.0 * games[games.size() / 2];
    state.counters["bare_ms_median"] = 1000.0 * bares[bares.size() / 2];
    std::printf("start to first frame: game / bare GLFW, median of %zu rounds %.3f (min %.3f, max %.3f); "
                "game %.1f ms, bare %.1f ms\n",
                ratios.size(), median, sorted.front(), sorted.back(), 1000.0 * games[games.size() / 2],
                1000.0 * bares[bares.size() / 2]);
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame_GameVsBareGLFW)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kBareFlag) == 0) {
        return bareFirstFrame(argv[2]);
    }
    s_self = fs::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
