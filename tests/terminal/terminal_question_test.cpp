// The program on a terminal that would answer a cursor-position question
// late, or never: no answer may reach the screen or the shell, keys typed
// ahead stay for the shell, and the run is not held up.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "support/pty.h"
#include "support/node_files.h"
#include "support/scoped_temp_dir.h"
#include "support/terminal_emulator.h"

namespace doorweft {
namespace {

using namespace std::chrono_literals;
using testing::Pty;

struct LateCase {
  const char* name;
  std::chrono::milliseconds answer_after;  // negative: never
  std::chrono::milliseconds interrupt_after;  // zero: the run is not interrupted
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class LateAnswerTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateAnswerTest, NothingReachesTheScreenOrTheShellAndTypedKeysStay) {
  const LateCase c = GetParam();
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  pty.answer_after(c.answer_after);
  testing::ScopedTempDir node;
  testing::write_node(node);
  pty.type("echo typed\r");
  // The terminal echoes what is typed on its own time: wait for it, so that
  // it comes before the program's drawing as it would from a person.
  ASSERT_TRUE(pty.pump_until([&pty] { return pty.received.find("echo typed") != std::string::npos; }, 5000));

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = testing::start_program_on_pty(pty, {node.path(), {"doorweft.cfg"}});
  if (c.interrupt_after.count() > 0) {
    pty.pump(static_cast<int>(c.interrupt_after.count()));
    kill(pid, SIGINT);
  }
  const int status = testing::wait_for_child(pid, pty);
  const auto took = std::chrono::steady_clock::now() - start;
  // Past the moment an answer to a question would have come.
  pty.pump(static_cast<int>(std::max(c.answer_after, 0ms).count()) + 200);

  EXPECT_FALSE(pty.asked());
  EXPECT_NE(pty.settings().c_lflag & ECHO, 0u);
  EXPECT_NE(pty.settings().c_lflag & ICANON, 0u);
  EXPECT_EQ(pty.unread(), "echo typed\n");
  testing::TerminalEmulator terminal(25, 80);
  terminal.feed(pty.received);
  EXPECT_TRUE(terminal.strays().empty()) << terminal.strays().front();
  if (c.interrupt_after.count() == 0) {
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(took, 1s);
    EXPECT_EQ(terminal.row_text(1), std::u32string(80, U'='));
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(node.read("DOOR.SYS").substr(0, 7), "COM2:\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, LateAnswerTest,
    ::testing::Values(LateCase{"After400ms", 400ms, 0ms}, LateCase{"After1500ms", 1500ms, 0ms},
                      LateCase{"Never", -1ms, 0ms},
                      LateCase{"InterruptedBeforeTheAnswer", 50ms, 20ms}),
    [](const ::testing::TestParamInfo<LateCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace doorweft
