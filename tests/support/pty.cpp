/*
 * Plays the far end of a pseudo-terminal for a test and starts children on the near end. Output
 * moves into received only while pump runs, which also answers the first cursor-position question;
 * pump_until and wait_for_child are loops around it. run_on_pty gives a child the terminal in a
 * new session, and start_program_on_pty builds on it to exec the program.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/run_program.h"

namespace doorweft::testing {

using Clock = std::chrono::steady_clock;

// A failure on the way returns early with slave_ still -1, so ok() is false. O_NOCTTY keeps the
// terminal from becoming the controlling one of the test process itself.
Pty::Pty(int rows, int columns) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  name_ = ptsname(master_);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
  slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
}

Pty::~Pty() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void Pty::pump(int millis) {
  const auto end = Clock::now() + std::chrono::milliseconds(millis);
  while (Clock::now() < end) {
    // Only one answer is ever sent, and none before the delay has passed since the question was
    // seen. With a delay of 50 ms and a question seen at 100 ms, it goes out on the first round at
    // or after 150 ms.
    if (asked_ && !answered_ && answer_delay_.count() >= 0 && Clock::now() >= asked_at_ + answer_delay_) {
      const std::string answer = "\x1b[5;1R";
      EXPECT_EQ(write(master_, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
      answered_ = true;
    }
    pollfd waiting{master_, POLLIN, 0};
    // Short waits of 5 ms bring the loop back to the check above, so a due answer goes out even
    // when the program is silent.
    if (poll(&waiting, 1, 5) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) continue;
    received.append(buffer, static_cast<std::size_t>(got));
    // Searches everything received so far, not just this read, so a question split over two reads
    // is still found.
    if (!asked_ && received.find("\x1b[6n") != std::string::npos) {
      asked_ = true;
      asked_at_ = Clock::now();
    }
  }
}

bool Pty::pump_until(const std::function<bool()>& done, int millis) {
  const auto end = Clock::now() + std::chrono::milliseconds(millis);
  while (!done()) {
    if (Clock::now() >= end) return false;
    pump(10);
  }
  return true;
}

std::size_t Pty::fill_output() {
  // Raw mode turns off output processing, so the bytes pass through unchanged.
  termios raw = settings();
  cfmakeraw(&raw);
  tcsetattr(slave_, TCSANOW, &raw);
  fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
  // Until a round after a pause takes nothing: the pty moves bytes on to the
  // reader's side a little later, which frees room again.
  std::size_t filled = 0;
  for (bool took = true; took;) {
    took = false;
    const char chunk[512] = {};
    for (ssize_t n; (n = ::write(slave_, chunk, sizeof chunk)) > 0; took = true) {
      filled += static_cast<std::size_t>(n);
    }
    const timespec settle{0, 20'000'000};
    nanosleep(&settle, nullptr);
  }
  return filled;
}

termios Pty::settings() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

void Pty::type(const std::string& keys) {
  EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// The -1 keeps the destructor from closing the descriptor a second time, and poll ignores a
// negative descriptor, so a later pump just lets its time pass.
void Pty::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

// Leaves line mode first, so that typed keys with no newline after them can be read too. VMIN and
// VTIME of 0 make read return 0 at once when nothing is left, which ends the loop. The terminal
// keeps these settings afterwards.
std::string Pty::unread() {
  termios raw = settings();
  raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &raw);
  std::string left;
  char buffer[64];
  for (ssize_t got; (got = read(slave_, buffer, sizeof buffer)) > 0;) {
    left.append(buffer, static_cast<std::size_t>(got));
  }
  return left;
}

pid_t run_on_pty(const Pty& pty, int output, const std::function<void()>& body) {
  return start_child([&] {
    setsid();
    // The child holds only its own terminal side, as a door does: a hang-up
    // of the other end reaches it.
    for (const int inherited : {pty.master(), pty.slave()}) {
      if (inherited > STDERR_FILENO) close(inherited);
    }
    // Opened after setsid and without O_NOCTTY: a session leader that has no terminal yet gets
    // this one as its controlling terminal.
    const int terminal = open(pty.name().c_str(), O_RDWR);
    dup2(terminal, STDIN_FILENO);
    dup2(output >= 0 ? output : terminal, STDOUT_FILENO);
    if (terminal > STDERR_FILENO) close(terminal);
    if (output > STDERR_FILENO) close(output);
    // A terminal that takes sequences, as the test terminal does, whatever
    // ran the tests (CI runs them with no TERM at all).
    setenv("TERM", "xterm", 1);
    body();
    return 0;
  });
}

pid_t start_program_on_pty(const Pty& pty, const PtyProgram& program) {
  std::vector<std::string> command = program_command();
  command.insert(command.end(), program.arguments.begin(), program.arguments.end());
  return run_on_pty(pty, program.output, [&] {
    // The flag belongs to the open file description, so standard output shares it when it is the
    // same terminal. The test's own slave descriptor comes from a separate open and stays as it
    // was.
    if (program.non_blocking) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    // An ending signal that dumps core leaves no file behind.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(program.directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  });
}

int wait_for_child(pid_t pid, Pty& pty, int millis) {
  int status = 0;
  // Pumping between the checks keeps a child that writes a lot from blocking on a full terminal.
  // The pump after it collects what the child wrote just before it ended.
  if (!reap_child(pid, std::chrono::milliseconds(millis), status, [&] { pty.pump(10); })) ADD_FAILURE() << "child " << pid << " still running after " << millis << " ms";
  pty.pump(20);
  return status;
}

}  // namespace doorweft::testing
