#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/descriptor_output.h"
#include "platform/held_output.h"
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
// The first ending signal gives everything back; any after it only ends.
volatile sig_atomic_t ending = 0;
volatile sig_atomic_t continued = 0;
StopListener* stop_listener = nullptr;

void write_give_back() {
  const int which = current;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (which < 0) return;
  const GiveBack& give_back = buffers[which];
  write_output_from_handler(give_back.fd, give_back.bytes, give_back.length);
}

void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  if (defer_signal_while_releasing(signal_number)) {
    errno = saved_errno;
    return;
  }
  if (ending == 0) {
    ending = 1;
    // First, so that no old or partial DOOR.SYS outlives the run.
    cut_registered_files();
    // The terminal next: held output may wait for a slow reader.
    restore_all_terminal_settings();
    write_give_back();
    release_standard_output_from_handler();
  }
  // Every signal is blocked in here: the default action ends the process as
  // soon as the handler returns.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void on_stop_signal(int);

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

void on_stop_signal(int) {
  const int saved_errno = errno;
  lend_terminal_settings();
  write_give_back();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  // The stop happens here, and SIGCONT carries on from here.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  const struct sigaction again = action_for(on_stop_signal);
  sigaction(SIGTSTP, &again, nullptr);
  take_terminal_settings_back();
  continued = 1;
  errno = saved_errno;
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

}  // namespace

void install_signal_handlers() {
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    // Those between the classic signals and SIGRTMIN belong to the C library.
    if (signal_number >= 32 && signal_number < SIGRTMIN) continue;
    if (ends_the_process(signal_number)) handle(signal_number, on_ending_signal);
  }
  handle(SIGTSTP, on_stop_signal);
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

void set_stop_listener(StopListener* listener) { stop_listener = listener; }

void catch_up_after_stop() {
  if (continued == 0) return;
  continued = 0;
  if (stop_listener != nullptr) stop_listener->continued_after_stop();
}

}  // namespace doorweft
