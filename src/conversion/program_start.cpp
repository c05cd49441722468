/*
 * Refuses systems before 2.10, and ties the console, the channels and the process together for the
 * run.
 */
#include "conversion/program_start.h"

#include "console/console.h"
#include "files/text_file.h"
#include "platform/files/dos.h"
#include "platform/process/process.h"

namespace doorweft {

bool system_supported(Dos& dos, Process& process) {
  const DosVersion version = dos.version();
  if (version.major < 2) return false;
  // 2.9 is still refused: minor 9 is below 10.
  if (version.major == 2 && version.minor < 10) {
    process.write_standard_output("\r\nRequires DOS 2.10 or later");
    return false;
  }
  return true;
}

void start_program(Console& console, TextFiles& files, Process& process) {
  console.start_console();
  // Without it, opening SCRN: raises DeviceUnavailable; the channels keep the pointer.
  files.set_screen_output(&console);
  files.install_critical_error_handler();
  process.ignore_file_size_signal();
}

}  // namespace doorweft
