#include "strings/ascii.h"

#include <gtest/gtest.h>

namespace doorweft {
namespace {

// The letters' ends and the bytes beside them; an accented letter of the code
// page keeps its case.
TEST(Ascii, OnlyTheTwentySixLettersChangeCase) {
  const struct {
    char byte, upper, lower;
  } cases[] = {
      {'@', '@', '@'}, {'A', 'A', 'a'}, {'Z', 'Z', 'z'}, {'[', '[', '['},       {'`', '`', '`'},
      {'a', 'A', 'a'}, {'z', 'Z', 'z'}, {'{', '{', '{'}, {'\x84', '\x84', '\x84'}, {'\x8e', '\x8e', '\x8e'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.byte)));
    EXPECT_EQ(ascii_upper(c.byte), c.upper);
    EXPECT_EQ(ascii_lower(c.byte), c.lower);
  }
}

}  // namespace
}  // namespace doorweft
