# 32-bit little-endian MIPS (mipsel) with Debian's g++-mipsel-linux-gnu, run under qemu-mipsel.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(DOORWEFT_TARGET_TRIPLE mipsel-linux-gnu)
set(DOORWEFT_QEMU qemu-mipsel)
set(DOORWEFT_DEBIAN_ARCH mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
