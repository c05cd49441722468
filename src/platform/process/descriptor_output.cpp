#include "platform/process/descriptor_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace doorweft {
namespace {

// In microseconds: whole milliseconds would let a wait end up to one short
// of its timeout.
std::int64_t now_micros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
}

// Waits until the descriptor has room. False when the deadline passed first;
// true also when a signal cut the wait short, so the caller looks again.
bool wait_for_room(int fd, std::int64_t deadline) {
  const std::int64_t left = deadline - now_micros();
  if (left <= 0) return false;
  pollfd waiting{fd, POLLOUT, 0};
  const int ready = poll(&waiting, 1, static_cast<int>((left + 999) / 1000));
  return ready > 0 || (ready < 0 && errno == EINTR);
}

enum class Kind {
  NeverWaits,  // a regular file or a block device
  Pipe,        // takes up to PIPE_BUF at once whenever poll says it has room
  Socket,      // can be written without waiting, whatever its mode
  Other,       // a terminal or another character device
};

Kind kind_of(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return Kind::Other;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return Kind::NeverWaits;
  if (S_ISFIFO(st.st_mode)) return Kind::Pipe;
  if (S_ISSOCK(st.st_mode)) return Kind::Socket;
  return Kind::Other;
}

ssize_t write_some(int fd, Kind kind, const char* bytes, std::size_t count) {
  if (kind == Kind::Socket) return send(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(fd, bytes, count);
}

// The loop both writers share. `most` bounds each write.
OutputEnd write_within_timeout(int fd, Kind kind, std::size_t most, const char* bytes, std::size_t size,
                               std::size_t& done, std::chrono::milliseconds timeout,
                               const volatile sig_atomic_t* stop) {
  const std::int64_t timeout_micros = std::int64_t{timeout.count()} * 1000;
  std::int64_t deadline = now_micros() + timeout_micros;
  while (done < size) {
    if (stop != nullptr && *stop != 0) return OutputEnd::Interrupted;
    if (kind != Kind::NeverWaits && !wait_for_room(fd, deadline)) return OutputEnd::Lost;
    const ssize_t written = write_some(fd, kind, bytes + done, std::min(size - done, most));
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      deadline = now_micros() + timeout_micros;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // Polled already unless the kind never waits.
    if (written < 0 && errno == EAGAIN && (kind != Kind::NeverWaits || wait_for_room(fd, deadline))) continue;
    return OutputEnd::Lost;
  }
  return OutputEnd::Written;
}

std::size_t most_at_once(Kind kind) { return kind == Kind::Pipe ? PIPE_BUF : SIZE_MAX; }

}  // namespace

bool is_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

OutputEnd write_output(int fd, const char* bytes, std::size_t size, std::size_t& done, std::chrono::milliseconds timeout,
                       const volatile sig_atomic_t* stop) {
  const Kind kind = kind_of(fd);
  return write_within_timeout(fd, kind, most_at_once(kind), bytes, size, done, timeout, stop);
}

void write_output_from_handler(int fd, const char* bytes, std::size_t size, std::chrono::milliseconds timeout) {
  const int saved_errno = errno;
  const Kind kind = kind_of(fd);
  // A blocking terminal with less room than we write would hold us in
  // write(2) until someone reads.
  const std::size_t most = kind == Kind::Other && is_blocking(fd) ? 1 : most_at_once(kind);
  std::size_t done = 0;
  write_within_timeout(fd, kind, most, bytes, size, done, timeout, nullptr);
  errno = saved_errno;
}

}  // namespace doorweft
