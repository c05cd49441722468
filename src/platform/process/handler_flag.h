// What normal code and a signal handler both read and write.
#ifndef DOORWEFT_PLATFORM_PROCESS_HANDLER_FLAG_H_
#define DOORWEFT_PLATFORM_PROCESS_HANDLER_FLAG_H_

#include <atomic>

namespace doorweft {

// Only a lock-free atomic is safe in a handler: one that takes a lock could
// wait for the very code the signal interrupted.
using HandlerFlag = std::atomic<int>;
static_assert(HandlerFlag::is_always_lock_free, "a signal handler may read only lock-free atomics");

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_HANDLER_FLAG_H_
