// Raw mode on the terminals we read: echo and line editing off, Enter gives
// CR. Several handles may read one terminal; it gets back the settings it had
// before the first when the last of them leaves raw mode. Until then the
// settings are also kept in the run's TerminalSettings for a signal handler.
#ifndef DOORWEFT_PLATFORM_FILES_TERMINAL_MODES_H_
#define DOORWEFT_PLATFORM_FILES_TERMINAL_MODES_H_

#include <sys/types.h>
#include <termios.h>

#include <map>
#include <optional>

#include "platform/process/terminal_settings.h"

namespace doorweft {

class TerminalModes {
 public:
  explicit TerminalModes(TerminalSettings& settings) : settings_(settings) {}

  // Puts the terminal behind fd in raw mode and gives that terminal, or
  // nothing when fd cannot be switched (then it is left as it was).
  std::optional<dev_t> make_raw(int fd);
  // One raw handle on the terminal is done; fd may be closed afterwards.
  void leave_raw(int fd, dev_t terminal) noexcept;

 private:
  struct Terminal {
    termios original{};
    int users = 0;
  };
  TerminalSettings& settings_;
  std::map<dev_t, Terminal> terminals_;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_FILES_TERMINAL_MODES_H_
