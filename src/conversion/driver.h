// The run: one pass through the stages, from the command argument to a
// finished DOOR.SYS, ended by end_program on every path.
#ifndef DOORWEFT_CONVERSION_DRIVER_H_
#define DOORWEFT_CONVERSION_DRIVER_H_

#include <cstdint>
#include <string>

#include "conversion/caller_record.h"
#include "conversion/config_record.h"
#include "conversion/door_sys.h"
#include "trap/error_trap.h"
#include "strings/byte_string.h"

namespace doorweft {

class Console;
class Process;
class TextFiles;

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

class Driver final : public ProgramEnd {
 public:
  Driver(TextFiles& files, Console& console, Process& process, std::string command_tail);

  // Arms the trap and runs the stages; every path ends in end_program.
  [[noreturn]] void run();

  [[noreturn]] void end_program() override;
  [[noreturn]] void end_after_fatal_report(bool key_prompt) override;

  std::int32_t current_stage() const { return current_stage_; }
  const ByteString& current_file_name() const { return current_file_name_; }

 private:
  void run_stages();
  void enter(Stage stage) { current_stage_ = stage; }
  [[noreturn]] void give_back_and_exit();

  TextFiles& files_;
  Console& console_;
  Process& process_;
  const std::string command_tail_;
  std::int32_t current_stage_ = 0;
  ByteString current_file_name_;
  ErrorTrap trap_;
  ConfigRecord config_;
  CallerRecord caller_;
  DoorSysFixedFields fixed_;
};

}  // namespace doorweft

#endif  // DOORWEFT_CONVERSION_DRIVER_H_
