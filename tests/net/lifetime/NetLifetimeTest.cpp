// A game script's life with the network, seeded: random operations as a
// game script makes them (net_ops.js) against live local peers, the HTTP
// peer, the WebSocket peer, the Socket.IO peers (1.x and 0.9) and a proxy
// that slows connections down or cuts them in the middle of an answer
// (peers/cut_proxy.js). XMLHttpRequests are opened, sent, aborted, timed
// out and opened again; WebSockets opened, sent to and closed in any state;
// Socket.IO clients joined, emitted to and left; objects are dropped, and
// the collector runs often, from the steps and from inside handlers, which
// also run operations of their own. Each seed runs in a fresh engine of the
// game's modules, which is cleaned up with its work still in flight.
//
// Every event is checked by the script against what it knows of its object
// (see net_ops.js): it belongs to the object's live request, each request
// ends once, messages arrive whole and in order, and nothing trips a
// sanitizer. At the end of the steps every Socket.IO client made must have
// heard "connect", "error" or "disconnect"; the clients the script holds
// then leave, and no client whose join ended may stay rooted. A failure prints the seed, the step and the operations so far
// (also when a sanitizer or a signal ends the process; the sanitizer build
// prints each operation as it is made).
//
// The operations are grouped by kind; each kind has its switch in kKinds.
#include "jsb_module_register.h"
#include "net/LocalPeer.h"

#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "network/SocketIO.h"
#include "network/WebSocket.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "support/EngineSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The kinds of operations, each with its switch. Kinds switched off here
// stay off unless TARVO_NET_LIFETIME_ON names them.
struct OpKind {
    const char* name;
    bool on;
};
const OpKind kKinds[] = {
    {"xhr", true},       // XMLHttpRequests opened (new or again), sent, aborted; time-outs, cut answers
    {"sio", true},       // Socket.IO clients of "/" and "/chat" joined, emitted to, left
    {"drop", true},      // the script lets go of an object
    {"collect", true},   // full collections from steps and handlers
    {"inner", true},     // handlers run operations of their own
    // Kinds that each reach a fault the network module once had; each turns
    // its operations or its check on.
    {"ws", true},                 // WebSockets opened (direct, greeting, slowed, cut), sent to, closed once
                                   // open (their event objects are lost to a collection while being filled)
    {"typeGC", true},             // a "type" setter on Object.prototype that collects (native-made objects)
    {"reuseAfterTimeout", true},  // a timed-out XMLHttpRequest opened, sent or aborted again
    {"closeEarly", true},         // close() while connecting; no message after close()
    {"sioJoins", true},           // a client joins once and gets only its own packets
    {"sioNullListener", true},    // on(name, null) removes the listener
    {"abortFinished", true},      // abort() of a request that already ended gives no events
    {"sioOneDisconnect", true},   // a client the server lets go gets "disconnect" once
    {"reopenInAbort", true},      // open() inside the events abort() fires leaves the object opened
    {"wsOpenAfterClose", true},   // no onopen after close(), also when readyState read 1 before onopen came
    {"abortEnded", true},         // abort() of an ended request (also inside its handlers): readyState 0, no event
    {"sioCut", true},             // the server cuts a connection's transport (no packet)
    {"sioRefused", true},         // clients of a server whose handshake fails
    {"sioInDisconnect", true},    // a client made inside "disconnect" gets a new connection
    {"sio09", true},              // Socket.IO clients of the 0.9 server too
    {"sioRootAfter", true},       // root clients made after (or in "connect" of) a /chat client of their
                                   // connection: one root join on the server, each reply once
};

// What the failure lines print: filled as the run goes.
struct Trail {
    uint32_t seed = 0;
    int step = -1;
    std::vector<std::string> notes;
    std::vector<std::string> problems;
    std::string text() const {
        std::ostringstream out;
        out << "seed " << seed << ", step " << step << "; operations so far:\n";
        for (const std::string& note : notes) out << "  " << note << "\n";
        return out.str();
    }
};
Trail s_trail;

