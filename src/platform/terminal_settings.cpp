#include "platform/terminal_settings.h"

#include <signal.h>

#include <atomic>

namespace doorweft {
namespace {

struct Saved {
  volatile sig_atomic_t in_use;
  int fd;
  termios settings;
  // Ours, while the terminal is lent to the shell during a stop.
  volatile sig_atomic_t lent;
  termios ours;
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
      slot.lent = 0;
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

void lend_terminal_settings() {
  // All are noted before any is put back: two descriptors may share a terminal.
  for (auto& slot : saved) {
    if (slot.in_use) slot.lent = tcgetattr(slot.fd, &slot.ours) == 0;
  }
  restore_all_terminal_settings();
}

void take_terminal_settings_back() {
  for (auto& slot : saved) {
    if (slot.in_use && slot.lent) tcsetattr(slot.fd, TCSANOW, &slot.ours);
    slot.lent = 0;
  }
}

}  // namespace doorweft
