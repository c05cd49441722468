// The real console device in a pseudo-terminal, and with no terminal at all.
#include "platform/screen/posix_console_device.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "console/console.h"
#include "console/screens.h"
#include "platform/process/descriptor_output.h"
#include "platform/process/held_output.h"
#include "platform/process/signals.h"
#include "support/escaped_text.h"
#include "support/handshake.h"
#include "support/pty.h"
#include "support/run_program.h"
#include "support/terminal_emulator.h"
#include "support/timeouts.h"

namespace doorweft {
namespace {

using testing::Pty;
using testing::run_on_pty;
using Clock = std::chrono::steady_clock;

// An emulated child on a busy machine is slow: 30 s before it is killed.
int wait_for(pid_t pid, Pty& pty) { return testing::wait_for_child(pid, pty, 30000); }

// In a child: the real console shows the title, then does `after`.
void show_title_then(ProcessState& state, const std::function<void(Console&)>& after) {
  PosixConsoleDevice device(state);
  Console console(device);
  console.start_console();
  show_title_screen(console);
  after(console);
  console.finish_console();
}

void show_title_and_wait_for_a_key() {
  ProcessState state(testing::kTimeouts.output);
  install_signal_handlers(state);
  show_title_then(state, [](Console& console) { console.wait_for_key(); });
}

// The title is drawn and the key prompt has switched echo off: a key typed
// before that is flushed by the prompt.
bool at_key_prompt(Pty& pty) {
  testing::TerminalEmulator drawn(25, 80);
  drawn.feed(pty.received);
  return drawn.row_text(17) == std::u32string(80, U'=') && (pty.settings().c_lflag & ECHO) == 0;
}

class SignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalTest, SignalWhileWaitingForAKeyGivesTheTerminalBack) {
  const int signal_number = GetParam();
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const pid_t pid = run_on_pty(pty, -1, show_title_and_wait_for_a_key);
  const bool ready = pty.pump_until([&pty] { return at_key_prompt(pty); }, 5000);
  EXPECT_TRUE(ready) << "the key prompt never started";
  kill(pid, signal_number);
  const int status = wait_for(pid, pty);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;

