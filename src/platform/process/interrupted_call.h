// The one failure that is tried again: a system call cut short by a signal.
#ifndef DOORWEFT_PLATFORM_PROCESS_INTERRUPTED_CALL_H_
#define DOORWEFT_PLATFORM_PROCESS_INTERRUPTED_CALL_H_

#include <cerrno>

namespace doorweft {

// Makes a call that gives 0 on success again for as long as it fails with
// EINTR; gives its last result. Async-signal-safe when the call is.
template <typename Call>
int call_again_while_interrupted(Call call) noexcept {
  int result;
  do {
    result = call();
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_INTERRUPTED_CALL_H_
