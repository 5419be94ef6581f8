# `cmake --install` of a native build into a fresh prefix gives exactly
#   bin/lmfocus                      the program built, and it runs
#   share/man/man1/lmfocus.1         renders without warnings, and describes
#                                    every option and exit code of --help
#   share/doc/lmfocus/README.md, LICENSE, copyright (the licence in full)
# and no test program, no lm_make_sample.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P check_install.cmake
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
set(expected bin/lmfocus share/doc/lmfocus/LICENSE share/doc/lmfocus/README.md
             share/doc/lmfocus/copyright share/man/man1/lmfocus.1)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()

foreach(pair "bin/lmfocus;${BUILD_DIR}/bin/lmfocus"
             "share/doc/lmfocus/README.md;${SOURCE_DIR}/README.md"
             "share/doc/lmfocus/LICENSE;${SOURCE_DIR}/LICENSE"
             "share/man/man1/lmfocus.1;${BUILD_DIR}/packaging/linux/lmfocus.1")
  list(GET pair 0 file)
  list(GET pair 1 original)
  file(SHA256 ${prefix}/${file} got)
  file(SHA256 ${original} want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "the installed ${file} is not ${original}")
  endif()
endforeach()

# The copyright file holds the licence whole.
file(READ ${SOURCE_DIR}/LICENSE licence)
string(STRIP "${licence}" licence)
file(READ ${prefix}/share/doc/lmfocus/copyright copyright)
string(FIND "${copyright}" "${licence}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "share/doc/lmfocus/copyright does not hold the text of LICENSE")
endif()

# The installed program runs from the prefix; its usage in English (the
# messages follow the locale) is what the manual page is held to.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANG=C ${prefix}/bin/lmfocus --help
                RESULT_VARIABLE result OUTPUT_VARIABLE usage ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT usage MATCHES "^usage: lmfocus ")
  message(FATAL_ERROR "the installed lmfocus --help gave ${result}:\n${usage}${errors}")
endif()

file(READ ${prefix}/share/man/man1/lmfocus.1 page)
# Every option the usage names, long and short, heads an entry of the page
# (a line after .TP that has it, as roff's \-\-name or \-x, as a word).
string(REGEX MATCHALL "--[a-z][a-z-]*[a-z]" long_options "${usage}")
string(REGEX MATCHALL "\n  -[a-zA-Z][ ,]" short_forms "${usage}")
set(options ${long_options})
foreach(form ${short_forms})
  string(REGEX REPLACE "^\n  (-[a-zA-Z]).*" "\\1" short "${form}")
  list(APPEND options ${short})
endforeach()
list(REMOVE_DUPLICATES options)
if(NOT options)
  message(FATAL_ERROR "no option found in the usage:\n${usage}")
endif()
foreach(option ${options})
  string(REPLACE "-" "\\-" roff "${option}")
  string(REGEX REPLACE "([\\\\.+*?])" "\\\\\\1" pattern "${roff}")
  if(NOT page MATCHES "\n\\.TP\n\\.[A-Z]+ ([^\n]* )?${pattern}[ \n]")
    message(FATAL_ERROR "lmfocus.1 has no entry for ${option} (.TP, then a line with ${roff})")
  endif()
endforeach()

# Every exit code the usage lists has its entry under EXIT STATUS.
string(FIND "${usage}" "exit codes:" at)
string(SUBSTRING "${usage}" ${at} -1 exit_text)
string(REGEX MATCHALL "\n  ([0-9])  " code_forms "${exit_text}")
string(FIND "${page}" "\n.SH EXIT STATUS\n" begin)
string(SUBSTRING "${page}" ${begin} -1 exit_section)
string(FIND "${exit_section}" "\n.SH " end REVERSE)
string(SUBSTRING "${exit_section}" 0 ${end} exit_section)
if(begin EQUAL -1 OR NOT code_forms)
  message(FATAL_ERROR "no EXIT STATUS section in lmfocus.1, or no exit codes in the usage")
endif()
foreach(form ${code_forms})
  string(REGEX REPLACE "^\n  ([0-9]).*" "\\1" code "${form}")
  string(FIND "${exit_section}" "\n.TP\n.B ${code}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "lmfocus.1 has no EXIT STATUS entry for ${code}")
  endif()
endforeach()

# man renders the page without a warning of any kind (groff's "w"; its
# "all" leaves out undefined macros), with the sections a manual page has.
find_program(MAN man)
if(NOT MAN)
  message(STATUS "man not found: the page's rendering was not checked")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8
                        ${MAN} --warnings=w -E UTF-8 -l ${prefix}/share/man/man1/lmfocus.1
                RESULT_VARIABLE result OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man --warnings on lmfocus.1 gave ${result}:\n${warnings}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO")
  if(NOT rendered MATCHES "\n${section}\n")
    message(FATAL_ERROR "the rendered lmfocus.1 has no ${section} section")
  endif()
endforeach()
foreach(form "lmfocus [options] INPUT OUTPUT" "lmfocus [options] -o DIR INPUT ..."
             "lmfocus [options] --beside INPUT ...")
  string(FIND "${rendered}" "${form}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the rendered SYNOPSIS lacks '${form}'")
  endif()
endforeach()
message(STATUS "installed: ${installed}; lmfocus.1 describes ${options}")
