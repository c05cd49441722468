#include "platform/process/descriptor_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace doorweft {
namespace {

enum class InputWait { Ready, Interrupted, TimedOut };

// A signal cuts the wait short: it may have stopped and continued the run.
InputWait wait_for_input(int fd, const std::optional<WaitClock::time_point>& deadline) {
  int timeout = -1;
  if (deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - WaitClock::now());
    if (left.count() <= 0) return InputWait::TimedOut;
    timeout = static_cast<int>(left.count());
  }
  pollfd wait{fd, POLLIN, 0};
  const int ready = ::poll(&wait, 1, timeout);
  if (ready == 0) return InputWait::TimedOut;
  // Any other failure of poll is the read's to report.
  return ready < 0 && errno == EINTR ? InputWait::Interrupted : InputWait::Ready;
}

}  // namespace

InputRead read_input(int fd, void* into, std::size_t size, std::optional<WaitClock::time_point> deadline,
                     bool wait_first) {
  for (;;) {
    if (wait_first) {
      const InputWait wait = wait_for_input(fd, deadline);
      if (wait == InputWait::TimedOut) return {.timed_out = true};
      if (wait == InputWait::Interrupted) return {.interrupted = true};
    }
    const ssize_t n = ::read(fd, into, size);
    if (n >= 0) return {.count = static_cast<std::size_t>(n)};
    if (errno == EINTR) return {.interrupted = true};
    if (errno != EAGAIN) return {.host_errno = errno};
    const InputWait wait = wait_for_input(fd, deadline);
    if (wait == InputWait::TimedOut) return {.timed_out = true};
    if (wait == InputWait::Interrupted) return {.interrupted = true};
  }
}

}  // namespace doorweft
