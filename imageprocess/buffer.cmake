# The image buffer and the geometry and selection types.
list(APPEND IMAGEPROCESS_SOURCES image_buffer.cpp geometry.cpp)
list(APPEND IMAGEPROCESS_LIBS platform_thread)
lv_add_test(test_image_buffer LABEL imageprocess
  SOURCES tests/test_image_buffer.cpp tests/test_geometry.cpp
  LIBS imageprocess)
