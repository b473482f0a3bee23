// WebSocket client against a node "ws" client on the same local peer
// (tests/net/peers/ws_server.js, /echo): 1,000 sequential small text echo
// round trips, and 16 sequential 1 MiB binary echoes (throughput). Both sides
// time only the exchanges (connection set-up excluded; the node client
// reports its own time). The engine side pumps the scheduler as a tight
// frame loop would. Ratio = engine time / node time (goal: at most 1).
#include "BenchRatio.h"

#include "../tests/net/LocalPeer.h"

#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "network/WebSocket.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

using tarvo2d::network::WebSocket;

namespace {

// Each round trip echoes a 17-byte text. Each bulk echo sends 1 << 20 = 1,048,576 bytes, so one
// bulk run moves 16 MiB each way.
constexpr int kRoundTrips = 1000;
constexpr int kBulkMessages = 16;
constexpr size_t kBulkBytes = 1 << 20;

// Created in setup and deleted in main after every benchmark has run.
nettest::WsPeer* s_peer = nullptr;
std::shared_ptr<tarvo2d::Scheduler> s_scheduler;

// Counts the echoes that come back. A close before the connection opened counts as failure; a
// close after it opened does not.
struct Echo : WebSocket::Delegate {
    bool open = false;
    bool failed = false;
    int received = 0;
    void onOpen(WebSocket*) override { open = true; }
    void onMessage(WebSocket*, const WebSocket::Data&) override { ++received; }
    void onClose(WebSocket*) override { failed = !open || failed; }
    void onError(WebSocket*, const WebSocket::ErrorCode&) override { failed = true; }
};

// Polls until done() holds, driving the scheduler with a zero delta so network callbacks run on
// this thread. It gives false after 60 seconds.
template <typename Done>
bool pump(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        s_scheduler->update(0.0f);
        // Yielding, not sleeping, keeps the loop as tight as a frame loop with no pause.
        std::this_thread::yield();
    }
    return true;
}

// Runs `count` sequential echoes of `payload` over one connection; seconds.
double engineEchoes(const std::string& payload, bool binary, int count) {
    Echo echo;
    // The delegate lives on the stack, so the socket is released on every return path before it
    // goes out of scope.
    auto* ws = new WebSocket();
    ws->init(echo, s_peer->ws("/echo"));
    // The connection wait is outside the timed span.
    if (!pump([&echo] { return echo.open || echo.failed; }) || echo.failed) {
        ws->release();
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (binary) {
            ws->send(reinterpret_cast<const unsigned char*>(payload.data()), unsigned(payload.size()));
        } else {
            ws->send(payload);
        }
        // Each send waits for exactly i + 1 echoes, so only one message is ever in flight.
        if (!pump([&echo, i] { return echo.received == i + 1; })) {
            ws->release();
            return -1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ws->release();
    return seconds;
}

// The node client times its own exchanges and prints the seconds. The first number on its output
// is taken; no number gives -1.
double nodeEchoes(const std::string& args) {
    const std::string command = "node " + std::string(TARVO_SOURCE_DIR) + "/tests/net/peers/ws_bench_client.js " +
                                s_peer->ws("/echo") + " " + args;
    FILE* out = popen(command.c_str(), "r");  // fixed text of ours: no outside input
    if (out == nullptr) {
        return -1;
    }
    double seconds = -1;
    if (std::fscanf(out, "%lf", &seconds) != 1) {
        seconds = -1;
    }
    pclose(out);
    return seconds;
}

void report(benchmark::State& state, double seconds) {
    // A negative time from either side marks the run failed, so no bogus time enters the ratio.
    if (seconds < 0) {
        state.SkipWithError("the exchange failed");
        return;
    }
    state.SetIterationTime(seconds);
}

void BM_EngineRoundTrips(benchmark::State& state) {
    for (auto _ : state) {
        report(state, engineEchoes("ping-0123456789ab", false, kRoundTrips));
    }
}

void BM_NodeRoundTrips(benchmark::State& state) {
    for (auto _ : state) {
        report(state, nodeEchoes("roundtrips " + std::to_string(kRoundTrips)));
    }
}

void BM_EngineBulk(benchmark::State& state) {
    // The binary payload is 1 MiB of the same byte.
    const std::string payload(kBulkBytes, '\7');
    for (auto _ : state) {
        report(state, engineEchoes(payload, true, kBulkMessages));
    }
}

void BM_NodeBulk(benchmark::State& state) {
    for (auto _ : state) {
        report(state, nodeEchoes("bulk " + std::to_string(kBulkMessages) + " " + std::to_string(kBulkBytes)));
    }
}

// Manual time records only the span each side measured. Each benchmark runs 3 iterations, each
// with a new connection or process.
BENCHMARK(BM_EngineRoundTrips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NodeRoundTrips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineBulk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NodeBulk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void setup() {
    s_peer = new nettest::WsPeer();
    s_scheduler = std::make_shared<tarvo2d::Scheduler>();
    // The source returns the same scheduler that pump() updates.
    tarvo2d::network::HttpClient::setSchedulerSource([] { return s_scheduler; });
}

}  // namespace

int main(int argc, char** argv) {
    // Each pair puts an engine benchmark against its node counterpart. The ratio printed is engine
    // time over node time.
    tarvo2d::bench::RatioReporter reporter(
        {{"BM_EngineRoundTrips", "BM_NodeRoundTrips"}, {"BM_EngineBulk", "BM_NodeBulk"}},
        "ratio (WebSocket client time / node ws client time)");
    const int status = tarvo2d::bench::runWithRatios(argc, argv, reporter, setup);
    // The source is cleared before the scheduler is reset, so nothing can obtain a scheduler that
    // is being destroyed.
    tarvo2d::network::HttpClient::setSchedulerSource(nullptr);
    s_scheduler.reset();
    delete s_peer;
    return status;
}
