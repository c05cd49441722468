/*
 * Turns a failure's code and stage into console output, as a one-line message or a fatal report;
 * two predicates let the caller choose the path.
 */
#include "trap/error_trap.h"

#include "console/console.h"
#include "trap/fatal_report.h"
#include "trap/trap_message.h"

namespace doorweft {

bool needs_fatal_report(ErrorCode code) { return code_number(code) >= 256; }

void show_trapped_failure(Console& console, ErrorCode code, std::int32_t stage, const ByteString& file_name) {
  if (sounds_bell(code)) console.sound_bell();
  // The message is built in full before the write, so a raise while building leaves no partial
  // line.
  console.write_text_line(trap_message(code, stage, file_name));
}

void show_fatal_report(Console& console, ErrorCode code, std::int32_t stage) {
  console.direct_output(fatal_report_text(code, stage));
}

bool fatal_report_waits_for_key(const Console& console) {
  return !console.input_redirected() && !console.output_redirected();
}

}  // namespace doorweft
