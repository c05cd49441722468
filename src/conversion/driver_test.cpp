// The run's flow through the fakes: stages, the trap, and the end of the
// program when the end itself fails.
#include "conversion/driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "conversion/program_start.h"
#include "platform/process/process.h"
#include "support/fake_console_device.h"
#include "support/fake_dos.h"
#include "files/text_file.h"

namespace doorweft {
namespace {

using testing::DosCall;

// Not a std::exception, so that nothing in the run can mistake it for a failure.
struct ProcessEnded {
  int code;
};

class EndingProcess final : public Process {
 public:
  void ignore_file_size_signal() override { file_size_signal_ignored = true; }
  void write_standard_output(std::string_view) override {}
  [[noreturn]] void exit_process(int code) override { throw ProcessEnded{code}; }
  bool file_size_signal_ignored = false;
};

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

class DriverTest : public ::testing::Test {
 protected:
  // Runs to the end and gives the exit code.
  int run(const std::string& tail) {
    Console console(device);
    TextFiles files(dos);
    start_program(console, files, process);
    Driver driver(files, console, process, tail, exit_status_mode);
    try {
      driver.run();
    } catch (const ProcessEnded& ended) {
      EXPECT_TRUE(device.finished);
      EXPECT_TRUE(process.file_size_signal_ignored);
      return ended.code;
    }
  }
  // Every row of the display, one after another.
  std::string screen_text() const {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += device.row_text(row) + "\n";
    return text;
  }
  void add_short_drop_file() {
    dos.add_file("C:\\DOORWEFT.CFG", crlf({"DORINFO1.DEF", "DOOR.SYS", "2"}));
    dos.add_file("C:\\DORINFO1.DEF", crlf({"only", "three", "lines"}));
    dos.add_file("C:\\DOOR.SYS", "an old DOOR.SYS\r\n");
  }

  void add_good_drop_file() {
    dos.add_file("C:\\DOORWEFT.CFG", crlf({"DORINFO1.DEF", "DOOR.SYS", "2"}));
    dos.add_file("C:\\DORINFO1.DEF",
                 crlf({"HARBOUR LIGHT BBS", "ALEX", "MORGAN", "COM2", "9600 BAUD,N,8,1", "0", "Jane", "Smith",
                       "Springfield", "1", "50", "30"}));
  }

