// The program end to end: the built binary in a fresh directory per case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/handshake.h"
#include "support/lock_holder.h"
#include "support/node_files.h"
#include "support/planted_link.h"
#include "support/read_to_end.h"
#include "support/run_program.h"
#include "support/scoped_temp_dir.h"

namespace doorweft::testing {
namespace {

namespace fs = std::filesystem;

std::string expected_door_sys(const std::string& line1, const std::string& line2,
                              const std::string& line3, const std::string& line20,
                              const std::string& line18 = "1800",
                              const std::string& line19 = "30") {
  return crlf_lines({line1, line2, line3, "2", "N", "Y", "Y", "Y", "Y", "JANE SMITH",
                     "SPRINGFIELD", "XXX XXX-XXXX", "YYY YYY-YYYY", "*********", "50", "0",
                     "00/00/00", line18, line19, line20, "23", "N", "0000000", "0", "00/00/00",
                     "1", "X", "0", "0", "0", "9999"});
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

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
    write_node(clean);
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
      {"rate only", "COM1", "38400", "COM1:", "38400", "8", "GR"},
      {"port with its colon", "COM1:", "9600 BAUD,N,8,1", "COM1:", "9600", "8", "GR"},
      {"local with its colon", "com0:", "0 BAUD,N,8,1", "com0:", "19200", "8", "GR"},
      {"a rate with a nine", "COM1", "921600 BAUD,N,8,1", "COM1:", "921600", "8", "GR"},
  };
  for (const auto& c : cases) {
    ScopedTempDir node;
    node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
    node.write("DORINFO1.DEF", crlf_lines(drop_file_lines(c.port, c.line5)));
    const RunResult result = run_program(node.path(), {"doorweft.cfg"});
    EXPECT_EQ(result.exit_code, 0) << c.name;
    EXPECT_EQ(node.read("DOOR.SYS"), expected_door_sys(c.line1, c.line2, c.line3, c.line20))
        << c.name;
    EXPECT_EQ(result.output.find("***"), std::string::npos) << c.name << ": " << result.output;
  }
}

// DOOR.SYS named as the console device: its lines follow the title on
// standard output.
TEST_F(Conversion, DoorSysOnTheConsoleDeviceGoesToStandardOutput) {
  write_config("DORINFO1.DEF", "CONS:");
  dir.write("DORINFO1.DEF", drop_file());
  const RunResult result = run();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, title_output() + expected_door_sys("COM2:", "9600", "8", "GR"));
  EXPECT_FALSE(fs::exists(dir.path() / "CONS"));
}

// A DOOR.SYS the program creates gets the name as the configuration file
// spells it, in its DOS form, so that a door told the same name finds it.
TEST_F(Conversion, CreatedDoorSysIsNamedAsTheConfigurationSpellsIt) {
  const struct {
    const char* configured;
    const char* made;
  } cases[] = {{"ZA.SYS", "ZA.SYS"}, {"za.sys", "za.sys"}, {"DOORFILES", "DOORFILE.S"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    ScopedTempDir node;
    node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", c.configured, "2"}));
    node.write("DORINFO1.DEF", drop_file());
    EXPECT_EQ(run_program(node.path(), {"doorweft.cfg"}).exit_code, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(node.path())) names.push_back(entry.path().filename());
    std::vector<std::string> expected = {"DORINFO1.DEF", c.made, "doorweft.cfg"};
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(node.read(c.made), expected_door_sys("COM2:", "9600", "8", "GR"));
  }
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
    EXPECT_EQ(node.read("DOOR.SYS"), expected_door_sys("COM1:", "57600", "8", "GR")) << c.name;
  }
  // An empty last name leaves no blank after the first name.
  auto empty_8 = lines;
  empty_8[7] = "";
  ScopedTempDir node;
  node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}, "\n"));
  node.write("DORINFO1.DEF", crlf_lines(empty_8, "\n"));
  run_program(node.path(), {"doorweft.cfg"});
  EXPECT_NE(node.read("DOOR.SYS").find("\r\nJANE\r\nSPRINGFIELD\r\n"), std::string::npos);
}

