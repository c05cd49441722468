// The error trap: every failure of the run ends here, is reported as one line,
// and ends the program. It never returns into the stage that failed.
#ifndef DOORWEFT_TRAP_ERROR_TRAP_H_
#define DOORWEFT_TRAP_ERROR_TRAP_H_

#include <cstdint>

#include "failure/error_code.h"
#include "strings/byte_string.h"

namespace doorweft {

class Console;

// The stage number of the trap itself.
inline constexpr std::int32_t trap_stage = 10000;

// What the trap needs of the program's end.
class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  [[noreturn]] virtual void end_program() = 0;
  // The end after a fatal report: end_program with the key prompt, when asked
  // for, between closing the channels and giving the console back.
  [[noreturn]] virtual void end_after_fatal_report(bool key_prompt) = 0;
};

class ErrorTrap {
 public:
  ErrorTrap(Console& console, ProgramEnd& end, std::int32_t& current_stage)
      : console_(console), end_(end), current_stage_(current_stage) {}

  bool trap_active() const { return trap_active_; }
  // From here on no failure is trapped: a later one gets the fatal report.
  void set_trap_active() { trap_active_ = true; }

  [[noreturn]] void error_trap(ErrorCode code, std::int32_t stage, const ByteString& file_name);
  [[noreturn]] void fatal_report(ErrorCode code, std::int32_t stage);

 private:
  Console& console_;
  ProgramEnd& end_;
  std::int32_t& current_stage_;
  bool trap_active_ = false;
};

}  // namespace doorweft

#endif  // DOORWEFT_TRAP_ERROR_TRAP_H_
