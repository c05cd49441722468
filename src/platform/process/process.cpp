#include "platform/process/process.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/process/descriptor_output.h"

namespace doorweft {

void PosixProcess::ignore_file_size_signal() { signal(SIGXFSZ, SIG_IGN); }

// What the descriptor refuses is lost: there is nowhere else to say it,
// and the run ends anyway.
void PosixProcess::write_standard_output(std::string_view bytes) {
  std::size_t done = 0;
  OutputDeadline deadline = OutputDeadline::after_each_byte(output_timeout_);
  write_output(STDOUT_FILENO, bytes.data(), bytes.size(), done, deadline, OutputPieces::AsTaken);
}

bool exit_status_requested() {
  const char* value = std::getenv("DOORWEFT_EXIT_STATUS");
  return value != nullptr && std::string_view(value) == "1";
}

void PosixProcess::exit_process(int code) { std::exit(code); }

}  // namespace doorweft
