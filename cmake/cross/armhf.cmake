# 32-bit ARM with hardware floating point (armhf) with Debian's g++-arm-linux-gnueabihf, run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(DOORWEFT_TARGET_TRIPLE arm-linux-gnueabihf)
set(DOORWEFT_QEMU qemu-arm)
set(DOORWEFT_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
