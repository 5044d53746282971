# Tests of the capture graph layer.
set(CAPTURE_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/capture)
tarnelo_test(capture_tests
  SOURCES ${CAPTURE_TEST_DIR}/device_enum_test.cpp
          ${CAPTURE_TEST_DIR}/sample_grabber_cb_test.cpp
          ${CAPTURE_TEST_DIR}/video_sample_test.cpp
          ${CAPTURE_TEST_DIR}/video_sample_formats_test.cpp
          ${CAPTURE_TEST_DIR}/video_sample_controls_test.cpp
          ${CAPTURE_TEST_DIR}/prop_amp_percent_test.cpp
          ${CAPTURE_TEST_DIR}/main_window_probe.cpp
  LIBS capture fake_dshow)
tarnelo_test(capture_thread_tests LABEL threading
  SOURCES ${CAPTURE_TEST_DIR}/sample_grabber_cb_threads_test.cpp
          ${CAPTURE_TEST_DIR}/main_window_probe.cpp
  LIBS capture fake_dshow)
# The capture graph object with the DirectShow runtime and the virtual camera: streaming threads
# against the user-interface thread.
tarnelo_test(capture_camera_tests LABEL threading
  SOURCES ${CAPTURE_TEST_DIR}/virtual_camera_capture_test.cpp
          ${CAPTURE_TEST_DIR}/main_window_probe.cpp
  LIBS capture fake_dshow)
