// What an ending signal's handler writes to the terminal: the latest
// restore bytes, and nothing once they were cleared at the end of the run.
#include "platform/process/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/read_to_end.h"
#include "support/run_program.h"
#include "support/timeouts.h"

namespace doorweft {
namespace {

struct RestoreBytesCase {
  const char* name;
  std::vector<const char*> set;  // each set in turn
  bool cleared;
  std::string written;
};

void PrintTo(const RestoreBytesCase& c, std::ostream* out) { *out << c.name; }

class SignalRestoreBytesTest : public ::testing::TestWithParam<RestoreBytesCase> {};

// A child that writes to ends[1] with the ending signals handled: `body` sets
// the restore bytes of the state it gets and must end by a signal. The
// parent keeps the read end.
template <typename Body>
pid_t start_handled_child(const int (&ends)[2], Body body) {
  const pid_t pid = testing::start_child([&] {
    close(ends[0]);
    ProcessState state(testing::kTimeouts.output);
    install_signal_handlers(state);
    body(state);
    return 3;  // not reached
  });
  close(ends[1]);
  return pid;
}

TEST_P(SignalRestoreBytesTest, HandlerWritesTheLatestBytesUnlessCleared) {
  const RestoreBytesCase c = GetParam();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = start_handled_child(ends, [&](ProcessState& state) {
    for (const char* bytes : c.set) state.set_restore_bytes(ends[1], bytes);
    if (c.cleared) state.clear_restore_bytes();
    raise(SIGTERM);
  });
  const std::string written = testing::read_to_end(ends[0], 5000);
  close(ends[0]);
  int status = 0;
  EXPECT_TRUE(testing::wait_for_program(pid, 5000, status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(written, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, SignalRestoreBytesTest,
    ::testing::Values(RestoreBytesCase{"Once", {"\x1b[?25h"}, false, "\x1b[?25h"},
                      RestoreBytesCase{"ThreeTimes", {"first", "second", "third"}, false, "third"},
                      RestoreBytesCase{"Cleared", {"first", "second"}, true, ""}),
    [](const ::testing::TestParamInfo<RestoreBytesCase>& p) { return std::string(p.param.name); });

// A signal may come while the restore bytes are being replaced: the handler writes
// the old bytes or the new ones whole, never a mix of the two. The two differ
// in length, so that a length written ahead of its bytes shows too.
TEST(SignalRestoreBytes, SignalDuringAReplacementWritesOneWholeSet) {
  static const std::string first(200, 'a');
  static const std::string second(100, 'b');
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = start_handled_child(ends, [&](ProcessState& state) {
      state.set_restore_bytes(ends[1], second);  // there is one before the signal can come
      if (write(ends[1], "r", 1) != 1) _exit(4);
      for (;;) {
        state.set_restore_bytes(ends[1], first);
        state.set_restore_bytes(ends[1], second);
      }
    });
    char ready = 0;
    ASSERT_EQ(read(ends[0], &ready, 1), 1);
    const timespec pause{0, (1 + trial % 4) * 1'000'000L};
    nanosleep(&pause, nullptr);
    kill(pid, SIGTERM);
    const std::string written = testing::read_to_end(ends[0], 5000);
    close(ends[0]);
    int status = 0;
    EXPECT_TRUE(testing::wait_for_program(pid, 5000, status));
    EXPECT_TRUE(written == first || written == second) << written;
  }
}

// A descriptor handed over non-blocking cannot hold the handler, so it gets
// the bytes in one write rather than one byte after each poll.
TEST(SignalRestoreBytes, NonBlockingPipeGetsTheBytesInOneWrite) {
  // A packet pipe: every write(2) arrives as a read of its own.
  int ends[2];
  if (pipe2(ends, O_DIRECT | O_NONBLOCK) != 0) GTEST_SKIP() << "no packet pipes here";
  const pid_t pid = start_handled_child(ends, [&](ProcessState& state) {
    state.set_restore_bytes(ends[1], "\x1b[0m\x1b[?25h");
    raise(SIGTERM);
  });
  const std::vector<std::string> writes = testing::read_packets(ends[0], 5000);
  close(ends[0]);
  int status = 0;
  EXPECT_TRUE(testing::wait_for_program(pid, 5000, status));
  EXPECT_EQ(writes, std::vector<std::string>{"\x1b[0m\x1b[?25h"});
}

}  // namespace
}  // namespace doorweft
