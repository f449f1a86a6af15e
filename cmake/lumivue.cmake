# Shared compile settings and helpers for every folder of the project.

# Rebuilds (CI's second, sanitized tree; a fresh clone) reuse objects through ccache when it
# is installed; its cache lives in the user's cache folder, outside the checkout.
find_program(LUMIVUE_CCACHE ccache)
if(LUMIVUE_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${LUMIVUE_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${LUMIVUE_CCACHE})
endif()

add_library(lumivue_flags INTERFACE)
target_compile_options(lumivue_flags INTERFACE
  -Wall -Wextra -ffp-contract=off $<$<CONFIG:Release>:-O2>)
target_include_directories(lumivue_flags INTERFACE ${PROJECT_SOURCE_DIR})
if(LUMIVUE_SANITIZE STREQUAL "address")
  target_compile_options(lumivue_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(lumivue_flags INTERFACE -fsanitize=address,undefined)
elseif(LUMIVUE_SANITIZE STREQUAL "thread")
  target_compile_options(lumivue_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(lumivue_flags INTERFACE -fsanitize=thread)
  # Tests leave out what the uninstrumented libraries report (cmake/tsan.supp).
  set(LUMIVUE_TSAN_ENV TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp)
elseif(NOT LUMIVUE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LUMIVUE_SANITIZE must be empty, address or thread")
endif()
find_package(Threads REQUIRED)
target_link_libraries(lumivue_flags INTERFACE Threads::Threads)

# lv_add_library(NAME SOURCES ... [LIBS ...])
# A static library of one folder, with the project's flags.
function(lv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC lumivue_flags ${A_LIBS})
endfunction()

# lv_add_test(NAME LABEL label SOURCES ... [LIBS ...] [GMOCK] [HOSTILE] [PER_SUITE])
# A GoogleTest program whose cases are registered with CTest under the label;
# GMOCK links GoogleMock for the suites that use it; HOSTILE adds the label "hostile" to
# suites that feed outside or damaged input, which CI also runs under the sanitizers;
# PER_SUITE registers one CTest entry per suite instead of per case, for programs whose
# start-up (a Qt application) costs more than their cases; under LeakSanitizer they leave
# out the font caches fontconfig keeps (cmake/lsan_gui.supp). Under ThreadSanitizer every
# test reads cmake/tsan.supp.
function(lv_add_test name)
  if(NOT LUMIVUE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "GMOCK;HOSTILE;PER_SUITE" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_GMOCK)
    target_link_libraries(${name} PRIVATE GTest::gmock)
  endif()
  target_link_libraries(${name} PRIVATE lumivue_flags ${A_LIBS} GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(labels ${A_LABEL})
  if(A_HOSTILE)
    list(APPEND labels hostile)
    set_property(GLOBAL APPEND PROPERTY LUMIVUE_HOSTILE_TARGETS ${name})
  endif()
  if(A_PER_SUITE)
    set(suite_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    string(REPLACE ";" "," label_arg "${labels}")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D OUT=${suite_file}
              -D LABELS=${label_arg}
              -D ENV_VARS=QT_QPA_PLATFORM=offscreen,LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan_gui.supp,${LUMIVUE_TSAN_ENV}
              -P ${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake
      VERBATIM)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake
      "if(EXISTS \"${suite_file}\")\n  include(\"${suite_file}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
      ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # Labels and environment are set once the cases are known: the discovery script would
  # split a list given through its PROPERTIES into separate properties.
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  set(env QT_QPA_PLATFORM=offscreen ${LUMIVUE_TSAN_ENV})
  file(WRITE ${label_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\" ENVIRONMENT \"${env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()
