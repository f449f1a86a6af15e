# Image operations: the row-band executor, selection-mask operations, rectangle
# copy and blending, histograms.
list(APPEND IMAGEPROCESS_SOURCES row_executor.cpp copy_blend.cpp histogram.cpp mask_ops.cpp
  contour_trace.cpp bilinear_sample.cpp)
list(APPEND IMAGEPROCESS_LIBS platform_thread)

lv_add_test(test_row_executor LABEL imageprocess
  SOURCES tests/test_row_executor.cpp
  LIBS imageprocess)
lv_add_test(test_copy_blend LABEL imageprocess
  SOURCES tests/test_copy_blend.cpp
  LIBS imageprocess)
lv_add_test(test_histogram LABEL imageprocess
  SOURCES tests/test_histogram.cpp
  LIBS imageprocess)
lv_add_test(test_mask_ops LABEL imageprocess
  SOURCES tests/test_mask_ops.cpp tests/test_contour_trace.cpp tests/test_bilinear_sample.cpp
  LIBS imageprocess)
