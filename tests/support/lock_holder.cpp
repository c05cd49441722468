/*
 * Takes fcntl record locks, and has a child process hold one: the child reports over a pipe
 * whether it got the lock, then sleeps so that the lock lasts.
 */
#include "support/lock_holder.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace doorweft::testing {

namespace {

bool record_lock(int fd, int command, short type, off_t start, off_t length) {
  // Zeroed as a whole, because F_OFD_SETLK refuses a non-zero l_pid.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, command, &lock) == 0;
}

}  // namespace

bool write_lock(int fd, int command, off_t start, off_t length) {
  return record_lock(fd, command, F_WRLCK, start, length);
}

bool read_lock(int fd, int command, off_t start, off_t length) {
  return record_lock(fd, command, F_RDLCK, start, length);
}

LockHolder::LockHolder(const std::function<bool()>& take) {
  int ready[2];
  if (pipe(ready) != 0) return;
  child_.emplace([&] {
    const char answer = take() ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    pause();
    return 0;
  });
  // Closed here first, so that a child that died gives the end of the pipe.
  ::close(ready[1]);
  pollfd waiting{ready[0], POLLIN, 0};
  char answer = 0;
  // A hang-up also makes poll return 1, but read then gives 0, so a child that died counts as not
  // holding.
  holding_ = poll(&waiting, 1, 10000) == 1 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
  ::close(ready[0]);
}

}  // namespace doorweft::testing