void printTrail() {
    const std::string text = "\nnetwork lifetime run: " + s_trail.text();
    const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

#if !defined(__SANITIZE_ADDRESS__)
// A release build ended by a signal prints the run too.
void onFatalSignal(int signal) {
    printTrail();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

bool js_netlife_note(se::CallState& s) {
    s_trail.notes.push_back(s.args().empty() ? std::string() : s.args()[0].toDisplayString());
#if defined(__SANITIZE_ADDRESS__)
    // An UndefinedBehaviorSanitizer report ends the process without the
    // death callback: the operations go out as they are made.
    std::fprintf(stderr, "netlife seed %u step %d: %s\n", s_trail.seed, s_trail.step, s_trail.notes.back().c_str());
#endif
    return true;
}

bool js_netlife_problem(se::CallState& s) {
    s_trail.problems.push_back(s.args().empty() ? std::string() : s.args()[0].toDisplayString());
    return true;
}

// The Socket.IO client objects that are rooted (kept alive for their
// connection).
int rootedSocketIOClients() {
    int rooted = 0;
    for (auto it = se::NativeObjectMap::begin(); it != se::NativeObjectMap::end(); ++it) {
        const se::Object* object = it->second;
        if (object != nullptr && object->isRooted() && object->getClass() != nullptr &&
            object->getClass()->getName() == "SocketIO") {
            ++rooted;
        }
    }
    return rooted;
}

bool registerNetLife(se::Object* global) {
    static const se::bind::Member kFunctions[] = {
        SE_ROW_FUNC("note", js_netlife_note),
        SE_ROW_FUNC("problem", js_netlife_problem),
    };
    se::Object* obj = se::Object::createPlainObject();
    se::bind::defineFunctions(obj, kFunctions);
    global->setProperty("netlife", se::Value(obj));
    obj->decRef();
    return true;
}

// TARVO_NET_LIFETIME_SEED (added to each seed) and TARVO_NET_LIFETIME_STEPS
// try other runs without a build; TARVO_NET_LIFETIME_ON / _OFF ("kind,kind")
// turn kinds on or off; TARVO_NET_LIFETIME_TRACE=1 prints the operations
// and counts of a run that passed.
uint32_t envNumber(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}
std::string envList(const char* name) {
    const char* text = std::getenv(name);
    return "," + std::string(text != nullptr ? text : "") + ",";
}

class NetPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_http = new nettest::HttpPeer();
        s_ws = new nettest::WsPeer();
        s_sio = new nettest::SocketIOPeer();
        s_sio09 = new nettest::SocketIO09Peer();
        s_proxy = new nettest::CutProxyPeer({s_http->port(), s_ws->port()});
    }
    static void TearDownTestSuite() {
        delete s_proxy;
        delete s_sio09;
        delete s_sio;
        delete s_ws;
        delete s_http;
        s_proxy = nullptr;
        s_sio = nullptr;
        s_sio09 = nullptr;
        s_ws = nullptr;
        s_http = nullptr;
    }
    static inline nettest::HttpPeer* s_http = nullptr;
    static inline nettest::WsPeer* s_ws = nullptr;
    static inline nettest::SocketIOPeer* s_sio = nullptr;
    static inline nettest::SocketIO09Peer* s_sio09 = nullptr;
    static inline nettest::CutProxyPeer* s_proxy = nullptr;
};

// The application with the step its frame loop takes after a restart was
// asked for.
class LifeApp : public tarvo2d::Application {
public:
    using tarvo2d::Application::Application;
    bool runStartSequence() { return startSequence(); }
};

// How a run ends: the engine's clean-up with its work in flight, or a
// restart or an exit (the script's __restartVM() or close()) in a turn that
// queued work of its Socket.IO connections, after which every client,
// connection and WebSocket it made must be freed.
enum class RunEnd { kCleanup, kRestart, kExit };

// One run: its seed, its steps and its end.
struct Run {
    uint32_t seed;
    int steps = 120;
    RunEnd end = RunEnd::kCleanup;
};

void PrintTo(const Run& run, std::ostream* out) {
    *out << "seed " << run.seed
         << (run.end == RunEnd::kRestart ? ", ends by a restart" : run.end == RunEnd::kExit ? ", ends by an exit" : "");
}

