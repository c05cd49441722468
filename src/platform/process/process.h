// The process around the run: its start state, standard output before the
// console exists, and its end.
#ifndef DOORWEFT_PLATFORM_PROCESS_PROCESS_H_
#define DOORWEFT_PLATFORM_PROCESS_PROCESS_H_

#include <chrono>
#include <string_view>

namespace doorweft {

class Process {
 public:
  virtual ~Process() = default;
  // From the start on, a file-size limit shows as a full medium, not a kill
  // (the ending signals are taken over before, see signals.h). The
  // disposition ends with the process: nothing puts it back.
  virtual void ignore_file_size_signal() = 0;
  virtual void write_standard_output(std::string_view bytes) = 0;
  [[noreturn]] virtual void exit_process(int code) = 0;
};

// Whether the environment asks for an exit status that says how the run
// ended: DOORWEFT_EXIT_STATUS=1, exactly. Anything else keeps 0.
bool exit_status_requested();

class PosixProcess final : public Process {
 public:
  // output_timeout: the bound on a write to standard output.
  explicit PosixProcess(std::chrono::milliseconds output_timeout) : output_timeout_(output_timeout) {}
  void ignore_file_size_signal() override;
  void write_standard_output(std::string_view bytes) override;
  [[noreturn]] void exit_process(int code) override;

 private:
  std::chrono::milliseconds output_timeout_;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_PROCESS_H_
