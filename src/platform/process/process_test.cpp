// The real process: its standard output.
#include "platform/process/process.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/read_to_end.h"
#include "support/timeouts.h"

namespace doorweft {
namespace {

// Standard output on `fd` (closed when -1) while the object lives.
class StandardOutputOn {
 public:
  explicit StandardOutputOn(int fd) : saved_(dup(STDOUT_FILENO)) {
    if (fd < 0) {
      close(STDOUT_FILENO);
    } else {
      dup2(fd, STDOUT_FILENO);
    }
  }
  ~StandardOutputOn() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StandardOutputOn(const StandardOutputOn&) = delete;
  StandardOutputOn& operator=(const StandardOutputOn&) = delete;

 private:
  int saved_;
};

// An interrupted call earlier in the run leaves EINTR in errno; a write that
// succeeds must not be taken for one that was interrupted and sent again.
TEST(PosixProcess, StandardOutputGetsItsBytesOnceWhateverErrnoHeldBefore) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    const StandardOutputOn redirected(ends[1]);
    errno = EINTR;
    PosixProcess(testing::kTimeouts.output).write_standard_output("\r\nRequires DOS 2.10 or later");
  }
  close(ends[1]);
  const std::string received = testing::read_to_end(ends[0], 5000, 65536);
  close(ends[0]);
  EXPECT_EQ(received, "\r\nRequires DOS 2.10 or later");
}

// With standard output closed there is nowhere to say it: the call returns.
TEST(PosixProcess, ClosedStandardOutputDropsTheBytes) {
  const StandardOutputOn closed(-1);
  errno = 0;
  PosixProcess(testing::kTimeouts.output).write_standard_output("\r\nRequires DOS 2.10 or later");
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace doorweft
