#include "platform/process/terminal_settings.h"

#include <atomic>

namespace doorweft {

bool TerminalSettings::remember(int fd, const termios& original) {
  for (auto& slot : saved_) {
    if (slot.in_use && slot.fd == fd) return true;
  }
  for (auto& slot : saved_) {
    if (!slot.in_use) {
      slot.fd = fd;
      slot.settings = original;
      slot.noted = 0;
      // A handler must not see the slot in use before it is filled.
      std::atomic_signal_fence(std::memory_order_release);
      slot.in_use = 1;
      return true;
    }
  }
  return false;
}

void TerminalSettings::restore(int fd) {
  for (auto& slot : saved_) {
    if (slot.in_use && slot.fd == fd) {
      tcsetattr(slot.fd, TCSANOW, &slot.settings);
      slot.in_use = 0;
    }
  }
}

void TerminalSettings::restore_all() {
  for (auto& slot : saved_) {
    if (slot.in_use) tcsetattr(slot.fd, TCSANOW, &slot.settings);
  }
}

void TerminalSettings::restore_for_stop() {
  // All are noted before any is put back: two descriptors may share a terminal.
  for (auto& slot : saved_) {
    if (slot.in_use) slot.noted = tcgetattr(slot.fd, &slot.ours) == 0;
  }
  restore_all();
}

void TerminalSettings::reapply_after_stop() {
  for (auto& slot : saved_) {
    if (slot.in_use && slot.noted) tcsetattr(slot.fd, TCSANOW, &slot.ours);
    slot.noted = 0;
  }
}

}  // namespace doorweft