  EXPECT_NE(pty.settings().c_lflag & ECHO, 0u);
  EXPECT_NE(pty.settings().c_lflag & ICANON, 0u);
  testing::TerminalEmulator terminal(25, 80);
  terminal.feed(pty.received);
  EXPECT_TRUE(terminal.strays().empty()) << terminal.strays().front();
  EXPECT_EQ(terminal.row_text(1), std::u32string(80, U'='));
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_TRUE(terminal.pen_is_default());
  EXPECT_EQ(terminal.cursor_row(), 18);
  EXPECT_EQ(terminal.cursor_column(), 1);
}

// What a process has read so far, by the kernel's count. The pty hands typed
// bytes on to the reader a little later, so an empty input queue does not yet
// say that they were read.
std::optional<std::size_t> bytes_read_by(pid_t pid) {
  std::FILE* io = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (io == nullptr) return std::nullopt;
  unsigned long long read_so_far = 0;
  const bool found = std::fscanf(io, "rchar: %llu", &read_so_far) == 1;
  std::fclose(io);
  if (!found) return std::nullopt;
  return static_cast<std::size_t>(read_so_far);
}

// Types `first` once the prompt is up and then `later`, when given, as soon
// as the program has read `first`, as a slow line sends a key's bytes. False
// when the test cannot be sure it typed `later` well inside the program's
// wait for the rest of a key.
bool type_at_the_prompt(Pty& pty, pid_t pid, const std::string& first, const std::string& later = "") {
  EXPECT_TRUE(pty.pump_until([&pty] { return at_key_prompt(pty); }, 20000)) << "the key prompt never started";
  const std::optional<std::size_t> before = bytes_read_by(pid);
  pty.type(first);
  if (later.empty()) return true;
  if (!before) {
    pty.type(later);
    return false;
  }
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  auto last_look = Clock::now();
  while (bytes_read_by(pid).value_or(0) < *before + first.size() && Clock::now() < give_up) {
    last_look = Clock::now();
    usleep(200);
  }
  const bool in_time = Clock::now() - last_look < std::chrono::milliseconds(15);
  pty.type(later);
  return in_time && !testing::under_emulator();
}

// Types the key once the prompt is up; gives the exit status.
int press_key_at_the_prompt(Pty& pty, pid_t pid, const std::string& key) {
  type_at_the_prompt(pty, pid, key);
  return wait_for(pid, pty);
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
  const Key& key = GetParam();
  const pid_t pid = run_on_pty(pty, -1, show_title_and_wait_for_a_key);
  const bool in_time = type_at_the_prompt(pty, pid, key.bytes, key.later);
  const int status = wait_for(pid, pty);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(pty.settings().c_lflag & ECHO, 0u);
  EXPECT_NE(pty.settings().c_lflag & ICANON, 0u);
  const std::string left = pty.unread();
  if (!left.empty() && !in_time) GTEST_SKIP() << "the machine was too busy to send the key's rest in time";
  EXPECT_EQ(left, "");
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPromptTest,
                         ::testing::Values(Key{"Letter", "x"}, Key{"CursorUp", "\x1b[A"},
                                           Key{"F1", "\x1bOP"}, Key{"F5", "\x1b[15~"},
                                           Key{"F5InTwoParts", "\x1b[1", "5~"},
                                           Key{"F5SplitAfterItsSecondByte", "\x1b[", "15~"}),
                         [](const ::testing::TestParamInfo<Key>& p) {
                           return std::string(p.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(p.param == SIGTERM  ? "Term"
                                              : p.param == SIGHUP ? "Hup"
                                                                  : "Int");
                         });

// A handled signal (a stop, which an orphaned job ignores) that cuts the
// pause before the key prompt short leaves the rest of the pause to sleep:
// a key typed in that rest is thrown away with the typeahead, and the pause
// still ends. The key must come after the signal and inside the pause; a
// run where the machine was too busy for that is tried again.
TEST(PosixConsoleDevice, PauseBeforeTheKeyPromptOutlastsAHandledSignal) {
  if (testing::under_emulator()) GTEST_SKIP() << "an emulated run does not keep to the 250 ms pause";
  for (int attempt = 1; attempt <= 5; ++attempt) {
    Pty pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    const pid_t pid = run_on_pty(pty, -1, show_title_and_wait_for_a_key);
    const auto title_drawn = [&pty] {
      testing::TerminalEmulator drawn(25, 80);
      drawn.feed(pty.received);
      return drawn.row_text(17) == std::u32string(80, U'=');
    };
    ASSERT_TRUE(pty.pump_until(title_drawn, 20000)) << "the title was never drawn";
    const auto drawn_at = Clock::now();
    const std::size_t before_signal = pty.received.size();
    kill(pid, SIGTSTP);
    // The handler has run once the pause it cut short draws the screen again.
    const bool drawn_again = pty.pump_until(
        [&] {
          testing::TerminalEmulator again(25, 80);
          again.feed(pty.received.substr(before_signal));
          return again.row_text(17) == std::u32string(80, U'=');
        },
        150);
    pty.type("t");
    // The title goes out as the pause begins, and the pause is 250 ms: the
    // key came well inside it.
    const bool in_time = drawn_again && Clock::now() - drawn_at < std::chrono::milliseconds(150);
    if (!in_time) {
      // It took the key or waits at the prompt; either way it ends here.
      int status = 0;
      for (const auto end = Clock::now() + std::chrono::seconds(10);
           Clock::now() < end && waitpid(pid, &status, WNOHANG) == 0; pty.pump(20)) {
        if (at_key_prompt(pty)) pty.type("x");
      }
      testing::wait_for_child(pid, pty, 1000);
      continue;
    }
    pty.pump(300);
    int status = 0;
    ASSERT_NE(waitpid(pid, &status, WNOHANG), pid)
        << "the pause ended at the signal, and a key typed in its rest was taken";
    status = press_key_at_the_prompt(pty, pid, "x");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return;
  }
  GTEST_SKIP() << "the machine was too busy to type inside the pause in five runs";
}

// A terminal handed over non-blocking that takes no more bytes is waited for
// once, for the output bound; the rest of the run sends it nothing.
TEST(PosixConsoleDevice, TerminalThatTakesNoMoreBytesIsGivenUpAfterOneWait) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  pty.fill_output();
  const auto start = Clock::now();
  static constexpr int kOutputTimeoutMillis = 500;
  const pid_t pid = run_on_pty(pty, -1, [] {
    ProcessState state{std::chrono::milliseconds(kOutputTimeoutMillis)};
    fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    show_title_then(state, [](Console& console) {
      console.sound_bell();
      // As a device access does: what is drawn so far goes out.
      console.release_held_output();
      console.write_text_line("more");
    });
  });
  int status = 0;
  EXPECT_TRUE(testing::wait_for_program(pid, 30 * kOutputTimeoutMillis, status)) << "the run never ended";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // One wait of the bound; a wait for each of the sends would take two or more.
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(kOutputTimeoutMillis));
  EXPECT_LT(took, std::chrono::milliseconds(2 * kOutputTimeoutMillis));
}

