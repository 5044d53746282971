# Tests of the frame decoders: colour tables and YUV converters.
tarnelo_test(frames_decoder_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frames/yuv_tables_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/frames/yuv_convert_test.cpp
  LIBS frames)
