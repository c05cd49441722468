#include "conversion/door_sys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace doorweft {
namespace {

// The baseline is consistent in itself: 30 minutes times 60 are the 1800 seconds.
CallerRecord jane_smith() {
  CallerRecord caller;
  caller.com_port = "COM2";
  caller.baud_text = "9600";
  caller.data_bits = "8";
  caller.caller_name = "Jane Smith";
  caller.city = "Springfield";
  caller.graphics_code = "GR";
  caller.security_level = "50";
  caller.minutes_text = "30";
  caller.seconds_left = 1800.0f;
  return caller;
}

// Plain strings let a whole list be compared in one expectation.
std::vector<std::string> texts(const std::vector<ByteString>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(line.str());
  return out;
}

TEST(DoorSys, CompleteRun) {
  const ConfigRecord config{"DORINFO1.DEF", "DOOR.SYS", "2"};
  const std::vector<std::string> expected = {
      "COM2:", "9600", "8", "2", "N", "Y", "Y", "Y", "Y", "JANE SMITH", "SPRINGFIELD",
      "XXX XXX-XXXX", "YYY YYY-YYYY", "*********", "50", "0", "00/00/00", "1800", "30", "GR",
      "23", "N", "0000000", "0", "00/00/00", "1", "X", "0", "0", "0", "9999"};
  const auto lines = door_sys_lines(config, jane_smith(), fixed_door_sys_fields());
  // Ties the list to the declared count, which door_sys_lines itself does not use.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(door_sys_line_count));
  EXPECT_EQ(texts(lines), expected);
}

TEST(DoorSys, FieldsAsReadTrimmedOrUpperCased) {
  CallerRecord caller = jane_smith();
  caller.com_port = "COM1 ";
  caller.caller_name = " jane   smith";
  caller.city = " springfield\x84";
  caller.security_level = "  50 ";
  caller.minutes_text = " 12.34 ";
  caller.seconds_left = 740.4f;
  // The blanks around the node must survive, since the configuration's lines are passed on
  // untouched.
  const ConfigRecord config{"a", "b", " 2 "};
  const auto lines = texts(door_sys_lines(config, caller, fixed_door_sys_fields()));
  EXPECT_EQ(lines[0], "COM1 :");
  EXPECT_EQ(lines[3], " 2 ");
  // The leading blank and the run of three inside stay; only trailing blanks would go.
  EXPECT_EQ(lines[9], " JANE   SMITH");
  // The byte 0x84 is no a-z letter and is not changed by the upper-casing.
  EXPECT_EQ(lines[10], " SPRINGFIELD\x84");
  EXPECT_EQ(lines[14], "50");
  // 12.34 times 60 is 740.4, but the seconds are set by hand above: door_sys_lines does not derive
  // them from the minutes.
  EXPECT_EQ(lines[17], "740.4");
  EXPECT_EQ(lines[18], "12.34");
}

// A colon is added unless the very last byte is one, so "COM1: " gains a second colon while
// "COM1::" stays as it is.
TEST(DoorSys, PortLine) {
  struct Case {
    std::string port, line1;
  };
  const std::vector<Case> cases = {
      {"COM1", "COM1:"},    {"COM1:", "COM1:"}, {"com0:", "com0:"}, {"COM1 ", "COM1 :"},
      {"COM1: ", "COM1: :"}, {"COM1::", "COM1::"}, {"", ":"},        {":", ":"},
  };
  for (const auto& c : cases) {
    CallerRecord caller = jane_smith();
    caller.com_port = c.port;
    EXPECT_EQ(door_sys_lines({"a", "b", "1"}, caller, fixed_door_sys_fields())[0].str(), c.line1)
        << "'" << c.port << "'";
  }
}

TEST(DoorSys, NameLineLosesTrailingBlanksOnly) {
  struct Case {
    std::string caller_name, line10;
  };
  const std::vector<Case> cases = {
      {"Stargazer ", "STARGAZER"},           // an alias, line 8 empty
      {"Stargazer  ", "STARGAZER"},          // line 8 one blank
      {" ", ""},                             // lines 7 and 8 empty
      {"jane   smith", "JANE   SMITH"},      // three blanks between the words
      {"  jane smith \t ", "  JANE SMITH \t"},  // only 0x20 is a blank
  };
  for (const auto& c : cases) {
    CallerRecord caller = jane_smith();
    caller.caller_name = c.caller_name;
    EXPECT_EQ(door_sys_lines({"a", "b", "1"}, caller, fixed_door_sys_fields())[9].str(), c.line10)
        << "'" << c.caller_name << "'";
  }
}

TEST(DoorSys, NegativeSecondsKeepTheirSign) {
  CallerRecord caller = jane_smith();
  caller.seconds_left = -300.0f;
  EXPECT_EQ(door_sys_lines({"a", "b", "1"}, caller, fixed_door_sys_fields())[17].str(), "-300");
}

TEST(DoorSys, LocalRule) {
  struct Case {
    std::string port, baud_after;
  };
  const std::vector<Case> cases = {
      {"COM0", "19200"},  {"com0", "19200"},  {"Com0", "19200"}, {"COM0:", "19200"},
      {"com0:", "19200"}, {"COM0 ", "0 BA"},  {"COM0: ", "0 BA"}, {"COM0::", "0 BA"},
      {"COM1", "0 BA"},   {"COM1:", "0 BA"},  {"", "0 BA"},
  };
  for (const auto& c : cases) {
    CallerRecord caller = jane_smith();
    caller.com_port = c.port;
    // "0 BA" is what baud_text_from makes of "0 BAUD,N,8,1"; where it survives, the rule did not
    // apply.
    caller.baud_text = "0 BA";
    apply_local_rule(caller);
    EXPECT_EQ(caller.baud_text.str(), c.baud_after) << "'" << c.port << "'";
    // The rule may change the baud text but not the port, whatever its case.
    EXPECT_EQ(caller.com_port.str(), c.port);
  }
}

}  // namespace
}  // namespace doorweft
