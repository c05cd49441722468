// The error trap: what the run shows for a failure that ends it. Plain
// functions of what failed, where and with which code; the driver decides
// what happens next, so nothing here calls back into it.
#ifndef DOORWEFT_TRAP_ERROR_TRAP_H_
#define DOORWEFT_TRAP_ERROR_TRAP_H_

#include <cstdint>

#include "failure/error_code.h"
#include "strings/byte_string.h"

namespace doorweft {

class Console;

// The stage number of the trap itself: a failure while the trap shows its
// line, or while the files close after it, is reported at this stage.
inline constexpr std::int32_t trap_stage = 10000;

// A code from 256 up (an internal failure) is never trapped: it gets the
// fatal report at once.
bool needs_fatal_report(ErrorCode code);

// Sounds the bell for the codes that have one, then writes the one-line
// message at the console. Raises what fails while doing so; the run then
// gives the fatal report for that failure instead.
void show_trapped_failure(Console& console, ErrorCode code, std::int32_t stage, const ByteString& file_name);

// Writes the fatal report as direct console output.
void show_fatal_report(Console& console, ErrorCode code, std::int32_t stage);

// The fatal report waits for a key only where a person can see it and answer:
// neither standard input nor standard output redirected.
bool fatal_report_waits_for_key(const Console& console);

}  // namespace doorweft

#endif  // DOORWEFT_TRAP_ERROR_TRAP_H_
