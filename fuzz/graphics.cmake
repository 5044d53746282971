# Fuzz target of the VCL graphics: arbitrary bytes as a JPEG picture.
tarnelo_fuzzer(jpeg_image_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jpeg_image_fuzzer.cpp
  LIBS platform_vcl)
