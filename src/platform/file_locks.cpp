#include "platform/file_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>

#include "platform/dos.h"

namespace doorweft {
namespace {

constexpr off_t kCheckLockByte = kOwnLocksStart;
constexpr off_t kWriteLockByte = kOwnLocksStart + 1;
constexpr off_t kOwnLocksEnd = kWriteLockByte + 1;

// Our bytes from `byte` on: the one, or both.
struct flock own_lock(short type, off_t byte, off_t length = 1) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = length;
  return lock;
}

enum class LockByte {
  Taken,
  Busy,     // another run of ours has it
  Foreign,  // another program's lock covers it
  NoLocks,  // the file system has no such locks
};

LockByte try_lock_byte(int fd, short type, off_t byte, off_t length) noexcept {
  // A holder may go between the two calls: then the byte is asked for again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct flock lock = own_lock(type, byte, length);
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return LockByte::Taken;
    if (errno != EAGAIN && errno != EACCES) return LockByte::NoLocks;
    // Ours are description locks (no process) on our bytes alone (both of
    // one holder may show as one); anything else is some program's lock on
    // the whole file or more.
    struct flock holder = own_lock(type, byte, length);
    if (fcntl(fd, F_OFD_GETLK, &holder) != 0) return LockByte::NoLocks;
    if (holder.l_type == F_UNLCK) continue;
    const bool ours = holder.l_pid == -1 && holder.l_start >= kOwnLocksStart && holder.l_len > 0 &&
                      holder.l_len <= kOwnLocksEnd - holder.l_start;
    return ours ? LockByte::Busy : LockByte::Foreign;
  }
  return LockByte::Busy;
}

// Polls, since a blocking wait could only be cut short by a signal. Busy
// only when the wait ran out.
LockByte wait_for_lock_byte(int fd, short type, off_t byte, off_t length, std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    const LockByte lock = try_lock_byte(fd, type, byte, length);
    if (lock != LockByte::Busy || Clock::now() >= deadline) return lock;
    const timespec pause{0, 200'000};
    nanosleep(&pause, nullptr);
  }
}

// Our own flock() is let go at once: the kernel drops a description's
// fcntl() locks at its close before its flock(), so one held to the close
// could be seen by a run of ours that has just been given our bytes.
int conflict_of_others(int fd, bool writing) {
  if (flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return dos_error::kSharingViolation;
  } else {
    flock(fd, LOCK_UN);
  }
  return foreign_record_lock(fd, writing);
}

}  // namespace

int foreign_record_lock(int fd, bool writing) {
  struct flock lock {};
  lock.l_type = writing ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = kOwnLocksStart;
  if (fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return dos_error::kLockViolation;
  return 0;
}

int lock_conflict(int fd, bool writing, std::chrono::milliseconds wait) {
  if (writing) {
    // Made alone, and let go again: a writer holds only its write lock byte,
    // since the kernel would merge two of its write locks into one of two
    // bytes, which runs of earlier versions would take for another
    // program's lock and not wait for.
    const LockByte check = wait_for_lock_byte(fd, F_WRLCK, kCheckLockByte, 1, wait);
    if (check == LockByte::Busy) return dos_error::kSharingViolation;
    const int conflict = conflict_of_others(fd, true);
    if (check == LockByte::Taken) {
      struct flock done = own_lock(F_UNLCK, kCheckLockByte);
      fcntl(fd, F_OFD_SETLK, &done);
    }
    return conflict;
  }
  // A reader shares both bytes to its close: no run of ours writes the file
  // while it reads, nor is it read while one writes.
  const LockByte both = wait_for_lock_byte(fd, F_RDLCK, kCheckLockByte, 2, wait);
  if (both == LockByte::Busy) return dos_error::kSharingViolation;
  // A refused file is closed at once, which lets the bytes go.
  return conflict_of_others(fd, false);
}

// Another program that locked the whole file since it was opened is not
// waited for: the check before the write finds it.
int take_write_lock(int fd, std::chrono::milliseconds wait) {
  return wait_for_lock_byte(fd, F_WRLCK, kWriteLockByte, 1, wait) == LockByte::Busy ? dos_error::kLockViolation : 0;
}

bool take_write_lock_now(int fd) noexcept { return try_lock_byte(fd, F_WRLCK, kWriteLockByte, 1) != LockByte::Busy; }

}  // namespace doorweft
