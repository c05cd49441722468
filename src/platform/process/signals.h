// What a signal handler restores when a signal ends or stops the run, and
// the handlers themselves.
#ifndef DOORWEFT_PLATFORM_PROCESS_SIGNALS_H_
#define DOORWEFT_PLATFORM_PROCESS_SIGNALS_H_

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/process/descriptor_output.h"
#include "platform/process/handler_flag.h"
#include "platform/process/held_output.h"
#include "platform/process/terminal_settings.h"
#include "platform/process/truncate_on_signal.h"

namespace doorweft {

// One object for the whole run, built by main.cpp and handed to the devices
// that need it. Everything a signal handler reads is in fixed storage here
// or in the held output it is shown; nothing allocates, so it needs no
// destructor and may live in static storage until the process ends. Nothing
// here calls back into the devices: they look at what it records.
class ProcessState {
 public:
  // output_timeout: the bound on every write to standard output and the
  // terminal, a handler's included.
  explicit ProcessState(std::chrono::milliseconds output_timeout) : output_timeout_(output_timeout) {}
  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;

  TerminalSettings& terminal_settings() { return terminal_settings_; }
  FilesToTruncate& files_to_truncate() { return files_to_truncate_; }

  std::chrono::milliseconds output_timeout() const { return output_timeout_; }

  // The standard output its owner holds back, which a handler writes out
  // after the terminal is restored; nullptr once the owner is gone.
  void set_held_output(HeldOutput* held);

  // The bytes a handler writes to the terminal descriptor to restore it;
  // replaced whenever the display changes. Longer sequences than the handler
  // can hold are truncated.
  void set_restore_bytes(int fd, std::string_view bytes);
  void clear_restore_bytes() { current_restore_ = -1; }

  // Writes a drawing to the terminal, then makes `restore_after` the restore
  // bytes (none once the terminal is given up). The signals that restore the
  // terminal wait meanwhile, so that a handler never restores a screen other
  // than the one shown; on a blocking descriptor, whose write(2) only a
  // signal can cut short, they do not.
  OutputEnd write_terminal_drawing(int fd, std::string_view drawing, std::string_view restore_after);

  // True once after the run was stopped and continued: the screen the
  // terminal shows is the shell's, and its owner draws it again.
  bool continued_since_last_look();

  // Restores every recorded terminal setting. At the normal end the
  // drawing's own last bytes restore the screen, so the handler's copy of
  // them is dropped; from a handler that copy is written instead of the
  // drawing still held (async-signal-safe).
  void restore_terminal();
  void restore_terminal_from_handler(OutputDeadline& deadline);

  // Raising a failure and writing its message take memory too: a reserve
  // kept aside from the start and given up at the first allocation that
  // fails, so that running out of memory reaches the trap as any failure
  // does. False when not even the reserve can be had. Call after
  // install_signal_handlers: the allocator's handler reads the same pointer.
  bool keep_memory_reserve();
  void give_up_memory_reserve();

  // The handlers' work, on the installed state.
  void on_ending_signal(int signal_number);
  void on_stop_signal(int signal_number);

 private:
  void write_restore_bytes(OutputDeadline& deadline);

  TerminalSettings terminal_settings_;
  FilesToTruncate files_to_truncate_;
  HeldOutput* held_output_ = nullptr;
  const std::chrono::milliseconds output_timeout_;
  // Two buffers: the handler reads the one `current_restore_` names while
  // normal code fills the other, so it never sees a half-written sequence.
  struct RestoreBytes {
    int fd;
    std::size_t length;
    char bytes[256];
  };
  RestoreBytes restore_[2]{};
  HandlerFlag current_restore_ = -1;
  // The first ending signal restores everything; any after it only ends.
  HandlerFlag ending_ = 0;
  HandlerFlag continued_ = 0;
  void* memory_reserve_ = nullptr;
};

// Handles every signal whose default action ends the process (those a
// user's keys, a board or a timer send, faults and real-time signals
// included), each only if it is at its default action when we start. Their
// handler truncates the files open for writing, restores the terminal (see
// ProcessState) and then ends the process by the same signal, so that no end
// leaves an old or partial DOOR.SYS, a raw terminal or a hidden cursor.
// SIGTSTP restores the terminal the same way, stops, and on SIGCONT takes
// the settings again and records that the screen must be drawn again (see
// continued_since_last_look). SIGPIPE is ignored, so that a reader that went away
// costs the bytes we send it and nothing else. Call once, before the first
// file is opened and before the console starts; the state must outlive the
// process's last signal.
void install_signal_handlers(ProcessState& state);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_SIGNALS_H_
