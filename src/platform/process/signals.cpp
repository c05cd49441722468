#include "platform/process/signals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace doorweft {
namespace {

// The one process-wide pointer: a handler gets no argument but the signal.
ProcessState* installed = nullptr;

constexpr std::size_t kMemoryReserve = 16 * 1024;

void on_ending_signal(int signal_number) { installed->on_ending_signal(signal_number); }

// The first allocation that fails still fails; the trap that catches it has
// the reserve.
void out_of_memory() {
  installed->give_up_memory_reserve();
  throw std::bad_alloc();
}
void on_stop_signal(int signal_number) { installed->on_stop_signal(signal_number); }

struct sigaction action_for(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // A second signal waits until the first handler has sent all its bytes, so
  // that no sequence is cut in half. No SA_RESTART: a wait that a deferred
  // signal cuts short must come back to its caller.
  sigfillset(&action.sa_mask);
  return action;
}

// Takes the signal over only from its default action: one ignored when we
// start stays ignored, and a handler someone else installed stays theirs.
void handle(int signal_number, void (*handler)(int)) {
  const struct sigaction action = action_for(handler);
  struct sigaction previous {};
  if (sigaction(signal_number, &action, &previous) != 0) return;
  if (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO) != 0) {
    sigaction(signal_number, &previous, nullptr);
  }
}

// Default actions other than ending the process: ignoring, stopping,
// continuing. SIGPIPE is ignored by us; SIGXFSZ is the process's own.
bool ends_the_process(int signal_number) {
  switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGPIPE:
    case SIGXFSZ:
      return false;
    default:
      return true;
  }
}

// Every signal but those of a fault in our own code, which cannot wait.
sigset_t signals_that_can_wait() {
  sigset_t set;
  sigfillset(&set);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&set, fault);
  return set;
}

}  // namespace

bool ProcessState::keep_memory_reserve() {
  memory_reserve_ = std::malloc(kMemoryReserve);
  if (memory_reserve_ == nullptr) return false;
  std::set_new_handler(out_of_memory);
  return true;
}

void ProcessState::give_up_memory_reserve() { std::free(std::exchange(memory_reserve_, nullptr)); }

void ProcessState::set_restore_bytes(int fd, std::string_view bytes) {
  const int next = current_restore_ == 0 ? 1 : 0;
  RestoreBytes& restore = restore_[next];
  restore.fd = fd;
  restore.length = std::min(bytes.size(), sizeof restore.bytes);
  std::memcpy(restore.bytes, bytes.data(), restore.length);
  // The buffer's stores may not be moved past the switch a handler reads.
  std::atomic_signal_fence(std::memory_order_release);
  current_restore_ = next;
}

OutputEnd ProcessState::write_terminal_drawing(int fd, std::string_view drawing, std::string_view restore_after) {
  const bool hold_signals = !is_blocking(fd);
  sigset_t before;
  if (hold_signals) {
    const sigset_t held = signals_that_can_wait();
    sigprocmask(SIG_BLOCK, &held, &before);
  }
  std::size_t done = 0;
  OutputDeadline deadline = OutputDeadline::after_each_byte(output_timeout_);
  const OutputEnd end = write_output(fd, drawing.data(), drawing.size(), done, deadline, OutputPieces::AsTaken).end;
  if (end != OutputEnd::Written) {
    clear_restore_bytes();
  } else if (!restore_after.empty()) {
    set_restore_bytes(fd, restore_after);
  }
  // A signal that came meanwhile is handled here.
  if (hold_signals) sigprocmask(SIG_SETMASK, &before, nullptr);
  return end;
}

void ProcessState::write_restore_bytes(OutputDeadline& deadline) {
  const int which = current_restore_;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (which < 0) return;
  const RestoreBytes& restore = restore_[which];
  std::size_t done = 0;
  write_output(restore.fd, restore.bytes, restore.length, done, deadline, OutputPieces::NeverBlock);
}

// With every signal held, so that a handler never reads half a pointer.
void ProcessState::set_held_output(HeldOutput* held) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  held_output_ = held;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool ProcessState::continued_since_last_look() {
  if (continued_ == 0) return false;
  continued_ = 0;
  return true;
}

void ProcessState::restore_terminal() {
  clear_restore_bytes();
  terminal_settings_.restore_all();
}

void ProcessState::restore_terminal_from_handler(OutputDeadline& deadline) {
  terminal_settings_.restore_all();
  write_restore_bytes(deadline);
  if (held_output_ != nullptr) held_output_->release_from_handler(deadline);
}

void ProcessState::on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  if (held_output_ != nullptr && held_output_->defer_signal_while_releasing(signal_number)) {
    errno = saved_errno;
    return;
  }
  if (ending_ == 0) {
    ending_ = 1;
    // First, so that no old or partial DOOR.SYS outlives the run.
    files_to_truncate_.truncate_all();
    // The terminal next: held output may wait for a slow reader, within one
    // deadline for all of it.
    OutputDeadline deadline = OutputDeadline::in_all(output_timeout_);
    restore_terminal_from_handler(deadline);
    errno = saved_errno;
  }
  // Every signal is blocked in here: the default action ends the process as
  // soon as the handler returns.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void ProcessState::on_stop_signal(int) {
  const int saved_errno = errno;
  terminal_settings_.restore_for_stop();
  OutputDeadline deadline = OutputDeadline::in_all(output_timeout_);
  write_restore_bytes(deadline);
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  // The stop happens here, and SIGCONT carries on from here.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  const struct sigaction again = action_for(doorweft::on_stop_signal);
  sigaction(SIGTSTP, &again, nullptr);
  terminal_settings_.reapply_after_stop();
  continued_ = 1;
  errno = saved_errno;
}

void install_signal_handlers(ProcessState& state) {
  installed = &state;
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    // Those between the classic signals and SIGRTMIN belong to the C library.
    if (signal_number >= 32 && signal_number < SIGRTMIN) continue;
    if (ends_the_process(signal_number)) handle(signal_number, on_ending_signal);
  }
  handle(SIGTSTP, on_stop_signal);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace doorweft
