// Test helper: another process that holds a lock on a file until the helper
// goes out of scope, when it is killed and reaped.
#ifndef DOORWEFT_TESTS_SUPPORT_LOCK_HOLDER_H_
#define DOORWEFT_TESTS_SUPPORT_LOCK_HOLDER_H_

#include <sys/types.h>

#include <functional>
#include <optional>

#include "support/child_process.h"

namespace doorweft::testing {

// A write lock on bytes [start, start + length) of the file, length 0 to its
// end and beyond; `command` says whose lock it is (F_SETLK a process's,
// F_OFD_SETLK the open file description's). Whether it was taken.
bool write_lock(int fd, int command, off_t start = 0, off_t length = 0);
// The same for a read lock.
bool read_lock(int fd, int command, off_t start = 0, off_t length = 0);

class LockHolder {
 public:
  // `take` runs in the child and says whether it got its lock; the helper
  // waits for that answer (ten seconds at most).
  explicit LockHolder(const std::function<bool()>& take);
  bool holding() const { return holding_; }

 private:
  std::optional<ChildProcess> child_;
  bool holding_ = false;
};

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_LOCK_HOLDER_H_
