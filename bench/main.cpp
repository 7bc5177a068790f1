// Runs every benchmark, then prints each command beside the same SQL run bare: benchmarks
// named "<case>/command" and "<case>/bare" form a pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class PairReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      // The name as registered: real-time and fixed-iteration runs append their own suffixes.
      std::string name = r.run_name.function_name;
      auto slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      std::string side = name.substr(slash + 1);
      if (side != "command" && side != "bare") continue;
      // Cases report in their own units; the table shows them all in milliseconds.
      times_[name.substr(0, slash)][side] =
          r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %14s %14s %8s\n", "case", "command", "bare SQL", "ratio");
    for (const auto& [name, t] : times_) {
      auto c = t.find("command"), b = t.find("bare");
      if (c == t.end() || b == t.end()) continue;
      std::printf("%-44s %11.3f ms %11.3f ms %7.2fx\n", name.c_str(), c->second, b->second,
                  c->second / b->second);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
