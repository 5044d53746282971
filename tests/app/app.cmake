# Tests of the viewer: the main window with the virtual camera on Qt's offscreen platform, and
# one end-to-end test of the real program in a virtual X server.
if(NOT TARGET tarnelo_form)
  return()
endif()

tarnelo_test(app_form_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app/bitmap_button_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/app/main_form_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/app/live_view_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/app/snapshot_test.cpp
  LIBS tarnelo_form)

# The end-to-end test runs the program itself under xvfb-run (Xvfb, xdotool and ImageMagick come
# from scripts/setup.sh); only in the normal build, where the program is built.
if(TARGET tarnelo AND TARNELO_SANITIZE STREQUAL "" AND NOT TARNELO_THREAD_TESTS_ONLY)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  add_executable(app_end_to_end_tests ${CMAKE_CURRENT_SOURCE_DIR}/app/end_to_end_test.cpp)
  target_link_libraries(app_end_to_end_tests PRIVATE test_support platform_dshow PkgConfig::XCB)
  add_dependencies(app_end_to_end_tests tarnelo)
  add_test(NAME app_end_to_end
    COMMAND xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp"
            $<TARGET_FILE:app_end_to_end_tests>)
  set_tests_properties(app_end_to_end PROPERTIES
    LABELS e2e
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARNELO_PROGRAM=$<TARGET_FILE:tarnelo>")
endif()
