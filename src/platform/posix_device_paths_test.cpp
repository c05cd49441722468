// Each built-in device name reaches its own host path on the real platform.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/text_file.h"
#include "platform/posix_dos.h"
#include "support/scoped_temp_dir.h"

namespace doorweft {
namespace {

// Stops at end of file or on a read error, so an empty non-blocking FIFO ends the loop instead of
// hanging it.
std::string drained(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

TEST(PosixDevicePaths, EachDeviceWritesToItsOwnPath) {
  testing::ScopedTempDir dir;
  const std::vector<std::string> names = {"COM1:", "COM2:", "LPT1:", "LPT2:", "LPT3:"};
  std::vector<std::string> fifos;
  std::vector<int> readers;
  for (const std::string& name : names) {
    // Four characters drop the colon: "COM1:" gets the FIFO COM1.
    fifos.push_back((dir.path() / name.substr(0, 4)).string());
    ASSERT_EQ(mkfifo(fifos.back().c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer. Held open, the reader also keeps the
    // bytes in the FIFO once the writer closes.
    readers.push_back(::open(fifos.back().c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_GE(readers.back(), 0);
  }
  int console[2];
  ASSERT_EQ(pipe(console), 0);
  PosixDevicePaths paths;
  // The indices follow the order of names: 0 and 1 serial, 2 to 4 printer.
  paths.serial = {fifos[0], fifos[1]};
  paths.printer = {fifos[2], fifos[3], fifos[4]};
  paths.console_fd = console[1];
  {
    PosixDos dos(paths);
    TextFiles files(dos);
    for (std::size_t i = 0; i < names.size(); ++i) {
      files.open_for_writing(ByteString(names[i]), 1);
      files.write_line(1, ByteString("to " + names[i]));
      files.close_channel(1);
    }
    files.open_for_writing("CONS:", 1);
    files.write_line(1, "to CONS:");
    files.close_all_channels();
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Serial lines end in CR alone, printer lines in CR LF: "to COM1:\r" but "to LPT1:\r\n".
    const std::string end = names[i][0] == 'C' ? "\r" : "\r\n";
    EXPECT_EQ(drained(readers[i]), "to " + names[i] + end) << names[i];
    ::close(readers[i]);
  }
  ::close(console[1]);
  // This read end blocks, so a write end still open would keep the drain waiting.
  EXPECT_EQ(drained(console[0]), "to CONS:\r\n");
  ::close(console[0]);
}

}  // namespace
}  // namespace doorweft
