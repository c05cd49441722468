#include "conversion/driver.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

#include "console/console.h"
#include "console/screens.h"
#include "conversion/command_tail.h"
#include "trap/fatal_report.h"
#include "platform/process.h"
#include "files/text_file.h"

namespace doorweft {

Driver::Driver(TextFiles& files, Console& console, Process& process, std::string command_tail)
    : files_(files),
      console_(console),
      process_(process),
      command_tail_(std::move(command_tail)),
      trap_(console, *this, current_stage_) {}

void Driver::run() {
  try {
    run_stages();
  } catch (const Failure& failure) {
    trap_.error_trap(failure.code(), current_stage_, current_file_name_);
  } catch (const std::bad_alloc&) {
    trap_.error_trap(ErrorCode::OutOfMemory, current_stage_, current_file_name_);
  } catch (const std::exception&) {
    trap_.error_trap(ErrorCode::InternalFailure, current_stage_, current_file_name_);
  }
  end_program();
}

void Driver::run_stages() {
  enter(stage_arguments);
  if (command_argument(command_tail_).empty()) {
    show_usage_screen(console_);
    end_program();
  }

  enter(stage_title);
  show_title_screen(console_);

  enter(stage_config);
  current_file_name_ = command_argument(command_tail_);
  config_ = load_config(files_, current_file_name_);

  enter(stage_open);
  current_file_name_ = config_.door_info_path;
  open_door_information(files_, config_.door_info_path);
  current_file_name_ = config_.door_sys_path;
  create_door_sys(files_, config_.door_sys_path);

  enter(stage_read);
  current_file_name_ = config_.door_info_path;
  caller_ = read_door_information(files_);
  current_file_name_ = config_.door_sys_path;

  enter(stage_fixed_fields);
  fixed_ = fixed_door_sys_fields();

  enter(stage_local_rule);
  apply_local_rule(caller_);

  enter(stage_write);
  write_door_sys(files_, door_sys_lines(config_, caller_, fixed_));
  end_program();
}

void Driver::end_program() {
  trap_.set_trap_active();
  try {
    files_.close_all_channels();
  } catch (const Failure& failure) {
    trap_.fatal_report(failure.code(), current_stage_);
  }
  give_back_and_exit();
}

void Driver::end_after_fatal_report(bool key_prompt) {
  // A channel whose closing fails counts as closed, so this ends; the failure
  // itself can no longer be reported, the report for the first one stands.
  for (;;) {
    try {
      files_.close_all_channels();
      break;
    } catch (const Failure&) {
    }
  }
  if (key_prompt) {
    console_.direct_output(key_prompt_text);
    console_.wait_for_key();
    console_.direct_output("\r\n");
  }
  give_back_and_exit();
}

void Driver::give_back_and_exit() {
  console_.finish_console();
  process_.restore_break_state();
  files_.remove_critical_error_handler();
  process_.exit_process(0);
  std::abort();  // exit_process does not return
}

}  // namespace doorweft
