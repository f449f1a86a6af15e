# System group: spline, matrix, colour and geometry maths; shell functions;
# crash filter; folder monitor.
list(APPEND UTILS_SOURCES
  spline.cpp matrix.cpp color_math.cpp geometry_math.cpp shell_functions.cpp crash_filter.cpp
  folder_monitor.cpp)
list(APPEND UTILS_LIBS platform_shell platform_crash platform_fswatch)

lv_add_test(test_system_maths LABEL utils
  SOURCES tests/test_spline.cpp tests/test_matrix.cpp tests/test_color_math.cpp
          tests/test_geometry_math.cpp
  LIBS utils)
foreach(t shell_functions crash_filter folder_monitor)
  lv_add_test(test_${t} LABEL utils SOURCES tests/test_${t}.cpp LIBS utils)
endforeach()
