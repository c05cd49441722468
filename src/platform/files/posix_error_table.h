// How host errors become DOS answers, in one table (critical errors go to
// the handler with the DOS extended error 19 + their number):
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
//   a symbolic link that is not
//     trusted (host_names.h)            5 access denied
//   no check lock byte in time,
//     another run of ours holding it
//     (file_locks.h)                    5, extended error 32 sharing violation
//   no write lock byte in time          5, extended error 33 lock violation
//   ENOSPC, EDQUOT at creation          5, extended error 82 no directory entry
//   ENOSPC, EFBIG, EDQUOT while writing
//     a file                            a short write (the bytes really written)
//   ENOSPC, EDQUOT at the close of a
//     file                              39 disk full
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
#ifndef DOORWEFT_PLATFORM_FILES_POSIX_ERROR_TABLE_H_
#define DOORWEFT_PLATFORM_FILES_POSIX_ERROR_TABLE_H_

namespace doorweft {

enum class HostCall { Open, Create, Read, Write, Close };

// The DOS answer to a host error: an error number with its extended error, or
// a critical error (critical >= 0).
struct HostFailure {
  int error = 0;
  int extended = 0;
  int critical = -1;
};

HostFailure dos_failure_for(int host_errno, HostCall call, bool on_disk);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_FILES_POSIX_ERROR_TABLE_H_
