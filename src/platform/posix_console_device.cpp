#include "platform/posix_console_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ascii.h"
#include "platform/descriptor_output.h"
#include "platform/held_output.h"
#include "platform/signals.h"
#include "platform/terminal_settings.h"

namespace doorweft {
namespace {

// The pause before the key prompt waits, so a key still held is not taken.
constexpr long kKeyPauseNanos = 250'000'000;
// The bytes of one key (a cursor or function key sends several) come within
// this long of each other.
constexpr int kKeyRestMillis = 30;

TerminalShape terminal_shape(int fd) {
  TerminalShape shape;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    shape.rows = size.ws_row;
    shape.columns = size.ws_col;
  }
  shape.utf8 = locale_is_utf8();
  return shape;
}

// Waits for a key. A board may hand us its line non-blocking: then the wait
// is poll's. A stop and continue on the way draws the screen again.
bool read_one_key(int fd) {
  for (;;) {
    catch_up_after_stop();
    char key = 0;
    const ssize_t got = read(fd, &key, 1);
    if (got >= 0) return got == 1;
    if (errno == EAGAIN) {
      pollfd waiting{fd, POLLIN, 0};
      poll(&waiting, 1, -1);
    } else if (errno != EINTR) {
      return false;
    }
  }
}

// Reads what else the key just pressed sent, so that the shell does not get
// the tail of its sequence as typed text. A few rounds at most: input that
// never pauses must not keep us here.
void discard_rest_of_key(int fd) {
  char rest[64];
  for (int round = 0; round < 4; ++round) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, kKeyRestMillis) <= 0 || read(fd, rest, sizeof rest) <= 0) return;
  }
}

}  // namespace

bool locale_is_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string locale(value);
    for (char& c : locale) c = ascii_upper(c);
    return locale.find("UTF-8") != std::string::npos || locale.find("UTF8") != std::string::npos;
  }
  return false;
}

PosixConsoleDevice::PosixConsoleDevice() = default;

PosixConsoleDevice::~PosixConsoleDevice() { close_terminal(); }

// The terminal is not asked where its cursor is: its answer can come after we
// have ended, and the shell would take it for typed keys. The console starts
// at the home position instead, and the terminal is cleared when we first
// draw on it.
ConsoleStart PosixConsoleDevice::start() {
  ConsoleStart start;
  start.output_is_terminal = isatty(STDOUT_FILENO) == 1;
  start.input_is_terminal = isatty(STDIN_FILENO) == 1;
  if (start.output_is_terminal) {
    terminal_fd_ = STDOUT_FILENO;
  } else {
    terminal_fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    owns_terminal_fd_ = terminal_fd_ >= 0;
  }
  if (terminal_fd_ < 0) return start;

  terminal_ = std::make_unique<TerminalDisplay>(display_, terminal_shape(terminal_fd_));
  set_stop_listener(this);
  return start;
}

void PosixConsoleDevice::send(const std::string& bytes) {
  if (bytes.empty() || terminal_fd_ < 0 || terminal_lost_) return;
  std::size_t done = 0;
  if (write_output(terminal_fd_, bytes.data(), bytes.size(), done) != OutputEnd::Written) {
    terminal_lost_ = true;
  }
}

void PosixConsoleDevice::show_changes() {
  if (!terminal_) return;
  catch_up_after_stop();
  terminal_->show_changes();
  send(terminal_->take_output());
  const std::string give_back = terminal_->emergency_give_back();
  if (!give_back.empty()) set_signal_give_back(terminal_fd_, give_back);
}

void PosixConsoleDevice::continued_after_stop() {
  if (!terminal_) return;
  terminal_->take_again();
  show_changes();
}

void PosixConsoleDevice::ring_bell() {
  if (!terminal_) return;
  catch_up_after_stop();
  terminal_->bell();
  send(terminal_->take_output());
}

void PosixConsoleDevice::write_standard_output(std::string_view bytes) {
  hold_standard_output(bytes);
}

void PosixConsoleDevice::wait_for_key() {
  release_standard_output();
  if (isatty(STDIN_FILENO) != 1) return;
  timespec pause{0, kKeyPauseNanos};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) catch_up_after_stop();
  tcflush(STDIN_FILENO, TCIFLUSH);
  termios original{};
  if (tcgetattr(STDIN_FILENO, &original) != 0 ||
      !remember_terminal_settings(STDIN_FILENO, original)) {
    return;
  }
  termios raw = original;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    if (read_one_key(STDIN_FILENO)) discard_rest_of_key(STDIN_FILENO);
  }
  restore_terminal_settings(STDIN_FILENO);
}

void PosixConsoleDevice::finish() {
  release_standard_output();
  if (terminal_) {
    catch_up_after_stop();
    terminal_->give_back();
    send(terminal_->take_output());
  }
  clear_signal_give_back();
  close_terminal();
}

void PosixConsoleDevice::close_terminal() {
  set_stop_listener(nullptr);
  terminal_.reset();
  if (owns_terminal_fd_) close(terminal_fd_);
  owns_terminal_fd_ = false;
  terminal_fd_ = -1;
}

}  // namespace doorweft
