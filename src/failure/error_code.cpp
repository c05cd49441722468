/*
 * Gives each error code its message text and throws codes as Failure. what() reads the same table
 * as standard_text, so the two cannot differ.
 */
#include "failure/error_code.h"

namespace doorweft {

std::string_view standard_text(ErrorCode code) {
  switch (code) {
    case ErrorCode::IllegalFunctionCall: return "Illegal function call";
    case ErrorCode::Overflow: return "Overflow";
    case ErrorCode::OutOfMemory: return "Out of memory";
    case ErrorCode::TypeMismatch: return "Type mismatch";
    case ErrorCode::OutOfStringSpace: return "Out of string space";
    case ErrorCode::DeviceTimeout: return "Device timeout";
    case ErrorCode::DeviceFault: return "Device fault";
    case ErrorCode::OutOfPaper: return "Out of paper";
    case ErrorCode::BadFileNameOrNumber: return "Bad file name or number";
    case ErrorCode::FileNotFound: return "File not found";
    case ErrorCode::BadFileMode: return "Bad file mode";
    case ErrorCode::FileAlreadyOpen: return "File already open";
    case ErrorCode::DeviceIOError: return "Device I/O error";
    case ErrorCode::BadRecordLength: return "Bad record length";
    case ErrorCode::DiskFull: return "Disk full";
    case ErrorCode::InputPastEndOfFile: return "Input past end of file";
    case ErrorCode::BadFileName: return "Bad file name";
    case ErrorCode::TooManyFiles: return "Too many files";
    case ErrorCode::DeviceUnavailable: return "Device unavailable";
    case ErrorCode::PermissionDenied: return "Permission denied";
    case ErrorCode::DiskNotReady: return "Disk not ready";
    case ErrorCode::DiskMediaError: return "Disk-media error";
    case ErrorCode::PathFileAccessError: return "Path/File access error";
    case ErrorCode::PathNotFound: return "Path not found";
    // Named here instead of under a default label, so that a compiler can warn when a new code is
    // missing from the switch.
    case ErrorCode::InternalFailure: break;
  }
  // Also reached by a number that has no enumerator, such as 56 cast to ErrorCode.
  return "Unprintable error";
}

// data() works as a C string only because every text above is a whole literal, zero-terminated and
// alive for the whole run; a text built at run time would break this.
const char* Failure::what() const noexcept { return standard_text(code_).data(); }

void raise(ErrorCode code) { throw Failure(code); }

}  // namespace doorweft
