// The reporting shared by the bench programs: the usual table while the benchmarks run, and each
// benchmark's time kept so that the program can print its ratios against the peers afterwards.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantel::bench {

// Prints the console table and keeps every benchmark's real and CPU time per iteration, in
// nanoseconds, under its function name. With repetitions the last one counts.
class RunTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const double to_nanoseconds = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      real_[run.run_name.function_name] = run.GetAdjustedRealTime() * to_nanoseconds;
      cpu_[run.run_name.function_name] = run.GetAdjustedCPUTime() * to_nanoseconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The benchmark's real (wall-clock) or CPU time per iteration in nanoseconds; nothing when it
  // did not run.
  std::optional<double> real_ns(const std::string& name) const { return find(real_, name); }
  std::optional<double> cpu_ns(const std::string& name) const { return find(cpu_, name); }

  // name / peer of the real times; nothing when either did not run.
  std::optional<double> ratio(const std::string& name, const std::string& peer) const {
    return ratio_of(real_, name, peer);
  }
  // The same of the CPU times.
  std::optional<double> cpu_ratio(const std::string& name, const std::string& peer) const {
    return ratio_of(cpu_, name, peer);
  }

 private:
  static std::optional<double> find(const std::map<std::string, double>& times, const std::string& name) {
    const auto found = times.find(name);
    if (found == times.end()) return std::nullopt;
    return found->second;
  }
  static std::optional<double> ratio_of(const std::map<std::string, double>& times, const std::string& name,
                                        const std::string& peer) {
    const auto ours = find(times, name), theirs = find(times, peer);
    if (!ours || !theirs || *theirs <= 0) return std::nullopt;
    return *ours / *theirs;
  }

  std::map<std::string, double> real_, cpu_;
};

// The main of a bench program: reads the command line, calls `prepare` (when given) to build the
// inputs outside any timing, runs the benchmarks chosen, then hands their times to
// `print_results`. Returns the program's exit status.
inline int run_benchmarks(int argc, char** argv, const std::function<void()>& prepare,
                          const std::function<void(const RunTimes&)>& print_results) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (prepare) prepare();
  RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  print_results(times);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vantel::bench
