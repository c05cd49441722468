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

namespace doorweft {
namespace {

struct ProgramRun {
  testing::RunResult result;
  double seconds = 0;
};

// Runs the program in a fresh, empty directory that lasts until this function returns, so a
// configuration name passed by a test finds no file there. The measured time includes starting the
// process.
ProgramRun run_without_terminal(const std::vector<std::string>& arguments) {
  testing::RunOptions options;
  options.standard_input_closed = true;
  const testing::ScopedTempDir directory;
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run{testing::run_program(directory.path(), arguments, options)};
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

TEST(NoTerminal, UsageScreenBytesAreExact) {
  const ProgramRun run = run_without_terminal({});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.signal;
  // The whole output is compared, including the bell at each end.
  EXPECT_EQ(run.result.output,
            "\a\r\nYou must specify the name of the (*.CFG) file!\r\nEx: DOORWEFT DOORWEFT.CFG\r\n"
            "\r\n\a");
  EXPECT_LT(run.seconds, 1.0);
}

TEST(NoTerminal, TitleScreenBytesComeFirst) {
  // The expected bytes come from drawing the title in this process on a fake device that reports
  // its output as no terminal.
  testing::FakeConsoleDevice reference;
  reference.start_state.output_is_terminal = false;
  Console console(reference);
  console.start_console();
  show_title_screen(console);

  const ProgramRun run = run_without_terminal({"missing.cfg"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.signal;
  // Only the beginning is compared, since more output may follow the title.
  EXPECT_EQ(run.result.output.substr(0, reference.standard_output.size()), reference.standard_output);
  // Covers the whole output, so text after the title must be free of escape sequences too.
  EXPECT_EQ(run.result.output.find('\x1b'), std::string::npos);
  EXPECT_LT(run.seconds, 1.0);
}

}  // namespace
}  // namespace doorweft
