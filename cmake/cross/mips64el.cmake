# 64-bit little-endian MIPS, n64 ABI (mips64el) with Debian's g++-mips64el-linux-gnuabi64, run under qemu-mips64el.
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(DOORWEFT_TARGET_TRIPLE mips64el-linux-gnuabi64)
set(DOORWEFT_QEMU qemu-mips64el)
set(DOORWEFT_DEBIAN_ARCH mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