// An engine of the game's modules with net_ops.js loaded, over the peers.
class NetLife : public NetPeers {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_http->ready() && s_ws->ready() && s_sio->plainReady() && s_sio09->plainReady() &&
                    s_proxy->plainReady());
        _app = std::make_unique<LifeApp>("netlife", 64, 64);
        _app->setLifecycle(std::make_unique<tarvo2d::ScriptAppLifecycle>());
        _engine = se::ScriptEngine::getInstance();
        registerAllNativeModules();
        ASSERT_TRUE(enginetest::start({registerNetLife}, enginetest::Registry::kWithout));
        std::ostringstream config;
        config << "netlife.config = function () { return {"
               << "http: '" << s_http->http("") << "', httpPort: " << s_http->port() << ", ws: '" << s_ws->ws("")
               << "', wsPort: " << s_ws->port() << ", proxy: '" << s_proxy->url("http", "") << "', proxyWs: '"
               << s_proxy->url("ws", "") << "', sio: '" << s_sio->http("")
               << "', sio09: '" << s_sio09->http("") << "', sioRefused: 'http://127.0.0.1:1'}; };";
        bool ok = false;
        tarvo2d::ScopedLogCapture capture;
        enginetest::eval(config.str(), &ok);
        ASSERT_TRUE(ok);
        enginetest::eval(testfiles::readFile(std::string(TARVO_SOURCE_DIR) + "/tests/net/lifetime/net_ops.js"),
                         &ok, "net_ops.js");
        ASSERT_TRUE(ok) << capture.all();
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(printTrail);
#else
        for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
            std::signal(signal, onFatalSignal);
        }
#endif
    }

    void TearDown() override {
        // The engine goes with requests, sockets and clients still at work.
        if (_engine != nullptr && _engine->isValid()) {
            enginetest::eval("life.finish();");
            _engine->cleanup();
        }
        // What the closes started by the clean-up hand back, then the
        // connections still in the table; nothing of this run reaches the next.
        pump(250);
        tarvo2d::network::SocketIO::destroyInstance();
        pump(250);
        tarvo2d::network::HttpClient::destroyInstance();
        _app.reset();
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(nullptr);
#else
        for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
            std::signal(signal, SIG_DFL);
        }
