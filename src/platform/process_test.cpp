// The real process: its standard output.
#include "platform/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/read_to_end.h"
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
  const std::string received = testing::read_to_end(ends[0], 5000, 65536);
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
