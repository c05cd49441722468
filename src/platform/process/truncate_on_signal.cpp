#include "platform/process/truncate_on_signal.h"

#include <unistd.h>

#include <atomic>

#include "platform/process/own_lock_bytes.h"

namespace doorweft {

bool FilesToTruncate::add(int fd) {
  for (auto& slot : files_) {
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

void FilesToTruncate::remove(int fd) {
  for (auto& slot : files_) {
    if (slot.in_use && slot.fd == fd) slot.in_use = 0;
  }
}

void FilesToTruncate::truncate_all() {
  for (auto& slot : files_) {
    if (!slot.in_use) continue;
    std::atomic_signal_fence(std::memory_order_acquire);
    // Another run of ours writing the file now leaves it whole: that stands.
    if (take_write_lock_now(slot.fd)) (void)!ftruncate(slot.fd, 0);
  }
}

}  // namespace doorweft
