// The program's standard output held back and written in one go, and handed
// over non-blocking and nearly full, as a board may hand a door its line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/full_pipe.h"
#include "support/handshake.h"
#include "support/pty.h"
#include "support/node_files.h"
#include "support/read_to_end.h"
#include "support/run_program.h"
#include "support/scoped_temp_dir.h"
#include "support/terminal_emulator.h"
#include "support/timeouts.h"

namespace doorweft {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Pty;
using testing::ScopedTempDir;

const std::string kDropFile = testing::drop_file();

// The program's bound on output, which the tests that meet it wait for in
// full: they are few, and run beside the others.
constexpr auto kOutputTimeout = testing::kTimeouts.output;
constexpr int kOutputTimeoutMillis = static_cast<int>(kOutputTimeout.count());

// A node whose drop file is missing: the title, then a message.
void write_node_without_drop_file(const ScopedTempDir& node) { testing::write_node(node, false); }

// What the program writes to a plain pipe for the same node.
std::string output_to_a_plain_pipe(const ScopedTempDir& node) {
  const testing::RunResult run = testing::run_program(node.path(), {"doorweft.cfg"});
  EXPECT_EQ(run.exit_code, 0);
  return run.output;
}

// Reads what is there now, without waiting.
std::string read_waiting(int fd) {
  std::string bytes;
  char buffer[4096];
  pollfd waiting{fd, POLLIN, 0};
  while (poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

using testing::read_to_end;

// Fills the pipe to `room` bytes short of its capacity; gives what it wrote.
std::string fill_pipe(int write_end, int room) {
  const int capacity = fcntl(write_end, F_GETPIPE_SZ);
  const std::string filler(static_cast<std::size_t>(capacity - room), 'f');
  std::size_t done = 0;
  while (done < filler.size()) {
    const ssize_t n = write(write_end, filler.data() + done, filler.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return filler.substr(0, done);
}

TEST(HeldOutput, TitleAndMessageReachAPipeInOneWrite) {
  ScopedTempDir node;
  write_node_without_drop_file(node);
  const std::string expected = output_to_a_plain_pipe(node);
  // A packet pipe: every write(2) arrives as a read of its own.
  int ends[2];
  if (pipe2(ends, O_DIRECT) != 0) GTEST_SKIP() << "no packet pipes here";
  const pid_t pid = testing::start_program(node.path(), {"doorweft.cfg"}, ends[1]);
  close(ends[1]);
  const std::vector<std::string> writes = testing::read_packets(ends[0], 10000);
  close(ends[0]);
  int status = 0;
  EXPECT_TRUE(testing::wait_for_program(pid, 5000, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(writes, std::vector<std::string>{expected});
}

TEST(HeldOutput, ReachesItsReaderBeforeTheKeyboardIsRead) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  ScopedTempDir clean;
  testing::write_node(clean);
  const std::string title = output_to_a_plain_pipe(clean);
  ScopedTempDir node;
  node.write("doorweft.cfg", "KYBD:\r\nDOOR.SYS\r\n2\r\n");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = testing::start_program_on_pty(pty, {node.path(), {"doorweft.cfg"}, ends[1]});
  close(ends[1]);
  const bool reading = pty.pump_until([&] { return (pty.settings().c_lflag & ECHO) == 0; }, 5000);
  EXPECT_TRUE(reading) << "the keyboard read never started";
  pty.pump(50);
  EXPECT_EQ(read_waiting(ends[0]), title);
  pty.type(kDropFile);
  const int status = testing::wait_for_child(pid, pty);
  close(ends[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(node.read("DOOR.SYS").substr(0, 7), "COM2:\r\n");
}

struct DrainCase {
  const char* name;
  bool drains;  // once the program waits; else never
  // Sent once the program waits, before the drain: a board ending the run.
  // The signal waits until the bytes written so far are counted, and the
  // handler writes the rest, so that no byte is lost or repeated.
  int signal_number = 0;
};

void PrintTo(const DrainCase& c, std::ostream* out) { *out << c.name; }

class NonBlockingPipeTest : public ::testing::TestWithParam<DrainCase> {};

TEST_P(NonBlockingPipeTest, NearlyFullPipeGetsEverythingOrEndsInBoundedTime) {
  const DrainCase c = GetParam();
  ScopedTempDir node;
  write_node_without_drop_file(node);
  const std::string expected = output_to_a_plain_pipe(node);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
  // Room for a part of the first write only.
  const std::string filler = fill_pipe(ends[1], 50);
  const auto start = Clock::now();
  const pid_t pid = testing::start_program(node.path(), {"doorweft.cfg"}, ends[1]);
  close(ends[1]);
  std::string output;
  if (c.drains) {
    // Once the program waits for room, not before.
    EXPECT_TRUE(testing::eventually([&] { return testing::asleep(pid); })) << "the program never waited";
    if (c.signal_number != 0) kill(pid, c.signal_number);
    output = read_to_end(ends[0], 10000);
  }
  int status = 0;
  EXPECT_TRUE(testing::wait_for_program(pid, 3 * kOutputTimeoutMillis, status));
  const auto took = Clock::now() - start;
  close(ends[0]);
  if (c.signal_number != 0) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  if (c.drains) {
    // Only the part after the filler, should it differ.
    EXPECT_EQ(output.substr(0, filler.size()), filler);
    EXPECT_EQ(output.substr(std::min(filler.size(), output.size())), expected);
  } else {
    // The bound, once, and not for every write after it.
    EXPECT_GE(took, kOutputTimeout);
    EXPECT_LT(took, 2 * kOutputTimeout);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, NonBlockingPipeTest,
                         ::testing::Values(DrainCase{"DrainedLate", true}, DrainCase{"NeverDrained", false},
                                           DrainCase{"EndedBySignalThenDrained", true, SIGTERM}),
                         [](const ::testing::TestParamInfo<DrainCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(NonBlockingTerminal, FullTerminalGetsTheWholeScreenAndItsRestore) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  ScopedTempDir node;
  write_node_without_drop_file(node);
  // Nobody reads the terminal until the program has met a full one.
  pty.fill_output();
  const pid_t pid = testing::start_program_on_pty(pty, {node.path(), {"doorweft.cfg"}, -1, true});
  EXPECT_TRUE(testing::eventually([&] { return testing::asleep(pid); })) << "the run never waited for room";
  const int status = testing::wait_for_child(pid, pty);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // What the program wrote, after the zero bytes that filled the terminal.
  const std::string drawn = pty.received.substr(std::min(pty.received.find_first_not_of('\0'), pty.received.size()));
  testing::TerminalEmulator terminal(25, 80);
  terminal.feed(drawn);
  EXPECT_TRUE(terminal.strays().empty()) << terminal.strays().front();
  EXPECT_EQ(terminal.row_text(1), std::u32string(80, U'='));
  EXPECT_EQ(terminal.row_text(17), std::u32string(80, U'='));
  EXPECT_EQ(terminal.row_text(18).substr(0, 4), U"*** ");
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_TRUE(terminal.pen_is_default());
  EXPECT_EQ(terminal.cursor_row(), 19);
}

// A blocking standard output that is full and never read, as the end of
// the run finds it after DOOR.SYS is written: the held screen waits for it
// within the bound, and the run ends with the caller written.
TEST(BlockingOutput, FullPipeNeverReadEndsTheRunWithinTheBound) {
  ScopedTempDir node;
  testing::write_node(node);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  testing::fill_pipe(ends[1], /*blocking=*/true);
  const auto start = Clock::now();
  const pid_t pid = testing::start_program(node.path(), {"doorweft.cfg"}, ends[1]);
  close(ends[1]);
  int status = 0;
  EXPECT_TRUE(testing::wait_for_program(pid, 3 * kOutputTimeoutMillis, status)) << "the run waited on its reader";
  const auto took = Clock::now() - start;
  close(ends[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GE(took, kOutputTimeout);
  EXPECT_EQ(node.read("DOOR.SYS").substr(0, 7), "COM2:\r\n");
}

// A terminal whose output was stopped (XOFF) and never started again: the
// drawing waits for it within the bound, the run ends, and the terminal's
// settings are put back.
TEST(BlockingOutput, StoppedTerminalEndsTheRunWithinTheBound) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  ScopedTempDir node;
  testing::write_node(node);
  tcflow(pty.slave(), TCOOFF);
  const auto start = Clock::now();
  const pid_t pid = testing::start_program_on_pty(pty, {node.path(), {"doorweft.cfg"}});
  int status = 0;
  EXPECT_TRUE(testing::wait_for_program(pid, 3 * kOutputTimeoutMillis, status)) << "the run waited on the terminal";
  const auto took = Clock::now() - start;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GE(took, kOutputTimeout);
  EXPECT_EQ(node.read("DOOR.SYS").substr(0, 7), "COM2:\r\n");
  tcflow(pty.slave(), TCOON);
  EXPECT_NE(pty.settings().c_lflag & ECHO, 0u);
}

}  // namespace
}  // namespace doorweft
