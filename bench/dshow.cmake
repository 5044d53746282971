# Benchmarks of the DirectShow stand-in: the virtual camera's frame rate at 1920 x 1080 in
# every format, alone and through a running graph.
tarnelo_benchmark(dshow_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dshow_bench.cpp
  LIBS platform_dshow)
