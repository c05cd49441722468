// The two bytes past any content that our runs lock, with
// open-file-description locks, to keep one another apart (see
// files/file_locks.h). Here because a signal handler must honour them too:
// it empties no file that another run of ours is writing.
#ifndef DOORWEFT_PLATFORM_PROCESS_OWN_LOCK_BYTES_H_
#define DOORWEFT_PLATFORM_PROCESS_OWN_LOCK_BYTES_H_

#include <fcntl.h>
#include <sys/types.h>

namespace doorweft {

// The first of the bytes our own locks cover; other programs' locks there
// are not seen.
inline constexpr off_t kOwnLocksStart = off_t{1} << 62;
inline constexpr off_t kCheckLockByte = kOwnLocksStart;
inline constexpr off_t kWriteLockByte = kOwnLocksStart + 1;
inline constexpr off_t kOwnLocksEnd = kWriteLockByte + 1;

enum class LockByte {
  Taken,
  Busy,     // another run of ours has it
  Foreign,  // another program's lock covers it
  NoLocks,  // the file system has no such locks
  Failed,   // the lock call failed otherwise: nothing is known
};

// A lock of `length` bytes from `byte` on.
struct flock own_lock(short type, off_t byte, off_t length = 1) noexcept;

// fcntl's lock commands, tried again when a signal cuts them short.
int lock_call(int fd, int command, struct flock& lock) noexcept;

// Whether a failed lock call says that the file system has no such locks;
// a kernel without description locks refuses their commands as invalid.
bool no_locks_here(int host_errno, bool description_lock) noexcept;

// Tries once to take our bytes [byte, byte + length) as a description lock
// of `type`, and tells who holds them if not. Async-signal-safe.
LockByte try_lock_byte(int fd, short type, off_t byte, off_t length) noexcept;

// Takes the write lock byte only if no run of ours has it now (or the file
// system has no such locks, or the call failed); async-signal-safe.
bool take_write_lock_now(int fd) noexcept;

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_OWN_LOCK_BYTES_H_
