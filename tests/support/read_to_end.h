// Test helper: what a pipe's or a terminal's reader gets until every writer
// has closed, for a bounded time.
#ifndef DOORWEFT_TESTS_SUPPORT_READ_TO_END_H_
#define DOORWEFT_TESTS_SUPPORT_READ_TO_END_H_

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace doorweft::testing {

// Hands each read to `take` until every writer has closed, `millis` have
// passed or `take` gives false.
template <typename Take>
void read_until_closed(int fd, int millis, Take take) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(millis);
  char buffer[4096];
  while (Clock::now() < end) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, 10) <= 0) continue;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return;
    if (got > 0 && !take(std::string_view(buffer, static_cast<std::size_t>(got)))) return;
  }
}

// At most about `limit` bytes: a writer that repeats itself never closes.
inline std::string read_to_end(int fd, int millis, std::size_t limit = std::string::npos) {
  std::string bytes;
  read_until_closed(fd, millis, [&](std::string_view part) {
    bytes.append(part);
    return bytes.size() < limit;
  });
  return bytes;
}

// From a packet pipe (pipe2 with O_DIRECT): a read for each write(2).
inline std::vector<std::string> read_packets(int fd, int millis) {
  std::vector<std::string> packets;
  read_until_closed(fd, millis, [&](std::string_view packet) {
    packets.emplace_back(packet);
    return true;
  });
  return packets;
}

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_READ_TO_END_H_
