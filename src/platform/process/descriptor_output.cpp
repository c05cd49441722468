#include "platform/process/descriptor_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace doorweft {
namespace {

enum class Room { Ready, TimedOut, Stopped };

// Waits until the descriptor has room: a write after a wait that a signal
// cut short could block. Any failure of poll is the write's to report.
Room wait_for_room(int fd, const OutputDeadline& deadline, const HandlerFlag* stop) {
  for (;;) {
    if (stop != nullptr && *stop != 0) return Room::Stopped;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.end() - WaitClock::now());
    if (left.count() <= 0) return Room::TimedOut;
    pollfd waiting{fd, POLLOUT, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (ready == 0) return Room::TimedOut;
    if (ready > 0 || errno != EINTR) return Room::Ready;
  }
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

std::size_t most_at_once(int fd, Kind kind, OutputPieces pieces) {
  if (kind == Kind::Pipe) return PIPE_BUF;
  // One with less room than we write would hold us in write(2) until
  // someone reads.
  if (kind == Kind::Other && pieces == OutputPieces::NeverBlock && is_blocking(fd)) return 1;
  return SIZE_MAX;
}

// SIGPIPE is ignored for the whole run (see signals.h): a reader that has
// gone away gives EPIPE here.
ssize_t write_some(int fd, Kind kind, const char* bytes, std::size_t count) {
  if (kind == Kind::Socket) return send(fd, bytes, count, MSG_DONTWAIT);
  return write(fd, bytes, count);
}

}  // namespace

bool is_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

OutputResult write_output(int fd, const void* bytes, std::size_t size, std::size_t& done, OutputDeadline& deadline,
                          OutputPieces pieces, const HandlerFlag* stop) {
  const char* const from = static_cast<const char*>(bytes);
  const Kind kind = kind_of(fd);
  const std::size_t most = most_at_once(fd, kind, pieces);
  const bool waits = kind != Kind::NeverWaits;
  while (done < size) {
    if (stop != nullptr && *stop != 0) return {.end = OutputEnd::Interrupted};
    if (waits) {
      const Room room = wait_for_room(fd, deadline, stop);
      if (room == Room::TimedOut) return {.end = OutputEnd::TimedOut};
      if (room == Room::Stopped) return {.end = OutputEnd::Interrupted};
    }
    const ssize_t written = write_some(fd, kind, from + done, std::min(size - done, most));
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      deadline.byte_taken();
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      // Polled already unless the kind never waits.
      if (waits) continue;
      const Room room = wait_for_room(fd, deadline, stop);
      if (room == Room::Ready) continue;
      return {.end = room == Room::TimedOut ? OutputEnd::TimedOut : OutputEnd::Interrupted};
    }
    return {.end = OutputEnd::Refused, .host_errno = written < 0 ? errno : 0};
  }
  return {};
}

}  // namespace doorweft
