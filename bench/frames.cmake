# Benchmarks of the frame access layer: the frame callback and the whole pipeline.
tarnelo_benchmark(frames_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frames_bench.cpp
  LIBS frames)
