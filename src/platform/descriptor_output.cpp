#include "platform/descriptor_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace doorweft {
namespace {

std::int64_t now_millis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Waits until the descriptor has room. False when the deadline passed first;
// true also when a signal cut the wait short, so the caller looks again.
bool wait_for_room(int fd, std::int64_t deadline) {
  const std::int64_t left = deadline - now_millis();
  if (left <= 0) return false;
  pollfd waiting{fd, POLLOUT, 0};
  const int ready = poll(&waiting, 1, static_cast<int>(left));
  return ready > 0 || (ready < 0 && errno == EINTR);
}

bool write_whole_chunks(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return true;
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The loop both writers share. A blocking descriptor that a handler must not
// hang on gets a byte at a time, each after poll(2) says there is room.
OutputEnd write_within_patience(int fd, const char* bytes, std::size_t size, std::size_t& done,
                                const volatile sig_atomic_t* stop, bool byte_after_poll) {
  std::int64_t deadline = now_millis() + kOutputPatienceMillis;
  while (done < size) {
    if (stop != nullptr && *stop != 0) return OutputEnd::Interrupted;
    if (byte_after_poll && !wait_for_room(fd, deadline)) return OutputEnd::Lost;
    const ssize_t written = write(fd, bytes + done, byte_after_poll ? 1 : size - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      deadline = now_millis() + kOutputPatienceMillis;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN && wait_for_room(fd, deadline)) continue;
    return OutputEnd::Lost;
  }
  return OutputEnd::Written;
}

}  // namespace

OutputEnd write_output(int fd, const char* bytes, std::size_t size, std::size_t& done,
                       const volatile sig_atomic_t* stop) {
  return write_within_patience(fd, bytes, size, done, stop, /*byte_after_poll=*/false);
}

void write_output_from_handler(int fd, const char* bytes, std::size_t size) {
  const int saved_errno = errno;
  std::size_t done = 0;
  write_within_patience(fd, bytes, size, done, nullptr, /*byte_after_poll=*/!write_whole_chunks(fd));
  errno = saved_errno;
}

}  // namespace doorweft
