// Test helper: runs the built program as a board would, in a directory of the
// test's choosing, with no terminal and no standard input.
#ifndef DOORWEFT_TESTS_SUPPORT_RUN_PROGRAM_H_
#define DOORWEFT_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace doorweft::testing {

struct RunOptions {
  // RLIMIT_FSIZE for the child, in bytes; 0 leaves it alone.
  unsigned long file_size_limit = 0;
  // RLIMIT_NOFILE for the child; 0 leaves it alone.
  unsigned long open_files_limit = 0;
  // Standard input and output closed, as a board may start a door.
  bool standard_streams_closed = false;
  // Called with the program's process id as soon as it is started, to feed
  // or signal it; must end by itself. The timeout counts from its return.
  std::function<void(pid_t)> while_running;
  // Standard input closed, as under CI, where there is none at all.
  bool standard_input_closed = false;
  // The child is killed after this, and the test fails.
  int timeout_milliseconds = 30000;
  // Who the program runs as, from a test run as root: a board's user, its
  // group and its supplementary groups. Unset, the test's own.
  struct Identity {
    uid_t user;
    gid_t group;
    std::vector<gid_t> groups;
  };
  std::optional<Identity> identity;
};

struct RunResult {
  int exit_code = -1;     // -1 when the program did not exit normally
  int signal = 0;         // the signal that ended it, if one did
  std::string output;     // everything written on standard output
  std::string errors;     // everything written on standard error
};

// DOORWEFT_BINARY, or the program the environment variable DOORWEFT_PROGRAM
// names (an installed one), behind the launcher prefix of the environment
// variable DOORWEFT_LAUNCHER (an emulator), when one is set: the words of the
// command that starts the program, and the same as one shell-quoted line.
std::vector<std::string> program_command();
std::string program_command_line();
// Whether DOORWEFT_LAUNCHER names an emulator, under which neither the tests
// nor the program keep to a few milliseconds or count CPU time as natively.
bool under_emulator();

// Runs the program of program_command() with the arguments.
// Kills it after a timeout, so a hang fails the test instead of stalling it.
RunResult run_program(const std::filesystem::path& directory, const std::vector<std::string>& args,
                      const RunOptions& options = {});
// The same for any command (its first word looked up on PATH).
RunResult run_command(const std::filesystem::path& directory, const std::vector<std::string>& command,
                      const RunOptions& options = {});

// Starts the program as run_program does, but with standard output on the
// given descriptor, and returns at once; the caller waits for it (see
// wait_for_program).
pid_t start_program(const std::filesystem::path& directory, const std::vector<std::string>& args,
                    int output);
// Waits for a child for up to `millis`, killing it when it is still running
// then; always reaps it. The wait status, and false when it had to be killed.
bool wait_for_program(pid_t pid, int millis, int& status);

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_RUN_PROGRAM_H_
