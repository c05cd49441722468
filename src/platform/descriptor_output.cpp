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

}  // namespace

OutputEnd write_output(int fd, const char* bytes, std::size_t size, std::size_t& done,
                       const volatile sig_atomic_t* stop) {
  std::int64_t deadline = now_millis() + kOutputPatienceMillis;
  while (done < size) {
    if (stop != nullptr && *stop != 0) return OutputEnd::Interrupted;
    const ssize_t written = write(fd, bytes + done, size - done);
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

void write_output_from_handler(int fd, const char* bytes, std::size_t size) {
  const int saved_errno = errno;
  const bool whole = write_whole_chunks(fd);
  std::int64_t deadline = now_millis() + kOutputPatienceMillis;
  std::size_t done = 0;
  while (done < size) {
    if (!whole && !wait_for_room(fd, deadline)) break;
    const ssize_t written = write(fd, bytes + done, whole ? size - done : 1);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      deadline = now_millis() + kOutputPatienceMillis;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN && wait_for_room(fd, deadline)) continue;
    break;
  }
  errno = saved_errno;
}

}  // namespace doorweft
