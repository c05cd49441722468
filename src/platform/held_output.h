// Standard output that is not a terminal, held back so that a screen of text
// reaches its reader in one write(2) instead of one per line. Held bytes go
// out when the buffer is full, before anything waits for a key or another
// device, at the end, and when a signal ends the run. The drawing for a
// terminal is held by its owner and goes out at the same moments (but not
// from a signal handler: that restores the terminal as last drawn).
#ifndef DOORWEFT_PLATFORM_HELD_OUTPUT_H_
#define DOORWEFT_PLATFORM_HELD_OUTPUT_H_

#include <string_view>

namespace doorweft {

// Appends the bytes, writing out what is held whenever the buffer fills. Once
// standard output has refused bytes or stayed full past the device bound,
// everything after is dropped, as a refused write drops it.
void hold_standard_output(std::string_view bytes);

// Whoever holds the drawing for the terminal.
class HeldTerminalOutput {
 public:
  virtual ~HeldTerminalOutput() = default;
  virtual void release_terminal_output() = 0;
};
// The one holder, or nullptr; released before the held standard output.
void set_held_terminal_output(HeldTerminalOutput* holder);

// Writes out everything held, the terminal's drawing first. A signal that ends the run while this writes
// waits until the bytes written so far are counted, and then ends it, so no
// byte is written twice or skipped.
void release_standard_output();

// For the signal handlers. While release_standard_output is writing, records
// the signal for it to raise again and returns true: the handler must return
// at once. Async-signal-safe.
bool defer_signal_while_releasing(int signal_number);
// Writes whatever is held and not yet written. Async-signal-safe.
void release_standard_output_from_handler();

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_HELD_OUTPUT_H_
