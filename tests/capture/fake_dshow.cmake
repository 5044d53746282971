# Fakes of the DirectShow objects, shared by the tests of the capture layer and the layers above.
add_library(fake_dshow STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/fake_dshow.cpp)
target_link_libraries(fake_dshow PUBLIC platform_dshow)
