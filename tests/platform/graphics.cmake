# Tests of the bitmap, canvas, paint box, JPEG image, memory stream and string list.
set(GRAPHICS_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform)
tarnelo_test(graphics_tests
  SOURCES ${GRAPHICS_TEST_DIR}/graphics_bitmap_test.cpp
          ${GRAPHICS_TEST_DIR}/graphics_bitmap_file_test.cpp
          ${GRAPHICS_TEST_DIR}/graphics_canvas_test.cpp
          ${GRAPHICS_TEST_DIR}/graphics_crosshair_test.cpp
          ${GRAPHICS_TEST_DIR}/graphics_paint_box_test.cpp
          ${GRAPHICS_TEST_DIR}/graphics_pixel_rows_test.cpp
          ${GRAPHICS_TEST_DIR}/graphics_jpeg_test.cpp
          ${GRAPHICS_TEST_DIR}/graphics_memory_stream_test.cpp
          ${GRAPHICS_TEST_DIR}/graphics_string_list_test.cpp
  LIBS platform_vcl JPEG::JPEG)
tarnelo_test(graphics_thread_tests LABEL threading
  SOURCES ${GRAPHICS_TEST_DIR}/graphics_threads_test.cpp
  LIBS platform_vcl)
