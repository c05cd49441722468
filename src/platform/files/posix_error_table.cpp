/*
 * Turns the errno of a failed host call into a DOS answer with a single switch, keeping no state
 * between calls. The same errno can end differently by which call failed and by whether the target
 * is on a disk. A case that has no answer for the call at hand breaks out to the general failure
 * at the end.
 */
#include "platform/files/posix_error_table.h"

#include <cerrno>

#include "platform/files/dos.h"

namespace doorweft {

HostFailure dos_failure_for(int host_errno, HostCall call, bool on_disk) {
  const bool opening = call == HostCall::Open || call == HostCall::Create;
  switch (host_errno) {
    case ENOENT:
      if (call == HostCall::Open) return {.error = dos_error::kFileNotFound};
      // A create would make a missing last component itself, so what is missing here is a
      // directory: 3, where an open gives 2.
      if (call == HostCall::Create) return {.error = dos_error::kPathNotFound};
      break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return {.error = dos_error::kPathNotFound};
    case EMFILE:
    case ENFILE:
      return {.error = dos_error::kNoFreeHandle};
    case EACCES:
    case EPERM:
    case EISDIR:
      return {.error = dos_error::kAccessDenied};
    case ETXTBSY:
    case EBUSY:
      return {.error = dos_error::kAccessDenied, .extended = dos_error::kSharingViolation};
    case EAGAIN:
      if (opening) return {.error = dos_error::kAccessDenied, .extended = dos_error::kLockViolation};
      break;
    case ENOSPC:
    case EDQUOT:
      // Tested before the call, so a full device is out of paper even at Create or Close.
      if (!on_disk) return {.critical = critical_error::kOutOfPaper};
      if (call == HostCall::Create) {
        return {.error = dos_error::kAccessDenied, .extended = dos_error::kNoDirectoryEntry};
      }
      if (call == HostCall::Close) return {.error = dos_error::kDiskFull};
      break;
    case EBADF:
      return {.error = dos_error::kInvalidHandle};
    case EROFS:
      // Critical 0 is a valid number and error stays 0 here, so callers must test critical >= 0.
      return {.critical = critical_error::kWriteProtected};
    case ENXIO:
    case ENODEV:
      return {.critical = critical_error::kUnknownUnit};
    case ENOMEDIUM:
      return {.critical = critical_error::kNotReady};
    case EMEDIUMTYPE:
      return {.critical = critical_error::kUnknownMedia};
    case EPIPE:
      return {.critical = critical_error::kWriteFault};
    case EIO:
      if (call == HostCall::Read) return {.critical = critical_error::kReadFault};
      if (call == HostCall::Write) return {.critical = critical_error::kWriteFault};
      return {.critical = critical_error::kGeneralFailure};
    default:
      break;
  }
  return {.error = dos_error::kGeneralFailure};
}

}  // namespace doorweft
