# Read by cpack before it packs a cross-built program: its Depends from
# dpkg-shlibdeps, with the cross sysroot as the place of the target's
# libraries. The cross packages' shlibs name the architecture (libc6:arm64),
# which a package of that same architecture leaves out.
set(workdir "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps")
file(MAKE_DIRECTORY "${workdir}/debian")
file(TOUCH "${workdir}/debian/control")
execute_process(
  COMMAND env DEB_HOST_ARCH=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
          dpkg-shlibdeps -O "-l${CPACK_DOORWEFT_SYSROOT}/lib" "${CPACK_DOORWEFT_PROGRAM}"
  WORKING_DIRECTORY "${workdir}"
  OUTPUT_VARIABLE shlibdeps
  OUTPUT_STRIP_TRAILING_WHITESPACE
  # Only its warning that the program is not yet staged, unless it fails.
  ERROR_VARIABLE shlibdeps_errors
  RESULT_VARIABLE shlibdeps_status)
file(REMOVE_RECURSE "${workdir}")
if(NOT shlibdeps_status EQUAL 0 OR NOT shlibdeps MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps gave no dependencies for ${CPACK_DOORWEFT_PROGRAM}: "
    "${shlibdeps}${shlibdeps_errors}")
endif()
string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
