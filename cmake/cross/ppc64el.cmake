# 64-bit little-endian POWER (ppc64el) with Debian's g++-powerpc64le-linux-gnu, run under qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(DOORWEFT_TARGET_TRIPLE powerpc64le-linux-gnu)
set(DOORWEFT_QEMU qemu-ppc64le)
set(DOORWEFT_DEBIAN_ARCH ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
