# LICENSE as the machine-readable Debian copyright file that the package carries
# as /usr/share/doc/siderix/copyright (cmake -DLICENSE=<file> -DOUTPUT=<file> -P
# DebianCopyright.cmake). LICENSE is the MIT licence, which Debian names Expat:
# its title, the line "Copyright (c) <years> <holders>", then the licence's text.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${LICENSE}" lines)
list(POP_FRONT lines title)
list(POP_FRONT lines blank)
list(POP_FRONT lines notice)
if(NOT title STREQUAL "MIT License" OR NOT blank STREQUAL ""
    OR NOT notice MATCHES "^Copyright \\(c\\) (.+)$")
  message(FATAL_ERROR "${LICENSE}: not the MIT licence under one copyright line")
endif()
set(holders "${CMAKE_MATCH_1}")

# The text as the field's continuation lines: a blank before each line, " ." for an
# empty one.
set(text "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    string(APPEND text " .\n")
  else()
    string(APPEND text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" text "${text}")

file(WRITE "${OUTPUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: siderix

Files: *
Copyright: ${holders}
License: Expat
${text}")
