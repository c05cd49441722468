// The program end to end: the built binary in a fresh directory per case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scoped_temp_dir.h"

namespace doorweft::testing {
namespace {

namespace fs = std::filesystem;

std::string crlf_lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// Lines 1 to 12 of a drop file, as a board writes them.
std::vector<std::string> drop_file_lines(const std::string& port, const std::string& line5,
                                         const std::string& minutes = "30") {
  return {"QUORVEX BBS", "SYSOP", "NAME",  port,  line5, "0",   "Jane",
          "Smith",       "Springfield", "1", "50", minutes};
}

std::string expected_door_sys(const std::string& line1, const std::string& line2,
                              const std::string& line3, const std::string& line20,
                              const std::string& line18 = "1800",
                              const std::string& line19 = "30") {
  return crlf_lines({line1, line2, line3, "2", "N", "Y", "Y", "Y", "Y", "JANE SMITH",
                     "SPRINGFIELD", "XXX XXX-XXXX", "YYY YYY-YYYY", "*********", "50", "0",
                     "00/00/00", line18, line19, line20, "23", "N", "0000000", "0", "00/00/00",
                     "1", "X", "0", "0", "0", "9999"});
}

const std::string usage_output =
    "\x07\r\nYou must specify the name of the (*.CFG) file!\r\nEx: DOORWEFT DOORWEFT.CFG\r\n"
    "\r\n\x07";

class Conversion : public ::testing::Test {
 protected:
  void write_config(const std::string& door_info, const std::string& door_sys,
                    const std::string& node = "2") {
    dir.write("doorweft.cfg", crlf_lines({door_info, door_sys, node}));
  }
  // The title screen as redirected output carries it: what a clean run prints.
  std::string title_output() {
    ScopedTempDir clean;
    clean.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
    clean.write("DORINFO1.DEF", crlf_lines(drop_file_lines("COM2", "9600 BAUD,N,8,1")));
    const RunResult run = run_program(clean.path(), {"doorweft.cfg"});
    EXPECT_EQ(run.exit_code, 0);
    return run.output;
  }
  RunResult run(const std::vector<std::string>& args = {"doorweft.cfg"},
                const RunOptions& options = {}) {
    return run_program(dir.path(), args, options);
  }

  ScopedTempDir dir;
};

TEST_F(Conversion, CompleteRunsByteForByte) {
  struct Case {
    const char* name;
    std::string port, line5, line1, line2, line3, line20;
  };
  const std::vector<Case> cases = {
      {"remote", "COM2", "9600 BAUD,N,8,1", "COM2:", "9600", "8", "GR"},
      {"seven data bits", "COM2", "2400 BAUD,E,7,1", "COM2:", "2400", "7", "7E"},
      {"local", "COM0", "0 BAUD,N,8,1", "COM0:", "19200", "8", "GR"},
      {"local in lower case", "com0", "0 BAUD,N,8,1", "com0:", "19200", "8", "GR"},
      {"today's rate", "COM1", "115200 BAUD,N,8,1", "COM1:", "115200", "8", "GR"},
      {"rate only", "COM1", "38400", "COM1:", "38400", "4", "GR"},
      {"a rate with a nine", "COM1", "921600 BAUD,N,8,1", "COM1:", "921600", "8", "GR"},
  };
  for (const auto& c : cases) {
    ScopedTempDir node;
    node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
    node.write("DORINFO1.DEF", crlf_lines(drop_file_lines(c.port, c.line5)));
    const RunResult result = run_program(node.path(), {"doorweft.cfg"});
    EXPECT_EQ(result.exit_code, 0) << c.name;
    EXPECT_EQ(node.read("door.sys"), expected_door_sys(c.line1, c.line2, c.line3, c.line20))
        << c.name;
    EXPECT_EQ(result.output.find("***"), std::string::npos) << c.name << ": " << result.output;
  }
}

// DOOR.SYS named as the console device: its lines follow the title on
// standard output.
TEST_F(Conversion, DoorSysOnTheConsoleDeviceGoesToStandardOutput) {
  write_config("DORINFO1.DEF", "CONS:");
  dir.write("DORINFO1.DEF", crlf_lines(drop_file_lines("COM2", "9600 BAUD,N,8,1")));
  const RunResult result = run();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, title_output() + expected_door_sys("COM2:", "9600", "8", "GR"));
  EXPECT_FALSE(fs::exists(dir.path() / "CONS"));
}

TEST_F(Conversion, DropFilesAsBoardsWriteThemToday) {
  struct Case {
    const char* name;
    std::string content;
  };
  auto lines = drop_file_lines("COM1", "57600 BAUD,N,8,1");
  auto with_extra = lines;
  with_extra.push_back("a thirteenth line");
  with_extra.push_back("and a fourteenth");
  auto empty_3_and_8 = lines;
  empty_3_and_8[2] = "";
  const std::vector<Case> cases = {
      {"LF line ends", crlf_lines(lines, "\n")},
      {"CR LF and more than twelve lines", crlf_lines(with_extra)},
      {"LF and more than twelve lines, no final line end",
       crlf_lines(with_extra, "\n").substr(0, crlf_lines(with_extra, "\n").size() - 1)},
      {"empty line 3", crlf_lines(empty_3_and_8, "\n")},
  };
  for (const auto& c : cases) {
    ScopedTempDir node;
    node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}, "\n"));
    node.write("dorinfo1.def", c.content);  // lower case on disk, upper case in the config
    const RunResult result = run_program(node.path(), {"DOORWEFT.CFG"});
    EXPECT_EQ(result.exit_code, 0) << c.name;
    EXPECT_EQ(node.read("door.sys"), expected_door_sys("COM1:", "57600", "8", "GR")) << c.name;
  }
  // An empty last name leaves the blank after the first name.
  auto empty_8 = lines;
  empty_8[7] = "";
  ScopedTempDir node;
  node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}, "\n"));
  node.write("DORINFO1.DEF", crlf_lines(empty_8, "\n"));
  run_program(node.path(), {"doorweft.cfg"});
  EXPECT_NE(node.read("door.sys").find("\r\nJANE \r\nSPRINGFIELD\r\n"), std::string::npos);
}

