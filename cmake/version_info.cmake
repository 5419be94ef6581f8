# lm_version_resource(TARGET FILE_TYPE DESCRIPTION): a VERSIONINFO resource
# for a Windows program or DLL, generated from cmake/version_info.rc.in with
# the project's version (project(VERSION) in the top CMakeLists.txt), so the
# number is written in one place only. FILE_TYPE: VFT_APP or VFT_DLL.
function(lm_version_resource target file_type description)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(LM_RC_NAME ${name})
  set(LM_RC_FILE ${name}${suffix})
  set(LM_RC_FILETYPE ${file_type})
  set(LM_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
