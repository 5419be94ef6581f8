# One include root per source folder, so that a target sees a folder's
# headers only when it links a library of that folder.
#
# Sources name their headers from the project root ("engine/convolve.h"),
# but the project root is on no target's include path. Instead each folder
# gets a root of its own in the build tree that holds one entry, a link to
# the folder:
#   <build>/include/engine/engine -> <source>/engine
# lm_layer_includes puts that root on the target's include path: PUBLIC for
# a library (INTERFACE for an interface library), so everything that links
# it sees the folder too, PRIVATE for a program. A target that includes a
# header of a folder whose library it does not link fails to compile.
#
#   lm_layer_includes(<target> <folder>...)     folders relative to the project root
function(lm_layer_includes target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  foreach(folder IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "${folder}" root_name)
    set(root ${CMAKE_BINARY_DIR}/include/${root_name})
    if(NOT EXISTS ${root}/${folder})
      get_filename_component(parent ${root}/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()
