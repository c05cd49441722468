# 32-bit x86 (i386) with Debian's g++-i686-linux-gnu, natively where the
# kernel runs 32-bit programs and under qemu-i386 elsewhere. Debian's i386
# baseline has no SSE, so the compiler's defaults are kept: float and double
# are evaluated in x87 registers (FLT_EVAL_METHOD 2), as on the boards.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DOORWEFT_TARGET_TRIPLE i686-linux-gnu)
set(DOORWEFT_QEMU qemu-i386)
set(DOORWEFT_DEBIAN_ARCH i386)
# -DDOORWEFT_NATIVE_PROBE=OFF runs the tests under qemu-i386 all the same.
if(NOT DEFINED DOORWEFT_NATIVE_PROBE)
  set(DOORWEFT_NATIVE_PROBE ON)
endif()
set(DOORWEFT_FLT_EVAL_METHOD 2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
