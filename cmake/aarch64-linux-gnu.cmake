# Cross build for 64-bit ARM Linux with Debian's cross compilers
# (g++-aarch64-linux-gnu), running the results under qemu-user.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# Executables are linked statically. A dynamic one would need qemu's -L to
# find its loader, and -L also lays the cross sysroot over the file system
# the program sees: "/" would list /usr/aarch64-linux-gnu and "/lib" its
# libraries, which breaks every test that walks real paths.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(DOORWEFT_TARGET_TRIPLE aarch64-linux-gnu)

# C as well: GoogleTest's own project enables it.
set(CMAKE_C_COMPILER ${DOORWEFT_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DOORWEFT_TARGET_TRIPLE}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Look for target libraries and packages in the cross sysroot only, so that
# nothing built for the host is linked in; programs run on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${DOORWEFT_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(DOORWEFT_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DOORWEFT_QEMU})
