// The bounds on the run's waits. main.cpp builds the program's and hands
// them down; tests build their own.
#ifndef DOORWEFT_PLATFORM_PROCESS_TIMEOUTS_H_
#define DOORWEFT_PLATFORM_PROCESS_TIMEOUTS_H_

#include <chrono>

namespace doorweft {

// The clock of every wait. libstdc++ reads it with
// clock_gettime(CLOCK_MONOTONIC), which a signal handler may call.
using WaitClock = std::chrono::steady_clock;

struct Timeouts {
  // A descriptor we write to that takes no byte for this long gets nothing
  // more (a signal handler's writes included).
  std::chrono::milliseconds output;
  // At an open, for another run's or another program's lock; at the first
  // write, for another run's write lock.
  std::chrono::milliseconds lock;
  // For a byte from a pipe or a device that is not a terminal; then the read
  // fails as a device that is not ready.
  std::chrono::milliseconds input;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_TIMEOUTS_H_
