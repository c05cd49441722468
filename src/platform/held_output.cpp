#include "platform/held_output.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/descriptor_output.h"

namespace doorweft {
namespace {

// Fixed storage, so that a signal handler can write it out: a title screen
// with its messages fits several times over.
constexpr std::size_t kHeldBytes = 4096;
char held[kHeldBytes];
// held[sent, length) is still to be written. Normal code fills the buffer
// before it raises `length`, so a handler never sees bytes not yet copied.
volatile sig_atomic_t length = 0;
volatile sig_atomic_t sent = 0;
volatile sig_atomic_t releasing = 0;
volatile sig_atomic_t deferred_signal = 0;
volatile sig_atomic_t lost = 0;
HeldTerminalOutput* terminal_holder = nullptr;

}  // namespace

void hold_standard_output(std::string_view bytes) {
  while (!bytes.empty() && lost == 0) {
    if (static_cast<std::size_t>(length) == kHeldBytes) release_standard_output();
    const auto start = static_cast<std::size_t>(length);
    const std::size_t count = std::min(kHeldBytes - start, bytes.size());
    std::memcpy(held + start, bytes.data(), count);
    std::atomic_signal_fence(std::memory_order_release);
    length = static_cast<sig_atomic_t>(start + count);
    bytes.remove_prefix(count);
  }
}

void set_held_terminal_output(HeldTerminalOutput* holder) { terminal_holder = holder; }

void release_standard_output() {
  if (terminal_holder != nullptr) terminal_holder->release_terminal_output();
  if (length == sent) return;
  releasing = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::size_t done = static_cast<std::size_t>(sent);
  const OutputEnd end =
      write_output(STDOUT_FILENO, held, static_cast<std::size_t>(length), done, &deferred_signal);
  sent = static_cast<sig_atomic_t>(done);
  if (end == OutputEnd::Lost) lost = 1;
  if (end != OutputEnd::Interrupted) {
    length = 0;
    sent = 0;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  releasing = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // The handler returned at once; now that `sent` is right it may finish.
  if (deferred_signal != 0) raise(deferred_signal);
}

bool defer_signal_while_releasing(int signal_number) {
  if (releasing == 0) return false;
  if (deferred_signal == 0) deferred_signal = signal_number;
  // Should the signal have come between the writer's look at the flag and
  // its next write(2), that write could block on a reader that never reads:
  // the alarm interrupts it.
  alarm(1);
  return true;
}

void release_standard_output_from_handler() {
  const int from = sent;
  const int to = length;
  if (lost != 0 || to <= from) return;
  write_output_from_handler(STDOUT_FILENO, held + from, static_cast<std::size_t>(to - from));
  sent = to;
}

}  // namespace doorweft
