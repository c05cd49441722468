# The part every cross toolchain file shares: Debian's cross compilers
# (g++-<triplet>) with the tests and the program run under qemu-user, or
# natively where the kernel runs the target's programs itself (i386 on an
# x86-64 kernel). The file for an architecture sets CMAKE_SYSTEM_PROCESSOR,
# DOORWEFT_TARGET_TRIPLE and DOORWEFT_QEMU, then includes this one:
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/cross/armhf.cmake
#
# Test executables are linked statically. A dynamic one would need qemu's -L
# to find its loader, and -L also lays the cross sysroot over the file system
# the program sees: "/" would list /usr/<triplet> and "/lib" its libraries,
# which breaks every test that walks real paths. DOORWEFT_STATIC=OFF (the
# Debian packages) links as a native build does.

set(CMAKE_SYSTEM_NAME Linux)

# C as well: GoogleTest's own project enables it.
set(CMAKE_C_COMPILER ${DOORWEFT_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DOORWEFT_TARGET_TRIPLE}-g++)
if(NOT DEFINED DOORWEFT_STATIC OR DOORWEFT_STATIC)
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()

# Look for target libraries and packages in the cross sysroot only, so that
# nothing built for the host is linked in; programs run on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${DOORWEFT_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(DOORWEFT_NATIVE_PROBE)
  # Try a static program of the target first; where it runs, no emulator is
  # needed. Each configure (and each of its try_compile projects) asks anew,
  # since the answer belongs to the machine rather than to the build tree.
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/doorweft-native-probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.c "int main(void) { return 0; }\n")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -static -o ${probe_dir}/probe ${probe_dir}/probe.c
    RESULT_VARIABLE probe_built OUTPUT_QUIET ERROR_QUIET)
  if(probe_built EQUAL 0)
    execute_process(COMMAND ${probe_dir}/probe RESULT_VARIABLE probe_ran OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(probe_built EQUAL 0 AND probe_ran EQUAL 0)
    set(DOORWEFT_RUNS_NATIVELY ON)
  endif()
endif()

if(NOT DOORWEFT_RUNS_NATIVELY)
  find_program(DOORWEFT_QEMU_PROGRAM ${DOORWEFT_QEMU} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DOORWEFT_QEMU_PROGRAM})
endif()
