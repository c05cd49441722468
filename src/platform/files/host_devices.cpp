#include "platform/files/host_devices.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace doorweft {
namespace {

constexpr HostFailure kUnknownUnit{.critical = critical_error::kUnknownUnit};

// A device whose reader has gone must give EPIPE, not end the program.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHeld() {
    if (!was_pending_) {
      const timespec no_wait{};
      while (sigtimedwait(&pipe_, nullptr, &no_wait) == SIGPIPE) {
      }
    }
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool was_pending_ = false;
};

OpenedDevice open_device_path(const std::string& path, DosAccess access) {
  const int flags = access == DosAccess::ReadOnly ? O_RDONLY : O_WRONLY;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) return {.fd = fd, .own_description = true};
  const int host_errno = errno;
  if (host_errno == ENOENT || host_errno == ENOTDIR || host_errno == EIO) return {.failure = kUnknownUnit};
  return {.failure = dos_failure_for(host_errno, HostCall::Open, false)};
}

// A copy of a descriptor we were given, sharing its open file description.
OpenedDevice duplicate(int fd) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0) return {.fd = copy, .own_description = false};
  const int host_errno = errno;
  // A standard descriptor that is not open is a device that is not there.
  if (host_errno == EBADF) return {.failure = kUnknownUnit};
  return {.failure = dos_failure_for(host_errno, HostCall::Open, false)};
}

}  // namespace

OpenedDevice open_host_device(const PosixDevicePaths& paths, HostDevice device, DosAccess access) {
  switch (device) {
    case HostDevice::Keyboard: {
      const int fd = ::open(paths.keyboard.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd >= 0) return {.fd = fd, .own_description = true};
      return duplicate(paths.keyboard_fallback_fd);
    }
    case HostDevice::Console: return duplicate(paths.console_fd);
    case HostDevice::Serial1: return open_device_path(paths.serial[0], access);
    case HostDevice::Serial2: return open_device_path(paths.serial[1], access);
    case HostDevice::Printer1: return open_device_path(paths.printer[0], access);
    case HostDevice::Printer2: return open_device_path(paths.printer[1], access);
    case HostDevice::Printer3: return open_device_path(paths.printer[2], access);
  }
  return {.failure = kUnknownUnit};
}

DeviceWrite write_to_device(int fd, bool own_description, std::span<const unsigned char> bytes,
                            std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const SigpipeHeld held;
  DeviceWrite result;
  std::size_t& done = result.written;
  Clock::time_point deadline = Clock::now() + timeout;
  while (done < bytes.size()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd wait{fd, POLLOUT, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      result.failure = HostFailure{.critical = critical_error::kNotReady};
      return result;
    }
    // A descriptor shared with others stays blocking: one byte after a
    // ready poll cannot block.
    const std::size_t chunk = own_description ? bytes.size() - done : 1;
    const ssize_t n = ::write(fd, bytes.data() + done, chunk);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = Clock::now() + timeout;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n == 0) break;
    result.failure = dos_failure_for(errno, HostCall::Write, false);
    return result;
  }
  return result;
}

}  // namespace doorweft