#endif
    }

    // Main-thread turns for about `ms` milliseconds: the scheduler with the
    // real time passed (time-outs, events handed over by the network
    // threads), then the engine's own tasks.
    void pump(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::shared_ptr<tarvo2d::Scheduler> scheduler = tarvo2d::Application::getScheduler();
        do {
            const auto now = std::chrono::steady_clock::now();
            scheduler->update(std::chrono::duration<float>(now - _last).count());
            _last = now;
            if (_engine != nullptr) {  // (none when the set-up failed before the engine)
                _engine->pumpTasks();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
    }

    // Runs `steps` steps from `seed`, then ends as `end` says; answers
    // whether no event broke a rule. `stats` gets the run's counts (read
    // before the end: an exit takes the engine).
    bool run(uint32_t seed, int steps, RunEnd end, std::string* stats) {
        s_trail = Trail{};
        s_trail.seed = seed;
        const Live before = Live::now();
        const std::string onList = envList("TARVO_NET_LIFETIME_ON");
        const std::string offList = envList("TARVO_NET_LIFETIME_OFF");
        std::string kindsOn = "[";
        for (const OpKind& kind : kKinds) {
            const std::string key = "," + std::string(kind.name) + ",";
            const bool wanted = (kind.on || onList.find(key) != std::string::npos) &&
                                offList.find(key) == std::string::npos;
            if (wanted) {
                kindsOn += std::string(kindsOn.size() > 1 ? "," : "") + "'" + kind.name + "'";
            }
        }
        kindsOn += "]";
        tarvo2d::ScopedLogCapture quiet;  // the bindings' own lines (refusals, failed transfers)
        enginetest::eval("life.start(" + std::to_string(seed) + ", " + kindsOn + ");");
        _last = std::chrono::steady_clock::now();
        for (int step = 0; step < steps; ++step) {
            s_trail.step = step;
            bool ok = false;
            enginetest::eval("life.step();", &ok, "step.js");
            if (!ok) {
                s_trail.problems.push_back("the step threw");
            }
            pump(12);
            if (step % 25 == 24) {
                enginetest::collectGarbage();
            }
            if (!s_trail.problems.empty()) {
                *stats = enginetest::eval("life.stats()").toDisplayString();
                return false;
            }
        }
        if (end == RunEnd::kCleanup) {
            const bool settled = settleClients(steps);
            *stats = enginetest::eval("life.stats()").toDisplayString();
            return settled;
        }
        return endInTheSameTurn(steps, end, before, stats);
    }

    // What the frame loop does after the script asked for a restart (the
    // start sequence, then more frames) or for the window to close (the
    // application goes with its engine; no turn runs any more, and what the
    // network threads hand over meanwhile, such as the answer to a
    // handshake of a closed connection, is dropped with the queue at the
    // process's end). False when the start sequence failed.
    bool endTheApplication(RunEnd end) {
        if (end == RunEnd::kExit) {
            _app.reset();
            _engine = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            tarvo2d::Application::getScheduler()->clearMainThreadQueue();
            return true;
        }
        const bool started = _app->runStartSequence();
        pump(250);
        return started;
    }

    // Clients, connections and WebSockets alive in the process.
    struct Live {
        int clients;
        int connections;
        int sockets;
        static Live now() {
            return {tarvo2d::network::SIOClient::liveCount(), tarvo2d::network::SIOClientImpl::liveCount(),
                    tarvo2d::network::WebSocket::liveCount()};
        }
        std::string text() const {
            return std::to_string(clients) + " clients, " + std::to_string(connections) + " connections, " +
                   std::to_string(sockets) + " WebSockets";
        }
    };

    // The end of a run by a restart or an exit: a /chat client on each
    // Socket.IO server joins (the work of the steps goes on meanwhile), then
    // one turn holds root clients made on their connections, a /chat client
    // leaving, a step, and __restartVM() or close(); the frame loop's next
    // step follows (the start sequence and more frames, or the
    // application's end). Everything the run made is freed then.
    bool endInTheSameTurn(int steps, RunEnd end, const Live& before, std::string* stats) {
        s_trail.step = steps;
        enginetest::eval("life.prepareEnd();");
        std::string unjoined;
        for (int turn = 0; turn < 500; ++turn) {
            pump(10);
            unjoined = enginetest::eval("life.endUnjoined()").toDisplayString();
            if (unjoined.empty()) {
                break;
            }
        }
        *stats = enginetest::eval("life.stats()").toDisplayString();
        if (!unjoined.empty() || !s_trail.problems.empty()) {
            s_trail.problems.push_back(unjoined.empty() ? "before the last turn"
                                                        : "the clients of the last turn never joined: " + unjoined);
            return false;
        }
        bool ok = false;
        const std::string queued =
            enginetest::eval(std::string("var queued = life.endTurn(); life.step(); ") +
                                 (end == RunEnd::kExit ? "close();" : "__restartVM();") + " queued",
                             &ok, "end.js")
                .toDisplayString();
        s_trail.notes.push_back("last turn: " + queued + (end == RunEnd::kExit ? ", close()" : ", __restartVM()"));
        // What the last turn reached: two root connects and a close queued.
        if (!ok || queued != "roots 2, left 1") {
            s_trail.problems.push_back("the last turn queued " + queued);
        }
        if (!endTheApplication(end)) {
            s_trail.problems.push_back("the start sequence failed");
        }
        const Live after = Live::now();
        if (after.clients != before.clients || after.connections != before.connections ||
            after.sockets != before.sockets) {
            s_trail.problems.push_back("alive after the run: " + after.text() + "; before it: " + before.text());
        }
        return s_trail.problems.empty();
    }

    // The end of the steps: every Socket.IO client made hears "connect",
    // "error" or "disconnect" (a connection of its own answers within a few
    // turns); then the clients the script holds leave, and once the closes
    // have come, the rooted clients are exactly those still joined (dropped
    // while joined): none whose join ended stays rooted.
    bool settleClients(int steps) {
        s_trail.step = steps;
        enginetest::eval("life.settle();");
        std::string unheard;
        for (int turn = 0; turn < 500; ++turn) {
            unheard = enginetest::eval("life.unheard()").toDisplayString();
            if (unheard.empty()) {
                break;
            }
            pump(10);
        }
        if (!unheard.empty()) {
            s_trail.problems.push_back("Socket.IO clients that never heard connect, error or disconnect: " + unheard);
            return false;
        }
        enginetest::eval("life.leave();");
        int joined = 0;
        int rooted = 0;
        for (int turn = 0; turn < 300; ++turn) {
            pump(10);
            joined = enginetest::eval("life.joined()").toInt32();
            rooted = rootedSocketIOClients();
            if (rooted == joined) {
                break;
            }
        }
        if (rooted != joined) {
            s_trail.problems.push_back("Socket.IO clients rooted: " + std::to_string(rooted) + ", still joined: " +
                                       std::to_string(joined));
        }
        return s_trail.problems.empty();
    }

    std::unique_ptr<LifeApp> _app;
    se::ScriptEngine* _engine = nullptr;
    std::chrono::steady_clock::time_point _last;
};

class NetLifetimeTest : public NetLife, public ::testing::WithParamInterface<Run> {};

TEST_P(NetLifetimeTest, EveryEventBelongsToALiveRequestAndMessagesArriveWholeInOrder) {
    const uint32_t seed = GetParam().seed + envNumber("TARVO_NET_LIFETIME_SEED", 0);
    std::string stats;
    const bool clean =
        run(seed, static_cast<int>(envNumber("TARVO_NET_LIFETIME_STEPS", GetParam().steps)), GetParam().end, &stats);
    std::string problems;
    for (const std::string& p : s_trail.problems) problems += p + "\n";
    EXPECT_TRUE(clean) << problems << s_trail.text();
    // The run went where the faults are: handlers ran operations and
    // collections, answers came. (A run that ended by a restart or an exit
    // reached its own end's check above.)
    if (clean && GetParam().end == RunEnd::kCleanup) {
        EXPECT_EQ(enginetest::eval("life.missed()").toDisplayString(), "") << "counts: " << stats;
    }
    if (envNumber("TARVO_NET_LIFETIME_TRACE", 0) != 0) {
        std::fputs((s_trail.text() + stats + "\n").c_str(), stdout);
    }
    RecordProperty("stats", stats);
}

INSTANTIATE_TEST_SUITE_P(Seeds, NetLifetimeTest,
                         ::testing::Values(Run{1}, Run{2}, Run{3}, Run{4}, Run{5, 60, RunEnd::kRestart},
                                           Run{6, 60, RunEnd::kExit}));

// A handler that opens the object again ends its request there: every event
// after it belongs to the new request, also when the new request's first
// event is its error or time-out, which come without a readystatechange
// before them. Each row: the first request, the event of it whose handler
// opens and sends again, the second request, and how the second ends.
using XhrReopenedInAHandler = NetLife;

TEST_F(XhrReopenedInAHandler, EveryEventAfterItIsTheNewRequests) {
    struct Case {
        const char* first;
        const char* event;
        const char* second;
        const char* end;  // what life.reopened() answers once the second request is over
    };
    const Case cases[] = {
        {"echo", "load", "cut", "2 done error"},
        {"echo", "load", "late", "2 done timeout"},
        {"echo", "readystatechange", "late", "2 done timeout"},
        {"cut", "error", "late", "2 done timeout"},
        {"late", "timeout", "cut", "2 done error"},
        {"echo", "load", "echo", "2 done load"},
    };
    tarvo2d::ScopedLogCapture quiet;  // the failed transfers' lines
    _last = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        s_trail = Trail{};
        const std::string row = std::string(c.first) + ", reopened in on" + c.event + " with " + c.second;
        bool ok = false;
        enginetest::eval(std::string("life.reopen('") + c.first + "', '" + c.event + "', '" + c.second + "');", &ok);
        ASSERT_TRUE(ok) << row;
        std::string where;
        for (int turn = 0; turn < 300; ++turn) {
            pump(10);
            where = enginetest::eval("life.reopened()").toDisplayString();
            if (where.rfind("2 done", 0) == 0 || !s_trail.problems.empty()) {
                break;
            }
        }
        pump(30);  // nothing more comes for either request
        std::string problems;
        for (const std::string& p : s_trail.problems) problems += p + "\n";
        EXPECT_EQ(problems, "") << row << "\n" << s_trail.text();
        EXPECT_EQ(enginetest::eval("life.reopened()").toDisplayString(), c.end) << row << "\n" << s_trail.text();
    }
}

