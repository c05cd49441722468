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
// leaves our two bytes out. The check lock byte is held for the check
// alone: a run that opens the file while a writer has not yet written is
// not held up until that writer closes it.
//
// At the open, a lock of another run or of another program is waited for,
// no longer than the wait given: a holder that is stuck ends in a sharing
// (flock(), or a run of ours) or lock (fcntl()) violation, not a hang.
// Another program's lock that comes after the open is not waited for: the
// check made again before each write finds it. Where the file system knows
// no such locks the runs go without them; any other failure of a lock call
// is a lock violation, never taken for a file without locks.
#ifndef DOORWEFT_PLATFORM_FILES_FILE_LOCKS_H_
#define DOORWEFT_PLATFORM_FILES_FILE_LOCKS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>

#include "platform/process/own_lock_bytes.h"
#include "platform/process/timeouts.h"

namespace doorweft {

// How long a lock is waited for, and what is done before each pause of the
// wait (the caller told, so that its screen does not wait with us).
struct LockWait {
  std::chrono::milliseconds timeout;
  std::function<void()> before_pause;
};

// The extended error of a lock another program or run has on the open file
// once the wait ran out, or 0: a flock() lock or a run of ours is a sharing
// violation, an fcntl() lock or a failed lock call a lock violation. Without
// one a reader holds both our bytes, shared, until the close.
int lock_conflict(int fd, bool writing, const LockWait& wait);

// The lock violation of an fcntl() lock another process holds on any of the
// file's bytes before ours (or of a failed check), or 0: made again before
// each write, since such a lock may come after the open.
int foreign_record_lock(int fd, bool writing);

// Waits for this file's write lock byte; gives 0, or the lock violation when
// the wait ran out or the lock call failed. The lock is held until the file
// is closed.
int take_write_lock(int fd, const LockWait& wait);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_FILES_FILE_LOCKS_H_
