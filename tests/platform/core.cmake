# Tests of the platform stand-ins.
set(PLATFORM_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform)
set(PLATFORM_TEST_SOURCES
  ${PLATFORM_TEST_DIR}/com_test.cpp
  ${PLATFORM_TEST_DIR}/window_messages_test.cpp
  ${PLATFORM_TEST_DIR}/application_test.cpp)
set(PLATFORM_TEST_LIBS platform_vcl)
tarnelo_test(platform_tests SOURCES ${PLATFORM_TEST_SOURCES} LIBS ${PLATFORM_TEST_LIBS})
tarnelo_test(platform_thread_tests LABEL threading
  SOURCES ${PLATFORM_TEST_DIR}/window_messages_threads_test.cpp
  LIBS ${PLATFORM_TEST_LIBS})
