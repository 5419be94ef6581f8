# Fails when a source line matches PATTERN: the layer rules that the include
# roots (cmake/layers.cmake) cannot enforce on their own.
# Run as: cmake -DROOT=<source dir> -DFOLDERS=<a;b> -DPATTERN=<regex>
#   [-DEXEMPT=<regex of paths that may>] -DWHAT=<the rule, for the message>
#   -P this file.
set(sources "")
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE more RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.rc)
  list(APPEND sources ${more})
endforeach()
set(found "")
foreach(source ${sources})
  if(EXEMPT AND source MATCHES "${EXEMPT}")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "${PATTERN}")
  foreach(line ${lines})
    string(APPEND found "  ${source}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${WHAT}:\n${found}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources in ${FOLDERS}: none breaks the rule")
