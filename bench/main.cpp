// Runs every benchmark, then prints each command beside the same work done bare (benchmarks
// named "<case>/command" and "<case>/bare" form a pair), and the reads named
// "scaling/<read>/<sales of history>" as one table, each size against the smallest.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

namespace {

class PairReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the output is read in files and CI logs, not only on a terminal.
  PairReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      // A case run several times reports the median of its runs.
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if ((r.run_type != Run::RT_Iteration && !median) || r.error_occurred) continue;
      // The name as registered: real-time and fixed-iteration runs append their own suffixes.
      std::string name = r.run_name.function_name;
      const double ms = r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (name.rfind("scaling/", 0) == 0) {
        auto at = name.rfind('/');
        std::string read = name.substr(8, at - 8);
        if (scaling_.find(read) == scaling_.end()) scaling_order_.push_back(read);
        scaling_[read][std::stoll(name.substr(at + 1))] = ms;
        continue;
      }
      auto slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      std::string side = name.substr(slash + 1);
      if (side != "command" && side != "bare") continue;
      // Cases report in their own units; the table shows them all in milliseconds.
      times_[name.substr(0, slash)][side] = ms;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %14s %14s %8s\n", "case", "command", "bare", "ratio");
    for (const auto& [name, t] : times_) {
      auto c = t.find("command"), b = t.find("bare");
      if (c == t.end() || b == t.end()) continue;
      std::printf("%-44s %11.3f ms %11.3f ms %7.2fx\n", name.c_str(), c->second, b->second,
                  c->second / b->second);
    }
    if (scaling_.empty()) return;
    std::printf("\n%-34s", "read (ms) by sales of history");
    const auto& sizes = scaling_.begin()->second;
    for (const auto& [n, _] : sizes) std::printf(" %11lld", static_cast<long long>(n));
    std::printf(" %14s\n", "largest/least");
    for (const auto& read : scaling_order_) {
      const auto& row = scaling_[read];
      std::printf("%-34s", read.c_str());
      for (const auto& [n, ms] : row) std::printf(" %11.3f", ms);
      std::printf(" %13.2fx\n", row.rbegin()->second / row.begin()->second);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
  std::map<std::string, std::map<long long, double>> scaling_;
  std::vector<std::string> scaling_order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The core's log would bury the tables: it goes to a file beside the program.
  const std::filesystem::path log_path =
      std::filesystem::absolute(std::filesystem::path(argv[0]).parent_path() / "pos_bench.log");
  try {
    auto log = std::make_shared<spdlog::logger>(
        "app_lib", std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_path.string(), true));
    log->set_level(spdlog::level::info);
    spdlog::register_logger(log);
  } catch (const spdlog::spdlog_ex& e) {
    std::fprintf(stderr, "pos_bench: cannot write %s (%s)\n", log_path.c_str(), e.what());
    return 1;
  }
  PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  spdlog::drop("app_lib");
  std::printf("\nthe core's log: %s\n", log_path.c_str());
  return 0;
}
