// The program where no terminal exists at all, as in CI: no controlling
// terminal, no standard input, standard output a pipe.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screens.h"
#include "support/fake_console_device.h"
#include "support/run_program.h"

namespace doorweft {
namespace {

struct ProgramRun {
  int status = -1;
  std::string output;
  double seconds = 0;
};

ProgramRun run_without_terminal(const std::vector<std::string>& arguments) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // leaves any controlling terminal behind
    close(STDIN_FILENO);
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    std::vector<std::string> command = testing::program_command();
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  ProgramRun run;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  waitpid(pid, &run.status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

TEST(NoTerminal, UsageScreenBytesAreExact) {
  const ProgramRun run = run_without_terminal({});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  EXPECT_EQ(run.output,
            "\a\r\nYou must specify the name of the (*.CFG) file!\r\nEx: DOORWEFT DOORWEFT.CFG\r\n"
            "\r\n\a");
  EXPECT_LT(run.seconds, 1.0);
}

TEST(NoTerminal, TitleScreenBytesComeFirst) {
  testing::FakeConsoleDevice reference;
  reference.start_state.output_is_terminal = false;
  Console console(reference);
  console.start_console();
  show_title_screen(console);

  const ProgramRun run = run_without_terminal({"missing.cfg"});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  EXPECT_EQ(run.output.substr(0, reference.standard_output.size()), reference.standard_output);
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_LT(run.seconds, 1.0);
}

}  // namespace
}  // namespace doorweft
