#include "conversion/driver.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

#include "console/console.h"
#include "console/screens.h"
#include "conversion/command_tail.h"
#include "files/text_file.h"
#include "platform/process/process.h"
#include "strings/strings.h"
#include "trap/error_trap.h"
#include "trap/fatal_report.h"

namespace doorweft {

Driver::Driver(TextFiles& files, Console& console, Process& process, std::string command_tail,
               ExitStatusMode exit_status_mode)
    : files_(files),
      console_(console),
      process_(process),
      command_tail_(std::move(command_tail)),
      exit_status_mode_(exit_status_mode) {}

template <typename Step>
std::optional<ErrorCode> Driver::failure_of(Step&& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.code();
  } catch (const std::bad_alloc&) {
    // bad_alloc is a std::exception too, so it has to be caught ahead of the general handler to
    // keep its own code.
    return ErrorCode::OutOfMemory;
  } catch (const std::exception&) {
    return ErrorCode::InternalFailure;
  }
  return std::nullopt;
}

void Driver::run() {
  if (const auto failure = failure_of([this] { run_stages(); })) trap(*failure);
  // After a trapped failure stage_ is already trap_stage, so a failed close is reported there;
  // after a good run it is still stage_write.
  if (const auto failure = failure_of([this] { files_.close_all_channels(); })) {
    end_with_fatal_report(*failure, stage_);
  }
  restore_and_exit();
}

void Driver::run_stages() {
  enter(stage_arguments);
  if (command_argument(command_tail_).empty()) {
    outcome_ = usage_exit_status;
    show_usage_screen(console_);
    return;
  }

  enter(stage_title);
  show_title_screen(console_);

  enter(stage_config);
  // Looked for as typed; messages name it upper-cased.
  const ByteString typed = command_argument_as_typed(command_tail_);
  file_name_ = to_upper(typed);
  config_ = load_config(files_, typed);
  // The exit status is 0 whatever happens, so a board may start the door
  // after any run: from here on, none hands it the previous caller.
  files_.empty_if_present(config_.door_sys_path, {config_.door_info_path});

  enter(stage_open);
  file_name_ = config_.door_info_path;
  open_door_information(files_, config_.door_info_path);
  file_name_ = config_.door_sys_path;
  create_door_sys(files_, config_.door_sys_path);

  enter(stage_read);
  file_name_ = config_.door_info_path;
  caller_ = read_door_information(files_);
  file_name_ = config_.door_sys_path;

  enter(stage_fixed_fields);
  fixed_ = fixed_door_sys_fields();

  enter(stage_local_rule);
  apply_local_rule(caller_);

  enter(stage_write);
  write_door_sys(files_, door_sys_lines(config_, caller_, fixed_));
}

// Shows the failure's line; from here on the run is at the trap's stage.
void Driver::trap(ErrorCode code) {
  if (needs_fatal_report(code)) end_with_fatal_report(code, stage_);
  outcome_ = code_number(code);
  // Kept aside because the message names the stage that failed, while a failure in showing that
  // message counts at trap_stage.
  const std::int32_t failed_stage = stage_;
  stage_ = trap_stage;
  if (const auto failure = failure_of([&] { show_trapped_failure(console_, code, failed_stage, file_name_); })) {
    end_with_fatal_report(*failure, trap_stage);
  }
}

void Driver::end_with_fatal_report(ErrorCode code, std::int32_t stage) {
  // Replaces what trap may have stored: a run trapped with 62 whose closing then fails with 75
  // ends with 75 in outcome mode.
  outcome_ = needs_fatal_report(code) ? internal_failure_exit_status : code_number(code);
  show_fatal_report(console_, code, stage);
  // A channel whose closing fails counts as closed, so this ends; the failure
  // itself can no longer be reported, the report for the first one stands.
  while (failure_of([this] { files_.close_all_channels(); })) {
  }
  // The wait comes after the closing, so no file is held open while the key is awaited.
  if (fatal_report_waits_for_key(console_)) {
    console_.direct_output(key_prompt_text);
    console_.wait_for_key();
    console_.direct_output("\r\n");
  }
  restore_and_exit();
}

void Driver::restore_and_exit() {
  console_.finish_console();
  files_.remove_critical_error_handler();
  process_.exit_process(exit_status_mode_ == ExitStatusMode::outcome ? outcome_ : 0);
  std::abort();  // exit_process does not return
}

}  // namespace doorweft
