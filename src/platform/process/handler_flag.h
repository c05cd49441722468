// What normal code and a signal handler both read and write.
#ifndef DOORWEFT_PLATFORM_PROCESS_HANDLER_FLAG_H_
#define DOORWEFT_PLATFORM_PROCESS_HANDLER_FLAG_H_

#include <csignal>

namespace doorweft {

// A handler may share only a lock-free atomic or a volatile sig_atomic_t
// with the code it interrupts: one that takes a lock could wait for that very
// code. std::atomic<int> is not lock-free everywhere we ship (ARMv5 has no
// atomic exchange), so the flags are volatile sig_atomic_t, loaded and stored
// whole and ordered by the signal fences beside their uses.
using HandlerFlag = volatile std::sig_atomic_t;

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_HANDLER_FLAG_H_
