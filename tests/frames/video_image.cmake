# Tests of the video image object: hand-off, decoding and the event without a camera, and
# capture control and settings with the virtual camera.
tarnelo_test(frames_video_image_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frames/video_image_test.cpp
  LIBS frames)
tarnelo_test(frames_video_image_capture_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frames/video_image_capture_test.cpp
  LIBS frames)
tarnelo_test(frames_thread_tests LABEL threading
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frames/video_image_threads_test.cpp
  LIBS frames)
