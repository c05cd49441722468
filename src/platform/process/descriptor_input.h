// Reading a descriptor we share with others, which may have been handed to
// us non-blocking: EAGAIN is waited for with poll, a signal cuts the read
// short for its caller to look at, and a wait may have a bound.
#ifndef DOORWEFT_PLATFORM_PROCESS_DESCRIPTOR_INPUT_H_
#define DOORWEFT_PLATFORM_PROCESS_DESCRIPTOR_INPUT_H_

#include <chrono>
#include <cstddef>
#include <optional>

#include "platform/process/timeouts.h"

namespace doorweft {

struct InputRead {
  std::size_t count = 0;  // 0 is the end of the input
  int host_errno = 0;     // the read failed
  bool timed_out = false;
  bool interrupted = false;  // a signal came before any byte: try again
};

// Reads at most `size` bytes. Without a deadline a wait lasts until a byte
// comes. `wait_first` polls before each read, for a blocking description
// shared with others that may be read only once a byte is there.
InputRead read_input(int fd, void* into, std::size_t size,
                     std::optional<WaitClock::time_point> deadline, bool wait_first);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_DESCRIPTOR_INPUT_H_
