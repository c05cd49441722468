// File locks: respecting those of other programs, and keeping our own runs
// apart.
//
// Our runs lock two bytes far past any real content with
// open-file-description locks. A run that reads a file shares both from its
// open to its close. A run that writes one checks it under the check lock
// byte, alone, and lets that go; it holds the write lock byte, alone, from
// its first write to its close. So the file always ends as one run's whole
// file, and a run of ours does not read a file that another writes, nor
// write one that another reads. Other programs' locks are checked under the
// check lock byte, because our own brief flock() would otherwise look like
// another program's lock to a run checking at the same moment; the check
// leaves our two bytes out. A writer never holds both bytes: the kernel
// would show them as one lock of two bytes, which runs of earlier versions
// take for another program's. No wait is longer than the one given: a holder
// that is stuck ends in a sharing (check) or lock (write) violation, not a
// hang. Another program's lock over our bytes (one on the whole file) is
// never waited for: the check finds it at the open, and so does the one made
// again before each write. Where the file system knows no such locks the
// runs go without them.
#ifndef DOORWEFT_PLATFORM_FILE_LOCKS_H_
#define DOORWEFT_PLATFORM_FILE_LOCKS_H_

#include <sys/types.h>

#include <chrono>

namespace doorweft {

// The first of the bytes our own locks cover; other programs' locks there
// are not seen.
inline constexpr off_t kOwnLocksStart = off_t{1} << 62;

// The extended error of a lock another program has on the open file, or 0:
// a flock() lock is a sharing violation, an fcntl() lock a lock violation.
// Without one a reader holds both our bytes, shared, until the close.
int lock_conflict(int fd, bool writing, std::chrono::milliseconds wait);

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
