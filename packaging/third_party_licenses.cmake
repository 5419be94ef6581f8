# lm_third_party_licenses(OUTPUT): THIRD-PARTY-LICENSES.txt, the notices that
# the static copies of libpng, libjpeg-turbo, zlib, libtiff and libwebp
# inside filterhost.exe
# require, with the licence texts taken from the very source trees they were
# built from (LM_*_SOURCE_DIR and the versions, cmake/image_libraries.cmake).
# Windows line ends; UTF-8 with a byte-order mark, like the install guides.
function(lm_third_party_licenses output)
  string(REPEAT "-" 78 rule)
  set(licence_texts "")
  foreach(entry "libpng|${LM_LIBPNG_SOURCE_DIR}|LICENSE"
                "libjpeg-turbo|${LM_LIBJPEG_SOURCE_DIR}|LICENSE.md"
                "libjpeg-turbo|${LM_LIBJPEG_SOURCE_DIR}|README.ijg"
                "zlib|${LM_ZLIB_SOURCE_DIR}|LICENSE"
                "libtiff|${LM_LIBTIFF_SOURCE_DIR}|LICENSE.md"
                "libwebp|${LM_LIBWEBP_SOURCE_DIR}|COPYING"
                "libwebp|${LM_LIBWEBP_SOURCE_DIR}|PATENTS")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 library)
    list(GET entry 1 dir)
    list(GET entry 2 name)
    if(NOT EXISTS "${dir}/${name}")
      message(FATAL_ERROR "the licence text ${name} of ${library} is not in '${dir}'")
    endif()
    file(READ "${dir}/${name}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(APPEND licence_texts "\n\n${rule}\n${library}: ${name}\n${rule}\n\n${text}")
  endforeach()
  # configure_file's NEWLINE_STYLE leaves the substituted texts' line ends
  # alone, so every line end is made CRLF here.
  set(template ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/THIRD-PARTY-LICENSES.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
  file(READ ${template} content)
  string(CONFIGURE "${content}" content @ONLY)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${output} "${content}")
endfunction()
