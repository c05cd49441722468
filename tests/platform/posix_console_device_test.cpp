// The real console device in a pseudo-terminal, and with no terminal at all.
#include "platform/posix_console_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "console/console.h"
#include "console/screens.h"
#include "platform/signals.h"
#include "support/child_process.h"
#include "support/terminal_emulator.h"

namespace doorweft {
namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal whose other end the test plays: it answers cursor
// reports and keeps everything the program sent.
class Pty {
 public:
  explicit Pty(unsigned short rows = 25, unsigned short columns = 80) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    name_ = ptsname(master_);
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    ioctl(master_, TIOCSWINSZ, &size);
    // Held open so the terminal outlives the child and its settings can be read.
    slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  const std::string& name() const { return name_; }

  // Reads for up to `millis`, answering a cursor report with row 5, column 1.
  void pump(int millis) {
    const auto end = Clock::now() + std::chrono::milliseconds(millis);
    while (Clock::now() < end) {
      pollfd waiting{master_, POLLIN, 0};
      if (poll(&waiting, 1, 10) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return;
      received.append(buffer, static_cast<std::size_t>(got));
      if (received.find("\x1b[6n", answered_) != std::string::npos) {
        answered_ = received.size();
        const std::string answer = "\x1b[5;1R";
        EXPECT_EQ(write(master_, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
      }
    }
  }
  // What the program drew, after its cursor-position question.
  std::string shown() const {
    const auto question = received.find("\x1b[6n");
    return question == std::string::npos ? received : received.substr(question + 4);
  }
  termios settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  void type(const std::string& keys) {
    EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // What is still waiting to be read on the terminal, as the next program
  // (the shell) would read it.
  std::string unread() {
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

  std::string received;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  std::size_t answered_ = 0;
};

// In a child: a new session whose controlling terminal is the pty, with
// standard input and output on it unless `output` names another descriptor.
std::unique_ptr<testing::ChildProcess> run_on_pty(const Pty& pty, int output,
                                                  const std::function<void()>& body) {
  return std::make_unique<testing::ChildProcess>([&] {
    setsid();
    const int terminal = open(pty.name().c_str(), O_RDWR);
    dup2(terminal, STDIN_FILENO);
    dup2(output >= 0 ? output : terminal, STDOUT_FILENO);
    body();
    return 0;
  });
}

// The child's wait status; a child still running after three seconds fails
// the test and is killed.
int wait_for(testing::ChildProcess& child, Pty& pty) {
  const int status = child.wait(std::chrono::seconds(3), [&pty] { pty.pump(10); });
  pty.pump(20);
  return status;
}

void show_title_and_wait_for_a_key() {
  install_signal_handlers();
  PosixConsoleDevice device;
  Console console(device);
  console.start_console();
  show_title_screen(console);
  console.wait_for_key();
  console.finish_console();
}

class SignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalTest, SignalWhileWaitingForAKeyGivesTheTerminalBack) {
  const int signal_number = GetParam();
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const auto child = run_on_pty(pty, -1, show_title_and_wait_for_a_key);
  // Wait until the title is drawn and the key prompt has switched echo off;
  // echo is off for a moment at start too, while the cursor report is read.
  const auto prompting = [&pty] {
    testing::TerminalEmulator drawn(25, 80);
    drawn.feed(pty.shown());
    return drawn.row_text(17) == std::u32string(80, U'=') && (pty.settings().c_lflag & ECHO) == 0;
  };
  for (int i = 0; i < 500 && !prompting(); ++i) pty.pump(10);
  ASSERT_TRUE(prompting()) << "the key prompt never started";
  kill(child->pid(), signal_number);
  const int status = wait_for(*child, pty);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;

  EXPECT_NE(pty.settings().c_lflag & ECHO, 0u);
  EXPECT_NE(pty.settings().c_lflag & ICANON, 0u);
  testing::TerminalEmulator terminal(25, 80);
  terminal.feed(pty.shown());
  EXPECT_TRUE(terminal.strays().empty()) << terminal.strays().front();
  EXPECT_EQ(terminal.row_text(1), std::u32string(80, U'='));
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_TRUE(terminal.pen_is_default());
  EXPECT_EQ(terminal.cursor_row(), 18);
  EXPECT_EQ(terminal.cursor_column(), 1);
}

// Types the key once the prompt has switched echo off; gives the exit status.
// `later`, when given, follows 10 ms after the key's first bytes, as from a
// slow line.
int press_key_at_the_prompt(Pty& pty, testing::ChildProcess& child, const std::string& key,
                            const std::string& later = "") {
  for (int i = 0; i < 300 && (pty.settings().c_lflag & ECHO) != 0; ++i) pty.pump(10);
  EXPECT_EQ(pty.settings().c_lflag & ECHO, 0u) << "the key prompt never started";
  pty.type(key);
  if (!later.empty()) {
    pty.pump(10);
    pty.type(later);
  }
  return wait_for(child, pty);
}

struct Key {
  const char* name;
  const char* bytes;
  const char* later = "";
};

void PrintTo(const Key& key, std::ostream* out) { *out << key.name; }

class KeyPromptTest : public ::testing::TestWithParam<Key> {};

TEST_P(KeyPromptTest, OneKeyEndsTheWaitAndNoneOfItsBytesReachTheShell) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const auto child = run_on_pty(pty, -1, show_title_and_wait_for_a_key);
  const int status = press_key_at_the_prompt(pty, *child, GetParam().bytes, GetParam().later);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(pty.settings().c_lflag & ECHO, 0u);
  EXPECT_NE(pty.settings().c_lflag & ICANON, 0u);
  EXPECT_EQ(pty.unread(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPromptTest,
                         ::testing::Values(Key{"Letter", "x"}, Key{"CursorUp", "\x1b[A"},
                                           Key{"F1", "\x1bOP"}, Key{"F5", "\x1b[15~"},
                                           Key{"F5InTwoParts", "\x1b[1", "5~"}),
                         [](const ::testing::TestParamInfo<Key>& p) {
                           return std::string(p.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(p.param == SIGTERM  ? "Term"
                                              : p.param == SIGHUP ? "Hup"
                                                                  : "Int");
                         });

TEST(PosixConsoleDevice, DisplayIsTheControllingTerminalWhenOutputIsRedirected) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const auto child = run_on_pty(pty, pipe_ends[1], [] {
    PosixConsoleDevice device;
    Console console(device);
    console.start_console();
    if (!console.output_redirected() || console.input_redirected()) _exit(3);
    show_title_screen(console);
    console.finish_console();
  });
  close(pipe_ends[1]);
  const int status = wait_for(*child, pty);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string file;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    file.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  EXPECT_EQ(file.substr(0, 84), std::string(80, '=') + "\r\n\r\n");
  // The terminal was cleared, shows none of the text and is given back.
  testing::TerminalEmulator terminal(25, 80);
  terminal.feed("leftover");
  terminal.feed(pty.shown());
  EXPECT_EQ(terminal.row_text(1), std::u32string(80, U' '));
  EXPECT_TRUE(terminal.strays().empty()) << terminal.strays().front();
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_TRUE(terminal.pen_is_default());
}

// A size with no rows or no columns is no size: the terminal counts as 25 x 80.
TEST(PosixConsoleDevice, TerminalWithoutAWholeSizeIsTakenAs25By80) {
  for (const auto& [rows, columns] : {std::pair<unsigned short, unsigned short>{0, 80}, {25, 0}}) {
    Pty pty(rows, columns);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    const auto child = run_on_pty(pty, -1, [] {
      PosixConsoleDevice device;
      Console console(device);
      console.start_console();
      show_title_screen(console);
      console.finish_console();
    });
    const int status = wait_for(*child, pty);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    testing::TerminalEmulator terminal(25, 80);
    terminal.feed(pty.shown());
    EXPECT_EQ(terminal.row_text(1), std::u32string(80, U'=')) << rows << " x " << columns;
    EXPECT_EQ(terminal.row_text(17), std::u32string(80, U'=')) << rows << " x " << columns;
  }
}

TEST(LocaleIsUtf8, FirstVariableSetDecides) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  };
  const char* saved[3];
  const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string keep[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = getenv(names[i]);
    if (saved[i] != nullptr) keep[i] = saved[i];
  }
  for (const Case c : {Case{nullptr, nullptr, "en_US.UTF-8", true}, Case{nullptr, nullptr, "C", false},
                       Case{"C", nullptr, "en_US.UTF-8", false}, Case{"", "de_DE.utf8", "C", true},
                       Case{nullptr, nullptr, nullptr, false}}) {
    const char* values[3] = {c.all, c.ctype, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] == nullptr) {
        unsetenv(names[i]);
      } else {
        setenv(names[i], values[i], 1);
      }
    }
    EXPECT_EQ(locale_is_utf8(), c.utf8) << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i] == nullptr) {
      unsetenv(names[i]);
    } else {
      setenv(names[i], keep[i].c_str(), 1);
    }
  }
}

}  // namespace
}  // namespace doorweft
