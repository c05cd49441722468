// Locks other programs hold on a file we open.
#ifndef DOORWEFT_PLATFORM_FILE_LOCKS_H_
#define DOORWEFT_PLATFORM_FILE_LOCKS_H_

namespace doorweft {

// The extended error of a lock another holder has on the open file, or 0: a
// flock() lock is a sharing violation, an fcntl() lock a lock violation.
int lock_conflict(int fd, bool writing);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_FILE_LOCKS_H_
