# The user's zip holds exactly LM_FOCUS.dll and filterhost.exe (the ones
# built; filterhost.exe importing only system DLLs), the two install guides,
# the licence and the licences of the libraries inside filterhost.exe, in one
# folder, with Windows line ends.
#   cmake -DBUILD_DIR=... -DCPACK=... -DWORK_DIR=... -P check_package.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB zips ${WORK_DIR}/*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zip in ${WORK_DIR}, found: ${zips}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")  # folder entries
list(SORT entries)
get_filename_component(top ${zips} NAME)
string(REGEX REPLACE "\\.zip$" "" top "${top}")
set(expected ${top}/INSTALL-en.txt ${top}/INSTALL-ja.txt ${top}/LICENSE.txt ${top}/LM_FOCUS.dll
             ${top}/THIRD-PARTY-LICENSES.txt ${top}/filterhost.exe)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "zip entries:\n  ${entries}\nexpected:\n  ${expected}")
endif()

file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${WORK_DIR}/unpacked)
set(unpacked ${WORK_DIR}/unpacked/${top})
foreach(binary LM_FOCUS.dll filterhost.exe)
  file(SHA256 ${unpacked}/${binary} packed)
  file(SHA256 ${BUILD_DIR}/bin/${binary} built)
  if(NOT packed STREQUAL built)
    message(FATAL_ERROR "the zip's ${binary} is not the one built")
  endif()
endforeach()

# filterhost.exe has libpng, libjpeg-turbo, zlib and the runtime linked in:
# a user's machine needs no other DLL than Windows' own.
find_program(OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
execute_process(COMMAND ${OBJDUMP} -p ${unpacked}/filterhost.exe OUTPUT_VARIABLE headers
                RESULT_VARIABLE result)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT result EQUAL 0 OR NOT imports)
  message(FATAL_ERROR "cannot read the import table of filterhost.exe")
endif()
set(system_dlls kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll shell32.dll
                comctl32.dll comdlg32.dll ole32.dll oleaut32.dll shlwapi.dll)
foreach(import ${imports})
  string(REGEX REPLACE "^DLL Name: *" "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  list(FIND system_dlls "${dll}" known)
  if(known EQUAL -1)
    message(FATAL_ERROR "filterhost.exe imports ${dll}, which is not a Windows system DLL")
  endif()
endforeach()

foreach(text INSTALL-en.txt INSTALL-ja.txt)
  file(READ ${unpacked}/${text} content)
  foreach(needed "lm_focus.dat" "LM_FOCUS.dll" "シャープ" "filterhost.exe" "THIRD-PARTY-LICENSES.txt"
                 "--quality" "--subsampling" "--progressive" "--compression" "--max-pixels" "--quiet"
                 "--verbose" "-j N" "-o " "--overwrite" "--format" "--beside" "--no-pause" "shell:sendto"
                 "NAME-sharp" "--options" "--json" "skipped" "read-only" "WriteConsoleW" "UTF-8"
                 "Alt+S" "Tab" "--version" "LMFOCUS_LANG"
                 # every exit code, 0 to 9, at the start of its line
                 "  0  " "  1  " "  2  " "  3  " "  4  " "  5  " "  6  " "  7  " "  8  " "  9  ")
    string(FIND "${content}" "${needed}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${text} lacks '${needed}'")
    endif()
  endforeach()
endforeach()
foreach(text INSTALL-en.txt INSTALL-ja.txt LICENSE.txt THIRD-PARTY-LICENSES.txt)
  file(READ ${unpacked}/${text} hex HEX)
  string(REGEX REPLACE "(..)" " \\1" hex "${hex}")  # " ef bb bf 4c ..."
  string(REPLACE " 0d 0a" "" without_crlf "${hex}")
  string(FIND "${without_crlf}" " 0a" bare_lf)
  if(without_crlf STREQUAL hex OR NOT bare_lf EQUAL -1)
    message(FATAL_ERROR "${text} does not have Windows line ends")
  endif()
endforeach()
file(READ ${unpacked}/LICENSE.txt licence)
string(FIND "${licence}" "MIT License" at)
if(at EQUAL -1)
  message(FATAL_ERROR "LICENSE.txt is not the MIT licence")
endif()

# The notices each library's licence asks for, from its own licence files.
file(READ ${unpacked}/THIRD-PARTY-LICENSES.txt notices)
foreach(needed "PNG Reference Library License"                       # libpng LICENSE
               "libjpeg-turbo Licenses"                              # LICENSE.md
               "based in part on the work of the Independent JPEG Group"
               "LEGAL ISSUES"                                        # README.ijg
               "Jean-loup Gailly and Mark Adler"                     # zlib LICENSE
               "Sam Leffler"                                         # libtiff LICENSE.md
               "Copyright (c) 2010, Google Inc."                     # libwebp COPYING
               "Additional IP Rights Grant (Patents)")               # libwebp PATENTS
  string(FIND "${notices}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "THIRD-PARTY-LICENSES.txt lacks '${needed}'")
  endif()
endforeach()
file(READ ${unpacked}/THIRD-PARTY-LICENSES.txt start LIMIT 3 HEX)
if(NOT start STREQUAL "efbbbf")
  message(FATAL_ERROR "THIRD-PARTY-LICENSES.txt does not start with a UTF-8 byte-order mark")
endif()
message(STATUS "zip ${top}.zip: ${entries}")
