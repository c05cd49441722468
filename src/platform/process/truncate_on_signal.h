// The files a signal that ends the run must leave empty: a file open for
// writing holds either its old bytes or a part of the new ones until it is
// closed, and neither may be taken for a complete file afterwards.
#ifndef DOORWEFT_PLATFORM_PROCESS_TRUNCATE_ON_SIGNAL_H_
#define DOORWEFT_PLATFORM_PROCESS_TRUNCATE_ON_SIGNAL_H_


#include "platform/process/handler_flag.h"

namespace doorweft {

// A fixed table a signal handler may read at any moment: nothing here
// allocates or waits. One slot per channel, and more.
class FilesToTruncate {
 public:
  // Records a descriptor to truncate; false when the table is full.
  bool add(int fd);
  // Call before the descriptor is closed: from then on the file stays.
  void remove(int fd);
  // Truncates every recorded file to nothing, unless another run of ours is
  // writing it. Async-signal-safe: only fcntl and ftruncate.
  void truncate_all();

 private:
  struct Slot {
    HandlerFlag in_use;
    int fd;
  };
  static constexpr int kSlots = 256;
  Slot files_[kSlots]{};
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_TRUNCATE_ON_SIGNAL_H_
