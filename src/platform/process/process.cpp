#include "platform/process/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace doorweft {

void PosixProcess::ignore_file_size_signal() { signal(SIGXFSZ, SIG_IGN); }

void PosixProcess::write_standard_output(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere to say it: the run ends anyway
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool exit_status_requested() {
  const char* value = std::getenv("DOORWEFT_EXIT_STATUS");
  return value != nullptr && std::string_view(value) == "1";
}

void PosixProcess::exit_process(int code) { std::exit(code); }

}  // namespace doorweft
