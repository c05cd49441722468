// PosixDos: the file services on Linux.
//
// Drive C: is the host's root directory and the only drive; it is the default
// drive and its current directory is the working directory, each component in
// its DOS form (a-z upper-cased, a dot before the ninth byte of a dot-less
// name). A full name is resolved one component at a time: an entry spelled
// exactly as the component wins, then one spelled in lower case, else the
// first entry (in byte order) that equals it without regard to a-z case or
// whose DOS form equals it. A file
// that is created gets its last component in lower case ("door.sys"). A name
// on any other drive gives error 3.
//
// Host errors become DOS answers as follows (critical errors go to the
// handler with the DOS extended error 19 + their number):
//
//   host error                          DOS answer
//   ENOENT (last component)             2 file not found
//   ENOENT (a directory), ENOTDIR,
//     ENAMETOOLONG, ELOOP               3 path not found
//   EMFILE, ENFILE                      4 no free handle
//   EACCES (a directory that may not be
//     searched included), EPERM, EISDIR 5 access denied
//   a flock() lock of another holder,
//     ETXTBSY, EBUSY                    5, extended error 32 sharing violation
//   an fcntl() lock of another process,
//     EAGAIN at open                    5, extended error 33 lock violation
//   ENOSPC, EDQUOT at creation          5, extended error 82 no directory entry
//   ENOSPC, EFBIG while writing a file  a short write (the bytes really written)
//   EBADF                               6 invalid handle
//   anything else                       31 general failure
//   EROFS                               critical 0 write-protected (a disk)
//   ENXIO, ENODEV, a missing device     critical 1 unit not recognised
//   ENOMEDIUM                           critical 2 not ready (a disk)
//   output not accepted in time         critical 2 not ready (a device)
//   EMEDIUMTYPE                         critical 7 media type not recognised
//   ENOSPC on a device                  critical 9 out of paper
//   EIO, EPIPE while writing            critical 10 write fault
//   EIO while reading                   critical 11 read fault
//   EIO otherwise                       critical 12 general failure
//
// With no critical-error handler installed, a critical error fails the call
// with error 83, as a "fail" answer would.
//
// Devices: KYBD: reads the controlling terminal, else standard input; CONS:
// writes to standard output; COM1:/COM2: are /dev/ttyS0 and /dev/ttyS1;
// LPT1: to LPT3: are /dev/lp0 to /dev/lp2. Output to anything but a regular
// file waits at most output_timeout for the device. Raw mode on a terminal
// turns off echo and line editing; the settings before it come back when the
// handle closes and are kept in the terminal-settings table for a signal
// handler.
#ifndef DOORWEFT_PLATFORM_POSIX_DOS_H_
#define DOORWEFT_PLATFORM_POSIX_DOS_H_

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <map>
#include <string>

#include "platform/dos.h"

namespace doorweft {

struct PosixDevicePaths {
  std::string keyboard = "/dev/tty";
  int keyboard_fallback_fd = 0;
  int console_fd = 1;
  std::array<std::string, 2> serial{"/dev/ttyS0", "/dev/ttyS1"};
  std::array<std::string, 3> printer{"/dev/lp0", "/dev/lp1", "/dev/lp2"};
  std::chrono::milliseconds output_timeout{5000};
};

enum class HostCall { Open, Create, Read, Write, Close };

// The DOS answer to a host error: an error number with its extended error, or
// a critical error (critical >= 0).
struct HostFailure {
  int error = 0;
  int extended = 0;
  int critical = -1;
};

HostFailure dos_failure_for(int host_errno, HostCall call, bool on_disk);

class PosixDos final : public Dos {
 public:
  PosixDos();
  explicit PosixDos(PosixDevicePaths paths);
  // Releases the handles still open.
  ~PosixDos() override;
  PosixDos(const PosixDos&) = delete;
  PosixDos& operator=(const PosixDos&) = delete;

  DosVersion version() override { return {5, 0}; }
  int default_drive() override { return 2; }
  DosResult<std::string> current_directory(int drive) override;
  DosResult<DosHandle> open(std::string_view name, DosAccess access) override;
  DosResult<DosHandle> create(std::string_view name) override;
  DosResult<Done> close(DosHandle handle) override;
  void abandon(DosHandle handle) noexcept override;
  DosResult<std::size_t> read(DosHandle handle, std::span<unsigned char> into) override;
  DosResult<std::size_t> write(DosHandle handle, std::span<const unsigned char> bytes) override;
  DosResult<std::uint16_t> device_information(DosHandle handle) override;
  DosResult<Done> set_device_information(DosHandle handle, std::uint16_t information) override;
  int extended_error() override { return extended_; }
  // The host keeps its own buffers coherent: there is nothing to reset.
  void disk_reset() override {}
  void set_critical_error_handler(CriticalErrorHandler* handler) override { handler_ = handler; }
  DosResult<DosHandle> open_device(HostDevice device, DosAccess access) override;
  std::optional<FileIdentity> identify(std::string_view name) override;
  std::optional<FileIdentity> identify(DosHandle handle) override;

 private:
  struct OpenHandle {
    int fd = -1;
    bool regular = false;   // a regular file: never waited for
    bool on_disk = false;   // a regular file or a directory
    bool own_description = false;  // ours alone, so it may be non-blocking
    bool raw = false;
    dev_t terminal = 0;
  };
  struct Terminal {
    termios original{};
    int users = 0;
  };

  // The DOS answer for the host error; calls the handler for a critical one.
  int fail(int host_errno, HostCall call, bool on_disk);
  int fail_with(const HostFailure& failure, bool on_disk);
  DosResult<DosHandle> adopt(int fd, bool own_description);
  DosResult<DosHandle> open_path(const std::string& path, int flags, HostCall call);
  DosResult<DosHandle> open_device_path(const std::string& path, DosAccess access);
  OpenHandle* find(DosHandle handle);
  void release(OpenHandle& handle) noexcept;
  bool make_raw(OpenHandle& handle);
  void leave_raw(OpenHandle& handle) noexcept;
  DosResult<std::size_t> write_file(OpenHandle& handle, std::span<const unsigned char> bytes);
  DosResult<std::size_t> write_device(OpenHandle& handle, std::span<const unsigned char> bytes);

  PosixDevicePaths paths_;
  std::map<DosHandle, OpenHandle> handles_;
  std::map<dev_t, Terminal> terminals_;
  CriticalErrorHandler* handler_ = nullptr;
  int extended_ = 0;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_POSIX_DOS_H_
