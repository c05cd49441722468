/*
 * Checks the system, sets up the console, files and process state, and hands over to the driver,
 * which ends the program. The objects live in program_main for the whole run, since the driver and
 * the file layer refer to them.
 */
#include "conversion/program.h"

#include "console/console.h"
#include "conversion/command_tail.h"
#include "conversion/driver.h"
#include "platform/dos.h"
#include "platform/posix_console_device.h"
#include "platform/posix_dos.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "files/text_file.h"

namespace doorweft {

bool system_supported(Dos& dos, Process& process) {
  const DosVersion version = dos.version();
  // A major version below 2 is refused without a word; 2.0 gets the message, 2.10 and 3.0 pass.
  if (version.major < 2) return false;
  if (version.major == 2 && version.minor < 10) {
    process.write_standard_output("\r\nRequires DOS 2.10 or later");
    return false;
  }
  return true;
}

void start_program(Console& console, TextFiles& files, Process& process) {
  console.start_console();
  files.set_screen_output(&console);
  files.install_critical_error_handler();
  process.save_break_state_and_switch_off();
}

int program_main(int argc, const char* const* argv) {
  PosixDos dos;
  PosixProcess process;
  // Nothing has been switched over yet, so a plain return needs no restoring.
  if (!system_supported(dos, process)) return 0;

  // Before the console touches the terminal, so that an interrupt from here on
  // gives it back.
  install_signal_handlers();
  PosixConsoleDevice device;
  Console console(device);
  TextFiles files(dos);
  start_program(console, files, process);

  Driver driver(files, console, process, command_tail_from(argc, argv));
  // run does not return, so no return value follows.
  driver.run();
}

}  // namespace doorweft
