// Which signals the run takes over: only those still at their default
// action, so that one a board ignores, or handles itself, stays so.
#include "platform/process/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/child_process.h"
#include "support/run_program.h"
#include "support/scoped_temp_dir.h"
#include "support/timeouts.h"

namespace doorweft {
namespace {

enum class Before { Default, Ignored, TheirHandler };

struct TakeoverCase {
  const char* name;
  int signal_number;
  Before before;
};

void PrintTo(const TakeoverCase& c, std::ostream* out) { *out << c.name; }

volatile sig_atomic_t their_handler_ran = 0;

class SignalTakeoverTest : public ::testing::TestWithParam<TakeoverCase> {};

// Our handler empties the files open for writing before it ends the run; the
// default action, which also ends it by the same signal, does not.
TEST_P(SignalTakeoverTest, OnlyADefaultActionIsTakenOver) {
  const TakeoverCase c = GetParam();
  const testing::ScopedTempDir dir;
  const std::string path = dir.write("DOOR.SYS", "previous caller\r\n").string();
  const pid_t pid = testing::start_child([&] {
    if (c.before == Before::Ignored) signal(c.signal_number, SIG_IGN);
    if (c.before == Before::TheirHandler) signal(c.signal_number, [](int) { their_handler_ran = 1; });
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return 2;
    ProcessState state(testing::kTimeouts.output);
    install_signal_handlers(state);
    state.files_to_truncate().add(fd);
    raise(c.signal_number);
    return their_handler_ran != 0 ? 4 : 3;
  });
  int status = 0;
  ASSERT_TRUE(testing::wait_for_program(pid, 5000, status));
  switch (c.before) {
    case Before::Default:
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
      EXPECT_EQ(dir.read("DOOR.SYS"), "") << "ended without our handler";
      break;
    case Before::Ignored:
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
      EXPECT_EQ(dir.read("DOOR.SYS"), "previous caller\r\n");
      break;
    case Before::TheirHandler:
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
      EXPECT_EQ(dir.read("DOOR.SYS"), "previous caller\r\n");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTakeoverTest,
    ::testing::Values(TakeoverCase{"User1AtDefault", SIGUSR1, Before::Default},
                      TakeoverCase{"User1Ignored", SIGUSR1, Before::Ignored},
                      TakeoverCase{"User1WithTheirHandler", SIGUSR1, Before::TheirHandler},
                      TakeoverCase{"RealTimeIgnored", SIGRTMIN + 3, Before::Ignored},
                      TakeoverCase{"RealTimeAtDefault", SIGRTMIN + 3, Before::Default}),
    [](const ::testing::TestParamInfo<TakeoverCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace doorweft