// A signal that comes while the title waits for room on the terminal ends the
// run only once the title is out, and then restores the screen the title
// left: the cursor shown below it, the pen reset. Restoring what was there
// before would leave the cursor hidden on the title's last row.
TEST(PosixConsoleDevice, SignalWhileTheDrawingWaitsForTheTerminalRestoresTheScreenItLeaves) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  pty.fill_output();
  int drawing[2];
  ASSERT_EQ(pipe(drawing), 0);
  const pid_t pid = run_on_pty(pty, -1, [&drawing] {
    ProcessState state(testing::kTimeouts.output);
    install_signal_handlers(state);
    show_title_then(state, [&drawing](Console& console) {
      if (write(drawing[1], "d", 1) != 1) _exit(1);
      console.release_held_output();
    });
  });
  close(drawing[1]);
  char drawn = 0;
  const bool started = read(drawing[0], &drawn, 1) == 1;
  close(drawing[0]);
  EXPECT_TRUE(started) << "the title was never released";
  // In the wait for room: the terminal takes nothing until it is read.
  EXPECT_TRUE(started && testing::eventually([&] { return testing::asleep(pid); }))
      << "the title's write never waited for room";
  kill(pid, SIGTERM);
  const int status = wait_for(pid, pty);
  ASSERT_TRUE(started);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  testing::TerminalEmulator terminal(25, 80);
  terminal.feed(pty.received);
  EXPECT_EQ(terminal.row_text(17), std::u32string(80, U'='));
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_TRUE(terminal.pen_is_default());
  EXPECT_EQ(terminal.cursor_row(), 18);
  EXPECT_EQ(terminal.cursor_column(), 1);
}

// The console starts at home, which is wherever the terminal's cursor
// stands: the usage screen's bell rings before anything is drawn, and then
// it is drawn downward from there, with nothing erased or placed absolutely.
TEST(PosixConsoleDevice, UsageScreenRingsThenDrawsBelowTheCursor) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const pid_t pid = run_on_pty(pty, -1, [] {
    ProcessState device_state(testing::kTimeouts.output);
    PosixConsoleDevice device(device_state);
    Console console(device);
    console.start_console();
    show_usage_screen(console);
    console.finish_console();
  });
  const int status = wait_for(pid, pty);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(pty.received.substr(0, 3), "\a\x1b[");
  EXPECT_EQ(pty.received.find_first_of("HJ"), std::string::npos) << testing::escaped(pty.received);
  testing::TerminalEmulator terminal(25, 80);
  terminal.feed(pty.received);
  EXPECT_EQ(terminal.row_text(2).substr(0, 8), U"You must");
  EXPECT_EQ(terminal.cursor_row(), 5);
}

// A line dropped at the prompt ends the wait, also for a run that ignores
// hang-ups and for a line handed over non-blocking (after a read that found
// no key yet).
TEST(PosixConsoleDevice, KeyPromptEndsWhenTheLineIsDropped) {
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
    Pty pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    const pid_t pid = run_on_pty(pty, -1, [non_blocking] {
      signal(SIGHUP, SIG_IGN);
      if (non_blocking) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
      show_title_and_wait_for_a_key();
    });
    EXPECT_TRUE(pty.pump_until([&pty] { return at_key_prompt(pty); }, 20000)) << "the key prompt never started";
    pty.pump(100);
    pty.hang_up();
    int status = 0;
    EXPECT_TRUE(testing::wait_for_program(pid, 10000, status)) << "the prompt outlived its line";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// A board may hand its line over non-blocking: the prompt still waits.
TEST(PosixConsoleDevice, KeyPromptWaitsOnANonBlockingTerminal) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const pid_t pid = run_on_pty(pty, -1, [] {
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    show_title_and_wait_for_a_key();
  });
  EXPECT_TRUE(pty.pump_until([&] { return (pty.settings().c_lflag & ECHO) == 0; }, 3000));
  pty.pump(300);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the prompt did not wait";
  status = press_key_at_the_prompt(pty, pid, "x");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(pty.settings().c_lflag & ECHO, 0u);
}

