#include "platform/terminal_settings.h"

#include <signal.h>

#include <atomic>

namespace doorweft {
namespace {

struct Saved {
  volatile sig_atomic_t in_use;
  int fd;
  termios settings;
};

// A fixed table: a signal handler may read it at any moment, so nothing here
// allocates or locks.
constexpr int kSlots = 8;
Saved saved[kSlots];

}  // namespace

bool remember_terminal_settings(int fd, const termios& original) {
  for (auto& slot : saved) {
    if (slot.in_use && slot.fd == fd) return true;
  }
  for (auto& slot : saved) {
    if (!slot.in_use) {
      slot.fd = fd;
      slot.settings = original;
      // A handler must not see the slot in use before it is filled.
      std::atomic_signal_fence(std::memory_order_release);
      slot.in_use = 1;
      return true;
    }
  }
  return false;
}

void restore_terminal_settings(int fd) {
  for (auto& slot : saved) {
    if (slot.in_use && slot.fd == fd) {
      tcsetattr(slot.fd, TCSANOW, &slot.settings);
      slot.in_use = 0;
    }
  }
}

void restore_all_terminal_settings() {
  for (auto& slot : saved) {
    if (slot.in_use) tcsetattr(slot.fd, TCSANOW, &slot.settings);
  }
}

}  // namespace doorweft
