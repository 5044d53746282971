# Fuzz target of the YUV frame converters: every path on arbitrary frames of the expected size.
tarnelo_fuzzer(decoders_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/decoders_fuzz.cpp
  LIBS frames)
