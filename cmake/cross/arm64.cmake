# 64-bit ARM (arm64) with Debian's g++-aarch64-linux-gnu, run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DOORWEFT_TARGET_TRIPLE aarch64-linux-gnu)
set(DOORWEFT_QEMU qemu-aarch64)
set(DOORWEFT_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
