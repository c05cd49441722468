#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/terminal_settings.h"
#include "platform/truncate_on_signal.h"

namespace doorweft {
namespace {

// Two buffers: the handler reads the one `current` names while normal code
// fills the other, so it never sees a half-written sequence.
struct GiveBack {
  int fd;
  std::size_t length;
  char bytes[256];
};
GiveBack buffers[2];
volatile sig_atomic_t current = -1;

void give_terminal_back(int signal_number) {
  // First, so that no old or partial DOOR.SYS outlives the run.
  cut_registered_files();
  restore_all_terminal_settings();
  const int which = current;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (which >= 0) {
    const GiveBack& give_back = buffers[which];
    const char* bytes = give_back.bytes;
    std::size_t left = give_back.length;
    while (left > 0) {
      const ssize_t written = write(give_back.fd, bytes, left);
      if (written <= 0) break;
      bytes += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  // SA_RESETHAND put the default action back: the signal ends the process
  // once this handler returns.
  raise(signal_number);
}

void handle(int signal_number) {
  struct sigaction previous {};
  if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = give_terminal_back;
  // A second signal waits until the first handler has sent all its bytes, so
  // that no sequence is cut in half.
  sigemptyset(&action.sa_mask);
  for (const int other : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&action.sa_mask, other);
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
  handle(SIGTERM);
  handle(SIGHUP);
  handle(SIGINT);
  signal(SIGPIPE, SIG_IGN);
}

void set_signal_give_back(int fd, std::string_view bytes) {
  const int next = current == 0 ? 1 : 0;
  GiveBack& give_back = buffers[next];
  give_back.fd = fd;
  give_back.length = std::min(bytes.size(), sizeof give_back.bytes);
  std::memcpy(give_back.bytes, bytes.data(), give_back.length);
  // The buffer's stores may not be moved past the switch a handler reads.
  std::atomic_signal_fence(std::memory_order_release);
  current = next;
}

void clear_signal_give_back() { current = -1; }

}  // namespace doorweft
