// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The benchmarks' main: Google Benchmark's own steps, then the ratio report, then the Qt
// application ended while Qt's globals still exist.
#include "bench/support/bench_support.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RatioReport::Get().Print();
  qtApplication().reset();
  return 0;
}
