# 32-bit ARM with soft floating point (armel, ARMv5TE) with Debian's g++-arm-linux-gnueabi, run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(DOORWEFT_TARGET_TRIPLE arm-linux-gnueabi)
set(DOORWEFT_QEMU qemu-arm)
set(DOORWEFT_DEBIAN_ARCH armel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
