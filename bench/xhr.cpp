// 500 small GETs through script XMLHttpRequest objects with 1 to 32 requests
// in flight (each finished request starts the next), against the curl tool
// fetching the same 500 URLs with `--parallel --parallel-max N`, both from
// the local test peer (tests/net/peers/http_server.py on 127.0.0.1, which
// closes every connection, so neither side reuses one). The engine side
// pumps the scheduler and the platform tasks as a tight frame loop would.
// Ratio = engine time / curl time (goal: at most 1.25, i.e. at least 0.8x
// curl's throughput).
#include "BenchRatio.h"
#include "support/EngineSupport.h"

#include "../tests/net/LocalPeer.h"

#include "base/AutoreleasePool.h"
#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_xmlhttprequest.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

// posix_spawnp passes this environment on to curl.
extern char** environ;

namespace {

constexpr int kRequests = 500;

nettest::HttpPeer* s_peer = nullptr;
std::shared_ptr<tarvo2d::Scheduler> s_scheduler;
std::string s_curlConfig;

// runBatch starts `inflight` requests, and each finished one starts the next until `total` have
// started. With 500 and 4, at most 4 run at once, and __done reaches 500 after the last one ends.
// loadend also fires after an error or an abort, so failed requests count too.
const char kScript[] = R"JS(
var __done = 0;
function runBatch(url, total, inflight) {
  __done = 0;
  var started = 0;
  function next() {
    if (started >= total) return;
    ++started;
    var xhr = new XMLHttpRequest();
    xhr.open('GET', url);
    xhr.onloadend = function () { ++__done; next(); };
    xhr.send();
  }
  for (var i = 0; i < inflight; ++i) next();
}
)JS";

void setup() {
    s_peer = new nettest::HttpPeer();
    s_scheduler = std::make_shared<tarvo2d::Scheduler>();
    tarvo2d::network::HttpClient::setSchedulerSource([] { return s_scheduler; });
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The XMLHttpRequest bindings must be registered before the script that uses XMLHttpRequest
    // runs.
    enginetest::start({register_all_xmlhttprequest});
    engine->evalString(kScript);

    // The config file is named after this process, so two runs at once do not share it. It holds
    // 500 url/output pairs that send each body to /dev/null.
    s_curlConfig = "/tmp/bench_xhr_curl_" + std::to_string(getpid()) + ".cfg";
    std::ofstream config(s_curlConfig);
    for (int i = 0; i < kRequests; ++i) {
        // The stream is closed, and so flushed, when setup returns, before curl reads the file.
        config << "url = \"" << s_peer->http("/small") << "\"\noutput = \"/dev/null\"\n";
    }
}

int doneCount(se::ScriptEngine* engine) {
    se::Value done;
    engine->getGlobalObject()->getProperty("__done", &done);
    // Reads 0 until runBatch has set __done to a number.
    return done.isNumber() ? int(done.toNumber()) : 0;
}

void BM_Xhr(benchmark::State& state) {
    if (!s_peer->ready()) {
        state.SkipWithError("the local peer did not start");
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // state.range(0) is the number of requests in flight, from 1 to 32.
    const std::string call = "runBatch('" + s_peer->http("/small") + "', " + std::to_string(kRequests) + ", " +
                             std::to_string(state.range(0)) + ");";
    for (auto _ : state) {
        // The scope frees the handles that each batch creates.
        v8::HandleScope scope(engine->getIsolate());
        engine->evalString(call.c_str());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (doneCount(engine) < kRequests) {
            s_scheduler->update(0.0f);
            // Both the scheduler and the platform tasks are pumped, because request completions
            // reach the script through them.
            engine->pumpTasks();
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError("requests did not finish");
                return;
            }
            // The 50 µs sleep keeps the loop from spinning at full speed between network events.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        // Objects autoreleased during the batch are dropped between iterations, so they do not
        // pile up across runs.
        tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    }
}

void BM_CurlParallel(benchmark::State& state) {
    if (!s_peer->ready()) {
        state.SkipWithError("the local peer did not start");
        return;
    }
    const std::string max = std::to_string(state.range(0));
    for (auto _ : state) {
        // -K reads all 500 URLs from the config file. --parallel-max matches the engine's number
        // of requests in flight.
        const char* argv[] = {"curl", "-s", "--parallel", "--parallel-max", max.c_str(), "-K", s_curlConfig.c_str(),
                              nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            state.SkipWithError("curl did not start");
            return;
        }
        int status = 0;
        // The timed span includes curl's own start-up, since real time covers the whole spawn and
        // wait.
        waitpid(pid, &status, 0);
        // A curl that is killed or exits non-zero is reported as a failure, not timed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
}

// Real time is used because the work happens in pumped callbacks and in a child process, not on
// the benchmark's CPU clock alone.
BENCHMARK(BM_Xhr)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CurlParallel)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Each XMLHttpRequest setting is paired with curl at the same number in flight.
    tarvo2d::bench::RatioReporter reporter({{"BM_Xhr/1", "BM_CurlParallel/1"},
                                            {"BM_Xhr/2", "BM_CurlParallel/2"},
                                            {"BM_Xhr/4", "BM_CurlParallel/4"},
                                            {"BM_Xhr/8", "BM_CurlParallel/8"},
                                            {"BM_Xhr/16", "BM_CurlParallel/16"},
                                            {"BM_Xhr/32", "BM_CurlParallel/32"}},
                                           "ratio (XMLHttpRequest time / curl --parallel time)");
    const int status = tarvo2d::bench::runWithRatios(argc, argv, reporter, setup);
    // The HTTP client and the script engine are shut down before the scheduler they use is
    // dropped.
    tarvo2d::network::HttpClient::destroyInstance();
    se::ScriptEngine::getInstance()->cleanup();
    tarvo2d::network::HttpClient::setSchedulerSource(nullptr);
    s_scheduler.reset();
    // The per-process config file is removed so it does not outlive the run.
    std::remove(s_curlConfig.c_str());
    delete s_peer;
    return status;
}
