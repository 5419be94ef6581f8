# The layers are kept apart by include roots (cmake/layers.cmake): a file
# sees the headers of the folders its target links, by "folder/name.h". A
# relative include ("../imageio/x.h") would reach past that, so none may
# stand in the sources. Run as: cmake -DROOT=<source dir> -P this file.
set(sources "")
foreach(folder engine settings dialog module threads imageio tool host cli bench samples tests)
  file(GLOB_RECURSE more RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.rc)
  list(APPEND sources ${more})
endforeach()
set(found "")
foreach(source ${sources})
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\.?/")
  foreach(line ${lines})
    string(APPEND found "  ${source}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "relative includes reach past the layers' include roots:\n${found}")
endif()
message(STATUS "no relative includes in ${ROOT}")
