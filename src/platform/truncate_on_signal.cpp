#include "platform/truncate_on_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/file_locks.h"

namespace doorweft {
namespace {

struct FileToCut {
  volatile sig_atomic_t in_use;
  int fd;
};

// A fixed table a signal handler may read at any moment: nothing here
// allocates or waits. One slot per channel, and more.
constexpr int kSlots = 256;
FileToCut files[kSlots];

}  // namespace

bool register_file_to_cut(int fd) {
  for (auto& slot : files) {
    if (!slot.in_use) {
      slot.fd = fd;
      // A handler must not see the slot in use before it is filled.
      std::atomic_signal_fence(std::memory_order_release);
      slot.in_use = 1;
      return true;
    }
  }
  return false;
}

void forget_file_to_cut(int fd) {
  for (auto& slot : files) {
    if (slot.in_use && slot.fd == fd) slot.in_use = 0;
  }
}

void cut_registered_files() {
  for (auto& slot : files) {
    if (!slot.in_use) continue;
    std::atomic_signal_fence(std::memory_order_acquire);
    // Another run of ours writing the file now leaves it whole: that stands.
    if (take_write_turn_now(slot.fd)) (void)!ftruncate(slot.fd, 0);
  }
}

}  // namespace doorweft
