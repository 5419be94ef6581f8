# The image libraries the codecs stand on: libpng, libjpeg-turbo, zlib,
# libtiff and libwebp (with its mux and demux libraries), as the targets
# lm_libpng, lm_libjpeg, lm_zlib, lm_libtiff and lm_libwebp, at the releases
# of Debian's -dev packages installed on the build machine.
#
# Native builds link those packages themselves (libpng-dev,
# libjpeg62-turbo-dev, zlib1g-dev, libtiff-dev, libwebp-dev). With LM_FOCUS_DEPS_FROM_SOURCE (cross and
# fuzz builds) the same releases are built from Debian's source packages,
# patches applied, by cmake/image_libraries_from_source.cmake.
#
# For each library this sets LM_<LIB>_DEBIAN_PACKAGE (the -dev package),
# LM_<LIB>_DEBIAN_SOURCE (its source package), LM_<LIB>_DEBIAN_VERSION (its
# Debian version) and LM_<LIB>_VERSION (the upstream release), with <LIB> one
# of ZLIB, LIBPNG, LIBJPEG, LIBTIFF, LIBWEBP.

# lm_debian_release(LIB PACKAGE): the source package and version of an
# installed Debian package.
function(lm_debian_release lib package)
  execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}" ${package}
                  OUTPUT_VARIABLE release RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0 OR NOT release MATCHES "^([^ ]+) ([^ ]+)$")
    message(FATAL_ERROR "${package} is not installed: run scripts/setup.sh")
  endif()
  set(source ${CMAKE_MATCH_1})
  set(version ${CMAKE_MATCH_2})
  # 1:1.2.13.dfsg-1+deb12u1 -> 1.2.13: no epoch, Debian revision or repack tag.
  string(REGEX REPLACE "^[0-9]+:" "" upstream "${version}")
  string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
  string(REGEX REPLACE "[.+~](dfsg|ds|repack).*$" "" upstream "${upstream}")
  set(LM_${lib}_DEBIAN_PACKAGE ${package} PARENT_SCOPE)
  set(LM_${lib}_DEBIAN_SOURCE ${source} PARENT_SCOPE)
  set(LM_${lib}_DEBIAN_VERSION ${version} PARENT_SCOPE)
  set(LM_${lib}_VERSION ${upstream} PARENT_SCOPE)
endfunction()

# A package installed or upgraded later configures the build again, so the
# releases here (and the sources built from them) follow the machine's.
if(EXISTS /var/lib/dpkg/status)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS /var/lib/dpkg/status)
endif()
lm_debian_release(ZLIB zlib1g-dev)
lm_debian_release(LIBPNG libpng-dev)
lm_debian_release(LIBJPEG libjpeg62-turbo-dev)
lm_debian_release(LIBTIFF libtiff-dev)
lm_debian_release(LIBWEBP libwebp-dev)

if(LM_FOCUS_DEPS_FROM_SOURCE)
  include(${CMAKE_CURRENT_LIST_DIR}/image_libraries_from_source.cmake)
else()
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  add_library(lm_zlib INTERFACE)
  target_link_libraries(lm_zlib INTERFACE ZLIB::ZLIB)
  add_library(lm_libpng INTERFACE)
  target_link_libraries(lm_libpng INTERFACE PNG::PNG lm_zlib)
  add_library(lm_libjpeg INTERFACE)
  target_link_libraries(lm_libjpeg INTERFACE JPEG::JPEG)
  find_package(TIFF REQUIRED)
  add_library(lm_libtiff INTERFACE)
  target_link_libraries(lm_libtiff INTERFACE TIFF::TIFF)
  # libwebp-dev has no CMake package: its three libraries and their headers.
  find_path(LM_WEBP_INCLUDE_DIR webp/decode.h REQUIRED)
  add_library(lm_libwebp INTERFACE)
  target_include_directories(lm_libwebp INTERFACE ${LM_WEBP_INCLUDE_DIR})
  foreach(name webpmux webpdemux webp)
    find_library(LM_${name}_LIBRARY ${name} REQUIRED)
    target_link_libraries(lm_libwebp INTERFACE ${LM_${name}_LIBRARY})
  endforeach()
endif()
if(LM_FOCUS_DEPS_FROM_SOURCE)
  set(how "built from Debian's sources")
else()
  set(how "Debian's packages")
endif()
message(STATUS "Image libraries, ${how}: zlib ${LM_ZLIB_DEBIAN_VERSION}, "
               "libpng ${LM_LIBPNG_DEBIAN_VERSION}, libjpeg-turbo ${LM_LIBJPEG_DEBIAN_VERSION}, "
               "libtiff ${LM_LIBTIFF_DEBIAN_VERSION}, libwebp ${LM_LIBWEBP_DEBIAN_VERSION}")
