// The terminal settings we changed, kept where a signal handler can put them
// back: whatever ends the run, no terminal is left raw.
#ifndef DOORWEFT_PLATFORM_PROCESS_TERMINAL_SETTINGS_H_
#define DOORWEFT_PLATFORM_PROCESS_TERMINAL_SETTINGS_H_

#include <termios.h>

#include "platform/process/handler_flag.h"

namespace doorweft {

// A fixed table: a signal handler may read it at any moment, so nothing here
// allocates or locks.
class TerminalSettings {
 public:
  // Records the settings a descriptor had before we changed them. The first
  // record for a descriptor wins, so nested changes restore the original.
  // Returns false when the table is full (then do not change the terminal).
  bool remember(int fd, const termios& original);
  // Puts one descriptor's recorded settings back and forgets them.
  void restore(int fd);
  // Puts every recorded setting back. Async-signal-safe: only tcsetattr.
  void restore_all();

  // For a stop: notes the settings each recorded descriptor has now and puts
  // its original ones back; after the stop, puts the noted ones back again.
  // Async-signal-safe.
  void restore_for_stop();
  void reapply_after_stop();

 private:
  struct Saved {
    HandlerFlag in_use;
    int fd;
    termios settings;
    // Ours, while the shell has the terminal during a stop.
    HandlerFlag noted;
    termios ours;
  };
  static constexpr int kSlots = 8;
  Saved saved_[kSlots]{};
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_TERMINAL_SETTINGS_H_
