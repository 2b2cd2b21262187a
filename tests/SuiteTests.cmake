# Run after a test program is linked (cmake -P): lists its GoogleTest suites and writes
# CTEST_FILE with one ctest entry per suite, the program run as
#   TEST_EXECUTABLE --gtest_filter=SUITE.*
# so that a suite's tests share one process. Starting an instrumented test program costs the
# sanitizer runtime's registration of the program's globals and its leak check at exit, most
# of a second of processor time for the largest: once per test, that start took more time than
# most tests themselves.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_WORKING_DIR, CTEST_FILE, TEST_TIMEOUT, TEST_LABELS
# (a comma-separated list, may be empty), TEST_ENVIRONMENT (one NAME=VALUE).
#
# Tests named DISABLED_... are left out, as GoogleTest leaves them out of a filter; a test
# that runs one of them in a child process of its own asks for it by name.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}${listing_errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a dot (a typed or
  # parameterised suite's line goes on with a "# TypeParam = ..." comment); its tests'
  # lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_" AND NOT suite MATCHES "/DISABLED_")
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
set(properties WORKING_DIRECTORY "[==[${TEST_WORKING_DIR}]==]" ENVIRONMENT "[==[${TEST_ENVIRONMENT}]==]"
  TIMEOUT ${TEST_TIMEOUT})
if(TEST_LABELS)
  string(REPLACE "," ";" labels "${TEST_LABELS}")
  list(APPEND properties LABELS "[==[${labels}]==]")
endif()
list(JOIN properties " " properties)
set(content "")
foreach(suite IN LISTS suites)
  string(APPEND content "add_test([=[${suite}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n")
  string(APPEND content "set_tests_properties([=[${suite}]=] PROPERTIES ${properties})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
