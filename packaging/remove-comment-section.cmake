# Run by CPack on the staged files before packing: the C runtime start files
# bring a .comment section that stripping keeps and Debian's tools drop.
file(GLOB_RECURSE staged_programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/doorweft")
if(NOT staged_programs)
  message(FATAL_ERROR "no staged doorweft under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS staged_programs)
  execute_process(COMMAND "${CPACK_DOORWEFT_OBJCOPY}" --remove-section=.comment "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
