#include "platform/process/own_lock_bytes.h"

#include <cerrno>

#include "platform/process/interrupted_call.h"

namespace doorweft {

struct flock own_lock(short type, off_t byte, off_t length) noexcept {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = length;
  return lock;
}

int lock_call(int fd, int command, struct flock& lock) noexcept {
  return call_again_while_interrupted([&] { return fcntl(fd, command, &lock); });
}

bool no_locks_here(int host_errno, bool description_lock) noexcept {
  return host_errno == ENOLCK || host_errno == EOPNOTSUPP || (description_lock && host_errno == EINVAL);
}

LockByte try_lock_byte(int fd, short type, off_t byte, off_t length) noexcept {
  // A holder may go between the two calls: then the byte is asked for again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct flock lock = own_lock(type, byte, length);
    if (lock_call(fd, F_OFD_SETLK, lock) == 0) return LockByte::Taken;
    if (errno != EAGAIN && errno != EACCES) return no_locks_here(errno, true) ? LockByte::NoLocks : LockByte::Failed;
    // Ours are description locks (no process) on our bytes alone (both of
    // one holder may show as one); anything else is some program's lock on
    // the whole file or more.
    struct flock holder = own_lock(type, byte, length);
    if (lock_call(fd, F_OFD_GETLK, holder) != 0) return LockByte::Failed;
    if (holder.l_type == F_UNLCK) continue;
    const bool ours = holder.l_pid == -1 && holder.l_start >= kOwnLocksStart && holder.l_len > 0 &&
                      holder.l_len <= kOwnLocksEnd - holder.l_start;
    return ours ? LockByte::Busy : LockByte::Foreign;
  }
  return LockByte::Busy;
}

// A failed call tells nothing of other runs: the file is emptied rather than
// left with the previous caller.
bool take_write_lock_now(int fd) noexcept { return try_lock_byte(fd, F_WRLCK, kWriteLockByte, 1) != LockByte::Busy; }

}  // namespace doorweft