// Also with standard input closed, when the terminal opened in its place
// takes descriptor 0.
TEST(PosixConsoleDevice, DisplayIsTheControllingTerminalWhenOutputIsRedirected) {
  for (const bool input_closed : {false, true}) {
    SCOPED_TRACE(input_closed ? "standard input closed" : "standard input on the terminal");
    Pty pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t pid = run_on_pty(pty, pipe_ends[1], [input_closed] {
      if (input_closed) close(STDIN_FILENO);
      ProcessState device_state(testing::kTimeouts.output);
      PosixConsoleDevice device(device_state);
      Console console(device);
      console.start_console();
      if (!console.output_redirected() || console.input_redirected() != input_closed) _exit(3);
      show_title_screen(console);
      console.finish_console();
    });
    close(pipe_ends[1]);
    const int status = wait_for(pid, pty);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string file;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
      file.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    EXPECT_EQ(file.substr(0, 84), std::string(80, '=') + "\r\n\r\n");
    // The terminal was cleared, shows none of the text and is restored.
    testing::TerminalEmulator terminal(25, 80);
    terminal.feed("leftover");
    terminal.feed(pty.received);
    EXPECT_EQ(terminal.row_text(1), std::u32string(80, U' '));
    EXPECT_TRUE(terminal.strays().empty()) << terminal.strays().front();
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_TRUE(terminal.pen_is_default());
  }
}

// The title on terminals of several sizes: rows are cut at the terminal's
// width, never wrapped. A size with no rows or no columns is no size: the
// terminal counts as 25 x 80.
TEST(PosixConsoleDevice, TitleKeepsToTheTerminalsSize) {
  const struct {
    unsigned short rows, columns;
    int shown_rows, shown_columns;
  } sizes[] = {{0, 80, 25, 80}, {25, 0, 25, 80}, {20, 60, 20, 60}, {30, 100, 30, 100}, {25, 1, 25, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + " x " + std::to_string(size.columns));
    Pty pty(size.rows, size.columns);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    const pid_t pid = run_on_pty(pty, -1, [] {
      ProcessState state(testing::kTimeouts.output);
      show_title_then(state, [](Console&) {});
    });
    const int status = wait_for(pid, pty);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    testing::TerminalEmulator terminal(size.shown_rows, size.shown_columns);
    terminal.feed(pty.received);
    const auto width = static_cast<std::size_t>(size.shown_columns);
    const std::size_t rule = std::min<std::size_t>(width, 80);
    EXPECT_EQ(terminal.row_text(1), std::u32string(rule, U'=') + std::u32string(width - rule, U' '));
    EXPECT_EQ(terminal.row_text(2), std::u32string(width, U' '));
    EXPECT_EQ(terminal.row_text(17), terminal.row_text(1));
    EXPECT_TRUE(terminal.strays().empty()) << terminal.strays().front();
  }
}

// A terminal that reports no size counts as 25 rows high: ten lines after
// the title scroll the window four rows within rows 1 to 24.
TEST(PosixConsoleDevice, TerminalWithoutASizeScrollsAs25RowsDo) {
  Pty pty(0, 80);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const pid_t pid = run_on_pty(pty, -1, [] {
    ProcessState state(testing::kTimeouts.output);
    show_title_then(state, [](Console& console) {
      for (int line = 1; line <= 10; ++line) console.write_text_line(ByteString("line " + std::to_string(line)));
    });
  });
  const int status = wait_for(pid, pty);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  testing::TerminalEmulator terminal(25, 80);
  terminal.feed(pty.received);
  EXPECT_EQ(terminal.row_text(13), std::u32string(80, U'='));  // the title's last rule, from row 17
  EXPECT_EQ(terminal.row_text(23).substr(0, 8), U"line 10 ");
  EXPECT_EQ(terminal.row_text(24), std::u32string(80, U' '));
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
