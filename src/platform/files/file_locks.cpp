#include "platform/files/file_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/dos.h"
#include "platform/process/interrupted_call.h"

namespace doorweft {
namespace {

using Clock = WaitClock;

// A wait starts with short pauses, for a holder about to let go, and grows
// to pauses of this length: a long wait costs a few calls a second.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{50};

int flock_call(int fd, int operation) noexcept {
  return call_again_while_interrupted([&] { return flock(fd, operation); });
}

// The pauses between the tries of one wait, none past its end. A blocking
// lock could only be cut short by a signal, and the locks of others are
// looked at, not taken.
class Pauses {
 public:
  explicit Pauses(const LockWait& wait) : wait_(wait), end_(Clock::now() + wait.timeout) {}

  // False once the wait has run out: then nothing more is tried.
  bool pause() {
    if (Clock::now() >= end_) return false;
    if (wait_.before_pause) wait_.before_pause();
    const auto length = std::min<Clock::duration>(next_, end_ - Clock::now());
    if (length > Clock::duration::zero()) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
      const timespec pause{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(length - seconds).count())};
      // A signal only makes the pause shorter.
      nanosleep(&pause, nullptr);
    }
    next_ = std::min<Clock::duration>(next_ * 2, kLongestPause);
    return true;
  }

 private:
  const LockWait& wait_;
  const Clock::time_point end_;
  Clock::duration next_ = kFirstPause;
};

// What one look at the file found: the extended error, and whether it is a
// holder that may let go (worth waiting for) rather than a failed call.
struct Look {
  int extended = 0;
  bool may_end = false;
};

constexpr Look kFailedLook{dos_error::kLockViolation, false};

Look record_locks_of_others(int fd, bool writing) {
  struct flock lock = own_lock(writing ? F_WRLCK : F_RDLCK, 0, kOwnLocksStart);
  if (lock_call(fd, F_GETLK, lock) != 0) return no_locks_here(errno, false) ? Look{} : kFailedLook;
  if (lock.l_type != F_UNLCK) return {dos_error::kLockViolation, true};
  return {};
}

// Our own flock() is let go at once: the kernel drops a description's
// fcntl() locks at its close before its flock(), so one held to the close
// could be seen by a run of ours that has just been given our bytes.
Look locks_of_others(int fd, bool writing) {
  if (flock_call(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
    if (flock_call(fd, LOCK_UN) != 0) return kFailedLook;
  } else if (errno == EWOULDBLOCK) {
    return {dos_error::kSharingViolation, true};
  } else if (!no_locks_here(errno, false)) {
    return kFailedLook;
  }
  return record_locks_of_others(fd, writing);
}

Look look_for_writing(int fd) {
  // Let go again at once: from its first write a writer holds only its
  // write lock byte (see file_locks.h).
  const LockByte check = try_lock_byte(fd, F_WRLCK, kCheckLockByte, 1);
  if (check == LockByte::Busy) return {dos_error::kSharingViolation, true};
  if (check == LockByte::Failed) return kFailedLook;
  const Look others = locks_of_others(fd, true);
  if (check == LockByte::Taken) {
    struct flock done = own_lock(F_UNLCK, kCheckLockByte);
    if (lock_call(fd, F_OFD_SETLK, done) != 0) return kFailedLook;
  }
  return others;
}

// A reader shares both bytes to its close: no run of ours writes the file
// while it reads, nor is it read while one writes. A refused file is closed
// at once, which lets the bytes go.
Look look_for_reading(int fd) {
  const LockByte both = try_lock_byte(fd, F_RDLCK, kCheckLockByte, 2);
  if (both == LockByte::Busy) return {dos_error::kSharingViolation, true};
  if (both == LockByte::Failed) return kFailedLook;
  return locks_of_others(fd, false);
}

}  // namespace

int foreign_record_lock(int fd, bool writing) { return record_locks_of_others(fd, writing).extended; }

int lock_conflict(int fd, bool writing, const LockWait& wait) {
  Pauses pauses(wait);
  for (;;) {
    const Look look = writing ? look_for_writing(fd) : look_for_reading(fd);
    if (!look.may_end || !pauses.pause()) return look.extended;
  }
}

// Another program that locked the whole file since it was opened is not
// waited for: the check before the write finds it.
int take_write_lock(int fd, const LockWait& wait) {
  Pauses pauses(wait);
  for (;;) {
    const LockByte lock = try_lock_byte(fd, F_WRLCK, kWriteLockByte, 1);
    if (lock == LockByte::Failed) return dos_error::kLockViolation;
    if (lock != LockByte::Busy) return 0;
    if (!pauses.pause()) return dos_error::kLockViolation;
  }
}

}  // namespace doorweft
