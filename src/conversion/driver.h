// The run: one pass through the stages, from the command argument to a
// finished DOOR.SYS, and the one end of the program on every path.
#ifndef DOORWEFT_CONVERSION_DRIVER_H_
#define DOORWEFT_CONVERSION_DRIVER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/caller_record.h"
#include "conversion/config_record.h"
#include "conversion/door_sys.h"
#include "failure/error_code.h"
#include "strings/byte_string.h"

namespace doorweft {

class Console;
class Process;
class TextFiles;

// What the exit status says. By default nothing: 0 on every path, as boards
// that start the door straight after us expect. On request, how the run
// ended, so that a runner can hold the door back.
enum class ExitStatusMode { always_zero, outcome };

// The outcome statuses that no error code gives (none has the number): the
// usage screen, and an internal failure, whose code does not fit a status.
inline constexpr int usage_exit_status = 2;
inline constexpr int internal_failure_exit_status = 1;

// The stage numbers that messages call the "line".
enum Stage : std::int32_t {
  stage_arguments = 100,
  stage_title = 150,
  stage_config = 200,
  stage_open = 300,
  stage_read = 350,
  stage_fixed_fields = 400,
  stage_local_rule = 500,
  stage_write = 600,
};

class Driver final {
 public:
  Driver(TextFiles& files, Console& console, Process& process, std::string command_tail,
         ExitStatusMode exit_status_mode = ExitStatusMode::always_zero);

  // Runs the stages, then ends the program: a failure of a stage is trapped
  // (its line shown), and a failure the trap or the end cannot handle gets
  // the fatal report. Exits with code 0 on every path, unless the mode asks
  // for the outcome: 0 for a written DOOR.SYS, the code of the failure shown,
  // or one of the statuses above.
  [[noreturn]] void run();

 private:
  void run_stages();
  void enter(Stage stage) { stage_ = stage; }
  // The code of what the step raised, or nothing when it completed.
  template <typename Step>
  static std::optional<ErrorCode> failure_of(Step&& step);

  void trap(ErrorCode code);
  [[noreturn]] void end_with_fatal_report(ErrorCode code, std::int32_t stage);
  [[noreturn]] void restore_and_exit();

  TextFiles& files_;
  Console& console_;
  Process& process_;
  const std::string command_tail_;
  const ExitStatusMode exit_status_mode_;
  int outcome_ = 0;
  std::int32_t stage_ = 0;
  // The file a failure's message names.
  ByteString file_name_;
  ConfigRecord config_;
  CallerRecord caller_;
  DoorSysFixedFields fixed_;
};

}  // namespace doorweft

#endif  // DOORWEFT_CONVERSION_DRIVER_H_
