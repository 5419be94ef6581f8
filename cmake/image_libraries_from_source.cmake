# libpng, libjpeg-turbo, zlib, libtiff and libwebp built from Debian's source
# packages, at the releases of the installed -dev packages
# (LM_*_DEBIAN_SOURCE/_VERSION from image_libraries.cmake), as static
# libraries behind the targets lm_zlib, lm_libpng, lm_libjpeg, lm_libtiff and
# lm_libwebp. Included by image_libraries.cmake.
#
# The sources are fetched once, patches applied, into a cache shared by all
# build folders (scripts/fetch-deps-source.sh) and are only read from there:
# each build folder builds them out of tree in deps/<library>/ and installs
# them into deps/<library>-install/.
#
# They are compiled with this build's compilers (the cross toolchain, or the
# C compiler beside CMAKE_CXX_COMPILER) and with CMAKE_CXX_FLAGS, so a fuzz
# build's sanitizers reach the libraries too; its coverage instrumentation
# (-fsanitize=fuzzer-no-link) does not: the fuzzer is to learn the
# project's code, and instrumented deflate made the round-trip target
# spend most of each run counting zlib's branches.
include(ExternalProject)

execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-deps-source.sh
          ${LM_ZLIB_DEBIAN_SOURCE}=${LM_ZLIB_DEBIAN_VERSION}
          ${LM_LIBPNG_DEBIAN_SOURCE}=${LM_LIBPNG_DEBIAN_VERSION}
          ${LM_LIBJPEG_DEBIAN_SOURCE}=${LM_LIBJPEG_DEBIAN_VERSION}
          ${LM_LIBTIFF_DEBIAN_SOURCE}=${LM_LIBTIFF_DEBIAN_VERSION}
          ${LM_LIBWEBP_DEBIAN_SOURCE}=${LM_LIBWEBP_DEBIAN_VERSION}
  OUTPUT_VARIABLE trees OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the image libraries' Debian sources could not be fetched (see above)")
endif()
string(REPLACE "\n" ";" trees "${trees}")
list(GET trees 0 LM_ZLIB_SOURCE_DIR)
list(GET trees 1 LM_LIBPNG_SOURCE_DIR)
list(GET trees 2 LM_LIBJPEG_SOURCE_DIR)
list(GET trees 3 LM_LIBTIFF_SOURCE_DIR)
list(GET trees 4 LM_LIBWEBP_SOURCE_DIR)

if(CMAKE_BUILD_TYPE)
  set(deps_build_type ${CMAKE_BUILD_TYPE})
else()
  set(deps_build_type Release)
endif()
set(deps_args
  -DCMAKE_BUILD_TYPE=${deps_build_type}
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_INSTALL_MESSAGE=NEVER
)
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND deps_args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
else()
  list(APPEND deps_args -DCMAKE_C_COMPILER=${LM_FOCUS_DEPS_C_COMPILER})
