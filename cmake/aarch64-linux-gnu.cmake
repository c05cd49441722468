# Cross build for 64-bit ARM Linux with Debian's cross compilers
# (g++-aarch64-linux-gnu), running the results under qemu-user.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The binaries are linked dynamically against the cross sysroot, so the
# emulator is told where the target's loader and libraries live.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(DOORWEFT_TARGET_TRIPLE aarch64-linux-gnu)
set(DOORWEFT_TARGET_SYSROOT /usr/${DOORWEFT_TARGET_TRIPLE}
  CACHE PATH "Root of the aarch64 libraries the emulator loads")

# C as well: GoogleTest's own project enables it.
set(CMAKE_C_COMPILER ${DOORWEFT_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DOORWEFT_TARGET_TRIPLE}-g++)

# Look for target libraries and packages in the sysroot only, so that nothing
# built for the host is linked in; programs run on the host.
set(CMAKE_FIND_ROOT_PATH ${DOORWEFT_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(DOORWEFT_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DOORWEFT_QEMU} -L ${DOORWEFT_TARGET_SYSROOT})
