# Tests of the V4L2 device source against the fake kernel; the streaming thread against the
# user-interface thread in its own executable. The integration tests against kernel drivers are
# in tests/vm.
set(V4L2_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform)
tarnelo_test(v4l2_tests
  SOURCES
    ${V4L2_TEST_DIR}/v4l2_fake_kernel.cpp
    ${V4L2_TEST_DIR}/v4l2_enumeration_test.cpp
    ${V4L2_TEST_DIR}/v4l2_capabilities_test.cpp
    ${V4L2_TEST_DIR}/v4l2_frame_copy_test.cpp
    ${V4L2_TEST_DIR}/v4l2_device_source_test.cpp
    ${V4L2_TEST_DIR}/v4l2_controls_test.cpp
    ${V4L2_TEST_DIR}/v4l2_property_pages_test.cpp
  LIBS platform_dshow)
tarnelo_test(v4l2_thread_tests LABEL threading
  SOURCES
    ${V4L2_TEST_DIR}/v4l2_fake_kernel.cpp
    ${V4L2_TEST_DIR}/v4l2_threads_test.cpp
  LIBS platform_dshow)
