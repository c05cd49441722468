# 64-bit RISC-V (riscv64) with Debian's g++-riscv64-linux-gnu, run under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(DOORWEFT_TARGET_TRIPLE riscv64-linux-gnu)
set(DOORWEFT_QEMU qemu-riscv64)
set(DOORWEFT_DEBIAN_ARCH riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
