// ErrorCode names a failure; Failure is how it travels to the trap.
#ifndef DOORWEFT_FAILURE_ERROR_CODE_H_
#define DOORWEFT_FAILURE_ERROR_CODE_H_

#include <exception>
#include <string_view>

namespace doorweft {

// Codes 1 to 255 are trapped and reported as one message line; 256 and up are
// the program's own internal failures, which always go to the fatal report.
enum class ErrorCode : int {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  TypeMismatch = 13,
  OutOfStringSpace = 14,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  BadFileMode = 54,
  FileAlreadyOpen = 55,
  DeviceIOError = 57,
  BadRecordLength = 59,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
  // Internal: an exception that is not a Failure reached the trap.
  InternalFailure = 256,
};

constexpr int code_number(ErrorCode code) { return static_cast<int>(code); }

// The standard text of a code, "Unprintable error" for a code without one.
std::string_view standard_text(ErrorCode code);

// The one way an operation reports that it could not complete.
class Failure : public std::exception {
 public:
  explicit Failure(ErrorCode code) : code_(code) {}
  ErrorCode code() const { return code_; }
  const char* what() const noexcept override;

 private:
  ErrorCode code_;
};

[[noreturn]] void raise(ErrorCode code);

}  // namespace doorweft

#endif  // DOORWEFT_FAILURE_ERROR_CODE_H_
