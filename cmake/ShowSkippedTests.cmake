# Run by ctest after the tests (cmake -DLOG_DIR=<build>/Testing/Temporary -P
# ShowSkippedTests.cmake): lists each test that the run skipped with the reason it
# gave, so a missing test prerequisite is named in the run's closing lines. A skipped
# test writes "<where>: Skipped" and the reason on the line after it, as GoogleTest
# does.
# While ctest runs, this run's log is still LastTest.log.tmp; LastTest.log is the
# previous run's.
set(log_file "${LOG_DIR}/LastTest.log.tmp")
if(NOT EXISTS "${log_file}")
  set(log_file "${LOG_DIR}/LastTest.log")
endif()
if(NOT EXISTS "${log_file}")
  return()
endif()
file(READ "${log_file}" log)
# Brackets and semicolons would split the matches below in the wrong places.
string(REPLACE ";" "," log "${log}")
string(REPLACE "[" "(" log "${log}")
string(REPLACE "]" ")" log "${log}")
string(REGEX MATCHALL "\n[0-9]+/[0-9]+ Test: [^\n]*|: Skipped\n[^\n]*" marks "${log}")

set(test_name "")
set(skipped "")
foreach(mark IN LISTS marks)
  if(mark MATCHES "^\n[0-9]+/[0-9]+ Test: (.*)$")
    set(test_name "${CMAKE_MATCH_1}")
  elseif(mark MATCHES "^: Skipped\n(.*)$")
    list(APPEND skipped "  ${test_name}: ${CMAKE_MATCH_1}")
  endif()
endforeach()

if(skipped)
  list(REMOVE_DUPLICATES skipped)
  list(JOIN skipped "\n" lines)
  message("Skipped tests and why:\n${lines}")
endif()
