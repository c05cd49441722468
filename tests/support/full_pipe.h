// Test helper: a pipe whose reader never reads, filled to the last byte.
#ifndef DOORWEFT_TESTS_SUPPORT_FULL_PIPE_H_
#define DOORWEFT_TESTS_SUPPORT_FULL_PIPE_H_

#include <fcntl.h>
#include <unistd.h>

namespace doorweft::testing {

// Fills the pipe behind `write_end` with whole pages, so that not even one
// byte more fits, and leaves it blocking or not as asked.
inline void fill_pipe(int write_end, bool blocking) {
  const int flags = fcntl(write_end, F_GETFL);
  fcntl(write_end, F_SETFL, flags | O_NONBLOCK);
  for (char page[4096] = {}; write(write_end, page, sizeof page) > 0;) {
  }
  if (blocking) fcntl(write_end, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_FULL_PIPE_H_
