# The integration tests of the V4L2 source against the kernel's vivid driver (tests/vivid).
# Not a CTest test: they need vivid's devices and run inside its VM (scripts/vivid-tests.sh).
if(NOT TARNELO_THREAD_TESTS_ONLY AND TARGET frames)
  add_executable(v4l2_vivid_tests ${CMAKE_CURRENT_SOURCE_DIR}/vivid/vivid_test.cpp)
  target_link_libraries(v4l2_vivid_tests PRIVATE test_support frames capture platform_dshow)
endif()
