# Benchmarks of the frame decoders: YUV colour conversion and Motion-JPEG, next to libyuv,
# swscale, TurboJPEG and FFmpeg.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DECODERS_BENCH_LIBS REQUIRED IMPORTED_TARGET
  libswscale libavcodec libavutil libturbojpeg)
find_library(LIBYUV_LIBRARY yuv REQUIRED)  # Debian's libyuv-dev has no pkg-config file

tarnelo_benchmark(decoders_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/decoders_bench.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/decoders_mjpeg_bench.cpp
  LIBS frames PkgConfig::DECODERS_BENCH_LIBS ${LIBYUV_LIBRARY} JPEG::JPEG)
