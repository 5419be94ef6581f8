# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files of the .deb once they
# are staged, before the package is made: the manual page compressed as
# Debian's policy asks (gzip -9, without the name and time, so that the same
# page gives the same bytes). `cmake --install` alone leaves it as written.
set(page ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/man1/lmfocus.1)
if(NOT EXISTS ${page})
  message(FATAL_ERROR "the staged package lacks its manual page: ${page}")
endif()
execute_process(COMMAND gzip -9 -n -f ${page} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${page}")
endif()
