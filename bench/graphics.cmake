# Benchmarks of the VCL graphics: bitmap copies and showing a frame on a paint box.
tarnelo_benchmark(graphics_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/graphics_bench.cpp
  LIBS platform_vcl)
