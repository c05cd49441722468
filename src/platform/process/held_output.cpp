#include "platform/process/held_output.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace doorweft {

void HeldOutput::hold(std::string_view bytes, std::chrono::milliseconds timeout) {
  while (!bytes.empty() && lost_ == 0) {
    if (static_cast<std::size_t>(length_) == kHeldBytes) release(timeout);
    const auto start = static_cast<std::size_t>(length_);
    const std::size_t count = std::min(kHeldBytes - start, bytes.size());
    std::memcpy(held_ + start, bytes.data(), count);
    std::atomic_signal_fence(std::memory_order_release);
    length_ = static_cast<int>(start + count);
    bytes.remove_prefix(count);
  }
}

void HeldOutput::release(std::chrono::milliseconds timeout) {
  if (length_ == sent_) return;
  releasing_ = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::size_t done = static_cast<std::size_t>(sent_);
  OutputDeadline deadline = OutputDeadline::after_each_byte(timeout);
  const OutputEnd end = write_output(fd_, held_, static_cast<std::size_t>(length_), done, deadline,
                                     OutputPieces::AsTaken, &deferred_signal_)
                            .end;
  sent_ = static_cast<int>(done);
  if (end == OutputEnd::TimedOut || end == OutputEnd::Refused) lost_ = 1;
  if (end != OutputEnd::Interrupted) {
    length_ = 0;
    sent_ = 0;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  releasing_ = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // The handler returned at once; now that `sent_` is right it may finish.
  if (deferred_signal_ != 0) raise(deferred_signal_);
}

bool HeldOutput::defer_signal_while_releasing(int signal_number) {
  if (releasing_ == 0) return false;
  if (deferred_signal_ == 0) deferred_signal_ = signal_number;
  // Should the signal have come between the writer's look at the flag and
  // its next write(2), that write could block on a reader that never reads:
  // the alarm interrupts it.
  alarm(1);
  return true;
}

void HeldOutput::release_from_handler(OutputDeadline& deadline) {
  const int from = sent_;
  const int to = length_;
  if (lost_ != 0 || to <= from) return;
  std::size_t done = 0;
  write_output(fd_, held_ + from, static_cast<std::size_t>(to - from), done, deadline, OutputPieces::NeverBlock);
  sent_ = to;
}

}  // namespace doorweft