// One node directory per board shape, written from what those boards put in
// the drop file: doorweft.cfg, DORINFO1.DEF and the DOOR.SYS a door must get.
TEST_F(Conversion, BoardFixtures) {
  const fs::path boards = fs::path(DOORWEFT_SOURCE_DIR) / "tests" / "data" / "boards";
  int fixtures = 0;
  for (const auto& board : fs::directory_iterator(boards)) {
    ++fixtures;
    const std::string name = board.path().filename().string();
    ScopedTempDir node;
    for (const char* file : {"doorweft.cfg", "DORINFO1.DEF"}) {
      std::ifstream in(board.path() / file, std::ios::binary);
      ASSERT_TRUE(in) << name << ": " << file;
      node.write(file, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::ifstream expected(board.path() / "DOOR.SYS.expected", std::ios::binary);
    ASSERT_TRUE(expected) << name;
    const RunResult result = run_program(node.path(), {"doorweft.cfg"});
    EXPECT_EQ(result.exit_code, 0) << name;
    EXPECT_EQ(node.read("DOOR.SYS"), std::string(std::istreambuf_iterator<char>(expected), {}))
        << name;
    EXPECT_EQ(result.output.find("***"), std::string::npos) << name << ": " << result.output;
  }
  EXPECT_EQ(fixtures, 4);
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
  const std::string drop = drop_file();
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
      {"name past 32767 bytes with its joining blank",
       {config("DORINFO1.DEF", "DOOR.SYS"),
        {"DORINFO1.DEF", crlf_lines({"BBS", "SYSOP", "NAME", "COM2", "9600 BAUD,N,8,1", "0",
                                     std::string(32767, 'A'), "", "Springfield", "1", "50",
                                     "30"})}},
       {"doorweft.cfg"}, "*** Error 5 in line 350***"},
      {"port of 32767 bytes with its colon",
       {config("DORINFO1.DEF", "DOOR.SYS"),
        {"DORINFO1.DEF", crlf_lines(drop_file_lines(std::string(32767, 'C'), "9600 BAUD,N,8,1"))}},
       {"doorweft.cfg"}, "*** Error 5 in line 600***"},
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

TEST_F(Conversion, EndlessZeroBytesAreAnOverlongLine) {
  const std::string title = title_output();
  dir.write("sparse.def", "");
  fs::resize_file(dir.path() / "sparse.def", 1 << 30);
  for (const char* drop_file : {"/dev/zero", "sparse.def"}) {
    write_config(drop_file, "DOOR.SYS");
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = run();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.output, title + "*** Error 14 in line 350***\r\n") << drop_file;
    EXPECT_LT(took, std::chrono::seconds(10)) << drop_file;
    EXPECT_EQ(dir.read("DOOR.SYS"), "") << drop_file;
  }
}

// The exit status is 0 whatever happened, so a board may start the door after
// any run: a run that fails, even before DOOR.SYS is opened, leaves it empty,
// with the message it always gave. Only the files it must read are spared.
TEST_F(Conversion, ExistingDoorSys) {
  const std::string title = title_output();
  const std::string old_content = "an old DOOR.SYS\r\n" + std::string(2000, 'o');
  const std::string drop = drop_file();
  const std::string config = crlf_lines({"DORINFO1.DEF", "doorweft.cfg", "2"});
  struct Case {
    const char* name;
    std::string door_sys;   // as the configuration names it
    std::string drop_file;  // empty: none
    std::string message;    // with its bell; empty for a complete run
    const char* checked;    // the file looked at afterwards
    std::string left;       // in it
    unsigned long open_files = 0;
    const char* locked = nullptr;  // by another program
  };
  const std::vector<Case> cases = {
      {"drop file missing", "DOOR.SYS", "", "\x07*** File (DORINFO1.DEF) not found in line 300 ***", "DOOR.SYS",
       ""},
      {"drop file too short", "DOOR.SYS", "only one line\r\n",
       "\x07*** Input past end of file (DORINFO1.DEF) in line 350 ***", "DOOR.SYS", ""},
      {"too few descriptors", "DOOR.SYS", drop, "*** Error 67 in line 300***", "DOOR.SYS", "", 5},
      {"drop file locked by another program", "DOOR.SYS", drop, "*** Error 70 in line 300***", "DOOR.SYS", "", 0,
       "DORINFO1.DEF"},
      // A door that still holds the previous caller does not keep him there.
      {"DOOR.SYS locked by another program", "DOOR.SYS", "",
       "\x07*** File (DORINFO1.DEF) not found in line 300 ***", "DOOR.SYS", "", 0, "DOOR.SYS"},
      {"DOOR.SYS is the configuration", "doorweft.cfg", "",
       "\x07*** File (DORINFO1.DEF) not found in line 300 ***", "doorweft.cfg", config},
      {"DOOR.SYS is a link to the drop file", "LINKED.SYS", drop,
       "\x07*** File (LINKED.SYS) already open in line 300 ***", "DORINFO1.DEF", drop},
      // Under the name it already had.
      {"complete", "DOOR.SYS", drop, "", "DOOR.SYS", expected_door_sys("COM2:", "9600", "8", "GR")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The emulator and the sanitizer's runtime need descriptors of their own.
    if (c.open_files != 0 && (under_emulator() || kAddressSanitizer)) continue;
    ScopedTempDir node;
    node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", c.door_sys, "2"}));
    node.write("DOOR.SYS", old_content);
    if (!c.drop_file.empty()) node.write("DORINFO1.DEF", c.drop_file);
    fs::create_symlink("DORINFO1.DEF", node.path() / "linked.sys");
    std::optional<LockHolder> other;
    if (c.locked != nullptr) {
      const fs::path locked = node.path() / c.locked;
      other.emplace([&] { return write_lock(open(locked.c_str(), O_RDWR), F_SETLK); });
      ASSERT_TRUE(other->holding());
    }
    RunOptions options;
    options.open_files_limit = c.open_files;
    const RunResult result = run_program(node.path(), {"doorweft.cfg"}, options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, title + (c.message.empty() ? "" : c.message + "\r\n"));
    EXPECT_EQ(node.read(c.checked), c.left);
    EXPECT_FALSE(fs::exists(node.path() / "door.sys"));
  }
}

// A node directory anyone may write, as /tmp: another user's link there is
// neither written through nor read through; the sysop's own link is.
TEST_F(Conversion, LinksOfOtherUsersInASharedNodeAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  const std::string title = title_output();
  const std::string drop = drop_file();
  const std::string secret = "only root may read this\r\n";
  struct Case {
    const char* name;
    const char* link;    // in the node directory
    const char* target;  // below the test's directory
    uid_t owner;
    std::string message;  // empty for a complete run
  };
  const std::vector<Case> cases = {
      {"DOOR.SYS over a file", "door.sys", "secret", kOtherUser,
       "\x07*** Path/File access error for file (DOOR.SYS) in line 300 ***"},
      {"DOOR.SYS dangling", "door.sys", "made.sys", kOtherUser,
       "\x07*** Path/File access error for file (DOOR.SYS) in line 300 ***"},
      {"DORINFO1.DEF", "dorinfo1.def", "secret", kOtherUser,
       "\x07*** Path/File access error for file (DORINFO1.DEF) in line 300 ***"},
      {"the sysop's own DOOR.SYS", "door.sys", "drive/DOOR.SYS", 0, ""},
  };
  for (const auto& c : cases) {
    ScopedTempDir board;
    const fs::path node = board.path() / "node";
    fs::create_directory(node);
    fs::create_directory(board.path() / "drive");
    fs::permissions(node, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(board.path(), fs::perms::others_exec, fs::perm_options::add);
    board.write("secret", secret);
    fs::permissions(board.path() / "secret", fs::perms::owner_read | fs::perms::owner_write);
    board.write("node/doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
    if (std::string(c.link) != "dorinfo1.def") board.write("node/DORINFO1.DEF", drop);
    plant_link(board.path() / c.target, node / c.link, c.owner, c.owner == 0 ? 0 : kOtherGroup);
    const RunResult result = run_program(node, {"doorweft.cfg"});
    EXPECT_EQ(result.exit_code, 0) << c.name;
    if (c.message.empty()) {
      EXPECT_EQ(result.output, title) << c.name;
      EXPECT_EQ(board.read(c.target), expected_door_sys("COM2:", "9600", "8", "GR")) << c.name;
    } else {
      EXPECT_EQ(result.output, title + c.message + "\r\n") << c.name;
    }
    EXPECT_EQ(board.read("secret"), secret) << c.name;
    EXPECT_FALSE(fs::exists(board.path() / "made.sys")) << c.name;
  }
}

// The board's node directory, run as the board's user: another user who may
// write it (through its group, an ACL, or as anyone may) cannot put the
// caller there, nor turn DOOR.SYS into the board's own files, by a link or a
// second name; where anyone may write it without the sticky bit nothing
// there is used. The board's own files convert as always.
TEST_F(Conversion, NodeOthersMayWriteTakesOnlyTheBoardsEntries) {
  if (geteuid() != 0) GTEST_SKIP() << "running as the board's user and planting as another needs root";
  const std::string title = title_output();
  // A caller whose port field is a command, with the sysop's level.
  std::vector<std::string> forged = drop_file_lines("COM1;id>/tmp/pwned;#", "9600 BAUD,N,8,1");
  forged[10] = "255";
  using P = fs::perms;
  const P rwxr_xr_x = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
  const P group_node = rwxr_xr_x | P::group_write | P::set_gid;
  enum class Put { kNothing, kCaller, kDoorSysLink, kSysopsConfiguration, kSecondName };
  const std::string refused = "\x07*** Path/File access error for file ";
  struct Case {
    const char* name;
    P mode;
    bool acl;  // the other user may write it by an ACL
    Put put;
    std::string message;  // empty for a complete run
  };
  const std::vector<Case> cases = {
      {"the board's node its group may write", group_node, false, Put::kNothing, ""},
      {"the node shared as advised", group_node | P::sticky_bit, false, Put::kNothing, ""},
      {"a caller by a member of the group", group_node, false, Put::kCaller,
       refused + "(DORINFO1.DEF) in line 300 ***"},
      {"a link by a member of the group", group_node, false, Put::kDoorSysLink,
       refused + "(DOOR.SYS) in line 300 ***"},
      {"a link by a user an ACL names", rwxr_xr_x, true, Put::kDoorSysLink, refused + "(DOOR.SYS) in line 300 ***"},
      {"a sysop's own configuration", group_node, false, Put::kSysopsConfiguration,
       refused + "(DOORWEFT.CFG) in line 200 ***"},
      {"a second name of the board's file", group_node | P::sticky_bit, false, Put::kSecondName,
       refused + "(DOOR.SYS) in line 300 ***"},
      {"the board's node anyone may write", P::all, false, Put::kNothing, refused + "(DOORWEFT.CFG) in line 200 ***"},
  };
  RunOptions as_board;
  as_board.identity = RunOptions::Identity{kBoardUser, kBoardGroup, {kBoardGroup}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir board;
    fs::permissions(board.path(), P::others_exec, fs::perm_options::add);
    const auto boards = [&](const char* name, const std::string& bytes) {
      const fs::path file = board.write(name, bytes);
      ASSERT_EQ(chown(file.c_str(), kBoardUser, kBoardGroup), 0);
    };
    // The board's own dot file, which a DOOR.SYS written through a link
    // or a second name would replace.
    const std::string profile = "# the board's own\n";
    boards("home/.profile", profile);
    const fs::path node = board.path() / "node";
    fs::create_directory(node);
    ASSERT_EQ(chown(node.c_str(), kBoardUser, kBoardGroup), 0);
    fs::permissions(node, c.mode);
    if (c.acl && !grant_by_acl(node, kOtherUser)) continue;  // no ACLs on this file system
    const std::string configuration = crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"});
    if (c.put == Put::kSysopsConfiguration) {
      plant_file(node / "doorweft.cfg", configuration, kOtherUser - 2, kOtherGroup);
    } else {
      boards("node/doorweft.cfg", configuration);
    }
    if (c.put == Put::kCaller) {
      plant_file(node / "DORINFO1.DEF", crlf_lines(forged));
    } else {
      boards("node/DORINFO1.DEF", drop_file());
    }
    if (c.put == Put::kDoorSysLink) plant_link(board.path() / "home/.profile", node / "door.sys");
    if (c.put == Put::kSecondName) fs::create_hard_link(board.path() / "home/.profile", node / "DOOR.SYS");
    const RunResult result = run_program(node, {"doorweft.cfg"}, as_board);
    EXPECT_EQ(result.exit_code, 0);
    if (c.message.empty()) {
      EXPECT_EQ(result.output, title);
      EXPECT_EQ(board.read("node/DOOR.SYS"), expected_door_sys("COM2:", "9600", "8", "GR"));
    } else {
      EXPECT_EQ(result.output, title + c.message + "\r\n");
    }
    EXPECT_EQ(board.read("home/.profile"), profile);
  }
}

// Started in node7, with a twin NODE7 beside it (anyone may make one in
// /tmp): the run reads node7's configuration and drop file and writes
// node7's DOOR.SYS; the twin's forged caller reaches nothing.
TEST_F(Conversion, TwinOfTheNodeDirectoryIsNeverUsed) {
  const std::string drop = drop_file();
  dir.write("node7/doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
  dir.write("node7/DORINFO1.DEF", drop);
  dir.write("NODE7/DOORWEFT.CFG", crlf_lines({"FORGED.DEF", "DOOR.SYS", "2"}));
  std::vector<std::string> forged = drop_file_lines("COM2", "9600 BAUD,N,8,1");
  forged[10] = "255";
  dir.write("NODE7/FORGED.DEF", crlf_lines(forged));
  dir.write("NODE7/DORINFO1.DEF", crlf_lines(forged));
  const RunResult result = run_program(dir.path() / "node7", {"doorweft.cfg"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, title_output());
  EXPECT_EQ(dir.read("node7/DOOR.SYS"), expected_door_sys("COM2:", "9600", "8", "GR"));
  EXPECT_FALSE(fs::exists(dir.path() / "NODE7/DOOR.SYS"));
}

// The configuration named on the command line is looked for as it was typed
// before its DOS form, as the names it gives are: a twin spelled otherwise
// beside it is read only when that is what was typed.
TEST_F(Conversion, ConfigurationIsLookedForAsTypedFirst) {
  dir.write("node7/doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
  dir.write("node7/DOORWEFT.CFG", crlf_lines({"OTHER.DEF", "DOOR.SYS", "2"}));
  dir.write("node7/DORINFO1.DEF", drop_file());
  const struct {
    const char* typed;
    std::string message;  // empty for a complete run
  } cases[] = {
      {"doorweft.cfg", ""},
      {"DOORWEFT.CFG", "\x07*** File (OTHER.DEF) not found in line 300 ***"},
      {"Doorweft.Cfg", "\x07*** File (OTHER.DEF) not found in line 300 ***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fs::remove(dir.path() / "node7/DOOR.SYS");
    const RunResult result = run_program(dir.path() / "node7", {c.typed});
    EXPECT_EQ(result.exit_code, 0);
    if (c.message.empty()) {
      EXPECT_EQ(result.output, title_output());
      EXPECT_EQ(dir.read("node7/DOOR.SYS"), expected_door_sys("COM2:", "9600", "8", "GR"));
    } else {
      EXPECT_EQ(result.output, title_output() + c.message + "\r\n");
    }
  }
}

// In a board directory anyone may write, as /tmp, another user's file, or
// folder spelled as the configuration spells a node folder, is not used: a
// planted DOOR.SYS keeps its bytes and a planted configuration is not read.
// The sysop's own folder there still works.
TEST_F(Conversion, EntriesOfOtherUsersInASharedBoardAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's entries needs root";
  const std::string title = title_output();
  const std::string drop = drop_file();
  const std::string planted = crlf_lines({"NODE7\\DORINFO1.DEF", "DOOR.SYS", "2"});
  struct Case {
    const char* name;
    const char* planted;  // in the board, or null
    bool folder;
    const char* argument;
    std::string message;  // empty for a complete run
  };
  const std::vector<Case> cases = {
      {"a planted DOOR.SYS", "DOOR.SYS", false, "doorweft.cfg",
       "\x07*** Path/File access error for file (DOOR.SYS) in line 300 ***"},
      // Under a later spelling than the sysop's own, found first.
      {"a planted configuration", "DOORWEFT.CFG", false, "Doorweft.Cfg",
       "\x07*** Path/File access error for file (DOORWEFT.CFG) in line 200 ***"},
      {"a planted twin of the node folder", "NODE7", true, "node7\\doorweft.cfg",
       "\x07*** Path/File access error for file (NODE7\\DOORWEFT.CFG) in line 200 ***"},
      {"the sysop's own node folder", nullptr, false, "node7\\doorweft.cfg", ""},
  };
  for (const auto& c : cases) {
    ScopedTempDir board;
    fs::permissions(board.path(), fs::perms::all | fs::perms::sticky_bit);
    board.write("doorweft.cfg", crlf_lines({"NODE7\\DORINFO1.DEF", "DOOR.SYS", "2"}));
    board.write("Node7/doorweft.cfg", crlf_lines({"NODE7\\DORINFO1.DEF", "NODE7\\DOOR.SYS", "2"}));
    board.write("Node7/DORINFO1.DEF", drop);
    if (c.planted != nullptr && c.folder) {
      plant_directory(board.path() / c.planted);
      plant_file(board.path() / c.planted / "DOORWEFT.CFG", planted);
    } else if (c.planted != nullptr) {
      plant_file(board.path() / c.planted, planted);
    }
    const RunResult result = run_program(board.path(), {c.argument});
    EXPECT_EQ(result.exit_code, 0) << c.name;
    if (c.message.empty()) {
      EXPECT_EQ(result.output, title) << c.name;
      EXPECT_EQ(board.read("Node7/DOOR.SYS"), expected_door_sys("COM2:", "9600", "8", "GR")) << c.name;
    } else {
      EXPECT_EQ(result.output, title + c.message + "\r\n") << c.name;
      EXPECT_FALSE(fs::exists(board.path() / "Node7/DOOR.SYS")) << c.name;
    }
    if (c.planted != nullptr && !c.folder) {
      EXPECT_EQ(board.read(c.planted), planted) << c.name;
    }
    if (c.planted == nullptr || std::string(c.planted) != "DOOR.SYS") {
      EXPECT_FALSE(fs::exists(board.path() / "DOOR.SYS")) << c.name;
    }
  }
}

// The cost of a run does not grow with the node directory's name or its
// parent's size: the directory started in is never looked up, so its parent
// is never read; a directory whose entries are matched without regard to
// case is read once, however many names are looked up in it.
TEST_F(Conversion, EachDirectoryIsReadAtMostOnce) {
  const fs::path parent = dir.path() / "Board";
  for (int i = 0; i < 100; ++i) dir.write("Board/Entry" + std::to_string(i), "");
  dir.write("Board/Node7/doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
  dir.write("Board/Node7/DorInfo1.Def", drop_file());
  const int events = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(events, 0);
  // Reading a directory opens it for reading; a look-up of one entry does not.
  const int parent_watch = inotify_add_watch(events, parent.c_str(), IN_OPEN);
  const int node_watch = inotify_add_watch(events, (parent / "Node7").c_str(), IN_OPEN);
  ASSERT_GE(parent_watch, 0);
  ASSERT_GE(node_watch, 0);
  const RunResult result = run_program(parent / "Node7", {"doorweft.cfg"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.read("Board/Node7/DOOR.SYS"), expected_door_sys("COM2:", "9600", "8", "GR"));
  int parent_reads = 0;
  int node_reads = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t length; (length = ::read(events, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // An event without a name is the watched directory's own.
      if (event->len != 0 || (event->mask & IN_ISDIR) == 0) continue;
      if (event->wd == parent_watch) ++parent_reads;
      if (event->wd == node_watch) ++node_reads;
    }
  }
  ::close(events);
  EXPECT_EQ(parent_reads, 0);
  EXPECT_EQ(node_reads, 1);
}

// A drop file that is a FIFO, with a writer there before the program opens
// it: the test's own end, open for reading and writing.
class FifoDropFile {
 public:
  explicit FifoDropFile(const fs::path& path) {
    if (mkfifo(path.c_str(), 0600) == 0) fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~FifoDropFile() { close_writer(); }
  FifoDropFile(const FifoDropFile&) = delete;
  FifoDropFile& operator=(const FifoDropFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool feed(const std::string& bytes) {
    return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Writes the bytes and waits (ten seconds at most) until the program has
  // taken them all. It reads the drop file only once DOOR.SYS is open.
  bool feed_and_wait_until_read(const std::string& bytes) {
    if (!feed(bytes)) return false;
    int waiting = 1;
    for (int i = 0; i < 10000 && ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0; ++i) usleep(1000);
    return waiting == 0;
  }
  void close_writer() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string first_line_of(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// A board ends a door whose caller hung up, or something else ends it, even
// by SIGKILL: the DOOR.SYS of the previous caller must not survive such a run.
TEST_F(Conversion, SignalWhileReadingLeavesDoorSysEmpty) {
  const std::string drop = drop_file();
  for (const int signal_number :
       {SIGTERM, SIGHUP, SIGINT, SIGKILL, SIGXCPU, SIGVTALRM, SIGPWR, SIGABRT, SIGIO}) {
    ScopedTempDir node;
    node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
    node.write("DOOR.SYS", expected_door_sys("COM1:", "2400", "8", "GR"));
    FifoDropFile fifo(node.path() / "DORINFO1.DEF");
    ASSERT_TRUE(fifo.ok());
    RunOptions options;
    options.while_running = [&](pid_t pid) {
      EXPECT_TRUE(fifo.feed_and_wait_until_read(first_line_of(drop))) << "the program never read the drop file";
      kill(pid, signal_number);
    };
    const RunResult result = run_program(node.path(), {"doorweft.cfg"}, options);
    EXPECT_EQ(result.signal, signal_number);
    EXPECT_EQ(node.read("DOOR.SYS"), "") << signal_number;
  }
}

// SIGKILL cannot be handled, so it must find DOOR.SYS either not yet written
// or whole: the door would take a part of one for a caller. Each run is
// killed a moment after the last line end of its drop file reaches it, while
// it writes DOOR.SYS or about then; one of nearly a page gives that room.
TEST_F(Conversion, KillWhileWritingLeavesDoorSysEmptyOrWhole) {
  auto lines = drop_file_lines("COM2", "9600 BAUD,N,8,1");
  lines[8] = std::string(3800, 'c');
  const std::string drop = crlf_lines(lines);
  std::string whole = expected_door_sys("COM2:", "9600", "8", "GR");
  const std::string city = "\r\nSPRINGFIELD\r\n";
  whole.replace(whole.find(city), city.size(), "\r\n" + std::string(3800, 'C') + "\r\n");
  ASSERT_LE(whole.size(), 4096u);
  write_config("DORINFO1.DEF", "DOOR.SYS");
  std::minstd_rand random(20270104);
  int empty = 0;
  int complete = 0;
  int partial = 0;
  for (int i = 0; i < 300 && partial == 0; ++i) {
    fs::remove(dir.path() / "DORINFO1.DEF");
    FifoDropFile fifo(dir.path() / "DORINFO1.DEF");
    ASSERT_TRUE(fifo.ok());
    const auto pause = std::chrono::microseconds(random() % 200);
    RunOptions options;
    options.while_running = [&](pid_t pid) {
      EXPECT_TRUE(fifo.feed_and_wait_until_read(drop.substr(0, drop.size() - 2)));
      fifo.feed("\r\n");
      for (const auto fed = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - fed < pause;) {
      }
      kill(pid, SIGKILL);
    };
    run(std::vector<std::string>{"doorweft.cfg"}, options);
    const std::string left = dir.read("DOOR.SYS");
    if (left.empty()) {
      ++empty;
    } else if (left == whole) {
      ++complete;
    } else {
      ++partial;
      ADD_FAILURE() << "run " << i << " left " << left.size() << " of " << whole.size() << " bytes";
    }
  }
  std::printf("killed runs: %d left DOOR.SYS empty, %d whole, %d partial\n", empty, complete, partial);
}

// Another program locks DOOR.SYS while the drop file is still being read: the
// new caller is not written under its lock. A lock on the whole file cannot
// be had while the run holds DOOR.SYS, and then the run ends as usual.
TEST_F(Conversion, LockOfAnotherProgramAfterTheOpenKeepsTheNewCallerOut) {
  const std::string title = title_output();
  const std::string drop = drop_file();
  const struct {
    const char* name;
    off_t length;  // of the lock from the first byte; 0 for the whole file
    bool taken;
  } cases[] = {{"every byte a DOOR.SYS may have", off_t{1} << 40, true}, {"the whole file", 0, false}};
  for (const auto& c : cases) {
    ScopedTempDir node;
    node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
    node.write("DOOR.SYS", expected_door_sys("COM1:", "2400", "8", "GR"));
    FifoDropFile fifo(node.path() / "DORINFO1.DEF");
    ASSERT_TRUE(fifo.ok());
    const fs::path door_sys = node.path() / "DOOR.SYS";
    std::optional<LockHolder> other;
    RunOptions options;
    options.while_running = [&](pid_t) {
      EXPECT_TRUE(fifo.feed_and_wait_until_read(first_line_of(drop))) << c.name;
      other.emplace([&] { return write_lock(open(door_sys.c_str(), O_RDWR), F_SETLK, 0, c.length); });
      EXPECT_TRUE(fifo.feed_and_wait_until_read(drop.substr(first_line_of(drop).size()))) << c.name;
      fifo.close_writer();
    };
    const RunResult result = run_program(node.path(), {"doorweft.cfg"}, options);
    ASSERT_TRUE(other) << c.name;
    EXPECT_EQ(other->holding(), c.taken) << c.name;
    EXPECT_EQ(result.exit_code, 0) << c.name;
    if (other->holding()) {
      EXPECT_EQ(result.output, title + "*** Error 70 in line 600***\r\n") << c.name;
      EXPECT_EQ(node.read("DOOR.SYS"), "") << c.name;
    } else {
      EXPECT_EQ(result.output, title) << c.name;
      EXPECT_EQ(node.read("DOOR.SYS"), expected_door_sys("COM2:", "9600", "8", "GR")) << c.name;
    }
  }
}

// A run that waits for another program's lock, for another run of ours, or
// for the board to open a FIFO drop file, shows its title first, and goes
// on as usual when the other lets go.
TEST_F(Conversion, RunThatWaitsShowsItsTitleFirstAndGoesOnWhenTheOtherLetsGo) {
  const std::string title = title_output();
  const std::string drop = drop_file();
  enum class Other { Door, Board, RunOfOurs, BoardWithFifo };
  const struct {
    const char* name;
    Other other;
  } cases[] = {
      {"a door still holds DOOR.SYS", Other::Door},
      {"the board still holds the drop file", Other::Board},
      {"another run checks DOOR.SYS", Other::RunOfOurs},
      {"the board has not opened the FIFO drop file yet", Other::BoardWithFifo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir node;
    node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
    const fs::path door_sys = node.write("DOOR.SYS", expected_door_sys("COM1:", "2400", "8", "GR"));
    const fs::path drop_file = node.path() / "DORINFO1.DEF";
    if (c.other == Other::BoardWithFifo) {
      ASSERT_EQ(mkfifo(drop_file.c_str(), 0600), 0);
    } else {
      node.write("DORINFO1.DEF", drop);
    }
    std::optional<LockHolder> holder;
    switch (c.other) {
      case Other::Door: holder.emplace([&] { return write_lock(open(door_sys.c_str(), O_RDWR), F_SETLK); }); break;
      case Other::Board: holder.emplace([&] { return flock(open(drop_file.c_str(), O_RDWR), LOCK_EX) == 0; }); break;
      case Other::RunOfOurs:
        holder.emplace([&] { return write_lock(open(door_sys.c_str(), O_RDWR), F_OFD_SETLK, off_t{1} << 62, 1); });
        break;
      case Other::BoardWithFifo: break;
    }
    ASSERT_TRUE(!holder || holder->holding());
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    const pid_t pid = start_program(node.path(), {"doorweft.cfg"}, output[1]);
    close(output[1]);
    std::string shown = read_to_end(output[0], 10000, title.size());
    EXPECT_EQ(shown, title) << "the title waited";
    if (c.other == Other::BoardWithFifo) {
      EXPECT_TRUE(eventually([&] { return asleep(pid); })) << "the run did not wait";
      const int writer = open(drop_file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      EXPECT_GE(writer, 0) << "the run no longer reads the drop file";
      if (writer >= 0) {
        EXPECT_EQ(write(writer, drop.data(), drop.size()), static_cast<ssize_t>(drop.size()));
        close(writer);
      }
    }
    holder.reset();
    shown += read_to_end(output[0], 10000);
    close(output[0]);
    int status = 0;
    EXPECT_TRUE(wait_for_program(pid, 10000, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(shown, title);
    EXPECT_EQ(node.read("DOOR.SYS"), expected_door_sys("COM2:", "9600", "8", "GR"));
  }
}

// A board whose writer of the drop file stalls: the run does not wait for it
// longer than five seconds after the last byte, and leaves DOOR.SYS empty.
TEST_F(Conversion, StalledDropFileWriterEndsInDeviceTimeout) {
  const std::string title = title_output();
  const std::string drop = drop_file();
  ScopedTempDir node;
  node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"}));
  node.write("DOOR.SYS", expected_door_sys("COM1:", "2400", "8", "GR"));
  FifoDropFile fifo(node.path() / "DORINFO1.DEF");
  ASSERT_TRUE(fifo.ok());
  std::chrono::steady_clock::time_point last_byte;
  RunOptions options;
  options.timeout_milliseconds = 15000;
  options.while_running = [&](pid_t) {
    EXPECT_TRUE(fifo.feed_and_wait_until_read(drop.substr(0, drop.size() / 2)));
    last_byte = std::chrono::steady_clock::now();
  };
  const RunResult result = run_program(node.path(), {"doorweft.cfg"}, options);
  const auto waited = std::chrono::steady_clock::now() - last_byte;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, title + "*** Error 24 in line 350***\r\n");
  EXPECT_EQ(node.read("DOOR.SYS"), "");
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::seconds(10));
}

// Starts the program once per argument list, all at the same moment, in one
// directory, each with its output in its own file; gives the exit statuses.
// Kills those still running after the deadline.
std::vector<int> run_together(const fs::path& directory, const std::vector<std::vector<std::string>>& runs,
                              std::chrono::seconds deadline) {
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<std::unique_ptr<testing::ChildProcess>> children;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::vector<std::string> command = program_command();
    command.insert(command.end(), runs[i].begin(), runs[i].end());
    const std::string output = (directory / ("out" + std::to_string(i) + ".txt")).string();
    children.push_back(std::make_unique<testing::ChildProcess>([&]() -> int {
      close(gate[1]);
      char byte;
      (void)!read(gate[0], &byte, 1);  // the end of the file is the start
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) close(fd);
      setsid();
      if (chdir(directory.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (auto& word : command) argv.push_back(word.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }));
  }
  close(gate[0]);
  close(gate[1]);
  std::vector<int> statuses;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (auto& child : children) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    statuses.push_back(child->wait(std::max(left, std::chrono::milliseconds(0))));
  }
  return statuses;
}

std::string upper_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Many callers' runs write one DOOR.SYS at once: it ends as one whole file of
// one of them, and no run fails for the others.
TEST_F(Conversion, RunsRacingOnOneDoorSys) {
  constexpr int kRuns = 50;
  constexpr int kMostRounds = 150;
  const auto budget = std::chrono::seconds(25);
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> expected;
  for (int i = 0; i < kRuns; ++i) {
    // Towns of other lengths, so that a mix of two files shows.
    const std::string town = "Town" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 17) * 3, 'x');
    auto lines = drop_file_lines("COM2", "9600 BAUD,N,8,1");
    lines[8] = town;
    dir.write("d" + std::to_string(i) + ".def", crlf_lines(lines));
    dir.write("c" + std::to_string(i) + ".cfg", crlf_lines({"D" + std::to_string(i) + ".DEF", "DOOR.SYS", "2"}));
    runs.push_back({"C" + std::to_string(i) + ".CFG"});
    std::string door_sys = expected_door_sys("COM2:", "9600", "8", "GR");
    const std::string city = "\r\nSPRINGFIELD\r\n";
    door_sys.replace(door_sys.find(city), city.size(), "\r\n" + upper_case(town) + "\r\n");
    expected.push_back(door_sys);
  }
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  int mixed = 0;
  int failed_runs = 0;
  while (rounds < kMostRounds && std::chrono::steady_clock::now() - start < budget) {
    ++rounds;
    // Every other round the runs also race to create it.
    if (rounds % 2 == 0) fs::remove(dir.path() / "DOOR.SYS");
    const std::vector<int> statuses = run_together(dir.path(), runs, std::chrono::seconds(20));
    ASSERT_EQ(statuses.size(), static_cast<std::size_t>(kRuns));
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << "run " << i;
      const std::string output = dir.read("out" + std::to_string(i) + ".txt");
      if (const auto message = output.find("***"); message != std::string::npos) {
        ++failed_runs;
        ADD_FAILURE() << "round " << rounds << ", run " << i << ": " << output.substr(message);
      }
    }
    const std::string door_sys = dir.read("DOOR.SYS");
    if (std::find(expected.begin(), expected.end(), door_sys) == expected.end()) {
      ++mixed;
      ADD_FAILURE() << "round " << rounds << " left a mixed DOOR.SYS:\n" << door_sys;
    }
    if (mixed + failed_runs > 0) break;  // one round's failures tell enough
  }
  std::printf("%d rounds of %d runs: %d mixed DOOR.SYS, %d runs failed\n", rounds, kRuns, mixed, failed_runs);
}

// Past 4 GiB a file's size needs 64-bit offsets, which 32-bit targets have
// only when built for them; the sparse file takes no room. It is made with
// the 64-bit call whatever this build's offsets, so that only the program's
// are under test.
TEST_F(Conversion, ExistingDoorSysPastFourGiB) {
  write_config("DORINFO1.DEF", "DOOR.SYS");
  dir.write("DORINFO1.DEF", drop_file());
  dir.write("DOOR.SYS", "");
  ASSERT_EQ(truncate64((dir.path() / "DOOR.SYS").c_str(), off64_t{5} << 30), 0);
  run();
  const std::string expected = expected_door_sys("COM2:", "9600", "8", "GR");
  ASSERT_EQ(fs::file_size(dir.path() / "DOOR.SYS"), expected.size());
  EXPECT_EQ(dir.read("DOOR.SYS"), expected);
}

TEST_F(Conversion, ClosedStandardStreamsKeepMessagesOutOfDoorSys) {
  // The files must not take the free standard descriptors, or the trap's
  // message would be written into whichever file took standard output.
  RunOptions closed;
  closed.standard_streams_closed = true;
  write_config("DORINFO1.DEF", "DOOR.SYS");
  dir.write("DORINFO1.DEF", "too short\r\n");
  EXPECT_EQ(run(std::vector<std::string>{"doorweft.cfg"}, closed).exit_code, 0);
  EXPECT_EQ(dir.read("DOOR.SYS"), "");
  dir.write("DORINFO1.DEF", drop_file());
  EXPECT_EQ(run(std::vector<std::string>{"doorweft.cfg"}, closed).exit_code, 0);
  EXPECT_EQ(dir.read("DOOR.SYS"), expected_door_sys("COM2:", "9600", "8", "GR"));
}

// Mounts a small tmpfs at `at`, in a mount namespace of the calling process
// alone, with the files given and then one block free. False where mounting
// is not permitted.
bool mount_nearly_full_medium(const fs::path& at, const std::vector<std::pair<std::string, std::string>>& files) {
  fs::create_directories(at);
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("doorweft-test", at.c_str(), "tmpfs", 0, "size=64k") != 0) {
    return false;
  }
  for (const auto& [name, bytes] : files) std::ofstream(at / name, std::ios::binary) << bytes;
  struct statvfs medium {};
  if (statvfs(at.c_str(), &medium) != 0) return false;
  const std::uint64_t free_bytes = std::uint64_t{medium.f_bavail} * medium.f_frsize;
  if (free_bytes > 4096) {
    std::ofstream(at / "filler", std::ios::binary) << std::string(static_cast<std::size_t>(free_bytes - 4096), 'f');
  }
  return true;
}

// A DOOR.SYS that cannot be written whole is left empty, with the one
// message for it: a part of one is no DOOR.SYS a door could trust.
TEST_F(Conversion, FailedWriteLeavesDoorSysEmpty) {
  const std::string disk_full = title_output() + "\x07*** Disk Full! ***\r\n";
  auto long_city = drop_file_lines("COM2", "9600 BAUD,N,8,1");
  // Past the free space, the old DOOR.SYS's block freed at the start included.
  long_city[8] = std::string(12000, 'c');
  const struct {
    const char* name;
    unsigned long file_size_limit;
    bool small_medium;
  } cases[] = {
      {"file-size limit below the file", 100, false},
      {"file-size limit near its end", 175, false},
      {"one block free on the medium", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedTempDir results;
    const fs::path node = results.path() / "node";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"doorweft.cfg", crlf_lines({"DORINFO1.DEF", "DOOR.SYS", "2"})},
        {"DORINFO1.DEF", crlf_lines(c.small_medium ? long_city : drop_file_lines())},
        {"DOOR.SYS", "the previous caller\r\n"},
    };
    // In a child, whose mount namespace the medium lives in: what the run
    // gave is copied out beside it.
    constexpr int kCannotMount = kChildFailed + 1;
    const int code = in_child([&] {
      if (c.small_medium) {
        if (!mount_nearly_full_medium(node, files)) return kCannotMount;
      } else {
        for (const auto& [name, bytes] : files) results.write("node/" + name, bytes);
      }
      RunOptions options;
      options.file_size_limit = c.file_size_limit;
      const RunResult result = run_program(node, {"doorweft.cfg"}, options);
      results.write("output", result.output);
      std::ifstream left(node / "DOOR.SYS", std::ios::binary);
      results.write("left", std::string(std::istreambuf_iterator<char>(left), {}));
      return result.exit_code;
    });
    if (code == kCannotMount) GTEST_SKIP() << "mounting a small medium needs root";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(results.read("output"), disk_full);
    EXPECT_EQ(results.read("left"), "");
  }
}

// Standard output is open while the run goes on: as DOOR.SYS it is refused
// as a file already open, and gets the title and that message.
TEST_F(Conversion, StandardOutputIsNotDoorSys) {
  const std::string title = title_output();
  const struct {
    const char* name;
    const char* door_sys;
    const char* output;  // where standard output goes
  } cases[] = {
      {"redirected into DOOR.SYS", "DOOR.SYS", "door.sys"},
      {"named by its descriptor", "/proc/self/fd/1", "out.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir node;
    node.write("doorweft.cfg", crlf_lines({"DORINFO1.DEF", c.door_sys, "2"}));
    node.write("DORINFO1.DEF", drop_file());
    const RunResult result = run_command(
        node.path(), {"sh", "-c", "exec " + program_command_line() + " doorweft.cfg > " + c.output});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(node.read(c.output),
              title + "\x07*** File (" + c.door_sys + ") already open in line 300 ***\r\n");
  }
}

// Address-space limits from too small to load the program up to enough for a
// whole run, in steps of 16 KiB: in between, running out of memory is the
// trap's "*** Out of Memory! ***" (alone when it comes before the title), and
// the run still ends with exit code 0, never by a signal.
TEST_F(Conversion, AddressSpaceLimitEndsInOutOfMemory) {
  if (under_emulator()) GTEST_SKIP() << "the limit would be the emulator's";
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs more than any limit here";
  const std::string title = title_output();
  const std::string out_of_memory = "\x07*** Out of Memory! ***\r\n";
  write_config("DORINFO1.DEF", "DOOR.SYS");
  dir.write("DORINFO1.DEF", drop_file());
  int complete = 0;
  bool started = false;
  for (int kib = 1024; kib <= 6144; kib += 16) {
    SCOPED_TRACE(kib);
    fs::remove(dir.path() / "DOOR.SYS");
    const RunResult result = run_command(
        dir.path(), {"sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec " + program_command_line() + " doorweft.cfg"});
    // Below some limit the C library cannot start the program: the dynamic
    // loader gives up with 127, a static start-up with SIGSEGV, before a byte
    // is written. Above the first limit that ran it, every run must end well.
    const bool library_failed = result.exit_code == 127 || result.signal == SIGSEGV;
    if (!started && result.output.empty() && library_failed) continue;
    started = true;
    ASSERT_EQ(result.signal, 0) << result.errors;
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    if (result.output == title) {
      ++complete;
      EXPECT_EQ(dir.read("DOOR.SYS"), expected_door_sys("COM2:", "9600", "8", "GR"));
    } else {
      EXPECT_TRUE(result.output == out_of_memory || result.output == title + out_of_memory) << result.output;
    }
  }
  // A statically linked program may go from a start-up failure straight to
  // whole runs; dynamically linked on x86-64, 2.70 to 2.77 MiB run short.
  EXPECT_GT(complete, 0);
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
  EXPECT_EQ(dir.read("DOOR.SYS"), "");
}

}  // namespace
}  // namespace doorweft::testing
