// The console device on Linux: the display is the terminal on standard
// output, else the controlling terminal, else memory only. Standard output
// that is not a terminal is held back (see held_output.h), and so is the
// terminal's drawing, so that a screen reaches a caller's line in one write.
#ifndef DOORWEFT_PLATFORM_SCREEN_POSIX_CONSOLE_DEVICE_H_
#define DOORWEFT_PLATFORM_SCREEN_POSIX_CONSOLE_DEVICE_H_

#include <memory>
#include <string_view>

#include "platform/screen/console_device.h"
#include "platform/screen/display.h"
#include "platform/process/held_output.h"
#include "platform/process/signals.h"
#include "platform/screen/terminal_display.h"

namespace doorweft {

class PosixConsoleDevice : public ConsoleDevice {
 public:
  // The run's state keeps the terminal's restore bytes and settings, and is
  // shown the held standard output for its handlers.
  explicit PosixConsoleDevice(ProcessState& state);
  ~PosixConsoleDevice() override;
  PosixConsoleDevice(const PosixConsoleDevice&) = delete;
  PosixConsoleDevice& operator=(const PosixConsoleDevice&) = delete;

  ConsoleStart start() override;
  Display& display() override { return display_; }
  void show_changes() override;
  void take_whole_display() override;
  void ring_bell() override;
  void write_standard_output(std::string_view bytes) override;
  void release_output() override;
  void wait_for_key() override;
  void finish() override;

 private:
  void catch_up_after_stop();
  void release_drawing();
  void hold(const std::string& bytes);
  bool read_one_key(int fd);
  void close_terminal();

  ProcessState& state_;
  HeldOutput standard_output_{STDOUT_FILENO};
  Display display_{25, 80};
  std::unique_ptr<TerminalDisplay> terminal_;
  int terminal_fd_ = -1;
  bool owns_terminal_fd_ = false;
  bool terminal_lost_ = false;
  // Drawn and not yet written.
  std::string drawing_;
};

// What the environment says of the terminal: TERM dumb, unset or empty gets
// no sequence, a NO_COLOR that is set and not empty no colour.
void read_terminal_kind(TerminalShape& shape);

// True when the locale the environment names (LC_ALL, LC_CTYPE, LANG, the
// first one set) uses UTF-8.
bool locale_is_utf8();

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_SCREEN_POSIX_CONSOLE_DEVICE_H_