  testing::FakeDos dos;
  testing::FakeConsoleDevice device;
  EndingProcess process;
  ExitStatusMode exit_status_mode = ExitStatusMode::always_zero;
};

TEST_F(DriverTest, UsageOpensNothing) {
  EXPECT_EQ(run("  "), 0);
  EXPECT_EQ(dos.total_calls(), 0);
  EXPECT_NE(screen_text().find("You must specify the name of the (*.CFG) file!"), std::string::npos);
  EXPECT_EQ(device.bells, 2);
}

// An argument longer than a string can hold fails before the title is shown.
TEST_F(DriverTest, ArgumentTooLongForAStringFailsAtTheArgumentsStage) {
  EXPECT_EQ(run(std::string(40000, 'a')), 0);
  EXPECT_EQ(dos.total_calls(), 0);
  const std::string message = "*** Error 14 in line 100***";
  EXPECT_EQ(device.row_text(1), message + std::string(80 - message.size(), ' '));
}

TEST_F(DriverTest, TrappedFailureWritesItsLineBelowTheTitle) {
  EXPECT_EQ(run("nope.cfg"), 0);
  const std::string message = "*** File (NOPE.CFG) not found in line 200 ***";
  EXPECT_EQ(device.row_text(18), message + std::string(80 - message.size(), ' '));
  EXPECT_EQ(device.bells, 1);
  EXPECT_EQ(device.keys_waited, 0);
}

TEST_F(DriverTest, FailureWhileTheEndClosesTheFilesGivesTheFatalReport) {
  struct Case {
    const char* name;
    bool terminal;
    int keys_waited;
  };
  for (const Case c : {Case{"on a terminal", true, 1}, Case{"redirected", false, 0}}) {
    SCOPED_TRACE(c.name);
    testing::FakeDos fresh;
    dos = std::move(fresh);
    device = testing::FakeConsoleDevice();
    device.start_state.output_is_terminal = c.terminal;
    add_short_drop_file();
    // Stage 350 fails with both files open; closing the first of them at the
    // end fails too (the configuration file's close comes before).
    dos.succeed_next(DosCall::Close);
    dos.fail_next(DosCall::Close, 6);
    EXPECT_EQ(run("doorweft.cfg"), 0);
    const std::string report =
        "Path/File access error in line 10000 of module DOORWEFT at address 2710:004B";
    const std::string shown = c.terminal ? screen_text() : device.standard_output;
    EXPECT_NE(shown.find("*** Input past end of file (DORINFO1.DEF) in line 350 ***"),
              std::string::npos);
    EXPECT_NE(shown.find(report), std::string::npos);
    EXPECT_EQ(device.keys_waited, c.keys_waited);
    EXPECT_EQ(shown.find("Hit any key to return to system") != std::string::npos, c.terminal);
    // The other file was still closed, and the old DOOR.SYS left empty.
    EXPECT_EQ(dos.open_handles(), 0u);
    EXPECT_EQ(dos.contents("C:\\DOOR.SYS"), "");
  }
}

// The write stage's own line number reaches the message when DOOR.SYS cannot
// be written whole.
TEST_F(DriverTest, FailedWriteOfDoorSysNamesTheWriteStage) {
  dos.add_file("C:\\DOORWEFT.CFG", crlf({"DORINFO1.DEF", "DOOR.SYS", "2"}));
  dos.add_file("C:\\DORINFO1.DEF",
               crlf({"HARBOUR LIGHT BBS", "ALEX", "MORGAN", "COM2", "9600 BAUD,N,8,1", "0", "Jane", "Smith",
                     "Springfield", "1", "50", "30"}));
  dos.succeed_next(DosCall::Write);  // the truncation to nothing
  dos.fail_next(DosCall::Write, 5);
  EXPECT_EQ(run("doorweft.cfg"), 0);
  const std::string message = "*** Path/File access error for file (DOOR.SYS) in line 600 ***";
  EXPECT_EQ(device.row_text(18), message + std::string(80 - message.size(), ' '));
  EXPECT_EQ(dos.open_handles(), 0u);
}

// Asked for, the status tells a runner whether DOOR.SYS holds the caller, and
// which failure was shown; not asked for, every path still gives 0.
TEST_F(DriverTest, ExitStatusTellsTheOutcomeOnlyWhenAsked) {
  struct Case {
    const char* name;
    const char* tail;
    std::function<void()> prepare;
    int outcome;
  };
  const Case cases[] = {
      {"DOOR.SYS written", "doorweft.cfg", [this] { add_good_drop_file(); }, 0},
      {"usage screen", "  ", [] {}, usage_exit_status},
      {"no configuration file", "nope.cfg", [] {}, 53},
      {"drop file too short", "doorweft.cfg", [this] { add_short_drop_file(); }, 62},
      {"write of DOOR.SYS refused", "doorweft.cfg",
       [this] {
         add_good_drop_file();
         dos.succeed_next(DosCall::Write);
         dos.fail_next(DosCall::Write, 5);
       },
       75},
      // The fatal report's failure, 75 here, is the one shown last.
      {"closing fails at the end", "doorweft.cfg",
       [this] {
         add_short_drop_file();
         dos.succeed_next(DosCall::Close);
         dos.fail_next(DosCall::Close, 6);
       },
       75},
  };
  for (const ExitStatusMode mode : {ExitStatusMode::always_zero, ExitStatusMode::outcome}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == ExitStatusMode::outcome ? ", outcome" : ", always 0"));
      dos = testing::FakeDos();
      device = testing::FakeConsoleDevice();
      exit_status_mode = mode;
      c.prepare();
      EXPECT_EQ(run(c.tail), mode == ExitStatusMode::outcome ? c.outcome : 0);
    }
  }
}

// A status of our own must not read as a trapped failure's code.
TEST(ExitStatus, StatusesOfOurOwnAreNoErrorCode) {
  for (const int status : {usage_exit_status, internal_failure_exit_status}) {
    EXPECT_EQ(standard_text(static_cast<ErrorCode>(status)), "Unprintable error") << status;
    EXPECT_NE(status, 0);
  }
}

}  // namespace
}  // namespace doorweft
