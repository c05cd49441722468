// PosixDos: the file services on Linux. It only dispatches: names are
// resolved by host_names, host errors answered by posix_error_table, others'
// locks found by file_locks, devices reached by host_devices and raw mode
// kept by terminal_modes.
//
// Drive C: is the only drive; it is the default drive and its current
// directory is the working directory, each component in its DOS form (a-z
// upper-cased, a dot before the ninth byte of a dot-less name).
#ifndef DOORWEFT_PLATFORM_FILES_POSIX_DOS_H_
#define DOORWEFT_PLATFORM_FILES_POSIX_DOS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/dos.h"
#include "platform/files/file_locks.h"
#include "platform/files/host_devices.h"
#include "platform/files/host_names.h"
#include "platform/process/timeouts.h"
#include "platform/files/posix_error_table.h"
#include "platform/process/signals.h"
#include "platform/files/terminal_modes.h"

namespace doorweft {

class PosixDos final : public Dos {
 public:
  // The run's state records the files to truncate and the terminal settings
  // to restore. The timeouts bound the waits for locks, for input from a
  // pipe or a device that is not a terminal (a FIFO's first writer
  // included) and for output to a device.
  PosixDos(ProcessState& state, const Timeouts& timeouts, PosixDevicePaths paths = {});
  // Releases the handles still open.
  ~PosixDos() override;
  PosixDos(const PosixDos&) = delete;
  PosixDos& operator=(const PosixDos&) = delete;

  DosVersion version() override { return {5, 0}; }
  int default_drive() override { return 2; }
  DosResult<std::string> current_directory(int drive) override;
  DosResult<DosHandle> open(const DosName& name, DosAccess access) override;
  DosResult<DosHandle> create(const DosName& name) override;
  DosResult<void> close(DosHandle handle) override;
  void abandon(DosHandle handle) noexcept override;
  DosRead read(DosHandle handle, std::span<unsigned char> into) override;
  DosResult<std::size_t> write(DosHandle handle, std::span<const unsigned char> bytes) override;
  DosResult<std::uint16_t> device_information(DosHandle handle) override;
  DosResult<void> set_device_information(DosHandle handle, std::uint16_t information) override;
  int extended_error() override { return extended_; }
  // The host keeps its own buffers coherent: there is nothing to reset.
  void disk_reset() override {}
  void set_critical_error_handler(CriticalErrorHandler* handler) override { handler_ = handler; }
  void set_wait_handler(WaitHandler* handler) override { wait_handler_ = handler; }
  DosResult<DosHandle> open_device(HostDevice device, DosAccess access) override;
  std::optional<FileIdentity> identify(const DosName& name) override;
  std::optional<FileIdentity> identify(DosHandle handle) override;
  DosResult<void> empty_existing(const DosName& name) override;

 private:
  struct OpenHandle {
    int fd = -1;
    bool regular = false;   // a regular file: never waited for
    bool character_device = false;
    FileIdentity identity;  // the host file, for the same-file rule
    bool on_disk = false;   // a regular file or a directory
    bool own_description = false;  // ours alone, so it may be non-blocking
    bool raw = false;
    dev_t terminal = 0;
    bool truncate_on_signal = false;  // open for writing: truncated if a signal ends the run
    bool write_lock = false;          // ours to write until closed
    bool input_timeout = false;  // reads wait within the input timeout: a pipe or device, no terminal
    bool fifo = false;           // its first read waits for a writer
    bool at_start = true;        // no byte read or written since the open
  };

  // The DOS answer for the host error; calls the handler for a critical one.
  int fail(int host_errno, HostCall call, bool on_disk);
  int fail_with(const HostFailure& failure, bool on_disk);
  DosResult<DosHandle> adopt(int fd, bool own_description, struct stat* status = nullptr);
  DosResult<DosHandle> open_path(const ResolvedName& resolved, int flags, HostCall call,
                                 struct stat* created = nullptr);
  DosResult<DosHandle> truncate_on_signal(DosResult<DosHandle> opened);
  OpenHandle* find(DosHandle handle);
  int release(OpenHandle& handle) noexcept;
  void leave_raw(OpenHandle& handle) noexcept;
  void before_waiting();
  DosResult<std::size_t> write_file(OpenHandle& handle, std::span<const unsigned char> bytes);

  ProcessState& state_;
  const Timeouts timeouts_;
  PosixDevicePaths paths_;
  LockWait lock_wait_;
  std::map<DosHandle, OpenHandle> handles_;
  TerminalModes terminal_modes_{state_.terminal_settings()};
  CriticalErrorHandler* handler_ = nullptr;
  WaitHandler* wait_handler_ = nullptr;
  int extended_ = 0;
  std::optional<std::string> working_directory_;
  HostNames host_names_;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_FILES_POSIX_DOS_H_
