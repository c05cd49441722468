// The real process: its standard output.
#include "platform/process.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/run_program.h"

namespace doorweft {
namespace {

// An interrupted call earlier in the run leaves EINTR in errno; a write that
// succeeds must not be taken for one that was interrupted and sent again.
TEST(PosixProcess, StandardOutputGetsItsBytesOnceWhateverErrnoHeldBefore) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    PosixProcess process;
    errno = EINTR;
    process.write_standard_output("\r\nRequires DOS 2.10 or later");
    _exit(0);
  }
  close(ends[1]);
  std::string received;
  char buffer[4096];
  // Bounded: a writer that repeats itself would never end the stream.
  for (pollfd waiting{ends[0], POLLIN, 0}; received.size() < 65536 && poll(&waiting, 1, 5000) > 0;) {
    const ssize_t got = read(ends[0], buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  EXPECT_TRUE(testing::wait_for_program(pid, 5000, status));
  close(ends[0]);
  EXPECT_EQ(received, "\r\nRequires DOS 2.10 or later");
}

// With standard output closed there is nowhere to say it: the call returns.
TEST(PosixProcess, ClosedStandardOutputDropsTheBytes) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(STDOUT_FILENO);
    PosixProcess().write_standard_output("\r\nRequires DOS 2.10 or later");
    _exit(0);
  }
  int status = 0;
  EXPECT_TRUE(testing::wait_for_program(pid, 5000, status)) << "the write never returned";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace doorweft
