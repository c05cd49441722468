# 64-bit IBM Z (s390x), big-endian with Debian's g++-s390x-linux-gnu, run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(DOORWEFT_TARGET_TRIPLE s390x-linux-gnu)
set(DOORWEFT_QEMU qemu-s390x)
set(DOORWEFT_DEBIAN_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
