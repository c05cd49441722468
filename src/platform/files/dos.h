// Dos: the file services the text-file channels are written against, in the
// numbers of the disk operating system they were designed for. PosixDos
// provides them on Linux; tests use a scriptable fake.
#ifndef DOORWEFT_PLATFORM_FILES_DOS_H_
#define DOORWEFT_PLATFORM_FILES_DOS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace doorweft {

// The error numbers of a failed call that the channels tell apart.
namespace dos_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kNoFreeHandle = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kGeneralFailure = 31;
// A close that could not put the last of the file on the medium.
inline constexpr int kDiskFull = 39;
// Extended errors only: the reason behind an access denied.
inline constexpr int kSharingViolation = 32;
inline constexpr int kLockViolation = 33;
inline constexpr int kNoDirectoryEntry = 82;
// A call whose critical error nobody handled fails with this.
inline constexpr int kCriticalErrorFailed = 83;
}  // namespace dos_error

// Critical (device) error numbers.
namespace critical_error {
inline constexpr int kWriteProtected = 0;
inline constexpr int kUnknownUnit = 1;
inline constexpr int kNotReady = 2;
inline constexpr int kUnknownMedia = 7;
inline constexpr int kOutOfPaper = 9;
inline constexpr int kWriteFault = 10;
inline constexpr int kReadFault = 11;
inline constexpr int kGeneralFailure = 12;
}  // namespace critical_error

// Bits of the device information word.
namespace device_info {
inline constexpr std::uint16_t kConsoleInput = 0x01;
inline constexpr std::uint16_t kConsoleOutput = 0x02;
inline constexpr std::uint16_t kRaw = 0x20;
inline constexpr std::uint16_t kCharacterDevice = 0x80;
}  // namespace device_info

struct DosVersion {
  int major = 0;
  int minor = 0;
};

using DosHandle = std::uint16_t;

// The handle that standard output has from the start.
inline constexpr DosHandle kStandardOutputHandle = 1;

// What a call returns: its value, or the error number it failed with
// (error 0 means success). This is the carry flag of the call and stays at
// this boundary: the channels turn every error into a raised ErrorCode.
template <typename T>
struct DosResult {
  T value{};
  int error = 0;
  bool failed() const { return error != 0; }
};

// A call that has no value: only its error number.
template <>
struct DosResult<void> {
  int error = 0;
  bool failed() const { return error != 0; }
};

// What a read gives: the count (0 is the end of the file), or the error it
// failed with, or that a signal cut the wait short before any byte came:
// the run may have been stopped and continued, so the caller brings its
// screen up to date and reads again.
struct DosRead {
  std::size_t count = 0;
  int error = 0;
  bool interrupted = false;
  bool failed() const { return error != 0; }
};

enum class DosAccess : std::uint8_t { ReadOnly = 0, WriteOnly = 1 };

// A device error met inside a call.
struct CriticalError {
  int number = 0;
  bool on_disk = false;
};

// Receives every critical error inside the call that met it. It is meant to
// raise, which abandons the call; when it returns (or none is installed) the
// call fails with dos_error::kCriticalErrorFailed.
class CriticalErrorHandler {
 public:
  virtual ~CriticalErrorHandler() = default;
  virtual void on_critical_error(const CriticalError& error) = 0;
};

// Told before each pause of a call that waits for another run's or another
// program's lock, so that nothing the caller must see waits with it: the
// channels write out what the screen holds back, and draw it again after a
// stop.
class WaitHandler {
 public:
  virtual ~WaitHandler() = default;
  virtual void before_waiting() = 0;
};

// The host devices behind the built-in device names.
enum class HostDevice { Keyboard, Console, Serial1, Serial2, Printer1, Printer2, Printer3 };

// Which host file a name or handle reaches, so that two spellings of one
// file are recognised.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A name for the calls that reach a file: the full name that normalisation
// gives, which is what the same-file rule compares, and beside it the same
// path as it was written, which is where the system looks first. A written
// path without a drive is relative to the working directory, each leading
// ".." of it one directory up from there; otherwise it is the full name with
// each component spelled as written.
struct DosName {
  DosName(std::string_view full_name, std::string_view written_name) : full(full_name), written(written_name) {}
  // Implicit: a full name given alone is its own written path.
  DosName(std::string_view full_name) : DosName(full_name, full_name) {}
  DosName(const std::string& full_name) : DosName(std::string_view(full_name)) {}
  DosName(const char* full_name) : DosName(std::string_view(full_name)) {}
  std::string_view full;
  std::string_view written;
};

class Dos {
 public:
  virtual ~Dos() = default;

  virtual DosVersion version() = 0;
  // 0 = A.
  virtual int default_drive() = 0;
  // Drive 1 = A. The directory without drive and leading backslash; fails
  // when the drive does not exist.
  virtual DosResult<std::string> current_directory(int drive) = 0;

  virtual DosResult<DosHandle> open(const DosName& name, DosAccess access) = 0;
  // Creates (or empties) a normal file, open for writing.
  virtual DosResult<DosHandle> create(const DosName& name) = 0;
  virtual DosResult<void> close(DosHandle handle) = 0;
  // Releases a handle after another failure; reports nothing, so that the
  // first failure is the one raised.
  virtual void abandon(DosHandle handle) noexcept = 0;
  virtual DosRead read(DosHandle handle, std::span<unsigned char> into) = 0;
  // Gives the count really written; fewer than asked means the medium is
  // full. Writing 0 bytes truncates the file at its current position.
  virtual DosResult<std::size_t> write(DosHandle handle, std::span<const unsigned char> bytes) = 0;
  virtual DosResult<std::uint16_t> device_information(DosHandle handle) = 0;
  virtual DosResult<void> set_device_information(DosHandle handle, std::uint16_t information) = 0;
  // The reason behind the last failed call; only from version 3 on.
  virtual int extended_error() = 0;
  virtual void disk_reset() = 0;
  virtual void set_critical_error_handler(CriticalErrorHandler* handler) = 0;
  virtual void set_wait_handler(WaitHandler* handler) = 0;

  // A host device behind a built-in device name, for reading or writing. A
  // device that is not there is a critical error "unknown unit".
  virtual DosResult<DosHandle> open_device(HostDevice device, DosAccess access) = 0;
  // The host file a name reaches, or nothing (no such file, or not a regular
  // file). Changes nothing.
  virtual std::optional<FileIdentity> identify(const DosName& name) = 0;
  // Also for kStandardOutputHandle, when standard output is a regular file.
  virtual std::optional<FileIdentity> identify(DosHandle handle) = 0;
  // Cuts an existing regular file to nothing, now or not at all: it never
  // creates a file, waits, or calls the critical-error handler. Fails, and
  // changes nothing, when the name reaches no regular file or is refused, or
  // while another run of ours reads or writes the file; another program's
  // lock does not keep it.
  virtual DosResult<void> empty_existing(const DosName& name) = 0;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_FILES_DOS_H_
