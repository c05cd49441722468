/*
 * Checks the centring and both screens by running them on a Console over a fake device and reading
 * the device back. With a terminal, the tests look at the glyph and attribute of screen cells, the
 * cursor and the bell count; with output redirected, they compare the exact bytes in
 * standard_output. Changes to start_state come before start_console in each test that makes them.
 * The two cell tests of the title screen share one table of expected texts, while the redirected
 * test spells out its bytes separately.
 */
#include "console/screens.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/fake_console_device.h"
#include "support/raised.h"

namespace doorweft {
namespace {

ByteString bytes(const std::string& s) { return ByteString(std::string_view(s)); }

using testing::FakeConsoleDevice;
using testing::raised;

struct CenterCase {
  int length;
  int blanks;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CenterCase.
void PrintTo(const CenterCase& c, std::ostream* out) { *out << "a text of " << c.length; }

class PrintCenteredTest : public ::testing::TestWithParam<CenterCase> {};

TEST_P(PrintCenteredTest, LeadingBlanksRoundDown) {
  const CenterCase c = GetParam();
  FakeConsoleDevice device;
  // Redirected output keeps the leading blanks as bytes that can be counted.
  device.start_state.output_is_terminal = false;
  Console console(device);
  console.start_console();
  print_centered(console, bytes(std::string(static_cast<std::size_t>(c.length), 'T')));
  EXPECT_EQ(device.standard_output,
            std::string(static_cast<std::size_t>(c.blanks), ' ') +
                std::string(static_cast<std::size_t>(c.length), 'T') + "\r\n");
}

// Odd room shows the rounding: 73 characters leave 7 columns and get 3 blanks, the same as 74 with
// 6. The ends of the range are 0 characters with 40 blanks and 80 with none.
INSTANTIATE_TEST_SUITE_P(Lengths, PrintCenteredTest,
                         ::testing::Values(CenterCase{39, 20}, CenterCase{80, 0}, CenterCase{79, 0},
                                           CenterCase{78, 1}, CenterCase{0, 40},
                                           CenterCase{74, 3}, CenterCase{73, 3}),
                         [](const ::testing::TestParamInfo<CenterCase>& p) {
                           // Test names must be unique and alphanumeric, so a length may appear
                           // only once in the list above.
                           return "Length" + std::to_string(p.param.length);
                         });

TEST(PrintCentered, EightyCharactersFillTheRowWithoutAnEmptyRow) {
  FakeConsoleDevice device;
  Console console(device);
  console.start_console();
  print_centered(console, bytes(std::string(80, 'T')));
  print_centered(console, "x");
  EXPECT_EQ(device.row_text(1), std::string(80, 'T'));
  // One character leaves 79 columns, hence 39 blanks and index 39. Finding it on row 2 shows that
  // the full row above took one line end, not two.
  EXPECT_EQ(device.row_text(2).substr(39, 1), "x");
}

TEST(PrintCentered, TextPastEightyRaises5AndWritesNothing) {
  FakeConsoleDevice device;
  device.start_state.output_is_terminal = false;
  Console console(device);
  console.start_console();
  EXPECT_EQ(raised([&] { print_centered(console, bytes(std::string(81, 'T'))); }),
            ErrorCode::IllegalFunctionCall);
  // The row is built before it is written, so the failure leaves no partial output.
  EXPECT_TRUE(device.standard_output.empty());
}

// One row of the title screen: the words and where they stand.
struct Span {
  int row;
  int column;
  std::string text;
  // The low four bits are the foreground and the high four the background, so 0x0D is colour 13 on
  // black.
  std::uint8_t attribute;
};

// Rows and columns count from 1. A centred text starts one past its blanks: the 39-character title
// has 41 columns of room, 20 blanks and so column 21.
const std::vector<Span>& title_spans() {
  static const std::vector<Span> spans = {
      {1, 1, std::string(80, '='), 0x09},
      {4, 21, "DOORWEFT  --  Version 1.0  --  00/00/00", 0x0D},
      {6, 1, "Convert DORINFOx.DEF to DOOR.SYS File - Copyright (C) 1993 by Quorvex Softworks.",
       0x0C},
      {8, 30, "=====  Quorvex  =====", 0x0F},
      {10, 4, "Reads a DORINFOx.DEF drop file and writes the matching DOOR.SYS for a door", 0x0B},
      {12, 19, "The Loom Room BBS", 0x0A},
      {12, 45, "Node 1  (503) 555-0142", 0x0E},
      {13, 19, "P.O. Box 4417", 0x0A},
      {13, 45, "Node 2  (503) 555-0143", 0x0E},
      {14, 19, "Fernhollow, OR 97999", 0x0A},
      {14, 45, "300/1200/2400 Baud", 0x0E},
      {17, 1, std::string(80, '='), 0x09},
  };
  return spans;
}

TEST(TitleScreen, EveryCellHasItsGlyph) {
  FakeConsoleDevice device;
  Console console(device);
  console.start_console();
  show_title_screen(console);
  // Index 0 is unused, so that the index equals the screen row.
  std::vector<std::string> rows(26, std::string(80, ' '));
  for (const Span& span : title_spans()) {
    // Replaces as many characters as it inserts, which keeps the row 80 wide and lets two spans
    // share rows 12 to 14.
    rows[static_cast<std::size_t>(span.row)].replace(static_cast<std::size_t>(span.column - 1),
                                                    span.text.size(), span.text);
  }
  for (int row = 1; row <= 25; ++row) {
    // Comparing whole rows also catches stray glyphs between the spans and on the rows that should
    // be empty.
    EXPECT_EQ(device.row_text(row), rows[static_cast<std::size_t>(row)]) << "row " << row;
  }
}

TEST(TitleScreen, EveryVisibleCellHasItsColour) {
  FakeConsoleDevice device;
  Console console(device);
  console.start_console();
  show_title_screen(console);
  for (const Span& span : title_spans()) {
    // Only the spans are checked for foreground, because it does not show in the blank cells
    // around them.
    for (std::size_t i = 0; i < span.text.size(); ++i) {
      const int column = span.column + static_cast<int>(i);
      EXPECT_EQ(device.screen.cell(span.row, column).attribute, span.attribute)
          << "row " << span.row << ", column " << column;
    }
  }
  // The screen is cleared in 7 on 0 and every colour has a black background.
  for (int row = 1; row <= 25; ++row) {
    // The mask keeps the background bits. ASSERT stops at the first bad cell instead of reporting
    // up to 2000.
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(device.screen.cell(row, column).attribute & 0xF0, 0) << row << "," << column;
    }
  }
  // The closing rule fills row 17, and its line end must move down one row only.
  EXPECT_EQ(console.cursor_row(), 18);
  EXPECT_EQ(console.cursor_column(), 1);
  // What follows is in 7 on 0.
  console.write_text("x");
  EXPECT_EQ(device.screen.cell(18, 1).attribute, 0x07);
}

TEST(TitleScreen, RedirectedBytes) {
  FakeConsoleDevice device;
  device.start_state.output_is_terminal = false;
  Console console(device);
  console.start_console();
  show_title_screen(console);
  const std::string rule(80, '=');
  // Clearing the screen and changing colours add no bytes here. Of the three line ends after the
  // rule, the first ends it and the other two are the empty rows.
  const std::string expected =
      rule + "\r\n\r\n\r\n" + std::string(20, ' ') + "DOORWEFT  --  Version 1.0  --  00/00/00\r\n\r\n" +
      "Convert DORINFOx.DEF to DOOR.SYS File - Copyright (C) 1993 by Quorvex Softworks.\r\n\r\n" +
      std::string(29, ' ') + "=====  Quorvex  =====\r\n\r\n" +
      "   Reads a DORINFOx.DEF drop file and writes the matching DOOR.SYS for a door\r\n\r\n" +
      std::string(18, ' ') + "The Loom Room BBS" + std::string(9, ' ') + "Node 1  (503) 555-0142\r\n" +
      std::string(18, ' ') + "P.O. Box 4417" + std::string(13, ' ') + "Node 2  (503) 555-0143\r\n" +
      std::string(18, ' ') + "Fernhollow, OR 97999" + "      300/1200/2400 Baud\r\n" + "\r\n\r\n" +
      rule + "\r\n";
  EXPECT_EQ(device.standard_output, expected);
  // What follows starts a line: a full row goes on without a line end first.
  console.write_text(bytes(std::string(80, 'x')));
  EXPECT_EQ(device.standard_output, expected + std::string(80, 'x'));
}

TEST(UsageScreen, StartsBelowTheCursorAndLeavesTheRowsAbove) {
  FakeConsoleDevice device;
  // Dots rather than blanks make it possible to tell untouched cells from written ones.
  for (int row = 1; row <= 25; ++row) device.screen.fill_rows(row, row, Cell{'.', 0x07});
  device.start_state.cursor_row = 10;
  device.start_state.cursor_column = 1;
  Console console(device);
  console.start_console();
  show_usage_screen(console);
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(device.row_text(row), std::string(80, '.'));
  const std::string first = "You must specify the name of the (*.CFG) file!";
  const std::string second = "Ex: DOORWEFT DOORWEFT.CFG";
  // The dots after the message show that a line end does not blank the rest of the row.
  EXPECT_EQ(device.row_text(11), first + std::string(80 - first.size(), '.'));
  EXPECT_EQ(device.row_text(12), second + std::string(80 - second.size(), '.'));
  EXPECT_EQ(device.screen.cell(11, 1).attribute, 0x0D);
  EXPECT_EQ(device.screen.cell(12, 1).attribute, 0x0D);
  // From row 10, the empty line leads to row 11, the two messages to row 13 and the last empty
  // line to row 14.
  EXPECT_EQ(console.cursor_row(), 14);
  EXPECT_EQ(device.bells, 2);
  // What follows is in 7 on 0.
  const int column = console.cursor_column();
  // The column was read beforehand because this write moves the cursor.
  console.write_text("x");
  EXPECT_EQ(device.screen.cell(14, column).attribute, 0x07);
}

TEST(UsageScreen, RedirectedBytes) {
  FakeConsoleDevice device;
  device.start_state.output_is_terminal = false;
  Console console(device);
  console.start_console();
  show_usage_screen(console);
  EXPECT_EQ(device.standard_output,
            "\a\r\nYou must specify the name of the (*.CFG) file!\r\nEx: DOORWEFT DOORWEFT.CFG\r\n"
            "\r\n\a");
  // When redirected, the bells are the two \a bytes in the output, and the device itself does not
  // sound.
  EXPECT_EQ(device.bells, 0);
}

}  // namespace
}  // namespace doorweft
