// Standard output that is not a terminal, held back so that a screen of text
// reaches its reader in one write(2) instead of one per line. Its owner
// writes it out when the buffer is full, before anything waits for a key or
// another device, and at the end; a signal handler writes it when a signal
// ends the run.
#ifndef DOORWEFT_PLATFORM_PROCESS_HELD_OUTPUT_H_
#define DOORWEFT_PLATFORM_PROCESS_HELD_OUTPUT_H_

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/process/descriptor_output.h"
#include "platform/process/handler_flag.h"

namespace doorweft {

// Fixed storage, so that a signal handler can write it out: a title screen
// with its messages fits several times over.
class HeldOutput {
 public:
  explicit HeldOutput(int fd = STDOUT_FILENO) : fd_(fd) {}

  // Appends the bytes, writing out what is held whenever the buffer fills.
  // Once the descriptor has refused bytes or stayed full past the timeout,
  // everything after is dropped, as a refused write drops it.
  void hold(std::string_view bytes, std::chrono::milliseconds timeout);

  // Writes out everything held. A signal that
  // ends the run while this writes waits until the bytes written so far are
  // counted, and then ends it, so no byte is written twice or skipped.
  void release(std::chrono::milliseconds timeout);

  // For the signal handlers. While release is writing, records the signal
  // for it to raise again and returns true: the handler must return at once.
  // Async-signal-safe.
  bool defer_signal_while_releasing(int signal_number);
  // Writes whatever is held and not yet written, by the handler's deadline.
  // Async-signal-safe.
  void release_from_handler(OutputDeadline& deadline);

 private:
  static constexpr std::size_t kHeldBytes = 4096;
  int fd_;
  char held_[kHeldBytes]{};
  // held_[sent_, length_) is still to be written. Normal code fills the
  // buffer before it raises `length_`, so a handler never sees bytes not yet
  // copied.
  HandlerFlag length_ = 0;
  HandlerFlag sent_ = 0;
  HandlerFlag releasing_ = 0;
  HandlerFlag deferred_signal_ = 0;
  HandlerFlag lost_ = 0;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_HELD_OUTPUT_H_
