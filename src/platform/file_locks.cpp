#include "platform/file_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/dos.h"

namespace doorweft {

int lock_conflict(int fd, bool writing) {
  if (flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return dos_error::kSharingViolation;
  } else {
    flock(fd, LOCK_UN);
  }
  struct flock lock {};
  lock.l_type = writing ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return dos_error::kLockViolation;
  return 0;
}

}  // namespace doorweft
