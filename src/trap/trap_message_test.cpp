/*
 * Checks the trap's message text and its bell against a table of error code, stage and file name,
 * then the case where building the text itself fails.
 */
#include "trap/trap_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/raised.h"

namespace doorweft {
namespace {

struct MessageCase {
  int code;
  std::int32_t stage;
  std::string name;
  // True for the codes with wording of their own; those that fall back to the numbered "Error"
  // text are silent.
  bool bell;
  std::string text;
};

TEST(TrapMessage, EveryRow) {
  // Codes 61 and 7 show neither name nor stage; the numbered fallback drops the name and has no
  // blank before its closing stars. A quoted name keeps its case, blanks and parentheses.
  const std::vector<MessageCase> cases = {
      {53, 200, "DOORWEFT.CFG", true, "*** File (DOORWEFT.CFG) not found in line 200 ***"},
      {55, 300, "door.sys", true, "*** File (door.sys) already open in line 300 ***"},
      {62, 350, "c:\\bbs\\dorinfo1.def", true,
       "*** Input past end of file (c:\\bbs\\dorinfo1.def) in line 350 ***"},
      {76, 300, "X\\Y", true, "*** Path not found for file (X\\Y) in line 300 ***"},
      {75, 300, "X", true, "*** Path/File access error for file (X) in line 300 ***"},
      {59, 350, "X", true, "*** Bad record length in file (X) in line 350 ***"},
      {61, 600, "DOOR.SYS", true, "*** Disk Full! ***"},
      {7, 300, "X", true, "*** Out of Memory! ***"},
      {64, 300, "a,b", false, "*** Error 64 in line 300***"},
      {6, 350, "X", false, "*** Error 6 in line 350***"},
      {70, 600, "X", false, "*** Error 70 in line 600***"},
      {200, 150, "", false, "*** Error 200 in line 150***"},
      {53, 200, " (odd) name ", true, "*** File ( (odd) name ) not found in line 200 ***"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sounds_bell(static_cast<ErrorCode>(c.code)), c.bell) << c.code;
    EXPECT_EQ(trap_message(static_cast<ErrorCode>(c.code), c.stage, c.name).str(), c.text)
        << c.code;
  }
}

TEST(TrapMessage, NameTooLongForOneStringRaisesFive) {
  // The name alone fits the 32767-byte string limit, but the 37 bytes of wording around it bring
  // the message to 32777.
  const ByteString name(std::string(32740, 'A'));
  EXPECT_EQ(testing::raised([&] { trap_message(ErrorCode::FileNotFound, 200, name); }),
            ErrorCode::IllegalFunctionCall);
}

}  // namespace
}  // namespace doorweft
