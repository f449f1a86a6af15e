# Containers, locks and events, thread classes.
list(APPEND UTILS_SOURCES locks.cpp threads.cpp)
list(APPEND UTILS_LIBS platform_sync platform_thread)
lv_add_test(test_utils_threads LABEL utils
  SOURCES tests/test_containers.cpp tests/test_locks.cpp tests/test_threads.cpp
  LIBS utils)
