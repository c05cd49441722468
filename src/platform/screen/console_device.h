// The console's seam to the system: the cell display, standard output, the
// bell and the keyboard. PosixConsoleDevice is the real one; tests use
// FakeConsoleDevice.
#ifndef DOORWEFT_PLATFORM_SCREEN_CONSOLE_DEVICE_H_
#define DOORWEFT_PLATFORM_SCREEN_CONSOLE_DEVICE_H_

#include <string_view>

#include "platform/screen/display.h"

namespace doorweft {

// What the device finds at start.
struct ConsoleStart {
  bool output_is_terminal = false;
  bool input_is_terminal = false;
  // The cursor on the console's rows and columns; a column past the last
  // means the row is full.
  int cursor_row = 1;
  int cursor_column = 1;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Looks at the terminal once; writes nothing to the display.
  virtual ConsoleStart start() = 0;
  // The 25 x 80 cell display the console writes into.
  virtual Display& display() = 0;
  // Shows what changed on the display (nothing where there is no terminal).
  virtual void show_changes() = 0;
  // From now on the console needs the whole display (a clear, a move
  // upward); until then a terminal is drawn relative to its cursor.
  virtual void take_whole_display() {}
  virtual void ring_bell() = 0;
  // Bytes for standard output; a write the system refuses is lost silently.
  // They may be held back, but reach standard output before a key wait, at
  // the end, and when a signal ends the run.
  virtual void write_standard_output(std::string_view bytes) = 0;
  // Writes out what is held for the terminal and standard output: before a
  // device is read, which may wait for the caller, or written, which may be
  // standard output itself. A device that holds nothing has nothing to do.
  virtual void release_output() {}
  // Pauses briefly, drops keys already typed, waits for one key without
  // echo and puts the keyboard's settings back.
  virtual void wait_for_key() = 0;
  // Restores the terminal; the last call.
  virtual void finish() = 0;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_SCREEN_CONSOLE_DEVICE_H_
