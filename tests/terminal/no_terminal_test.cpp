// The program where no terminal exists at all, as in CI: no controlling
// terminal, no standard input, standard output a pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screens.h"
#include "support/fake_console_device.h"
#include "support/run_program.h"
#include "support/scoped_temp_dir.h"
#include "support/timeouts.h"

namespace doorweft {
namespace {

struct ProgramRun {
  testing::RunResult result;
  std::chrono::steady_clock::duration took{};
};

// Nothing may wait for a key or a terminal that is not there: such a wait
// would last the whole bound of a wait.
bool waited_for_nothing(const ProgramRun& run) { return run.took < testing::kTimeouts.output; }

ProgramRun run_without_terminal(const std::vector<std::string>& arguments) {
  testing::RunOptions options;
  options.standard_input_closed = true;
  const testing::ScopedTempDir directory;
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run{testing::run_program(directory.path(), arguments, options)};
  run.took = std::chrono::steady_clock::now() - start;
  return run;
}

TEST(NoTerminal, UsageScreenBytesAreExact) {
  const ProgramRun run = run_without_terminal({});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.signal;
  EXPECT_EQ(run.result.output,
            "\a\r\nYou must specify the name of the (*.CFG) file!\r\nEx: DOORWEFT DOORWEFT.CFG\r\n"
            "\r\n\a");
  EXPECT_TRUE(waited_for_nothing(run));
}

TEST(NoTerminal, TitleScreenBytesComeFirst) {
  testing::FakeConsoleDevice reference;
  reference.start_state.output_is_terminal = false;
  Console console(reference);
  console.start_console();
  show_title_screen(console);

  const ProgramRun run = run_without_terminal({"missing.cfg"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.signal;
  EXPECT_EQ(run.result.output.substr(0, reference.standard_output.size()), reference.standard_output);
  EXPECT_EQ(run.result.output.find('\x1b'), std::string::npos);
  EXPECT_TRUE(waited_for_nothing(run));
}

}  // namespace
}  // namespace doorweft
