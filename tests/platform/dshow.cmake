# Tests of the DirectShow stand-in: the graph runtime, the device enumerator, the virtual
# camera and the property frame; the streaming threads against the user-interface thread in
# their own executable.
set(DSHOW_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform)
tarnelo_test(dshow_tests
  SOURCES
    ${DSHOW_TEST_DIR}/dshow_graph_test.cpp
    ${DSHOW_TEST_DIR}/dshow_enumerator_test.cpp
    ${DSHOW_TEST_DIR}/dshow_virtual_camera_test.cpp
    ${DSHOW_TEST_DIR}/dshow_test_picture_test.cpp
    ${DSHOW_TEST_DIR}/dshow_property_frame_test.cpp
    ${DSHOW_TEST_DIR}/dshow_frame_to_rgb32_test.cpp
  LIBS platform_dshow)
tarnelo_test(dshow_thread_tests LABEL threading
  SOURCES ${DSHOW_TEST_DIR}/dshow_threads_test.cpp
  LIBS platform_dshow)
