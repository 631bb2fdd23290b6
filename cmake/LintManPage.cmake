# The manual page check, run by ctest (cmake -DMAN_PAGE=<page> -P LintManPage.cmake):
# mandoc's lint and groff's warnings, each where it is installed, must report
# nothing. With neither tool there is nothing to check with, and the check says it
# is skipped and why.
find_program(MANDOC mandoc NO_CACHE NO_CMAKE_SYSTEM_PATH)
find_program(GROFF groff NO_CACHE NO_CMAKE_SYSTEM_PATH)
if(NOT MANDOC AND NOT GROFF)
  message(STATUS "man page lint: Skipped\nneither groff nor mandoc installed")
  return()
endif()

set(complaints "")
# Run one checker on the page; whatever it says, or a failing exit, is a complaint.
function(check_with)
  execute_process(COMMAND ${ARGN} "${MAN_PAGE}"
    OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
  list(JOIN ARGN " " checker)
  message(STATUS "${checker}: exit status ${status}")
  if(NOT status EQUAL 0 OR NOT said STREQUAL "")
    set(complaints "${complaints}${checker} (exit status ${status}):\n${said}" PARENT_SCOPE)
  endif()
endfunction()

if(MANDOC)
  check_with("${MANDOC}" -T lint)
endif()
if(GROFF)
  check_with("${GROFF}" -man -ww -z)
endif()
if(NOT complaints STREQUAL "")
  message(FATAL_ERROR "${MAN_PAGE}:\n${complaints}")
endif()
