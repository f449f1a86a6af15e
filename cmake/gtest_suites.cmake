# Run after a GoogleTest program is linked: writes a CTest file with one test per suite
# (--gtest_filter=Suite.*), for programs whose start-up is too costly to pay per case.
# Variables: EXE, OUT, LABELS (semicolons as commas), ENV_VARS (same).
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc})")
endif()
string(REPLACE "," ";" labels "${LABELS}")
string(REPLACE "," ";" env_vars "${ENV_VARS}")
set(content "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with '.', maybe followed by a comment.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND content
      "add_test([==[${suite}.*]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}.*]==] PROPERTIES LABELS [==[${labels}]==]"
      " ENVIRONMENT [==[${env_vars}]==])\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${content}")
