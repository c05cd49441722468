// The program reading its drop file from the keyboard, which holds the
// terminal raw with the cursor hidden, when a signal ends or stops it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/pty.h"
#include "support/node_files.h"
#include "support/run_program.h"
#include "support/scoped_temp_dir.h"
#include "support/terminal_emulator.h"

namespace doorweft {
namespace {

using testing::Pty;
using testing::TerminalEmulator;


void write_keyboard_config(const testing::ScopedTempDir& node) {
  node.write("doorweft.cfg", "KYBD:\r\nDOOR.SYS\r\n2\r\n");
}

bool raw(const Pty& pty) {
  const termios now = pty.settings();
  return (now.c_lflag & (ECHO | ICANON)) == 0 && (now.c_iflag & ICRNL) == 0;
}

// Not the opposite of raw(): all three flags must be back on, so a half-restored terminal
// satisfies neither check.
bool given_back(const Pty& pty) {
  const termios now = pty.settings();
  return (now.c_lflag & ECHO) != 0 && (now.c_lflag & ICANON) != 0 && (now.c_iflag & ICRNL) != 0;
}

// Replays everything received since the start on each call, so the result depends only on the
// bytes in the pty and not on earlier checks.
TerminalEmulator screen_of(const Pty& pty) {
  TerminalEmulator terminal(25, 80);
  terminal.feed(pty.received);
  return terminal;
}

bool title_drawn(const Pty& pty) {
  return screen_of(pty).row_text(17) == std::u32string(80, U'=');
}

// The title on the screen, the cursor shown below it (or where the shell's
// lines after it left it), nothing stray.
void expect_terminal_given_back(const Pty& pty, int cursor_row = 18) {
  EXPECT_TRUE(given_back(pty));
  const TerminalEmulator terminal = screen_of(pty);
  EXPECT_TRUE(terminal.strays().empty()) << terminal.strays().front();
  EXPECT_EQ(terminal.row_text(1), std::u32string(80, U'='));
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_TRUE(terminal.pen_is_default());
  EXPECT_FALSE(terminal.has_scroll_region());
  EXPECT_EQ(terminal.cursor_row(), cursor_row);
  EXPECT_EQ(terminal.cursor_column(), 1);
}

struct EndingCase {
  const char* name;
  int signal_number;
  const char* key;  // typed to raise it, or sent with kill when empty
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class EndingSignalTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingSignalTest, KeyboardReadGivesTheTerminalBackAndEndsBySignal) {
  const EndingCase c = GetParam();
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  testing::ScopedTempDir node;
  write_keyboard_config(node);
  const pid_t pid = testing::start_program_on_pty(pty, {node.path(), {"doorweft.cfg"}});
  // Raw mode alone is not enough: a signal sent before the title is complete would test a
  // different moment, and the row checks would fail.
  const bool reading = pty.pump_until([&] { return raw(pty) && title_drawn(pty); }, 5000);
  EXPECT_TRUE(reading) << "the keyboard read never started";
  // A typed key becomes a signal only if the terminal still generates signals in raw mode, so the
  // QuitKey case checks that as well.
  if (*c.key != '\0') {
    pty.type(c.key);
  } else {
    kill(pid, c.signal_number);
  }
  const int status = testing::wait_for_child(pid, pty);
  // Asserted only after the wait, because a failed ASSERT leaves the test at once and the child
  // would not be waited for.
  ASSERT_TRUE(reading);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
  expect_terminal_given_back(pty);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignalTest,
    ::testing::Values(EndingCase{"QuitKey", SIGQUIT, "\x1c"}, EndingCase{"User1", SIGUSR1, ""},
                      EndingCase{"User2", SIGUSR2, ""}, EndingCase{"Alarm", SIGALRM, ""},
                      EndingCase{"VirtualAlarm", SIGVTALRM, ""},
                      EndingCase{"RealTime", SIGRTMIN + 2, ""}),
    [](const ::testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });

// A shell's part in job control, in a child: it runs the program as a job in
// the foreground of the pty's session, reports each wait status on `report`
// and, while the job is stopped, waits for a byte on `resume` before it puts
// the job back in the foreground and continues it.
[[noreturn]] void job_control_shell(const Pty& pty, const testing::ScopedTempDir& node, int report,
                                    int resume) {
  // A new session has no controlling terminal, so the open that follows can make the pty the
  // controlling one, which tcsetpgrp and Ctrl-Z depend on.
  setsid();
  const int terminal = open(pty.name().c_str(), O_RDWR);
  // Calling tcsetpgrp from a background group raises SIGTTOU, which would stop the shell when it
  // takes the terminal back. The job inherits this setting, so it restores the default before
  // exec.
  signal(SIGTTOU, SIG_IGN);
  setenv("TERM", "xterm", 1);
  std::vector<std::string> command = testing::program_command();
  command.push_back("doorweft.cfg");
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(terminal, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    close(terminal);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(node.path().c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Parent and child both set the group, so it exists before either goes on, whichever runs first.
  setpgid(job, job);
  tcsetpgrp(terminal, job);
  for (;;) {
    int status = 0;
    // Without WUNTRACED this would return only when the job ends, and the stop would never be
    // reported.
    if (waitpid(job, &status, WUNTRACED) != job) _exit(1);
    if (write(report, &status, sizeof status) != sizeof status) _exit(1);
    if (!WIFSTOPPED(status)) _exit(0);
    tcsetpgrp(terminal, getpgrp());
    const char* const notice = "\r\n[1]+  Stopped    doorweft doorweft.cfg\r\n$ fg\r\n";
    if (write(terminal, notice, strlen(notice)) < 0) _exit(1);
    char go = 0;
    // End of file here means the test closed its end without continuing the job, so the stopped
    // group is killed rather than left behind.
    if (read(resume, &go, 1) != 1) {
      kill(-job, SIGKILL);
      _exit(1);
    }
    // The foreground comes first: a job continued in the background would be stopped again by
    // SIGTTOU when it changes the terminal modes.
    tcsetpgrp(terminal, job);
    kill(-job, SIGCONT);
  }
}

// The next wait status the shell reports, while the pty is pumped.
bool next_status(Pty& pty, int report, int& status) {
  return pty.pump_until(
      [&] {
        // Polling with no wait keeps the pty pumped. A blocking read here could leave the program
        // stuck on a full terminal buffer.
        pollfd waiting{report, POLLIN, 0};
        return poll(&waiting, 1, 0) > 0 && read(report, &status, sizeof status) == sizeof status;
      },
      5000);
}

TEST(StopSignal, TerminalIsGivenBackWhileStoppedAndTakenAgainOnContinue) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  testing::ScopedTempDir node;
  write_keyboard_config(node);
  int report[2];
  int resume[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(resume), 0);
  const pid_t shell = testing::start_child([&]() -> int {
    close(report[0]);
    close(resume[1]);
    job_control_shell(pty, node, report[1], resume[0]);
  });
  close(report[1]);
  close(resume[0]);

  int status = 0;
  const bool reading = pty.pump_until([&] { return raw(pty) && title_drawn(pty); }, 5000);
  EXPECT_TRUE(reading) << "the keyboard read never started";
  if (reading) pty.type("\x1a");  // Ctrl-Z
  const bool stopped = reading && next_status(pty, report[0], status) && WIFSTOPPED(status) &&
                       WSTOPSIG(status) == SIGTSTP;
  EXPECT_TRUE(stopped) << status;
  if (stopped) {
    pty.pump(100);
    expect_terminal_given_back(pty, 18 + 3);
    const std::size_t before_continue = pty.received.size();
    EXPECT_EQ(write(resume[1], "c", 1), 1);
    // Raw again, and the whole screen drawn again over the shell's lines.
    EXPECT_TRUE(pty.pump_until(
        [&] {
          return raw(pty) && title_drawn(pty) && pty.received.size() > before_continue &&
                 !screen_of(pty).cursor_visible();
        },
        5000));
    const TerminalEmulator terminal = screen_of(pty);
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(terminal.row_text(row).find(U"Stopped"), std::u32string::npos) << row;
    }
    for (const std::string& line : testing::drop_file_lines()) pty.type(line + "\r");
  }
  const bool ended = next_status(pty, report[0], status);
  close(resume[1]);
  int shell_status = 0;
  testing::wait_for_program(shell, 5000, shell_status);
  close(report[0]);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(given_back(pty));
  EXPECT_EQ(node.read("DOOR.SYS").substr(0, 7), "COM2:\r\n");
}

}  // namespace
}  // namespace doorweft
