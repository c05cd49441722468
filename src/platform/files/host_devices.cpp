/*
 * Opens the host side of a built-in device and writes bytes to it, turning host errors into DOS
 * failures. A device reached by path gets an open file description of its own, while the console,
 * and the keyboard when its path won't open, are copies of descriptors the run was given. Either
 * way the caller gets a new descriptor, which write_to_device can then take for output.
 */
#include "platform/files/host_devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/descriptor_output.h"

namespace doorweft {
namespace {

constexpr HostFailure kUnknownUnit{.critical = critical_error::kUnknownUnit};

OpenedDevice open_device_path(const std::string& path, DosAccess access) {
  const int flags = access == DosAccess::ReadOnly ? O_RDONLY : O_WRONLY;
  // O_NONBLOCK keeps the open itself from hanging: a FIFO without a reader fails at once when
  // opened for writing. O_NOCTTY keeps a serial line from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) return {.fd = fd, .own_description = true};
  const int host_errno = errno;
  if (host_errno == ENOENT || host_errno == ENOTDIR || host_errno == EIO) return {.failure = kUnknownUnit};
  return {.failure = dos_failure_for(host_errno, HostCall::Open, false)};
}

// A copy of a descriptor we were given, sharing its open file description.
OpenedDevice duplicate(int fd) {
  // The copy is numbered 3 or above, so it never fills a closed standard descriptor's place.
  // O_NONBLOCK is not set here, since status flags belong to the shared description and would
  // change for its other users too.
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
      // Any failure to open the keyboard path leads here, not just a missing terminal.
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

DeviceWrite write_to_device(int fd, std::span<const unsigned char> bytes, std::chrono::milliseconds timeout) {
  DeviceWrite result;
  OutputDeadline deadline = OutputDeadline::after_each_byte(timeout);
  const OutputResult written =
      write_output(fd, bytes.data(), bytes.size(), result.written, deadline, OutputPieces::NeverBlock);
  if (written.end == OutputEnd::TimedOut) {
    result.failure = HostFailure{.critical = critical_error::kNotReady};
  } else if (written.end == OutputEnd::Refused && written.host_errno != 0) {
    // A refusal with errno 0 sets no failure, leaving the caller only the count in written to go
    // by.
    result.failure = dos_failure_for(written.host_errno, HostCall::Write, false);
  }
  return result;
}

}  // namespace doorweft
