#include "convert/program.h"

int main(int argc, char** argv) { return doorweft::program_main(argc, argv); }
#include "console/console.h"
#include "console/screens.h"
#include "errors/error_code.h"
#include "platform/posix_console_device.h"
#include "platform/signals.h"
#include "text/strings.h"

int main(int argc, char** argv) {
  using namespace doorweft;
  install_signal_handlers();
  PosixConsoleDevice device;
  Console console(device);
  console.start_console();
  const std::string argument = argc > 1 ? argv[1] : "";
  try {
    if (argument.empty()) {
      show_usage_screen(console);
    } else {
      show_title_screen(console);
      console.write_text_line(concat(concat("*** File (", ByteString(argument)),
                                     ") not found in line 200 ***"));
    }
  } catch (const Failure&) {
    // Only a name too long for a string gets here; the screens are shown.
  }
  console.finish_console();
  return 0;
}
