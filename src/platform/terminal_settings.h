// The terminal settings we changed, kept where a signal handler can put them
// back: whatever ends the run, no terminal is left raw.
#ifndef DOORWEFT_PLATFORM_TERMINAL_SETTINGS_H_
#define DOORWEFT_PLATFORM_TERMINAL_SETTINGS_H_

#include <termios.h>

namespace doorweft {

// Records the settings a descriptor had before we changed them. The first
// record for a descriptor wins, so nested changes restore the original.
// Returns false when the table is full (then do not change the terminal).
bool remember_terminal_settings(int fd, const termios& original);
// Puts one descriptor's recorded settings back and forgets them.
void restore_terminal_settings(int fd);
// Puts every recorded setting back. Async-signal-safe: only tcsetattr.
void restore_all_terminal_settings();

// For a stop: notes the settings each recorded descriptor has now and puts
// its original ones back; after the stop, puts the noted ones back again.
// Async-signal-safe.
void lend_terminal_settings();
void take_terminal_settings_back();

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_TERMINAL_SETTINGS_H_
