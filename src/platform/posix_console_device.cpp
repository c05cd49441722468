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
#include <optional>
#include <string>

#include "platform/signals.h"
#include "platform/terminal_settings.h"

namespace doorweft {
namespace {

// How long a terminal may take to report its cursor; one that does not
// answer costs the run this much and nothing more.
constexpr int kCursorReportMillis = 200;
// The pause before the key prompt waits, so a key still held is not taken.
constexpr long kKeyPauseNanos = 250'000'000;
// The bytes of one key (a cursor or function key sends several) come within
// this long of each other.
constexpr int kKeyRestMillis = 30;

struct TerminalPosition {
  int row;
  int column;
};

void write_all(int fd, std::string_view bytes, bool& lost) {
  while (!bytes.empty() && !lost) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      lost = true;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool readable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
}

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

// Parses the last complete "ESC [ row ; column R" in what the terminal sent.
std::optional<TerminalPosition> parse_cursor_report(const std::string& bytes) {
  const auto end = bytes.rfind('R');
  if (end == std::string::npos) return std::nullopt;
  const auto start = bytes.rfind("\x1b[", end);
  if (start == std::string::npos) return std::nullopt;
  int numbers[2] = {0, 0};
  int which = 0;
  for (auto i = start + 2; i < end; ++i) {
    const char c = bytes[i];
    if (c == ';' && which == 0) {
      which = 1;
    } else if (c >= '0' && c <= '9' && numbers[which] < 10000) {
      numbers[which] = numbers[which] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (which != 1 || numbers[0] < 1 || numbers[1] < 1) return std::nullopt;
  return TerminalPosition{numbers[0], numbers[1]};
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

std::int64_t millis_since(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
}

// Asks the terminal where its cursor is. The terminal is put in
// non-canonical, no-echo mode only for the question.
std::optional<TerminalPosition> ask_cursor_position(int fd) {
  termios original{};
  if (tcgetattr(fd, &original) != 0 || !remember_terminal_settings(fd, original)) {
    return std::nullopt;
  }
  termios quiet = original;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  std::string answer;
  if (tcsetattr(fd, TCSANOW, &quiet) == 0) {
    bool lost = false;
    write_all(fd, "\x1b[6n", lost);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!lost && answer.size() < 64) {
      const std::int64_t left = kCursorReportMillis - millis_since(start);
      if (left <= 0) break;
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[32];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(got));
      if (parse_cursor_report(answer)) break;
    }
  }
  restore_terminal_settings(fd);
  return parse_cursor_report(answer);
}

std::optional<TerminalPosition> cursor_position(int fd) {
  // A background job that changed the terminal's settings would be stopped.
  if (tcgetpgrp(fd) != getpgrp()) return std::nullopt;
  if (readable(fd)) return ask_cursor_position(fd);
  const char* name = ttyname(fd);
  if (name == nullptr) return std::nullopt;
  const int reader = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (reader < 0) return std::nullopt;
  auto position = ask_cursor_position(reader);
  close(reader);
  return position;
}

}  // namespace

bool locale_is_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string locale(value);
    for (char& c : locale) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return locale.find("UTF-8") != std::string::npos || locale.find("UTF8") != std::string::npos;
  }
  return false;
}

PosixConsoleDevice::PosixConsoleDevice() = default;

PosixConsoleDevice::~PosixConsoleDevice() { close_terminal(); }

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

  const TerminalShape shape = terminal_shape(terminal_fd_);
  const TerminalPosition cursor = cursor_position(terminal_fd_).value_or(TerminalPosition{1, 1});
  const ConsolePlacement placement =
      place_console(shape, display_.rows(), display_.columns(), cursor.row, cursor.column);
  start.cursor_row = placement.cursor_row;
  start.cursor_column = placement.cursor_column;
  display_.place_cursor(placement.cursor_row, placement.cursor_column);
  terminal_ = std::make_unique<TerminalDisplay>(display_, shape, placement.row_offset);
  return start;
}

void PosixConsoleDevice::send(const std::string& bytes) {
  if (bytes.empty() || terminal_fd_ < 0) return;
  write_all(terminal_fd_, bytes, terminal_lost_);
}

void PosixConsoleDevice::show_changes() {
  if (!terminal_) return;
  terminal_->show_changes();
  send(terminal_->take_output());
  const std::string give_back = terminal_->emergency_give_back();
  if (!give_back.empty()) set_signal_give_back(terminal_fd_, give_back);
}

void PosixConsoleDevice::ring_bell() {
  if (!terminal_) return;
  terminal_->bell();
  send(terminal_->take_output());
}

void PosixConsoleDevice::write_standard_output(std::string_view bytes) {
  bool lost = false;
  write_all(STDOUT_FILENO, bytes, lost);
}

void PosixConsoleDevice::wait_for_key() {
  if (isatty(STDIN_FILENO) != 1) return;
  timespec pause{0, kKeyPauseNanos};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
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
    char key = 0;
    ssize_t got = 0;
    while ((got = read(STDIN_FILENO, &key, 1)) < 0 && errno == EINTR) {
    }
    if (got == 1) discard_rest_of_key(STDIN_FILENO);
  }
  restore_terminal_settings(STDIN_FILENO);
}

void PosixConsoleDevice::finish() {
  if (terminal_) {
    terminal_->give_back();
    send(terminal_->take_output());
  }
  clear_signal_give_back();
  close_terminal();
}

void PosixConsoleDevice::close_terminal() {
  terminal_.reset();
  if (owns_terminal_fd_) close(terminal_fd_);
  owns_terminal_fd_ = false;
  terminal_fd_ = -1;
}

}  // namespace doorweft
