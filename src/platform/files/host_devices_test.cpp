// The host devices behind the built-in names on the real system: the keyboard
// in a pseudo-terminal or on standard input, printers and the console on pipes
// and FIFOs, and the waits for a device that takes no more.
#include "platform/files/host_devices.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/text_file.h"
#include "platform/files/posix_dos.h"
#include "support/child_process.h"
#include "support/dos_path.h"
#include "support/full_pipe.h"
#include "support/handshake.h"
#include "support/raised.h"
#include "support/scoped_temp_dir.h"
#include "support/timeouts.h"

namespace doorweft {
namespace {

using testing::asleep;
using testing::dos_name;
using testing::eventually;
using testing::in_child;
using testing::raised;
using testing::ScopedTempDir;

std::string drained(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

// Each built-in device name reaches its own host path.
TEST(PosixDevicePaths, EachDeviceWritesToItsOwnPath) {
  ScopedTempDir dir;
  const std::vector<std::string> names = {"COM1:", "COM2:", "LPT1:", "LPT2:", "LPT3:"};
  std::vector<std::string> fifos;
  std::vector<int> readers;
  for (const std::string& name : names) {
    fifos.push_back((dir.path() / name.substr(0, 4)).string());
    ASSERT_EQ(mkfifo(fifos.back().c_str(), 0600), 0);
    readers.push_back(::open(fifos.back().c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_GE(readers.back(), 0);
  }
  int console[2];
  ASSERT_EQ(pipe(console), 0);
  PosixDevicePaths paths;
  paths.serial = {fifos[0], fifos[1]};
  paths.printer = {fifos[2], fifos[3], fifos[4]};
  paths.console_fd = console[1];
  {
    ProcessState dos_state(testing::kTimeouts.output);
    PosixDos dos(dos_state, testing::kTimeouts, paths);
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
    const std::string end = names[i][0] == 'C' ? "\r" : "\r\n";
    EXPECT_EQ(drained(readers[i]), "to " + names[i] + end) << names[i];
    ::close(readers[i]);
  }
  ::close(console[1]);
  EXPECT_EQ(drained(console[0]), "to CONS:\r\n");
  ::close(console[0]);
}

class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
    if (!path_.empty()) probe_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    if (probe_ >= 0) ::close(probe_);
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return probe_ >= 0; }
  const std::string& path() const { return path_; }
  tcflag_t local_flags() const {
    termios settings{};
    tcgetattr(probe_, &settings);
    return settings.c_lflag;
  }
  void type(std::string_view keys) const { (void)!::write(master_, keys.data(), keys.size()); }
  // Bytes typed that no read has taken yet.
  int unread() const {
    int count = 0;
    return ioctl(probe_, FIONREAD, &count) == 0 ? count : -1;
  }

 private:
  int master_ = -1;
  int probe_ = -1;
  std::string path_;
};

// The keyboard is opened non-blocking: a read before any key waits for one,
// asleep rather than spinning, and a single key typed alone ends the wait too.
TEST(PosixDevices, KeyboardReadWaitsForEachKeyTypedLater) {
  Terminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
  EXPECT_EQ(in_child([&] {
              PosixDevicePaths paths;
              paths.keyboard = terminal.path();
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts, paths);
              TextFiles files(dos);
              files.open_for_reading("KYBD:", 1);
              const pid_t reader = getpid();  // the child's only thread until the typist
              bool waited_asleep = true;
              std::thread typist([&] {
                waited_asleep = eventually([&] { return asleep(reader); });
                terminal.type("late");
                waited_asleep = eventually([&] { return terminal.unread() == 0 && asleep(reader); }) &&
                                waited_asleep;
                terminal.type("\r");
              });
              const std::string line(files.read_line(1).view());
              typist.join();
              if (line != "late") return 1;
              return waited_asleep ? 0 : 2;
            }),
            0);
}

TEST(PosixDevices, KeyboardIsRawWhileOpenAndRestoredAfter) {
  Terminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
  const tcflag_t before = terminal.local_flags();
  ASSERT_NE(before & ICANON, 0u);
  PosixDevicePaths paths;
  paths.keyboard = terminal.path();
  ProcessState dos_state(testing::kTimeouts.output);
  PosixDos dos(dos_state, testing::kTimeouts, paths);
  TextFiles files(dos);
  files.open_for_reading("KYBD:", 1);
  EXPECT_EQ(terminal.local_flags() & (ICANON | ECHO), 0u);
  const auto opened = dos.open(dos_name(terminal.path()), DosAccess::ReadOnly);
  ASSERT_FALSE(opened.failed());
  // The word DOS gives a console: a character device (0x80) for input (0x01)
  // and output (0x02).
  EXPECT_EQ(dos.device_information(opened.value).value, 0x83);
  dos.abandon(opened.value);
  terminal.type("hi\r");
  alarm(10);  // a read that waits for a key after the CR would never end
  EXPECT_EQ(std::string(files.read_line(1).view()), "hi");
  alarm(0);
  files.close_channel(1);
  EXPECT_EQ(terminal.local_flags(), before);

  // Raw asked for twice on one handle is still one use of the terminal: its
  // close gives the settings back.
  const auto twice = dos.open(dos_name(terminal.path()), DosAccess::ReadOnly);
  ASSERT_FALSE(twice.failed());
  const auto raw_word = static_cast<std::uint16_t>(dos.device_information(twice.value).value | device_info::kRaw);
  EXPECT_FALSE(dos.set_device_information(twice.value, raw_word).failed());
  EXPECT_FALSE(dos.set_device_information(twice.value, raw_word).failed());
  EXPECT_EQ(terminal.local_flags() & (ICANON | ECHO), 0u);
  EXPECT_FALSE(dos.close(twice.value).failed());
  EXPECT_EQ(terminal.local_flags(), before);

  // The same terminal opened by its file name.
  files.open_for_reading(ByteString(dos_name(terminal.path())), 1);
  files.open_for_reading(ByteString(dos_name(terminal.path())), 2);
  EXPECT_EQ(terminal.local_flags() & (ICANON | ECHO), 0u);
  files.close_channel(2);
  EXPECT_EQ(terminal.local_flags() & (ICANON | ECHO), 0u);  // channel 1 still reads it
  files.close_channel(1);
  EXPECT_EQ(terminal.local_flags(), before);
}

TEST(PosixDevices, KeyboardFallsBackToStandardInput) {
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  (void)!::write(keys[1], "abc\rdef", 7);
  ::close(keys[1]);
  PosixDevicePaths paths;
  paths.keyboard = "/nonexistent/tty";
  paths.keyboard_fallback_fd = keys[0];
  ProcessState dos_state(testing::kTimeouts.output);
  PosixDos dos(dos_state, testing::kTimeouts, paths);
  TextFiles files(dos);
  files.open_for_reading("kybd:", 1);
  EXPECT_EQ(std::string(files.read_line(1).view()), "abc");
  EXPECT_EQ(std::string(files.read_line(1).view()), "def");
  files.close_all_channels();
  ::close(keys[0]);
}

// Without a controlling terminal the keyboard is what the run was given as
// standard input, as the real device paths have it.
TEST(PosixDevices, KeyboardWithoutATerminalIsStandardInput) {
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  (void)!::write(keys[1], "abc\r", 4);
  ::close(keys[1]);
  EXPECT_EQ(in_child([&] {
              setsid();
              dup2(keys[0], STDIN_FILENO);
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              TextFiles files(dos);
              files.open_for_reading("KYBD:", 1);
              return files.read_line(1) == ByteString("abc") ? 0 : 1;
            }),
            0);
  ::close(keys[0]);
}

// A printer that takes a long write in parts gets every byte once, in order.
TEST(PosixDevices, SlowPrinterGetsEveryByteOfALongWrite) {
  ScopedTempDir dir;
  const std::string fifo = (dir.path() / "lp").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PosixDevicePaths paths;
  paths.printer = {fifo, fifo, fifo};
  ProcessState dos_state(testing::kTimeouts.output);
  PosixDos dos(dos_state, testing::kTimeouts, paths);
  const auto printer = dos.open_device(HostDevice::Printer1, DosAccess::WriteOnly);
  ASSERT_FALSE(printer.failed());
  std::vector<unsigned char> sent(300'000);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<unsigned char>(i % 251);
  std::string received;
  std::thread slow_reader([&] {
    char chunk[4096];
    for (;;) {
      pollfd readable{reader, POLLIN, 0};
      if (poll(&readable, 1, 10'000) <= 0) return;
      const ssize_t n = ::read(reader, chunk, sizeof chunk);
      if (n == 0) return;
      if (n > 0) received.append(chunk, static_cast<std::size_t>(n));
      usleep(200);
    }
  });
  const auto written = dos.write(printer.value, sent);
  EXPECT_FALSE(written.failed()) << written.error;
  EXPECT_EQ(written.value, sent.size());
  EXPECT_FALSE(dos.close(printer.value).failed());
  slow_reader.join();
  ::close(reader);
  EXPECT_TRUE(received == std::string(sent.begin(), sent.end())) << received.size() << " bytes received";
}

// A signal that cuts the wait for a stalled device short leaves EINTR in
// errno; the wait still ends with the device's timeout. The printer is a
// description of our own, the console one shared and blocking, which must
// not then be written to without room.
TEST(PosixDevices, StalledDeviceTimesOutAfterAnInterruptedWait) {
  ScopedTempDir dir;
  const std::string fifo = (dir.path() / "lp").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* device : {"LPT1:", "CONS:"}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(in_child([&] {
                struct sigaction quiet {};
                quiet.sa_handler = [](int) {};
                sigaction(SIGALRM, &quiet, nullptr);
                const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                int console[2];
                if (pipe(console) != 0) return testing::child_call_failed("pipe");
                testing::fill_pipe(console[1], /*blocking=*/true);
                PosixDevicePaths paths;
                paths.printer = {fifo, fifo, fifo};
                paths.console_fd = console[1];
                ProcessState dos_state(testing::kTimeouts.output);
                PosixDos dos(dos_state, testing::with_output_timeout(std::chrono::milliseconds(300)), paths);
                TextFiles files(dos);
                files.install_critical_error_handler();
                files.open_for_writing(device, 1);
                const itimerval once{{0, 0}, {0, 100000}};
                setitimer(ITIMER_REAL, &once, nullptr);
                const ErrorCode code = raised([&] {
                  for (int i = 0; i < 1000; ++i) files.write_line(1, ByteString(std::string(1000, 'p')));
                });
                ::close(reader);
                return code == ErrorCode::DeviceTimeout ? 0 : 1;
              }),
              0);
  }
}

// An interrupted call earlier in the run leaves EINTR in errno; a device
// with room still takes its line at once.
TEST(PosixDevices, StaleEintrDoesNotHoldADeviceWrite) {
  int console[2];
  ASSERT_EQ(pipe(console), 0);
  EXPECT_EQ(in_child([&] {
              PosixDevicePaths paths;
              paths.console_fd = console[1];
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts, paths);
              TextFiles files(dos);
              files.open_for_writing("CONS:", 1);
              errno = EINTR;
              files.write_line(1, "seen");
              files.close_channel(1);
              return 0;
            }),
            0);
  ::close(console[1]);
  char line[16] = {};
  EXPECT_EQ(::read(console[0], line, sizeof line), 6);
  EXPECT_EQ(std::string(line), "seen\r\n");
  ::close(console[0]);
}

// A device that reports itself full is a printer out of paper, not a full disk.
TEST(PosixDevices, FullDeviceIsOutOfPaper) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  PosixDevicePaths paths;
  paths.printer = {"/dev/full", "/dev/full", "/dev/full"};
  ProcessState dos_state(testing::kTimeouts.output);
  PosixDos dos(dos_state, testing::kTimeouts, paths);
  TextFiles files(dos);
  files.install_critical_error_handler();
  files.open_for_writing("LPT1:", 1);
  EXPECT_EQ(raised([&] { files.write_line(1, "paper"); }), ErrorCode::OutOfPaper);
  files.close_all_channels();
}

// SIGPIPE ignored, as install_signal_handlers leaves it for the run.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before_);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &before_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction before_ {};
};

TEST(PosixDevices, OutputFailures) {
  const SigpipeIgnored as_in_the_run;
  ScopedTempDir dir;
  const std::string fifo = (dir.path() / "lp").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int console[2];
  ASSERT_EQ(pipe(console), 0);
  ::close(console[0]);  // nobody reads the console
  PosixDevicePaths paths;
  paths.printer = {fifo, fifo, (dir.path() / "missing").string()};
  // A device path that is there but refuses us is no missing device.
  paths.serial = {dir.path().string(), (dir.path() / "missing").string()};
  paths.console_fd = console[1];
  ProcessState dos_state(testing::kTimeouts.output);
  PosixDos dos(dos_state, testing::with_output_timeout(std::chrono::milliseconds(100)), paths);
  TextFiles files(dos);
  files.install_critical_error_handler();

  // No reader on the printer, and no printer at all.
  EXPECT_EQ(raised([&] { files.open_for_writing("LPT1:", 1); }), ErrorCode::DeviceUnavailable);
  EXPECT_EQ(raised([&] { files.open_for_writing("LPT3:", 1); }), ErrorCode::DeviceUnavailable);
  EXPECT_EQ(raised([&] { files.open_for_writing("COM1:", 1); }), ErrorCode::PathFileAccessError);
  EXPECT_EQ(raised([&] { files.open_for_writing("COM2:", 1); }), ErrorCode::DeviceUnavailable);

  // A reader that never reads: the pipe fills up and the device times out.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  files.open_for_writing("LPT2:", 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(raised([&] {
              for (int i = 0; i < 1000; ++i) files.write_line(1, ByteString(std::string(1000, 'p')));
            }),
            ErrorCode::DeviceTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ::close(reader);

  files.open_for_writing("CONS:", 2);
  EXPECT_EQ(raised([&] { files.write_line(2, "lost"); }), ErrorCode::DeviceFault);
  files.close_all_channels();
  ::close(console[1]);
}

}  // namespace
}  // namespace doorweft
