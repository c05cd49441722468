// File locks: respecting those of other programs, and keeping our own runs
// apart.
//
// Our runs lock two bytes far past any real content with
// open-file-description locks, held from the open to the close. The check
// lock byte is shared by the runs that read a file; a run that writes one
// holds it alone, together with the write lock byte after it, so a run of
// ours never writes a file that another reads or writes. Other programs'
// locks are checked under the check lock byte, because our own brief flock()
// would otherwise look like another program's lock to a run checking at the
// same moment; the check leaves our two bytes out. A file made by its open is
// not checked: its write lock byte is taken at its first write. No wait is
// longer than the one given: a holder that is stuck ends in a sharing
// (check) or lock (write) violation, not a hang. Another program's lock over
// our bytes (one on the whole file) is never waited for: the check finds it
// at the open, and so does the one made again before each write. Where the
// file system knows no such locks the runs go without them.
#ifndef DOORWEFT_PLATFORM_FILE_LOCKS_H_
#define DOORWEFT_PLATFORM_FILE_LOCKS_H_

#include <sys/types.h>

#include <chrono>

namespace doorweft {

// The first of the bytes our own locks cover; other programs' locks there
// are not seen.
inline constexpr off_t kOwnLocksStart = off_t{1} << 62;

// What the check at the open found: the extended error of a lock another
// program has on the file, or 0 (a flock() lock is a sharing violation, an
// fcntl() lock a lock violation); and whether the write lock byte is held.
// Without a conflict the check lock byte, and for writing the write lock
// byte, are held until the file is closed.
struct LockCheck {
  int conflict = 0;
  bool write_lock = false;
};
LockCheck check_locks(int fd, bool writing, std::chrono::milliseconds wait);

// The lock violation of an fcntl() lock another process holds on any of the
// file's bytes before ours, or 0: made again before each write, since such a
// lock may come after the open.
int foreign_record_lock(int fd, bool writing);

// Waits for this file's write lock byte; gives 0, or the lock violation when
// the wait ran out. The lock is held until the file is closed.
int take_write_lock(int fd, std::chrono::milliseconds wait);

// Takes the write lock byte only if it is free now (or the file system has
// no such locks); async-signal-safe.
bool take_write_lock_now(int fd) noexcept;

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_FILE_LOCKS_H_