endif()
# The libraries' code names no build path either (assert texts carry
# __FILE__): the unpacked sources and the sub-builds are mapped to names
# that do not depend on where the tree is, as for the project's own code.
get_filename_component(deps_sources_root ${LM_ZLIB_SOURCE_DIR} DIRECTORY)
string(REGEX REPLACE "fuzzer-no-link,?" "" deps_sanitizer_flags "${CMAKE_CXX_FLAGS}")
string(REGEX REPLACE "-fsanitize=( |$)" "\\1" deps_sanitizer_flags "${deps_sanitizer_flags}")
set(deps_c_flags "${deps_sanitizer_flags} -ffile-prefix-map=${deps_sources_root}/=deps/src/ -ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/ -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
set(deps_cache_args "-DCMAKE_C_FLAGS:STRING=${deps_c_flags}")
# The sub-builds' output goes to logs in their stamp folders, shown on failure.
set(deps_logs LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
set(deps_dir ${CMAKE_BINARY_DIR}/deps)
set(lib ${CMAKE_STATIC_LIBRARY_PREFIX})
set(a ${CMAKE_STATIC_LIBRARY_SUFFIX})

# lm_imported_library(TARGET EXTERNAL_PROJECT LIBRARY_FILE INCLUDE_DIR [LINKS...])
function(lm_imported_library target project file include_dir)
  file(MAKE_DIRECTORY ${include_dir})  # must exist before the sub-build runs
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${file}
    INTERFACE_INCLUDE_DIRECTORIES ${include_dir}
    INTERFACE_LINK_LIBRARIES "${ARGN}")
  add_dependencies(${target} ${project})
endfunction()

set(zlib_prefix ${deps_dir}/zlib-install)
set(zlib_file ${zlib_prefix}/lib/${lib}z${a})
ExternalProject_Add(lm_zlib_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/deps/zlib
  BINARY_DIR ${deps_dir}/zlib
  INSTALL_DIR ${zlib_prefix}
  CMAKE_ARGS ${deps_args} -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
             -DZLIB_SOURCE_DIR=${LM_ZLIB_SOURCE_DIR}
  CMAKE_CACHE_ARGS ${deps_cache_args}
  ${deps_logs}
  BUILD_BYPRODUCTS ${zlib_file})
lm_imported_library(lm_zlib lm_zlib_build ${zlib_file} ${zlib_prefix}/include)

set(png_prefix ${deps_dir}/libpng-install)
set(png_file ${png_prefix}/lib/${lib}png16${a})
set(png_links lm_zlib)
if(NOT WIN32)
  list(APPEND png_links m)
endif()
ExternalProject_Add(lm_libpng_build
  SOURCE_DIR ${LM_LIBPNG_SOURCE_DIR}
  BINARY_DIR ${deps_dir}/libpng
  INSTALL_DIR ${png_prefix}
  CMAKE_ARGS ${deps_args} -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
             -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
             -DZLIB_INCLUDE_DIR=${zlib_prefix}/include -DZLIB_LIBRARY=${zlib_file}
  CMAKE_CACHE_ARGS ${deps_cache_args}
  ${deps_logs}
  DEPENDS lm_zlib_build
  BUILD_BYPRODUCTS ${png_file})
lm_imported_library(lm_libpng lm_libpng_build ${png_file} ${png_prefix}/include ${png_links})

# libjpeg-turbo: only the static libjpeg (its programs are not needed), with
# arithmetic coding both ways and, unless switched off, its SIMD code; the
# libjpeg headers are copied as its own install would lay them out.
set(jpeg_prefix ${deps_dir}/libjpeg-install)
set(jpeg_file ${jpeg_prefix}/lib/${lib}jpeg${a})
if(LM_FOCUS_DEPS_SIMD)
  set(jpeg_simd -DWITH_SIMD=ON -DREQUIRE_SIMD=ON)
else()
  set(jpeg_simd -DWITH_SIMD=OFF)
endif()
# Its version message, which filterhost.exe carries, names a build day,
# by default the day it was configured: the day of the Debian source
# release instead (its changelog's), as Debian's own libjpeg says, so that
# the bytes do not depend on the day they were built.
execute_process(
  COMMAND dpkg-parsechangelog -l ${LM_LIBJPEG_SOURCE_DIR}/debian/changelog -STimestamp
  OUTPUT_VARIABLE jpeg_release_time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(result EQUAL 0)
  execute_process(COMMAND date -u -d @${jpeg_release_time} +%Y%m%d
    OUTPUT_VARIABLE jpeg_build_day OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0 OR NOT jpeg_build_day MATCHES "^[0-9]+$")
  message(FATAL_ERROR "the day of libjpeg-turbo's Debian release could not be read from its changelog "
                      "(dpkg-parsechangelog, from Debian's dpkg-dev)")
endif()
ExternalProject_Add(lm_libjpeg_build
  SOURCE_DIR ${LM_LIBJPEG_SOURCE_DIR}
  BINARY_DIR ${deps_dir}/libjpeg
  INSTALL_DIR ${jpeg_prefix}
  CMAKE_ARGS ${deps_args} -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
             -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
             -DWITH_ARITH_ENC=ON -DWITH_ARITH_DEC=ON -DBUILD=${jpeg_build_day} ${jpeg_simd}
  CMAKE_CACHE_ARGS ${deps_cache_args}
  ${deps_logs}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different
                    <SOURCE_DIR>/jpeglib.h <SOURCE_DIR>/jerror.h <SOURCE_DIR>/jmorecfg.h
                    <BINARY_DIR>/jconfig.h <INSTALL_DIR>/include
          COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/${lib}jpeg${a} <INSTALL_DIR>/lib
  BUILD_BYPRODUCTS ${jpeg_file})
file(MAKE_DIRECTORY ${jpeg_prefix}/lib)  # the install step copies into it
lm_imported_library(lm_libjpeg lm_libjpeg_build ${jpeg_file} ${jpeg_prefix}/include)

# libtiff: the static library alone, with zlib (Deflate) and libjpeg-turbo
# (JPEG) as its only external codecs. Its own LZW, PackBits and CCITT stay;
# every other codec library, and the codecs nobody hands a photographer
# (Old JPEG, ThunderScan, NeXT, Pixar log, LogLuv, MDI), are left out, and it
# reads through the codec's own callbacks, so its Windows file API goes too.
set(tiff_prefix ${deps_dir}/libtiff-install)
set(tiff_file ${tiff_prefix}/lib/${lib}tiff${a})
set(tiff_links lm_libjpeg lm_zlib)
if(NOT WIN32)
  list(APPEND tiff_links m)
endif()
ExternalProject_Add(lm_libtiff_build
  SOURCE_DIR ${LM_LIBTIFF_SOURCE_DIR}
  BINARY_DIR ${deps_dir}/libtiff
  INSTALL_DIR ${tiff_prefix}
  CMAKE_ARGS ${deps_args} -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
             -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF
             -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=OFF -Djpeg12=OFF -Dlibdeflate=OFF -Dzstd=OFF
             -Dlzma=OFF -Djbig=OFF -Dwebp=OFF -Dlerc=OFF -Dpixarlog=OFF -Dlogluv=OFF -Dthunder=OFF
             -Dnext=OFF -Dmdi=OFF -Dsphinx=OFF -Dtiff-opengl=OFF -Dwin32-io=OFF
             -DCMAKE_DISABLE_FIND_PACKAGE_Deflate=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZSTD=ON
             -DCMAKE_DISABLE_FIND_PACKAGE_LibLZMA=ON -DCMAKE_DISABLE_FIND_PACKAGE_JBIG=ON
             -DCMAKE_DISABLE_FIND_PACKAGE_WebP=ON -DCMAKE_DISABLE_FIND_PACKAGE_LERC=ON
             -DZLIB_INCLUDE_DIR=${zlib_prefix}/include -DZLIB_LIBRARY=${zlib_file}
             -DJPEG_INCLUDE_DIR=${jpeg_prefix}/include -DJPEG_LIBRARY=${jpeg_file}
  CMAKE_CACHE_ARGS ${deps_cache_args}
  ${deps_logs}
  DEPENDS lm_zlib_build lm_libjpeg_build
  BUILD_BYPRODUCTS ${tiff_file})
lm_imported_library(lm_libtiff lm_libtiff_build ${tiff_file} ${tiff_prefix}/include ${tiff_links})

# libwebp: its decoder and encoder (libwebp, with sharpyuv inside), demux and
# mux, static, without its programs and without threads (the encoder runs on
# one thread here, so no thread library is linked in).
set(webp_prefix ${deps_dir}/libwebp-install)
set(webp_files ${webp_prefix}/lib/${lib}webpmux${a} ${webp_prefix}/lib/${lib}webpdemux${a}
               ${webp_prefix}/lib/${lib}webp${a})
set(webp_links)
if(NOT WIN32)
  list(APPEND webp_links m)
endif()
ExternalProject_Add(lm_libwebp_build
  SOURCE_DIR ${LM_LIBWEBP_SOURCE_DIR}
  BINARY_DIR ${deps_dir}/libwebp
  INSTALL_DIR ${webp_prefix}
  CMAKE_ARGS ${deps_args} -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
             -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF
             -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF
             -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=ON
             -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_USE_THREAD=OFF
  CMAKE_CACHE_ARGS ${deps_cache_args}
  ${deps_logs}
  BUILD_BYPRODUCTS ${webp_files})
file(MAKE_DIRECTORY ${webp_prefix}/include)
add_library(lm_libwebp INTERFACE)
foreach(name webpmux webpdemux webp)
  lm_imported_library(lm_webp_${name} lm_libwebp_build ${webp_prefix}/lib/${lib}${name}${a} ${webp_prefix}/include ${webp_links})
  target_link_libraries(lm_libwebp INTERFACE lm_webp_${name})
endforeach()
