#include "platform/files/terminal_modes.h"

#include <sys/stat.h>

#include "platform/process/terminal_settings.h"

namespace doorweft {
namespace {

termios raw_settings(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

}  // namespace

// Two handles on one terminal share the settings it had before the first.
std::optional<dev_t> TerminalModes::make_raw(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  termios original{};
  const auto known = terminals_.find(st.st_rdev);
  if (known != terminals_.end()) {
    original = known->second.original;
  } else if (tcgetattr(fd, &original) != 0) {
    return std::nullopt;
  }
  if (!settings_.remember(fd, original)) return std::nullopt;
  const termios raw = raw_settings(original);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    settings_.restore(fd);
    return std::nullopt;
  }
  Terminal& terminal = terminals_[st.st_rdev];
  terminal.original = original;
  ++terminal.users;
  return st.st_rdev;
}

// The terminal gets its settings back with its last raw handle; until then
// the others still read it raw.
void TerminalModes::leave_raw(int fd, dev_t terminal) noexcept {
  // Also forgets the descriptor, which may be closed and reused.
  settings_.restore(fd);
  const auto it = terminals_.find(terminal);
  if (it == terminals_.end()) return;
  if (--it->second.users == 0) {
    terminals_.erase(it);
    return;
  }
  const termios raw = raw_settings(it->second.original);
  tcsetattr(fd, TCSANOW, &raw);
}

}  // namespace doorweft
