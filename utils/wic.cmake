# Wrappers over the imaging layer.
list(APPEND UTILS_SOURCES wic_wrappers.cpp)
list(APPEND UTILS_LIBS platform_imaging)
lv_add_test(test_wic_wrappers LABEL utils
  SOURCES tests/test_wic_wrappers.cpp
  LIBS utils)