// A restart or an exit asked for while a Socket.IO connection has work
// queued for the main thread or in flight frees every client, connection and
// WebSocket the script made: queued work is dropped unrun and gives back
// what it held, and connections still in their handshake end with the
// engine. Each row runs in an engine of its own: the script's /chat client
// joins, then the row's turn ends with __restartVM() or close(), and the
// frame loop's next step follows (the start sequence and more frames, or
// the application's end).
enum class Queued {
    kRootConnect,          // a root client made on the joined connection: its connect waits for a later turn
    kRootConnectAndClose,  // the same, and the /chat client leaves (the root keeps the connection): its close waits
    kHandshakeInFlight,    // a client of another server made in the same turn: its handshake in flight
    kHandshakeAnswered,    // a client of another server made a turn before: the handshake's answer waits in the queue
};

struct EndInTheSameTurn {
    const char* how;
    Queued queued;
    RunEnd end;
};

void PrintTo(const EndInTheSameTurn& row, std::ostream* out) { *out << row.how; }

class SocketIOEndedInTheSameTurn : public NetLife, public ::testing::WithParamInterface<EndInTheSameTurn> {};

TEST_P(SocketIOEndedInTheSameTurn, FreesEveryClientConnectionAndWebSocket) {
    const EndInTheSameTurn& row = GetParam();
    const Live before = Live::now();
    bool ok = false;
    enginetest::eval("var sioEnd = {joined: false}; sioEnd.chat = SocketIO.connect('" + s_sio->http("/chat") +
                         "'); sioEnd.chat.on('connect', function () { sioEnd.joined = true; });",
                     &ok);
    ASSERT_TRUE(ok);
    _last = std::chrono::steady_clock::now();
    for (int turn = 0; turn < 500 && !enginetest::eval("sioEnd.joined").toBoolean(); ++turn) {
        pump(10);
    }
    ASSERT_TRUE(enginetest::eval("sioEnd.joined").toBoolean());
    // The server's join of the root namespace came with the transport's open.
    pump(100);
    EXPECT_EQ(Live::now().text(), (Live{before.clients + 1, before.connections + 1, before.sockets + 1}.text()));

    const std::string other = "sioEnd.other = SocketIO.connect('" + s_sio09->http("/") + "');";
    std::string turn;
    switch (row.queued) {
        case Queued::kRootConnect:
            turn = "sioEnd.root = SocketIO.connect('" + s_sio->http("/") + "');";
            break;
        case Queued::kRootConnectAndClose:
            turn = "sioEnd.root = SocketIO.connect('" + s_sio->http("/") + "'); sioEnd.chat.disconnect();";
            break;
        case Queued::kHandshakeInFlight:
            turn = other;
            break;
        case Queued::kHandshakeAnswered:
            enginetest::eval(other, &ok);
            ASSERT_TRUE(ok);
            // No turn runs: the answer is handed over to the queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            break;
    }
    turn += row.end == RunEnd::kExit ? " close();" : " __restartVM();";
    enginetest::eval(turn, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(tarvo2d::network::SIOClient::liveCount(), before.clients + 2);
    if (row.end == RunEnd::kExit) {
        ASSERT_TRUE(_app->getView() == nullptr || _app->getView()->windowShouldClose());
    }
    ASSERT_TRUE(endTheApplication(row.end));
    EXPECT_EQ(Live::now().text(), before.text()) << "alive after the end";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SocketIOEndedInTheSameTurn,
    ::testing::Values(
        EndInTheSameTurn{"a root connect queued, then a restart", Queued::kRootConnect, RunEnd::kRestart},
        EndInTheSameTurn{"a root connect queued, then close()", Queued::kRootConnect, RunEnd::kExit},
        EndInTheSameTurn{"a root connect and a close queued, then a restart", Queued::kRootConnectAndClose,
                         RunEnd::kRestart},
        EndInTheSameTurn{"a root connect and a close queued, then close()", Queued::kRootConnectAndClose,
                         RunEnd::kExit},
        EndInTheSameTurn{"a handshake in flight, then a restart", Queued::kHandshakeInFlight, RunEnd::kRestart},
        EndInTheSameTurn{"a handshake in flight, then close()", Queued::kHandshakeInFlight, RunEnd::kExit},
        EndInTheSameTurn{"a handshake answered, then a restart", Queued::kHandshakeAnswered, RunEnd::kRestart},
        EndInTheSameTurn{"a handshake answered, then close()", Queued::kHandshakeAnswered, RunEnd::kExit}));

}  // namespace
