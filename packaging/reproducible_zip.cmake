# Run by CPack after it has made the package (CPACK_POST_BUILD_SCRIPTS):
# makes every zip the same bytes for the same files, whenever and wherever
# it is built, and writes SHA256SUMS beside it so that a user can check a
# download (sha256sum -c SHA256SUMS).
#
# CPack's own zip stores each file's access and change times, which no
# build can fix. So each zip is unpacked and written again with Info-ZIP's
# zip, from whatever it holds: entries in name order, no folder entries (-D),
# no extra fields (-X: no times beyond the one below, no owner), files mode
# 0644, and every time SOURCE_DATE_EPOCH (from the environment, else the
# time of the source's last commit, else 2026-01-01), as UTC.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${CPACK_LM_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_result ERROR_QUIET)
  if(NOT git_result EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch 1767225600)
  endif()
endif()
find_program(ZIP zip)
if(NOT ZIP)
  message(FATAL_ERROR "zip not found: install Debian's zip (scripts/setup.sh)")
endif()

set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  set(unpacked ${package}.files)
  file(REMOVE_RECURSE ${unpacked})
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${unpacked}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${package}")
  endif()
  file(GLOB_RECURSE entries RELATIVE ${unpacked} ${unpacked}/*)
  list(SORT entries)
  foreach(entry IN LISTS entries)
    file(CHMOD ${unpacked}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  execute_process(COMMAND touch -h -d @${epoch} ${entries} WORKING_DIRECTORY ${unpacked}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot set the times of the files of ${name}")
  endif()
  file(REMOVE ${package})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -D -9 ${package} ${entries}
                  WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "zip could not write ${package}")
  endif()
  file(REMOVE_RECURSE ${unpacked})
  file(SHA256 ${package} hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
