#include "trap/error_trap.h"

#include <cstdlib>
#include <new>

#include "console/console.h"
#include "trap/fatal_report.h"
#include "trap/trap_message.h"

namespace doorweft {

void ErrorTrap::error_trap(ErrorCode code, std::int32_t stage, const ByteString& file_name) {
  if (trap_active_ || code_number(code) >= 256) fatal_report(code, stage);
  trap_active_ = true;
  current_stage_ = trap_stage;
  try {
    if (sounds_bell(code)) console_.sound_bell();
    console_.write_text_line(trap_message(code, stage, file_name));
  } catch (const Failure& failure) {
    fatal_report(failure.code(), trap_stage);
  } catch (const std::bad_alloc&) {
    fatal_report(ErrorCode::OutOfMemory, trap_stage);
  }
  end_.end_program();
  std::abort();  // end_program does not return
}

void ErrorTrap::fatal_report(ErrorCode code, std::int32_t stage) {
  trap_active_ = true;
  console_.direct_output(fatal_report_text(code, stage));
  end_.end_after_fatal_report(!console_.input_redirected() && !console_.output_redirected());
  std::abort();  // the end does not return
}

}  // namespace doorweft
