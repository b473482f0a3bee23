// Ratio reporting for the benchmark programs.
//
// Every program here times the engine's code beside a baseline doing the same
// work. RatioReporter prints Google Benchmark's usual console table, records
// each benchmark's time per iteration, and after the run prints one line per
// named {engine, baseline} pair: engine time / baseline time (below 1 means
// the engine is faster). runWithRatios() is the whole main() of a program.
//
// Needs: Google Benchmark. Header only.
// Thread: main thread only (the reporter is driven by RunSpecifiedBenchmarks).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tarvo2d {
namespace bench {

// Which clock a ratio compares.
enum class RatioTime {
    Real,  // wall time (or manual time for UseManualTime benchmarks)
    Cpu,   // CPU time of the benchmark's thread(s)
};

// One ratio line: time of `engine` divided by time of `baseline`. The names
// are the benchmark names as registered (function or Name() plus arguments,
// without suffixes such as "/real_time" or "/iterations:N").
struct RatioPair {
    std::string engine;
    std::string baseline;
};

// Console reporter that also prints the ratios of its pairs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // `title` heads the ratio table; empty gives "ratio (engine time / baseline time)".
    // (An initializer list, not a vector: a braced pair of names would also
    // read as a vector's iterator range and make the call ambiguous.)
    explicit RatioReporter(std::initializer_list<RatioPair> pairs, std::string title = std::string(),
                           RatioTime time = RatioTime::Real)
        : _pairs(pairs), _title(std::move(title)), _time(time) {
        if (_title.empty()) {
            _title = "ratio (engine time / baseline time)";
        }
    }
    RatioReporter(const RatioReporter&) = delete;
    RatioReporter& operator=(const RatioReporter&) = delete;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred) {
                continue;
            }
            // Repetitions of one benchmark add up to one mean time per iteration.
            Total& total = _totals[nameOf(run)];
            total.seconds += _time == RatioTime::Cpu ? run.cpu_accumulated_time : run.real_accumulated_time;
            total.iterations += double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of a benchmark that ran; false when it was
    // filtered out, failed or did not run.
    bool secondsPerIteration(const std::string& name, double& seconds) const {
        const auto it = _totals.find(name);
        if (it == _totals.end() || it->second.iterations <= 0) {
            return false;
        }
        seconds = it->second.seconds / it->second.iterations;
        return true;
    }

    // Prints the title and one line per pair whose two benchmarks both ran;
    // prints nothing when no pair did.
    void printRatios() const {
        struct Line {
            const RatioPair* pair;
            double ratio;
        };
        std::vector<Line> lines;
        size_t engineWidth = 0;
        size_t baselineWidth = 0;
        for (const RatioPair& pair : _pairs) {
            double engine = 0;
            double baseline = 0;
            if (!secondsPerIteration(pair.engine, engine) || !secondsPerIteration(pair.baseline, baseline) ||
                baseline <= 0) {
                continue;  // filtered out or failed
            }
            lines.push_back({&pair, engine / baseline});
            engineWidth = std::max(engineWidth, pair.engine.size());
            baselineWidth = std::max(baselineWidth, pair.baseline.size());
        }
        if (lines.empty()) {
            return;
        }
        std::ostream& out = GetOutputStream();
        out << '\n' << _title << '\n';
        for (const Line& line : lines) {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%8.2f", line.ratio);
            out << "  " << line.pair->engine << std::string(engineWidth - line.pair->engine.size(), ' ') << " / "
                << line.pair->baseline << std::string(baselineWidth - line.pair->baseline.size(), ' ') << ' '
                << ratio << '\n';
        }
        out.flush();
    }

private:
    struct Total {
        double seconds = 0;
        double iterations = 0;
    };

    static std::string nameOf(const Run& run) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) {
            name += '/';
            name += run.run_name.args;
        }
        return name;
    }

    std::vector<RatioPair> _pairs;
    std::string _title;
    RatioTime _time;
    std::map<std::string, Total> _totals;
};

// The whole main() of a benchmark program: parses the benchmark flags (1 on
// an unknown argument), runs `setup` (inputs built outside the timed runs,
// benchmarks registered at run time), runs the benchmarks through `reporter`,
// prints its ratios and shuts the library down. Returns the exit code.
inline int runWithRatios(int argc, char** argv, RatioReporter& reporter,
                         const std::function<void()>& setup = std::function<void()>()) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (setup) {
        setup();
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
}  // namespace tarvo2d
