/*
 * Turns a critical error into an ErrorCode and raises it: the handler asks for the system's own
 * reason, lets that and the error number choose the code, then leaves the failing call by raising.
 */
#include "files/device_error.h"

namespace doorweft {

std::optional<int> extended_error_if_known(Dos& dos) {
  if (dos.version().major < 3) return std::nullopt;
  return dos.extended_error();
}

ErrorCode critical_error_code(const CriticalError& error, int extended_error) {
  // Tested first, so a locked file gives PermissionDenied whatever the number says, even
  // kNotReady.
  if (extended_error == dos_error::kSharingViolation || extended_error == dos_error::kLockViolation) {
    return ErrorCode::PermissionDenied;
  }
  switch (error.number) {
    case critical_error::kWriteProtected: return ErrorCode::PermissionDenied;
    case critical_error::kUnknownUnit: return ErrorCode::DeviceUnavailable;
    case critical_error::kNotReady:
      return error.on_disk ? ErrorCode::DiskNotReady : ErrorCode::DeviceTimeout;
    case critical_error::kUnknownMedia:
      return error.on_disk ? ErrorCode::DiskMediaError : ErrorCode::DeviceIOError;
    case critical_error::kOutOfPaper: return ErrorCode::OutOfPaper;
    case critical_error::kWriteFault: return ErrorCode::DeviceFault;
    default: return ErrorCode::DeviceIOError;
  }
}

void RaisingCriticalErrorHandler::on_critical_error(const CriticalError& error) {
  // 0 matches neither violation, so before version 3 the number alone decides.
  const int extended = extended_error_if_known(dos_).value_or(0);
  const ErrorCode code = critical_error_code(error, extended);
  // Must precede raise, which does not return.
  if (error.number == critical_error::kWriteProtected) dos_.disk_reset();
  raise(code);
}

}  // namespace doorweft
