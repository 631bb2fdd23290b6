# Run by ctest (cmake -DSOURCE_DIR=<source> -DWORK_DIR=<folder> -P
# debian_changelog_test.cmake): cmake/DebianChangelog.cmake on a changelog of two
# releases, compared byte for byte with the Debian changelog it must give, and on
# changelogs it must refuse.
cmake_minimum_required(VERSION 3.25)
set(generator "${SOURCE_DIR}/cmake/DebianChangelog.cmake")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Run the generator on `markdown` for version 1.2.0; its exit status in `status`.
function(generate markdown status)
  file(WRITE "${WORK_DIR}/CHANGELOG.md" "${markdown}")
  file(REMOVE "${WORK_DIR}/changelog")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DCHANGELOG=${WORK_DIR}/CHANGELOG.md"
    "-DOUTPUT=${WORK_DIR}/changelog" -DVERSION=1.2.0 "-DMAINTAINER=A Maintainer <a@example.org>"
    -P "${generator}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE said)
  set(${status} "${result}" PARENT_SCOPE)
  set(said "${said}" PARENT_SCOPE)
endfunction()

set(failures "")

# Two releases: the title and introduction left out; items wrapped before column 80
# with four blanks before each further line, an item over two lines joined,
# semicolons and brackets kept; dates in January, February and March, so the
# weekday's turn of the year is crossed; each release signed on its day.
generate([=[# Changelog

Introduction; not part of any release.

## 1.2.0 - 2024-02-29

- A short item.
- A long item that goes on past the eightieth column, so that it must be wrapped
  onto a second line and then a third [with brackets; and a semicolon] to its end.
- An item written
  over two lines.

## 1.0.0 - 2000-01-03

- The first.
]=] status)
set(expected [=[siderix (1.2.0) unstable; urgency=medium

  * A short item.
  * A long item that goes on past the eightieth column, so that it must be
    wrapped onto a second line and then a third [with brackets; and a
    semicolon] to its end.
  * An item written over two lines.

 -- A Maintainer <a@example.org>  Thu, 29 Feb 2024 00:00:00 +0000

siderix (1.0.0) unstable; urgency=medium

  * The first.

 -- A Maintainer <a@example.org>  Mon, 03 Jan 2000 00:00:00 +0000
]=])
if(NOT status EQUAL 0)
  string(APPEND failures "two releases: exit status ${status}: ${said}\n")
else()
  file(READ "${WORK_DIR}/changelog" got)
  if(NOT got STREQUAL expected)
    string(APPEND failures "two releases: got\n${got}\nexpected\n${expected}\n")
  endif()
endif()

# Changelogs refused with a message, leaving no output: name, text, what the
# message must say.
set(refused
  "another version|## 1.1.0 - 2024-02-29\n\n- An item.\n|the newest release is 1.1.0"
  "prose in a release|## 1.2.0 - 2024-02-29\n\nSome prose.\n- An item.\n|only \"- \" items"
  "a heading without a date|## 1.2.0\n\n- An item.\n|a release heading is"
  "a release without items|## 1.2.0 - 2024-02-29\n\n## 1.0.0 - 2000-01-03\n\n- An item.\n|lists no items"
  "no release|# Changelog\n\nNothing yet.\n|no release heading")
foreach(case IN LISTS refused)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 markdown)
  list(GET fields 2 message)
  string(REPLACE "\\n" "\n" markdown "${markdown}")
  generate("${markdown}" status)
  # CMake wraps its error messages where it likes: compare with blanks run together.
  string(REGEX REPLACE "[ \t\n]+" " " said "${said}")
  string(FIND "${said}" "${message}" at)
  if(status EQUAL 0 OR at EQUAL -1 OR EXISTS "${WORK_DIR}/changelog")
    string(APPEND failures "${name}: exit status ${status}, said: ${said}\n")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
