// The host devices behind the built-in device names: KYBD: reads the
// controlling terminal, else standard input; CONS: writes to standard output;
// COM1:/COM2: are /dev/ttyS0 and /dev/ttyS1; LPT1: to LPT3: are /dev/lp0 to
// /dev/lp2. Output to anything but a regular file waits for the device
// within the output timeout.
#ifndef DOORWEFT_PLATFORM_FILES_HOST_DEVICES_H_
#define DOORWEFT_PLATFORM_FILES_HOST_DEVICES_H_

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "platform/files/dos.h"
#include "platform/files/posix_error_table.h"

namespace doorweft {

struct PosixDevicePaths {
  std::string keyboard = "/dev/tty";
  int keyboard_fallback_fd = 0;
  int console_fd = 1;
  std::array<std::string, 2> serial{"/dev/ttyS0", "/dev/ttyS1"};
  std::array<std::string, 3> printer{"/dev/lp0", "/dev/lp1", "/dev/lp2"};
};

// A device opened: its descriptor (close-on-exec, non-blocking when the open
// file description is ours alone), or the DOS answer when fd < 0.
struct OpenedDevice {
  int fd = -1;
  bool own_description = false;
  HostFailure failure{};
};

OpenedDevice open_host_device(const PosixDevicePaths& paths, HostDevice device, DosAccess access);

// The count a device accepted, or the DOS answer that stopped it.
struct DeviceWrite {
  std::size_t written = 0;
  std::optional<HostFailure> failure;
};

// Waits for the device at most timeout between two bytes accepted; a
// description shared with others, which stays blocking, gets a byte at a
// time. A reader that has gone away gives a write fault (SIGPIPE is
// ignored for the run).
DeviceWrite write_to_device(int fd, std::span<const unsigned char> bytes, std::chrono::milliseconds timeout);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_FILES_HOST_DEVICES_H_
