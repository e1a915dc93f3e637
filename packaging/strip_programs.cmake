# Run by CPack once the package's files are staged: strips the programs as Debian's own packaging
# tools do, so that no section the running program never reads (the compiler's .comment, .note) is
# shipped. CPack's own stripping keeps those two.
foreach(program IN LISTS CPACK_TAVOLEN_PROGRAMS)
  set(file "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/${program}")
  execute_process(COMMAND "${CPACK_TAVOLEN_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_TAVOLEN_STRIP} could not strip ${file}: ${error}")
  endif()
endforeach()
