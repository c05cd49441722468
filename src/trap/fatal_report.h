// The report for a failure that cannot be trapped: one that happens while the
// trap or the end of the program is at work, or an internal one.
#ifndef DOORWEFT_TRAP_FATAL_REPORT_H_
#define DOORWEFT_TRAP_FATAL_REPORT_H_

#include <cstdint>
#include <string>

#include "failure/error_code.h"

namespace doorweft {

// The location after " at address ": the stage as the segment and the code as
// the offset, both in hexadecimal, so the same failure always gives the same
// report and the numbers can be read back from it.
std::string fatal_address(ErrorCode code, std::int32_t stage);

// The whole report with its line ends. Plain std::string: the string space may
// be what failed.
std::string fatal_report_text(ErrorCode code, std::int32_t stage);

inline constexpr const char* key_prompt_text = "\r\nHit any key to return to system";

}  // namespace doorweft

#endif  // DOORWEFT_TRAP_FATAL_REPORT_H_
