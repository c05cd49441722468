/*
 * Runs a command in a child process and collects its exit status and what it writes, within a time
 * limit. run_program builds the command line from the environment and hands it to run_command,
 * which creates the pipes, starts the child and polls both pipes until they close or the deadline
 * passes. In the child, become_program sets up descriptors, session, user and limits, and then
 * replaces the process image. start_program takes the same path into the child but returns at
 * once, leaving the wait to wait_for_program.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "support/child_process.h"
#include "support/scoped_temp_dir.h"

namespace doorweft::testing {
namespace {

// Monotonic, so that setting the system clock cannot move a deadline. For example, 12 s and
// 345678901 ns give 12345.
long long now_milliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Runs in the child and never returns: it ends in exec or in _exit, which skips the exit handlers
// and stream buffers inherited from the test. Status 125 means the user could not be switched, 126
// that the directory could not be entered, and 127 that the command could not be started.
[[noreturn]] void become_program(const std::filesystem::path& directory,
                                 std::vector<std::string> command, const RunOptions& options,
                                 int out_fd, int err_fd) {
  const int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, STDIN_FILENO);
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  // The program gets exactly the three standard descriptors.
  for (const int spare : {null_fd, out_fd, err_fd}) {
    // A descriptor numbered 0 to 2 is now a standard stream itself and must stay open.
    if (spare > STDERR_FILENO) close(spare);
  }
  // And none that the test's own runner left open without close-on-exec.
  close_range(STDERR_FILENO + 1, ~0U, 0);
  // Closed only after the dup2 calls, which would open these descriptors again.
  if (options.standard_streams_closed || options.standard_input_closed) close(STDIN_FILENO);
  if (options.standard_streams_closed) close(STDOUT_FILENO);
  // No controlling terminal: the program must behave as under a board or CI.
  setsid();
  if (options.identity) {
    const RunOptions::Identity& who = *options.identity;
    // Groups before user, since setuid gives up the right to change them.
    if (setgroups(who.groups.size(), who.groups.data()) != 0 || setgid(who.group) != 0 || setuid(who.user) != 0) {
      _exit(125);
    }
  }
  // Entered as the new user, who therefore needs search permission on the directory.
  if (chdir(directory.c_str()) != 0) _exit(126);
  if (options.file_size_limit != 0) {
    const rlimit limit{options.file_size_limit, options.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.open_files_limit != 0) {
    const rlimit limit{options.open_files_limit, options.open_files_limit};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::vector<char*> argv;
  // The pointers refer to the words of `command`, which is a by-value copy because execvp wants
  // writable strings.
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Makes a single read, so that it cannot block after poll has reported data. End of file or an
// error clears `open`; an interrupted read leaves it set for another try.
void drain(int fd, std::string& into, bool& open) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    open = false;
  }
}

}  // namespace

std::vector<std::string> program_command() {
  std::vector<std::string> words;
  if (const char* launcher = std::getenv("DOORWEFT_LAUNCHER")) {
    std::istringstream in(launcher);
    // Splits at white space only; quotes in the variable have no special meaning.
    for (std::string word; in >> word;) words.push_back(word);
  }
  const char* installed = std::getenv("DOORWEFT_PROGRAM");
  // The program is the last word, which run_program relies on when it swaps in a copy.
  words.push_back(installed != nullptr && *installed != '\0' ? installed : DOORWEFT_BINARY);
  return words;
}

bool under_emulator() {
  const char* launcher = std::getenv("DOORWEFT_LAUNCHER");
  return launcher != nullptr && *launcher != '\0';
}

std::string program_command_line() {
  std::string line;
  for (const std::string& word : program_command()) {
    if (!line.empty()) line += ' ';
    line += '\'';
    // A quote inside a word closes the quoting, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'.
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

RunResult run_program(const std::filesystem::path& directory, const std::vector<std::string>& args,
                      const RunOptions& options) {
  std::vector<std::string> command = program_command();
  // Another user may not reach into the build tree (a clone under /root),
  // so that user runs a copy of the program that anyone may read.
  std::optional<ScopedTempDir> reachable;
  // `reachable` is declared outside this block so that the copy outlives run_command, which waits
  // for the child.
  if (options.identity) {
    namespace fs = std::filesystem;
    constexpr fs::perms kAnyoneMayRun = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec;
    reachable.emplace();
    fs::permissions(reachable->path(), kAnyoneMayRun);
    const fs::path copy = reachable->path() / fs::path(command.back()).filename();
    fs::copy_file(command.back(), copy);
    fs::permissions(copy, kAnyoneMayRun);
    command.back() = copy.string();
  }
  command.insert(command.end(), args.begin(), args.end());
  return run_command(directory, command, options);
}

RunResult run_command(const std::filesystem::path& directory, const std::vector<std::string>& command,
                      const RunOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  ChildProcess child([&]() -> int {
    close(out_pipe[0]);
    close(err_pipe[0]);
    become_program(directory, command, options, out_pipe[1], err_pipe[1]);
  });
  // While the parent held these write ends, the reads below would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Nothing is read until this returns, so a program that fills a pipe meanwhile blocks.
  if (options.while_running) options.while_running(child.pid());

  RunResult result;
  bool out_open = true;
  bool err_open = true;
  const long long deadline = now_milliseconds() + options.timeout_milliseconds;
  // Both pipes are watched together: reading one to its end first could leave the child stuck on
  // the other, full one.
  while (out_open || err_open) {
    const long long left = deadline - now_milliseconds();
    if (left <= 0) break;
    // A closed pipe is left out, so the loop waits instead of spinning on it.
    pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                     {err_open ? err_pipe[0] : -1, POLLIN, 0}};
    // After an interruption revents is still 0 for both, so the loop just goes round with the time
    // left.
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP))) drain(out_pipe[0], result.output, out_open);
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP))) drain(err_pipe[0], result.errors, err_open);
  }
  // Both pipes closed does not mean the child ended: the wait is bounded too.
  const int status = child.wait(std::chrono::milliseconds(std::max(0LL, deadline - now_milliseconds())));
  close(out_pipe[0]);
  close(err_pipe[0]);
  // Only one of these two applies; the other field keeps its default.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

pid_t start_program(const std::filesystem::path& directory, const std::vector<std::string>& args,
                    int output) {
  std::vector<std::string> command = program_command();
  command.insert(command.end(), args.begin(), args.end());
  // become_program gets default options here, so no limits or user change apply, and standard
  // error is discarded.
  return start_child([&]() -> int {
    const int err_fd = open("/dev/null", O_WRONLY);
    become_program(directory, command, {}, output, err_fd);
  });
}

bool wait_for_program(pid_t pid, int millis, int& status) {
  return reap_child(pid, std::chrono::milliseconds(millis), status);
}

}  // namespace doorweft::testing
