# Install rules, the checks of what gets installed, and the Debian package.
include(GNUInstallDirs)

# Debian wants the manual page and the changelog compressed; -n keeps the
# name and the time out of the header, so two builds give the same bytes.
function(doorweft_compressed source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()

set(doorweft_man_page_gz ${PROJECT_BINARY_DIR}/doorweft.1.gz)
set(doorweft_changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
doorweft_compressed(${PROJECT_SOURCE_DIR}/man/doorweft.1 ${doorweft_man_page_gz})
doorweft_compressed(${PROJECT_SOURCE_DIR}/packaging/changelog ${doorweft_changelog_gz})
add_custom_target(doorweft_docs ALL DEPENDS ${doorweft_man_page_gz} ${doorweft_changelog_gz})

install(TARGETS doorweft RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${doorweft_man_page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES
    ${PROJECT_SOURCE_DIR}/README.md
    ${PROJECT_SOURCE_DIR}/packaging/copyright
    ${doorweft_changelog_gz}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN .gitattributes EXCLUDE
  PATTERN "*.sh"
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                WORLD_READ WORLD_EXECUTE)

if(DOORWEFT_TESTS)
  set(doorweft_packaging_tests ${PROJECT_SOURCE_DIR}/tests/packaging)
  add_test(NAME packaging.man_page
    COMMAND ${doorweft_packaging_tests}/check-man-page.sh ${PROJECT_SOURCE_DIR}/man/doorweft.1)
  add_test(NAME packaging.install
    COMMAND ${doorweft_packaging_tests}/check-install.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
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
  # 77: the tool the check needs is missing.
  set_tests_properties(packaging.man_page packaging.install packaging.examples
    PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME doorweft)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "doorweft developers")
set(CPACK_PACKAGE_CONTACT "doorweft developers <doorweft@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert DORINFOx.DEF BBS drop files into DOOR.SYS")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"A bulletin-board system hands a caller to an external door program together
with a drop file that describes the caller. Boards and doors use different
layouts of that file. doorweft reads a DORINFOx.DEF drop file and writes the
equivalent 31-line DOOR.SYS, so that a door that reads DOOR.SYS can be run
from a board that writes DORINFOx.DEF.
.
A three-line configuration file names the two files and the node number.
Drop files with CR LF, CR or LF line ends are read, DOS path names are
resolved on Linux without regard to letter case, and every failure is
reported as one line.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps finds the target's libraries only in the cross sysroot, so
  # the dependencies are worked out by a script cpack reads before packing.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cross-depends.cmake)
  set(CPACK_DOORWEFT_SYSROOT /usr/${DOORWEFT_TARGET_TRIPLE})
  set(CPACK_DOORWEFT_PROGRAM ${PROJECT_BINARY_DIR}/doorweft)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
if(DOORWEFT_PACKAGE_ARCH)
  # CPack would take the build machine's architecture.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DOORWEFT_PACKAGE_ARCH})
endif()
# The target's own objcopy for the pre-build script.
set(CPACK_DOORWEFT_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/remove-comment-section.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
