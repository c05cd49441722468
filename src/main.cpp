// The one place that builds the real platform objects and hands them down.
#include "console/console.h"
#include "conversion/command_tail.h"
#include "conversion/driver.h"
#include "conversion/program_start.h"
#include "files/text_file.h"
#include "platform/posix_console_device.h"
#include "platform/posix_dos.h"
#include "platform/process.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  using namespace doorweft;
  PosixDos dos;
  PosixProcess process;
  if (!system_supported(dos, process)) return 0;

  // Before the console touches the terminal, so that an interrupt from here on
  // gives it back.
  install_signal_handlers();
  PosixConsoleDevice device;
  Console console(device);
  TextFiles files(dos);
  start_program(console, files, process);

  Driver driver(files, console, process, command_tail_from(argc, argv),
                exit_status_requested() ? ExitStatusMode::outcome : ExitStatusMode::always_zero);
  driver.run();
}
