// Test helper: what a pipe's or a terminal's reader gets until every writer
// has closed, for a bounded time.
#ifndef DOORWEFT_TESTS_SUPPORT_READ_TO_END_H_
#define DOORWEFT_TESTS_SUPPORT_READ_TO_END_H_

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace doorweft::testing {

inline std::string read_to_end(int fd, int millis) {
  using Clock = std::chrono::steady_clock;
  std::string bytes;
  const auto end = Clock::now() + std::chrono::milliseconds(millis);
  char buffer[4096];
  while (Clock::now() < end) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, 10) <= 0) continue;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_READ_TO_END_H_
