/*
 * Pins how the tail is joined and where the argument begins and ends, with both spellings checked
 * against one table.
 */
#include "conversion/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strings/strings.h"

namespace doorweft {
namespace {

TEST(CommandTail, ArgumentsJoinedByOneSpace) {
  const char* argv[] = {"doorweft", "cfg.cfg", "  "};
  EXPECT_EQ(command_tail_from(1, argv), "");
  EXPECT_EQ(command_tail_from(2, argv), "cfg.cfg");
  // One joining blank plus the two blanks of the third argument make three.
  EXPECT_EQ(command_tail_from(3, argv), "cfg.cfg   ");
}

// Bytes above 0x7F pass through unchanged, and the name may hold inner blanks.
TEST(CommandTail, Argument) {
  // The embedded zero needs the explicit length 10; a plain literal would stop at it and never
  // test the cut.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   ", ""},
      {"  cfg.cfg", "CFG.CFG"},
      {"cfg.cfg  ", "CFG.CFG  "},
      {"\t", "\t"},
      {"my door.cfg", "MY DOOR.CFG"},
      {"a.cfg\rjunk", "A.CFG"},
      {std::string("a.cfg\0junk", 10), "A.CFG"},
      {"\x84t\xe9.cfg", "\x84T\xe9.CFG"},
  };
  for (const auto& [tail, expected] : cases) {
    EXPECT_EQ(command_argument(tail).str(), expected) << "tail '" << tail << "'";
    EXPECT_EQ(to_upper(command_argument_as_typed(tail)).str(), expected) << "tail '" << tail << "'";
  }
  EXPECT_EQ(command_argument_as_typed("  Node7\\doorweft.cfg\r").str(), "Node7\\doorweft.cfg");
}

TEST(CommandTail, NoLengthCapBeyondTheStringLimit) {
  const std::string long_tail(4000, 'x');
  EXPECT_EQ(command_argument(long_tail).size(), 4000u);
}

}  // namespace
}  // namespace doorweft
