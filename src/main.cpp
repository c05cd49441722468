// The one place that builds the real platform objects and hands them down.
#include <chrono>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "conversion/command_tail.h"
#include "conversion/driver.h"
#include "conversion/program_start.h"
#include "files/text_file.h"
#include "platform/screen/posix_console_device.h"
#include "platform/files/posix_dos.h"
#include "platform/process/process.h"
#include "platform/process/signals.h"
#include "platform/process/timeouts.h"

namespace {

// Before the trap exists a failure can only be told plainly: the trap's own
// line for it, and nothing else.
int out_of_memory_before_the_trap(doorweft::Process& process, doorweft::ExitStatusMode mode) {
  process.write_standard_output("\x07*** Out of Memory! ***\r\n");
  return mode == doorweft::ExitStatusMode::outcome ? static_cast<int>(doorweft::ErrorCode::OutOfMemory) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace doorweft;
  using namespace std::chrono_literals;
  // The bounds the manual gives: five seconds for any wait.
  constexpr Timeouts timeouts{.output = 5s, .lock = 5s, .input = 5s};
  // Static: the handlers read it until the process is gone, after main too.
  static ProcessState state(timeouts.output);
  PosixDos dos(state, timeouts);
  PosixProcess process(timeouts.output);
  if (!system_supported(dos, process)) return 0;
  const ExitStatusMode mode = exit_status_requested() ? ExitStatusMode::outcome : ExitStatusMode::always_zero;

  // Before any file is opened or the console touches the terminal, so that
  // whatever ends the run from here on empties DOOR.SYS and restores the
  // terminal.
  install_signal_handlers(state);
  if (!state.keep_memory_reserve()) return out_of_memory_before_the_trap(process, mode);

  PosixConsoleDevice device(state);
  Console console(device);
  TextFiles files(dos);
  std::string command_tail;
  try {
    start_program(console, files, process);
    command_tail = command_tail_from(argc, argv);
  } catch (const std::bad_alloc&) {
    return out_of_memory_before_the_trap(process, mode);
  }

  Driver driver(files, console, process, std::move(command_tail), mode);
  driver.run();
}
