# Install rules and the checks of what gets installed. The Debian package
# (debian/) installs the program and the manual pages from here, and the
# documents itself (DOORWEFT_INSTALL_DOCS=OFF).
include(GNUInstallDirs)
option(DOORWEFT_INSTALL_DOCS "Install the README, copyright, changelog and examples" ON)

# The runner sits beside the program in the build tree too, where
# examples/run.sh and the tests look for it.
configure_file(${PROJECT_SOURCE_DIR}/bin/doorweft-run ${PROJECT_BINARY_DIR}/doorweft-run COPYONLY)

# Debian wants the manual page and the changelog compressed; -n keeps the
# name and the time out of the header, so two builds give the same bytes.
function(doorweft_compressed source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()

set(doorweft_man_pages ${PROJECT_BINARY_DIR}/doorweft.1.gz ${PROJECT_BINARY_DIR}/doorweft-run.1.gz)
set(doorweft_changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
doorweft_compressed(${PROJECT_SOURCE_DIR}/man/doorweft.1 ${PROJECT_BINARY_DIR}/doorweft.1.gz)
doorweft_compressed(${PROJECT_SOURCE_DIR}/man/doorweft-run.1 ${PROJECT_BINARY_DIR}/doorweft-run.1.gz)
doorweft_compressed(${PROJECT_SOURCE_DIR}/packaging/changelog ${doorweft_changelog_gz})
add_custom_target(doorweft_docs ALL DEPENDS ${doorweft_man_pages} ${doorweft_changelog_gz})

install(TARGETS doorweft RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/bin/doorweft-run DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${doorweft_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(DOORWEFT_INSTALL_DOCS)
  install(FILES
      ${PROJECT_SOURCE_DIR}/README.md
      ${PROJECT_SOURCE_DIR}/HACKING.md
      ${PROJECT_SOURCE_DIR}/packaging/copyright
      ${doorweft_changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
    PATTERN .gitattributes EXCLUDE
    PATTERN "*.sh"
      PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                  WORLD_READ WORLD_EXECUTE)
endif()

if(DOORWEFT_TESTS)
  set(doorweft_packaging_tests ${PROJECT_SOURCE_DIR}/tests/packaging)
  add_test(NAME packaging.man_page
    COMMAND ${doorweft_packaging_tests}/check-man-page.sh ${PROJECT_SOURCE_DIR}/man/doorweft.1
            ${PROJECT_SOURCE_DIR}/man/doorweft-run.1)
  add_test(NAME packaging.install
    COMMAND ${doorweft_packaging_tests}/check-install.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
            ${DOORWEFT_INSTALL_DOCS})
  set(doorweft_program $<TARGET_FILE:doorweft>)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # The scripts run the program as a board would; a cross-built one needs
    # the emulator in front of it.
    string(JOIN " " doorweft_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    set(doorweft_program ${PROJECT_BINARY_DIR}/doorweft-emulated)
    file(GENERATE OUTPUT ${doorweft_program}
      CONTENT "#!/bin/sh\nexec ${doorweft_emulator} '$<TARGET_FILE:doorweft>' \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
  endif()
  add_test(NAME packaging.examples
    COMMAND ${doorweft_packaging_tests}/check-examples.sh ${doorweft_program}
            ${PROJECT_SOURCE_DIR}/examples)
  add_test(NAME packaging.runner
    COMMAND ${doorweft_packaging_tests}/check-runner.sh ${PROJECT_BINARY_DIR}/doorweft-run ${doorweft_program}
            ${PROJECT_SOURCE_DIR})
  add_test(NAME packaging.runner_terminal
    COMMAND ${doorweft_packaging_tests}/check-runner-terminal.sh ${PROJECT_BINARY_DIR}/doorweft-run
            ${doorweft_program})
  # 77: the tool the check needs is missing.
  set_tests_properties(packaging.man_page packaging.install packaging.examples packaging.runner
    packaging.runner_terminal
    PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
