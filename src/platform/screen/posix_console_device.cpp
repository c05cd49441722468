#include "platform/screen/posix_console_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "strings/ascii.h"
#include "platform/process/descriptor_input.h"
#include "platform/process/descriptor_output.h"

namespace doorweft {
namespace {

// The pause before the key prompt waits, so a key still held is not taken.
constexpr long kKeyPauseNanos = 250'000'000;
// The bytes of one key (a cursor or function key sends several) come within
// this long of each other.
constexpr int kKeyRestMillis = 30;
// Drawing held past this is written at once, so that nothing grows unbounded.
constexpr std::size_t kMostHeldDrawing = 16384;

TerminalShape terminal_shape(int fd) {
  TerminalShape shape;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    shape.rows = size.ws_row;
    shape.columns = size.ws_col;
  }
  shape.utf8 = locale_is_utf8();
  read_terminal_kind(shape);
  return shape;
}

// A non-blocking open file description of our own for the terminal on
// standard output, so that a stopped (XOFF) or unread terminal is waited for
// within bounds while the shell's description stays blocking. -1 when the
// terminal cannot be opened again.
int own_description_of(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (own < 0) return -1;
  struct stat shared {};
  struct stat ours {};
  if (fstat(fd, &shared) != 0 || fstat(own, &ours) != 0 || !S_ISCHR(ours.st_mode) ||
      ours.st_rdev != shared.st_rdev) {
    close(own);
    return -1;
  }
  return own;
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

void read_terminal_kind(TerminalShape& shape) {
  const char* term = std::getenv("TERM");
  shape.sequences = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  const char* no_colour = std::getenv("NO_COLOR");
  shape.colours = shape.sequences && (no_colour == nullptr || *no_colour == '\0');
}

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

PosixConsoleDevice::PosixConsoleDevice(ProcessState& state) : state_(state) {
  state_.set_held_output(&standard_output_);
}

PosixConsoleDevice::~PosixConsoleDevice() {
  state_.set_held_output(nullptr);
  close_terminal();
}

// The terminal is not asked where its cursor is: its answer can come after we
// have ended, and the shell would take it for typed keys. The console starts
// at the home position, which the terminal display takes to be wherever the
// terminal's cursor stands.
ConsoleStart PosixConsoleDevice::start() {
  ConsoleStart start;
  start.output_is_terminal = isatty(STDOUT_FILENO) == 1;
  start.input_is_terminal = isatty(STDIN_FILENO) == 1;
  if (start.output_is_terminal) {
    terminal_fd_ = own_description_of(STDOUT_FILENO);
    owns_terminal_fd_ = terminal_fd_ >= 0;
    if (!owns_terminal_fd_) terminal_fd_ = STDOUT_FILENO;
  } else {
    terminal_fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    owns_terminal_fd_ = terminal_fd_ >= 0;
  }
  if (terminal_fd_ < 0) return start;

  terminal_ = std::make_unique<TerminalDisplay>(display_, terminal_shape(terminal_fd_));
  return start;
}

void PosixConsoleDevice::hold(const std::string& bytes) {
  if (terminal_lost_) return;
  drawing_ += bytes;
  if (drawing_.size() >= kMostHeldDrawing) release_drawing();
}

// A signal handler writes the restore bytes of what was written last, never
// of drawing still held: that is dropped with the run.
void PosixConsoleDevice::release_drawing() {
  if (drawing_.empty() || terminal_fd_ < 0) return;
  if (!terminal_lost_ &&
      state_.write_terminal_drawing(terminal_fd_, drawing_, terminal_->restore_bytes()) != OutputEnd::Written) {
    terminal_lost_ = true;
  }
  drawing_.clear();
}

void PosixConsoleDevice::show_changes() {
  if (!terminal_) return;
  catch_up_after_stop();
  terminal_->show_changes();
  hold(terminal_->take_output());
}

void PosixConsoleDevice::take_whole_display() {
  if (terminal_) terminal_->take_whole_display();
}

// After a stop and continue the terminal shows the shell's lines: the whole
// screen is drawn again, and written at once, since this may be a wait.
void PosixConsoleDevice::catch_up_after_stop() {
  if (!state_.continued_since_last_look() || !terminal_) return;
  // Drawn for a terminal the shell has had since.
  drawing_.clear();
  terminal_->take_again();
  terminal_->show_changes();
  hold(terminal_->take_output());
  release_drawing();
}

void PosixConsoleDevice::ring_bell() {
  if (!terminal_) return;
  catch_up_after_stop();
  terminal_->bell();
  hold(terminal_->take_output());
}

void PosixConsoleDevice::write_standard_output(std::string_view bytes) {
  standard_output_.hold(bytes, state_.output_timeout());
}

// The terminal's drawing first: it is what the caller looks at.
void PosixConsoleDevice::release_output() {
  catch_up_after_stop();
  release_drawing();
  standard_output_.release(state_.output_timeout());
}

// Waits for a key, however long. A board may hand us its line non-blocking:
// then the wait is poll's. A stop and continue on the way draws the screen
// again.
bool PosixConsoleDevice::read_one_key(int fd) {
  char key = 0;
  InputRead got = read_input(fd, &key, 1, std::nullopt, false);
  while (got.interrupted) {
    catch_up_after_stop();
    got = read_input(fd, &key, 1, std::nullopt, false);
  }
  return got.host_errno == 0 && got.count == 1;
}

void PosixConsoleDevice::wait_for_key() {
  release_output();
  if (isatty(STDIN_FILENO) != 1) return;
  timespec pause{0, kKeyPauseNanos};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) catch_up_after_stop();
  tcflush(STDIN_FILENO, TCIFLUSH);
  termios original{};
  if (tcgetattr(STDIN_FILENO, &original) != 0 ||
      !state_.terminal_settings().remember(STDIN_FILENO, original)) {
    return;
  }
  termios raw = original;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    if (read_one_key(STDIN_FILENO)) discard_rest_of_key(STDIN_FILENO);
  }
  state_.terminal_settings().restore(STDIN_FILENO);
}

void PosixConsoleDevice::finish() {
  if (terminal_) {
    catch_up_after_stop();
    terminal_->restore();
    hold(terminal_->take_output());
  }
  release_output();
  state_.restore_terminal();
  close_terminal();
}

void PosixConsoleDevice::close_terminal() {
  drawing_.clear();
  terminal_.reset();
  if (owns_terminal_fd_) close(terminal_fd_);
  owns_terminal_fd_ = false;
  terminal_fd_ = -1;
}

}  // namespace doorweft
