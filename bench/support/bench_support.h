// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Helpers for benchmarks: a Qt application on demand, and a report of time ratios printed
// when the benchmark program ends.
#pragma once

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The benchmarks' Qt application: made on demand by ensureQtApplication, ended by the
// benchmarks' main (bench_main.cpp) before the program's exit handlers run. Qt's own globals
// (the input-device list among them) are made after it and destroyed at exit before a static
// application would be, which crashed its destructor.
inline std::unique_ptr<QApplication>& qtApplication() {
  static std::unique_ptr<QApplication> app;
  return app;
}

// Creates the one QApplication (offscreen unless QT_QPA_PLATFORM says otherwise) for
// benchmarks of widgets and fonts. Google Benchmark creates none.
inline void ensureQtApplication() {
  if (QApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_NO_GLIB", "1");
  static int argc = 1;
  static char name[] = "tarnelo_bench";
  static char* argv[] = {name, nullptr};
  qtApplication() = std::make_unique<QApplication>(argc, argv);
}

// Collects the time per iteration of named measurements and, once the benchmarks have run,
// prints each one as a multiple of its baseline measured in the same run: "ratio NAME / BASE = X",
// from the medians over --benchmark_repetitions.
class RatioReport {
 public:
  static RatioReport& Get() {
    static RatioReport report;
    return report;
  }
  // Declares that `name` is compared with `baseline` in the final report.
  void Compare(const std::string& name, const std::string& baseline) {
    pairs_.emplace_back(name, baseline);
  }
  void Record(const std::string& name, std::int64_t iterations, double secondsPerIteration) {
    runs_[name].push_back({iterations, secondsPerIteration});
  }
  // The median time per iteration of the long runs (at least half the iterations of the
  // longest): Google Benchmark's short runs only find how many iterations to make, and
  // --benchmark_repetitions repeats the long one.
  double Seconds(const std::string& name) const {
    const auto found = runs_.find(name);
    if (found == runs_.end()) return 0;
    std::int64_t most = 0;
    for (const Run& run : found->second)
      most = std::max(most, run.iterations);
    std::vector<double> times;
    for (const Run& run : found->second) {
      if (2 * run.iterations >= most) times.push_back(run.seconds);
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }
  // Prints every declared ratio whose two measurements ran (the benchmarks' main calls it
  // once they have all run).
  void Print() const {
    for (const auto& [name, baseline] : pairs_) {
      const double a = Seconds(name), b = Seconds(baseline);
      if (a <= 0 || b <= 0) continue;
      std::printf("ratio %s / %s = %.2f (%.3f ms vs %.3f ms)\n", name.c_str(), baseline.c_str(),
                  a / b, a * 1e3, b * 1e3);
    }
    std::fflush(stdout);
  }

 private:
  struct Run {
    std::int64_t iterations;
    double seconds;
  };
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, std::vector<Run>> runs_;
};

// The processor time this thread has used, in seconds. Ratios are taken from it: on a machine
// that others share, the time the thread waits for a core says nothing about the code.
inline double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times a benchmark's loop as a whole in the measuring thread's processor time and records it
// under `name` when it ends.
class RatioTimer {
 public:
  RatioTimer(benchmark::State& state, std::string name)
      : state_(state), name_(std::move(name)), start_(threadCpuSeconds()) {}
  ~RatioTimer() {
    const double elapsed = threadCpuSeconds() - start_;
    if (state_.iterations() > 0) {
      RatioReport::Get().Record(name_, state_.iterations(),
                                elapsed / static_cast<double>(state_.iterations()));
    }
  }

 private:
  benchmark::State& state_;
  std::string name_;
  double start_;
};