TEST_F(Conversion, UsageTouchesNoFile) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"   "}, {"", " "}}) {
    ScopedTempDir empty;
    const RunResult result = run_program(empty.path(), args);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, usage_output);
    EXPECT_TRUE(fs::is_empty(empty.path()));
  }
}

TEST_F(Conversion, ErrorMessagesWithStageAndBell) {
  const std::string title = title_output();
  ASSERT_FALSE(title.empty());
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::string message;  // with its bell, without its line end
  };
  const std::string drop = crlf_lines(drop_file_lines("COM2", "9600 BAUD,N,8,1"));
  auto first_eleven = drop_file_lines("COM2", "9600 BAUD,N,8,1");
  first_eleven.pop_back();
  const std::string eleven = crlf_lines(first_eleven);
  auto config = [](const std::string& a, const std::string& b) {
    return std::pair<std::string, std::string>{"doorweft.cfg", crlf_lines({a, b, "2"})};
  };
  const std::vector<Case> cases = {
      {"missing configuration", {}, {"nope.cfg"}, "\x07*** File (NOPE.CFG) not found in line 200 ***"},
      {"configuration of two lines",
       {{"doorweft.cfg", "DORINFO1.DEF\r\nDOOR.SYS\r\n"}}, {"doorweft.cfg"},
       "\x07*** Input past end of file (DOORWEFT.CFG) in line 200 ***"},
      {"a tab for a name", {}, {"\t"}, "*** Error 64 in line 200***"},
      {"missing drop file", {config("DORINFO1.DEF", "DOOR.SYS")}, {"doorweft.cfg"},
       "\x07*** File (DORINFO1.DEF) not found in line 300 ***"},
      {"missing folder for DOOR.SYS",
       {config("DORINFO1.DEF", "nofolder\\DOOR.SYS"), {"DORINFO1.DEF", drop}}, {"doorweft.cfg"},
       "\x07*** Path not found for file (nofolder\\DOOR.SYS) in line 300 ***"},
      {"DOOR.SYS is a folder",
       {config("DORINFO1.DEF", "DOORS"), {"DORINFO1.DEF", drop}, {"doors/keep", ""}},
       {"doorweft.cfg"},
       "\x07*** Path/File access error for file (DOORS) in line 300 ***"},
      {"same file twice", {config("dorinfo1.def", "DORINFO1.DEF"), {"DORINFO1.DEF", drop}},
       {"doorweft.cfg"}, "\x07*** File (DORINFO1.DEF) already open in line 300 ***"},
      {"same file by a slash", {config("sub\\DORINFO1.DEF", "sub/dorinfo1.def"),
        {"sub/DORINFO1.DEF", drop}},
       {"doorweft.cfg"}, "\x07*** File (sub/dorinfo1.def) already open in line 300 ***"},
      {"eleven lines", {config("DORINFO1.DEF", "DOOR.SYS"), {"DORINFO1.DEF", eleven}},
       {"doorweft.cfg"}, "\x07*** Input past end of file (DORINFO1.DEF) in line 350 ***"},
      {"bad name", {config("DOR,INFO.DEF", "DOOR.SYS")}, {"doorweft.cfg"},
       "*** Error 64 in line 300***"},
      {"empty name", {config("", "DOOR.SYS")}, {"doorweft.cfg"}, "*** Error 52 in line 300***"},
      {"minutes overflow",
       {config("DORINFO1.DEF", "DOOR.SYS"),
        {"DORINFO1.DEF", crlf_lines(drop_file_lines("COM2", "9600", "1E37"))}},
       {"doorweft.cfg"}, "*** Error 6 in line 350***"},
      {"minutes type mismatch",
       {config("DORINFO1.DEF", "DOOR.SYS"),
        {"DORINFO1.DEF", crlf_lines(drop_file_lines("COM2", "9600", "1.5%"))}},
       {"doorweft.cfg"}, "*** Error 13 in line 350***"},
      {"printer port that is not there",
       {config("DORINFO1.DEF", "LPT3:"), {"DORINFO1.DEF", drop}}, {"doorweft.cfg"},
       "*** Error 68 in line 300***"},
      {"pipe device", {config("PIPE:", "DOOR.SYS")}, {"doorweft.cfg"},
       "*** Error 68 in line 300***"},
      {"keyboard for DOOR.SYS",
       {config("DORINFO1.DEF", "KYBD:"), {"DORINFO1.DEF", drop}}, {"doorweft.cfg"},
       "*** Error 54 in line 300***"},
  };
  for (const auto& c : cases) {
    ScopedTempDir node;
    for (const auto& [name, content] : c.files) node.write(name, content);
    const RunResult result = run_program(node.path(), c.args);
    EXPECT_EQ(result.exit_code, 0) << c.name;
    EXPECT_EQ(result.output, title + c.message + "\r\n") << c.name;
  }
}

