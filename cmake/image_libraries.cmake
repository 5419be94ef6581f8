# The image libraries the codecs stand on: libpng, libjpeg-turbo and zlib,
# as the targets lm_libpng, lm_libjpeg and lm_zlib.
#
# Native builds use Debian's -dev packages (libpng-dev, libjpeg62-turbo-dev,
# zlib1g-dev).
if(NOT CMAKE_CROSSCOMPILING)
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  add_library(lm_zlib INTERFACE)
  target_link_libraries(lm_zlib INTERFACE ZLIB::ZLIB)
  add_library(lm_libpng INTERFACE)
  target_link_libraries(lm_libpng INTERFACE PNG::PNG lm_zlib)
  add_library(lm_libjpeg INTERFACE)
  target_link_libraries(lm_libjpeg INTERFACE JPEG::JPEG)
endif()
