/*
 * Runs system_supported on a faked system at versions on both sides of its limits and compares the
 * answer and the exact text written; start_program is not exercised.
 */
#include "conversion/program_start.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "support/fake_dos.h"

namespace doorweft {
namespace {

// Keeps the written bytes for comparison. Exit throws, since a refusal must come back as false,
// not end the process.
class RecordingProcess final : public Process {
 public:
  void ignore_file_size_signal() override {}
  void write_standard_output(std::string_view bytes) override { written += bytes; }
  [[noreturn]] void exit_process(int) override { throw std::logic_error("no exit expected"); }
  std::string written;
};

TEST(SystemTest, OldSystems) {
  struct Case {
    int major, minor;
    bool supported;
    std::string written;
  };
  // 2.9 and 2.10 sit either side of the limit; 1.25 must stay silent.
  const std::vector<Case> cases = {
      {1, 25, false, ""},
      {2, 0, false, "\r\nRequires DOS 2.10 or later"},
      {2, 9, false, "\r\nRequires DOS 2.10 or later"},
      {2, 10, true, ""},
      {3, 0, true, ""},
  };
  for (const auto& c : cases) {
    testing::FakeDos dos;
    dos.set_version(c.major, c.minor);
    RecordingProcess process;
    EXPECT_EQ(system_supported(dos, process), c.supported) << c.major << "." << c.minor;
    EXPECT_EQ(process.written, c.written) << c.major << "." << c.minor;
  }
}

}  // namespace
}  // namespace doorweft
