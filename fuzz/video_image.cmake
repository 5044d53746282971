# Fuzz target of the video image object's frame callback and decoder.
tarnelo_fuzzer(video_image_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/video_image_fuzz.cpp
  LIBS frames)
