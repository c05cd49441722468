// Held standard output when a signal ends the run: before it is written, and
// while it is being written to a full terminal.
#include "platform/process/held_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/process/descriptor_output.h"
#include "platform/process/signals.h"
#include "support/child_process.h"
#include "support/full_pipe.h"
#include "support/handshake.h"
#include "support/pty.h"
#include "support/read_to_end.h"
#include "support/run_program.h"
#include "support/timeouts.h"

namespace doorweft {
namespace {

using Clock = std::chrono::steady_clock;

using testing::read_to_end;

// A bound short enough for a test, long enough to tell one wait from three.
constexpr int kOutputTimeoutMillis = 600;

// In a child whose standard output is the pipe's write end.
pid_t run_with_output(int write_end, void (*body)(int), int argument) {
  return testing::start_child([=] {
    dup2(write_end, STDOUT_FILENO);
    body(argument);
    return 0;
  });
}

class SignalWhileHeldTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalWhileHeldTest, HeldBytesReachTheReaderBeforeTheSignalEndsTheRun) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = run_with_output(ends[1], [](int signal_number) {
    ProcessState state(testing::kTimeouts.output);
    install_signal_handlers(state);
    HeldOutput output;
    state.set_held_output(&output);
    output.hold("held back\r\n", testing::kTimeouts.output);
    output.hold(std::string(5000, 'h'), testing::kTimeouts.output);
    raise(signal_number);
  }, GetParam());
  close(ends[1]);
  const std::string output = read_to_end(ends[0], 5000);
  close(ends[0]);
  int status = 0;
  EXPECT_TRUE(testing::wait_for_program(pid, 5000, status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
  EXPECT_EQ(output, "held back\r\n" + std::string(5000, 'h'));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileHeldTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGUSR1, SIGXCPU, SIGABRT));

// A standard output left full by a reader that never reads, handed to us
// non-blocking or blocking: the handler gives up after the device bound, and
// the signal still ends the run.
TEST(SignalWithFullOutput, EndsInBoundedTimeWhenNobodyReads) {
  for (const bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    testing::fill_pipe(ends[1], blocking);
    const auto start = Clock::now();
    const pid_t pid = run_with_output(ends[1], [](int signal_number) {
      ProcessState state{std::chrono::milliseconds(kOutputTimeoutMillis)};
      install_signal_handlers(state);
      HeldOutput output;
      state.set_held_output(&output);
      output.hold("held back\r\n", state.output_timeout());
      raise(signal_number);
    }, SIGTERM);
    close(ends[1]);
    int status = 0;
    EXPECT_TRUE(testing::wait_for_program(pid, 10 * kOutputTimeoutMillis, status)) << "the handler never gave up";
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3 * kOutputTimeoutMillis));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    close(ends[0]);
  }
}

// A non-blocking standard output that takes no more bytes is waited for once:
// once its rest is given up, later output is dropped at once, not waited for
// at every release.
TEST(HeldOutput, FullOutputIsWaitedForOnceNotAtEveryRelease) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  testing::fill_pipe(ends[1], /*blocking=*/false);
  const auto start = Clock::now();
  HeldOutput held(ends[1]);
  for (int i = 0; i < 3; ++i) {
    held.hold("more\r\n", std::chrono::milliseconds(kOutputTimeoutMillis));
    held.release(std::chrono::milliseconds(kOutputTimeoutMillis));
  }
  close(ends[1]);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kOutputTimeoutMillis));
  EXPECT_LT(waited, std::chrono::milliseconds(3 * kOutputTimeoutMillis));
  close(ends[0]);
}

struct FullCase {
  const char* name;
  bool non_blocking;
  int signal_number;
};

void PrintTo(const FullCase& c, std::ostream* out) { *out << c.name; }

class SignalWhileReleasingTest : public ::testing::TestWithParam<FullCase> {};

// Standard output is a full terminal nobody reads. The reader takes a little
// before the write of what is held starts, so that the write gets part of the
// way and then waits (a blocking one in write(2), a non-blocking one for
// room) when the signal comes. Every byte arrives once, in order, and the
// signal ends the run.
TEST_P(SignalWhileReleasingTest, NoByteIsRepeatedOrLost) {
  testing::Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const std::string filler(pty.fill_output(), '\0');
  const auto queued = [&pty] {
    int waiting = 0;
    return ioctl(pty.master(), FIONREAD, &waiting) == 0 ? waiting : -1;
  };
  const int full = queued();
  if (!GetParam().non_blocking) fcntl(pty.slave(), F_SETFL, fcntl(pty.slave(), F_GETFL) & ~O_NONBLOCK);
  std::string output;
  char part[2500];
  for (std::size_t got = 0; got < sizeof part;) {
    const ssize_t n = read(pty.master(), part + got, sizeof part - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  output.append(part, sizeof part);
  static std::string held;
  held.clear();
  for (int i = 0; held.size() < 4000; ++i) held += std::to_string(i) + " ";
  const pid_t pid = run_with_output(pty.slave(), [](int signal_number) {
    signal(signal_number, SIG_DFL);  // a signal ignored from the start stays ignored
    ProcessState state(testing::kTimeouts.output);
    install_signal_handlers(state);
    HeldOutput standard_output;
    state.set_held_output(&standard_output);
    standard_output.hold(held, testing::kTimeouts.output);
    standard_output.release(testing::kTimeouts.output);
    _exit(3);  // not reached: the signal comes first
  }, GetParam().signal_number);
  // The signal comes once the write has filled the room, however slow the
  // machine: part of what is held is out, the rest still waits.
  for (const auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end && queued() < full;) {
    timespec moment{0, 1'000'000};
    nanosleep(&moment, nullptr);
  }
  EXPECT_GE(queued(), full) << "the held bytes never filled the room";
  // And the writer waits for more room.
  EXPECT_TRUE(testing::eventually([&] { return testing::asleep(pid); }, std::chrono::seconds(5)))
      << "the writer never waited for room";
  kill(pid, GetParam().signal_number);
  int status = 0;
  for (auto end = Clock::now() + std::chrono::seconds(8);
       Clock::now() < end && waitpid(pid, &status, WNOHANG) == 0;) {
    pty.pump(10);
  }
  EXPECT_TRUE(testing::wait_for_program(pid, 1000, status));
  pty.pump(50);
  output += pty.received;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal_number) << status;
  EXPECT_EQ(output.size(), filler.size() + held.size());
  EXPECT_TRUE(output == filler + held);
}

INSTANTIATE_TEST_SUITE_P(Terminals, SignalWhileReleasingTest,
                         ::testing::Values(FullCase{"NonBlocking", true, SIGTERM},
                                           FullCase{"Blocking", false, SIGTERM},
                                           FullCase{"BlockingHangUp", false, SIGHUP}),
                         [](const ::testing::TestParamInfo<FullCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace doorweft