TEST_F(Conversion, ExistingDoorSys) {
  const std::string old_content = "an old DOOR.SYS\r\n";
  const std::string drop = crlf_lines(drop_file_lines("COM2", "9600 BAUD,N,8,1"));
  // The drop file is missing: the old DOOR.SYS is not touched.
  write_config("DORINFO1.DEF", "DOOR.SYS");
  dir.write("DOOR.SYS", old_content);
  run();
  EXPECT_EQ(dir.read("DOOR.SYS"), old_content);
  // A failure in stage 350 leaves it empty.
  dir.write("DORINFO1.DEF", "only one line\r\n");
  run();
  EXPECT_EQ(dir.read("DOOR.SYS"), "");
  // Success replaces it, under the name it already had.
  dir.write("DOOR.SYS", std::string(2000, 'o'));
  dir.write("DORINFO1.DEF", drop);
  run();
  EXPECT_EQ(dir.read("DOOR.SYS"), expected_door_sys("COM2:", "9600", "8", "GR"));
  EXPECT_FALSE(fs::exists(dir.path() / "door.sys"));
}

TEST_F(Conversion, ClosedStandardStreamsKeepMessagesOutOfDoorSys) {
  // The files must not take the free standard descriptors, or the trap's
  // message would be written into whichever file took standard output.
  RunOptions closed;
  closed.standard_streams_closed = true;
  write_config("DORINFO1.DEF", "DOOR.SYS");
  dir.write("DORINFO1.DEF", "too short\r\n");
  EXPECT_EQ(run(std::vector<std::string>{"doorweft.cfg"}, closed).exit_code, 0);
  EXPECT_EQ(dir.read("door.sys"), "");
  dir.write("DORINFO1.DEF", crlf_lines(drop_file_lines("COM2", "9600 BAUD,N,8,1")));
  EXPECT_EQ(run(std::vector<std::string>{"doorweft.cfg"}, closed).exit_code, 0);
  EXPECT_EQ(dir.read("door.sys"), expected_door_sys("COM2:", "9600", "8", "GR"));
}

TEST_F(Conversion, FullMediumKeepsWhatWasWritten) {
  write_config("DORINFO1.DEF", "DOOR.SYS");
  dir.write("DORINFO1.DEF", crlf_lines(drop_file_lines("COM2", "9600 BAUD,N,8,1")));
  RunOptions limited;
  limited.file_size_limit = 100;
  const RunResult result = run(std::vector<std::string>{"doorweft.cfg"}, limited);
  EXPECT_EQ(result.exit_code, 0);
  const std::string suffix = "\x07*** Disk Full! ***\r\n";
  ASSERT_GE(result.output.size(), suffix.size());
  EXPECT_EQ(result.output.substr(result.output.size() - suffix.size()), suffix);
  EXPECT_EQ(dir.read("door.sys"),
            expected_door_sys("COM2:", "9600", "8", "GR").substr(0, 100));
}

TEST_F(Conversion, FailureInsideTheTrapGivesTheFatalReport) {
  // A path that normalises to a short name but is too long to quote in one
  // message: the message itself fails, inside the trap.
  std::string long_path;
  while (long_path.size() < 32745) long_path += "X\\..\\";
  long_path += "DORINFO1.DEF";
  write_config(long_path, "DOOR.SYS");
  dir.write("DORINFO1.DEF", "too short\r\n");
  const RunResult result = run();
  EXPECT_EQ(result.exit_code, 0);
  // The row of code 62 sounds its bell before the message is built.
  const std::string report =
      "\x07\r\nIllegal function call in line 10000 of module DOORWEFT at address 2710:0005\r\n";
  EXPECT_EQ(result.output, title_output() + report);
  EXPECT_EQ(dir.read("door.sys"), "");
}

}  // namespace
}  // namespace doorweft::testing
