# libpng, libjpeg-turbo and zlib built from Debian's source packages, at the
# releases of the installed -dev packages (LM_*_DEBIAN_SOURCE/_VERSION from
# image_libraries.cmake), as static libraries behind the targets lm_zlib,
# lm_libpng and lm_libjpeg. Included by image_libraries.cmake.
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
  OUTPUT_VARIABLE trees OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the image libraries' Debian sources could not be fetched (see above)")
endif()
string(REPLACE "\n" ";" trees "${trees}")
list(GET trees 0 LM_ZLIB_SOURCE_DIR)
list(GET trees 1 LM_LIBPNG_SOURCE_DIR)
list(GET trees 2 LM_LIBJPEG_SOURCE_DIR)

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
ExternalProject_Add(lm_libjpeg_build
  SOURCE_DIR ${LM_LIBJPEG_SOURCE_DIR}
  BINARY_DIR ${deps_dir}/libjpeg
  INSTALL_DIR ${jpeg_prefix}
  CMAKE_ARGS ${deps_args} -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
             -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
             -DWITH_ARITH_ENC=ON -DWITH_ARITH_DEC=ON ${jpeg_simd}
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
