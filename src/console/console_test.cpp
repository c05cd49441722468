/*
 * Drives a Console through a fake device and checks the cells, the cursor and the redirected bytes
 * that come out. The fixture holds one device and one console; a test sets the device's start
 * state, starts the console, works on it and reads the result back from the device. Where a table
 * is looped over, a new device and console are built for each trial, because cursor, colours and
 * column carry over from one call to the next. The redirected column has no accessor, so a helper
 * finds it by probing with texts of growing length.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "files/text_file.h"
#include "support/fake_console_device.h"
#include "support/fake_dos.h"
#include "support/raised.h"

namespace doorweft {
namespace {

// Goes through a string_view so that the length comes from the string and zero bytes inside it are
// kept.
ByteString bytes(const std::string& s) { return ByteString(std::string_view(s)); }

using testing::DosCall;
using testing::FakeConsoleDevice;
using testing::FakeDos;
using testing::raised;

class ConsoleTest : public ::testing::Test {
 protected:
  // The start state is filled in before start_console, which takes its cursor from it. Column 81
  // is allowed and stands for a row that is already full.
  void start_at(int row, int column) {
    device.start_state.cursor_row = row;
    device.start_state.cursor_column = column;
    console.start_console();
  }
  void start_redirected() {
    device.start_state.output_is_terminal = false;
    console.start_console();
  }
  // Gives every cell of the display a marker, so that untouched cells show.
  void mark_display() {
    // Row 1 gets 'a', row 24 'x' and row 25 'y', so after a scroll a row shows the letter of the
    // row below it. Attribute 0x1E differs from the starting 0x07, which shows up changes of
    // colour as well.
    for (int row = 1; row <= 25; ++row) {
      device.screen.fill_rows(row, row, Cell{static_cast<std::uint8_t>('a' + row - 1), 0x1E});
    }
  }
  Cell at(int row, int column) const { return device.screen.cell(row, column); }
  // The attribute text takes now: that of a character written at the cursor.
  std::uint8_t attribute_of_next_text() {
    // The position is read before the write because the write moves the cursor. The cursor must be
    // at column 80 or less: from column 81 the character would wrap and this position would name
    // no cell.
    const int row = console.cursor_row();
    const int column = console.cursor_column();
    console.write_text("x");
    return at(row, column).attribute;
  }

  FakeConsoleDevice device;
  // The console keeps a reference to the device, so the device is declared first: it is built
  // before the console and destroyed after it.
  Console console{device};
};

// The column redirected output stands at after prepare, as the line-break
// rule shows it: 81 less the longest text that still follows on the line, or
// 1 where even 80 characters go on without a line end first.
int redirected_column_after(const std::function<void(Console&)>& prepare) {
  // Each probe changes the column it measures, so every trial starts a new console and runs
  // prepare again; prepare must therefore do the same on each call. After "ab" the column is 3 and
  // 78 characters still fit. The first line end comes at room 78, with 79 characters sent, and 81
  // - 78 gives 3.
  for (int room = 0; room < 80; ++room) {
    FakeConsoleDevice redirected;
    redirected.start_state.output_is_terminal = false;
    Console out(redirected);
    out.start_console();
    prepare(out);
    const std::size_t before = redirected.standard_output.size();
    out.write_text(bytes(std::string(static_cast<std::size_t>(room) + 1, 'r')));
    // Compares from the old end of the output, so line ends that prepare wrote itself do not
    // count.
    if (redirected.standard_output.compare(before, 2, "\r\n") == 0) return 81 - room;
  }
  return 1;
}

// Eighty characters leave the cursor at column 81 of row 1 rather than on row 2. The line end then
// moves down once; if the row wrapped as soon as it was full, "y" would land on row 3.
TEST_F(ConsoleTest, EightyCharactersAndALineEndLeaveNoEmptyRow) {
  start_at(1, 1);
  console.write_text_line(bytes(std::string(80, 'x')));
  console.write_text("y");
  EXPECT_EQ(device.row_text(1), std::string(80, 'x'));
  EXPECT_EQ(at(2, 1).glyph, 'y');
  EXPECT_EQ(console.cursor_row(), 2);
  EXPECT_EQ(console.cursor_column(), 2);
}

// One text written from a given column of row 5, with the cell where it must begin. Column 81
// stands for a full row.
struct BreakCase {
  int column;
  int text_length;
  int first_row;     // where the text's first character lands
  int first_column;
};

// GoogleTest takes only letters, digits and underscores in a parameter's name and wants each name
// once in a suite. Column and length together tell these cases apart, as in Length10FromColumn71.
std::string name_of(const BreakCase& c) {
  return "Length" + std::to_string(c.text_length) + "FromColumn" + std::to_string(c.column);
}
// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside the
// type. Without it a failure would show the raw bytes of the struct.
void PrintTo(const BreakCase& c, std::ostream* out) { *out << name_of(c); }

class LineBreakTest : public ConsoleTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(LineBreakTest, TextThatDoesNotFitStartsOnTheNextRow) {
  const BreakCase c = GetParam();
  start_at(5, c.column);
  console.write_text(bytes(std::string(static_cast<std::size_t>(c.text_length), 'q')));
  // The text runs on from its first cell, and no other cell holds any of it.
  int row = c.first_row;
  int column = c.first_column;
  for (int i = 0; i < c.text_length; ++i) {
    EXPECT_EQ(at(row, column).glyph, 'q') << "character " << i + 1;
    // Follows the path the text must take: 81 characters from column 1 of row 5 fill that row, and
    // the last one is looked for at row 6, column 1.
    if (++column > 80) {
      column = 1;
      ++row;
    }
  }
  // Counts over the whole display to catch strays. mark_display must not be used in this test,
  // since it fills row 17 with 'q' and would add 80 to the count.
  int written = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int col = 1; col <= 80; ++col) written += at(r, col).glyph == 'q' ? 1 : 0;
  }
  EXPECT_EQ(written, c.text_length);
}

// The same rule where output is redirected: a line end goes before a text
// that does not fit in what is left of the row, but never at a row's start.
TEST_F(ConsoleTest, RedirectedTextThatDoesNotFitStartsOnANewLine) {
  // The edge is at 80 characters in all: 70 and 10 fit, 70 and 11 do not. At a row's start even
  // 200 characters go out without a line end, before or within them.
  const struct {
    int before;  // characters already on the line
    int length;
    bool line_end_first;
  } cases[] = {{0, 80, false}, {0, 81, false}, {0, 200, false}, {70, 10, false},
               {70, 11, true}, {79, 1, false},  {79, 2, true},   {80, 1, true}};
  for (const auto& c : cases) {
    FakeConsoleDevice redirected;
    redirected.start_state.output_is_terminal = false;
    Console out(redirected);
    out.start_console();
    const std::string before(static_cast<std::size_t>(c.before), 'b');
    const std::string text(static_cast<std::size_t>(c.length), 't');
    out.write_text(bytes(before));
    out.write_text(bytes(text));
    EXPECT_EQ(redirected.standard_output, before + (c.line_end_first ? "\r\n" : "") + text)
        << c.length << " after " << c.before;
  }
  // A line end inside a text starts the count again.
  for (const char* end : {"\n", "\r"}) {
    // Either code alone goes out as CR LF and sets the column back to 1. If the "x" still counted,
    // 80 characters would not fit and a second line end would appear.
    FakeConsoleDevice redirected;
    redirected.start_state.output_is_terminal = false;
    Console out(redirected);
    out.start_console();
    out.write_text(bytes(std::string("x") + end));
    out.write_text(bytes(std::string(80, 't')));
    EXPECT_EQ(redirected.standard_output, "x\r\n" + std::string(80, 't'));
  }
}

TEST_F(ConsoleTest, RedirectedTabsGoToTheNextStopOfEight) {
  const struct {
    // From column c the next stop is ((c - 1) / 8 + 1) * 8 + 1: column 8 gives 9, column 9 gives
    // 17. Column 80 gives 81, the full row.
    int column, stop;
  } cases[] = {{1, 9}, {2, 9}, {8, 9}, {9, 17}, {16, 17}, {17, 25}, {80, 81}};
  for (const auto& c : cases) {
    // Blanks out of the way, the x characters and the tab form one text that starts at column 1.
    // Its length is at most 80, so the line-break rule adds nothing before it.
    const std::string text = std::string(static_cast<std::size_t>(c.column - 1), 'x') + "\t";
    EXPECT_EQ(redirected_column_after([&](Console& out) { out.write_text(bytes(text)); }), c.stop)
        << "from column " << c.column;
  }
}

// From column 71 ten characters are left, which sets the first two cases one apart. 81 characters
// from column 1 stay on row 5 although they cannot fit, while 80 from column 2 move to row 6, as
// only 79 places remain.
INSTANTIATE_TEST_SUITE_P(
    Rule, LineBreakTest,
    ::testing::Values(BreakCase{71, 10, 5, 71},   // exactly the room left
                      BreakCase{71, 11, 6, 1},    // one more than the room
                      BreakCase{1, 81, 5, 1},     // longer than a row, from column 1
                      BreakCase{81, 1, 6, 1},     // row full: the character wraps
                      BreakCase{2, 80, 6, 1}),
    [](const ::testing::TestParamInfo<BreakCase>& p) { return name_of(p.param); });

// The text starts at column 1, so no line end goes before it, and characters 81 and 82 simply go
// on at the start of row 4.
TEST_F(ConsoleTest, TextLongerThanARowRunsOnIntoTheNextRow) {
  start_at(3, 1);
  console.write_text(bytes(std::string(80, 'a') + "bc"));
  EXPECT_EQ(device.row_text(3), std::string(80, 'a'));
  EXPECT_EQ(at(4, 1).glyph, 'b');
  EXPECT_EQ(at(4, 2).glyph, 'c');
}

// An empty text still gets its line end, whatever column the cursor is in.
TEST_F(ConsoleTest, EmptyLineMovesToColumnOneOfTheNextRow) {
  start_at(7, 30);
  console.write_text_line("");
  EXPECT_EQ(console.cursor_row(), 8);
  EXPECT_EQ(console.cursor_column(), 1);
}

TEST_F(ConsoleTest, LineEndOnRow24ScrollsTheWindowAndKeepsRow25) {
  mark_display();
  start_at(24, 1);
  console.set_colors(7, 1);
  console.write_text_line("last");
  EXPECT_EQ(console.cursor_row(), 24);
  EXPECT_EQ(at(1, 1).glyph, 'b');               // row 2 moved up
  // "last" covered the first four markers of row 24. The other 76 stay, and the scroll carries the
  // whole row to row 23.
  EXPECT_EQ(device.row_text(23), "last" + std::string(76, 'x'));
  EXPECT_EQ(at(24, 1), (Cell{' ', 0x17}));      // new blanks in the current attribute
  EXPECT_EQ(device.row_text(25), std::string(80, 'y'));
}

TEST_F(ConsoleTest, ClearScreenBlanksAllRowsInTheCurrentAttribute) {
  mark_display();
  start_at(12, 40);
  // The background goes in the high four bits and the foreground in the low four: 4 and 14 give
  // 0x4E.
  console.set_colors(14, 4);
  console.clear_screen();
  // The loop takes in row 25, which a scroll leaves alone but a clear does not. ASSERT stops at
  // the first wrong cell instead of reporting up to 2000 of them.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(at(row, column), (Cell{' ', 0x4E}));
  }
  EXPECT_EQ(console.cursor_row(), 1);
  EXPECT_EQ(console.cursor_column(), 1);
}

// The three arguments of set_colors and what must come of them. An empty optional means that the
// value is not given, which is different from 0.
struct ColourCase {
  std::optional<int> foreground, background, border;
  bool accepted;
  std::uint8_t attribute;  // when accepted, from 7 on 0
};

// A minus sign is not allowed in a test name, so -1 becomes Minus1. Values not given are left out,
// and with none given NoValue stands in for a name that would be empty.
std::string name_of(const ColourCase& c) {
  std::string name;
  const auto part = [&name](const char* what, std::optional<int> value) {
    if (value) name += what + (*value < 0 ? "Minus" + std::to_string(-*value) : std::to_string(*value));
  };
  part("Foreground", c.foreground);
  part("Background", c.background);
  part("Border", c.border);
  return name.empty() ? "NoValue" : name;
}
void PrintTo(const ColourCase& c, std::ostream* out) { *out << name_of(c); }

class SetColorsTest : public ConsoleTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(SetColorsTest, ChecksEveryValueAndFormsTheAttribute) {
  const ColourCase c = GetParam();
  start_at(1, 1);
  if (c.accepted) {
    console.set_colors(c.foreground, c.background, c.border);
    EXPECT_EQ(attribute_of_next_text(), c.attribute);
  } else {
    // A refused call must leave both the stored foreground and the attribute as they were, so the
    // text written next is still 7 on 0.
    EXPECT_EQ(raised([&] { console.set_colors(c.foreground, c.background, c.border); }),
              ErrorCode::IllegalFunctionCall);
    EXPECT_EQ(console.foreground(), 7);
    EXPECT_EQ(attribute_of_next_text(), 0x07);
  }
}

// The limits are 31 for the foreground and 15 for background and border. A value not given keeps
// its old setting: background 3 with the old foreground 7 gives 0x37. A border alone is enough to
// be accepted and changes nothing. 256 must be refused as it stands, for cut to eight bits it
// would pass as 0.
INSTANTIATE_TEST_SUITE_P(
    Values, SetColorsTest,
    ::testing::Values(ColourCase{31, 15, {}, true, 0xFF}, ColourCase{16, 9, {}, true, 0x90},
                      ColourCase{9, 0, {}, true, 0x09}, ColourCase{{}, 3, {}, true, 0x37},
                      ColourCase{{}, {}, 15, true, 0x07}, ColourCase{32, 0, {}, false, 0},
                      ColourCase{7, 16, {}, false, 0}, ColourCase{7, 0, 16, false, 0},
                      ColourCase{-1, 0, {}, false, 0}, ColourCase{7, 256, {}, false, 0},
                      ColourCase{{}, {}, {}, false, 0}),
    [](const ::testing::TestParamInfo<ColourCase>& p) { return name_of(p.param); });

// The attribute is stored with each cell when it is written, so a new colour reaches later text
// alone.
TEST_F(ConsoleTest, ColourChangeLeavesCellsAlreadyWritten) {
  start_at(1, 1);
  console.write_text("a");
  console.set_colors(12, 0);
  console.write_text("b");
  EXPECT_EQ(at(1, 1), (Cell{'a', 0x07}));
  EXPECT_EQ(at(1, 2), (Cell{'b', 0x0C}));
}

TEST_F(ConsoleTest, CursorOnRow25ScrollsOnceAtTheFirstDisplayOperation) {
  mark_display();
  start_at(25, 1);
  console.sound_bell();  // not a display operation
  EXPECT_EQ(at(1, 1).glyph, 'a');
  // The scroll that row 25 calls for waits until this write, which then starts on row 24. If the
  // second write scrolled again, 'g' would end up on row 23 and row 1 would show 'c'.
  console.write_text("go");
  console.write_text("!");
  EXPECT_EQ(at(1, 1).glyph, 'b');
  EXPECT_EQ(at(23, 1).glyph, 'x');
  EXPECT_EQ(at(24, 1).glyph, 'g');
  EXPECT_EQ(at(24, 3).glyph, '!');
  EXPECT_EQ(at(24, 80), (Cell{' ', 0x07}));  // the row scrolled in is blank
  EXPECT_EQ(device.row_text(25), std::string(80, 'y'));
  EXPECT_EQ(device.bells, 1);
}

// Start position, text and the position wanted afterwards. The name serves both as the test's name
// and in failure messages, so it must be one word.
struct ControlCase {
  const char* name;
  int row, column;       // cursor before
  std::string text;
  int want_row, want_column;
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class ControlTest : public ConsoleTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlTest, MovesTheCursor) {
  const ControlCase c = GetParam();
  start_at(c.row, c.column);
  console.write_text(bytes(c.text));
  EXPECT_EQ(console.cursor_row(), c.want_row);
  EXPECT_EQ(console.cursor_column(), c.want_column);
}

// Column 81 is reached by a tab from column 80, whereas a right move from column 80 goes on to
// column 1 of the next row. At the edges of the window the moves stop: left and up hold on row 1,
// right and down on row 24, so no cursor move scrolls or enters row 25.
INSTANTIATE_TEST_SUITE_P(
    Codes, ControlTest,
    ::testing::Values(ControlCase{"TabFromColumn1", 3, 1, "\t", 3, 9},
                      ControlCase{"TabFromColumn8", 3, 8, "\t", 3, 9},
                      ControlCase{"TabFromColumn9", 3, 9, "\t", 3, 17},
                      ControlCase{"TabAtTheLastStop", 3, 80, "\t", 3, 81},
                      ControlCase{"LineFeed", 3, 5, "\n", 4, 1},
                      ControlCase{"Return", 3, 5, "\r", 4, 1},
                      ControlCase{"Home", 9, 9, "\v", 1, 1},
                      ControlCase{"RightInTheRow", 3, 5, "\x1c", 3, 6},
                      ControlCase{"RightFromTheLastColumn", 3, 80, "\x1c", 4, 1},
                      ControlCase{"RightOnRow24StaysInTheLastColumn", 24, 80, "\x1c", 24, 80},
                      ControlCase{"Left", 3, 5, "\x1d", 3, 4},
                      ControlCase{"LeftFromColumn1", 3, 1, "\x1d", 2, 80},
                      ControlCase{"LeftFromColumn1OfRow2", 2, 1, "\x1d", 1, 80},
                      ControlCase{"LeftOnRow1StaysInColumn1", 1, 1, "\x1d", 1, 1},
                      ControlCase{"UpOnRow1", 1, 4, "\x1e", 1, 4},
                      ControlCase{"Up", 5, 4, "\x1e", 4, 4},
                      ControlCase{"UpFromRow2", 2, 4, "\x1e", 1, 4},
                      ControlCase{"DownOnRow24", 24, 4, "\x1f", 24, 4},
                      ControlCase{"DownFromRow23", 23, 4, "\x1f", 24, 4},
                      ControlCase{"Down", 5, 4, "\x1f", 6, 4},
                      ControlCase{"BellDoesNotMove", 5, 4, "\a", 5, 4}),
    [](const ::testing::TestParamInfo<ControlCase>& p) { return std::string(p.param.name); });

TEST_F(ConsoleTest, TabWritesBlanksInTheCurrentAttribute) {
  mark_display();
  start_at(3, 6);
  console.set_colors(2, 0);
  console.write_text("\t");
  EXPECT_EQ(at(3, 5).glyph, 'c');
  // From column 6 the next stop is 9, so three blanks are written. Columns 5 and 9 keep the marker
  // 'c' of row 3, which shows that the tab wrote nothing beyond them.
  for (int column = 6; column <= 8; ++column) EXPECT_EQ(at(3, column), (Cell{' ', 0x02}));
  EXPECT_EQ(at(3, 9).glyph, 'c');
}

TEST_F(ConsoleTest, FormFeedClearsLikeClearScreen) {
  mark_display();
  start_at(10, 10);
  console.set_colors(14, 4);
  // The "ab" written first is wiped by the form feed, and the "c" after it lands at row 1, column
  // 1. The rest of the display, row 25 included, must be blank in 0x4E.
  console.write_text("ab\fc");
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell expected{static_cast<std::uint8_t>(row == 1 && column == 1 ? 'c' : ' '), 0x4E};
      ASSERT_EQ(at(row, column), expected) << "row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(console.cursor_row(), 1);
  EXPECT_EQ(console.cursor_column(), 2);
}

TEST_F(ConsoleTest, OtherCodesShowTheirGlyphs) {
  start_at(1, 1);
  // Built from a list of characters because a string literal would end at the leading zero byte.
  // Backspace is a glyph here, in contrast to direct_output, where it moves the cursor.
  const std::string codes{'\0', '\x01', '\x06', '\x08', '\x0e', '\x1b', '\x7f', '\x80', '\xff'};
  console.write_text(bytes(codes));
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // The cast matters for codes from 0x80 up: where char is signed, '\xff' would compare as -1
    // and not as 255.
    EXPECT_EQ(at(1, static_cast<int>(i) + 1).glyph, static_cast<std::uint8_t>(codes[i]));
  }
  EXPECT_EQ(console.cursor_column(), static_cast<int>(codes.size()) + 1);
  EXPECT_EQ(device.bells, 0);
}

TEST_F(ConsoleTest, BellInsideTextRingsTheDisplay) {
  start_at(1, 1);
  console.write_text("a\ab");
  EXPECT_EQ(device.bells, 1);
  // The bell takes no cell, so "a" and "b" stand side by side.
  EXPECT_EQ(device.row_text(1).substr(0, 2), "ab");
}

TEST_F(ConsoleTest, CursorHiddenWhileWritingAndRestoredAtTheEnd) {
  mark_display();
  start_at(5, 1);
  console.set_colors(12, 1);
  EXPECT_TRUE(device.screen.cursor_visible());
  console.write_text("hi");
  // The display's cursor stays hidden after the write has ended; finish_console is what shows it
  // again.
  EXPECT_FALSE(device.screen.cursor_visible());
  console.finish_console();
  EXPECT_TRUE(device.screen.cursor_visible());
  // Finishing moves the display's cursor to where the console's stands, just after "hi".
  EXPECT_EQ(device.screen.cursor_row(), 5);
  EXPECT_EQ(device.screen.cursor_column(), 3);
  // Row 25 held 'y' markers until now. Finishing blanks it in 0x07, not in the 12 on 1 that was
  // current.
  for (int column = 1; column <= 80; ++column) ASSERT_EQ(at(25, column), (Cell{' ', 0x07}));
  EXPECT_TRUE(device.finished);
  EXPECT_EQ(attribute_of_next_text(), 0x07);  // the colours are 7 on 0 again
}

// Redirected text never touches the display, so there is no row 25 to tidy up and its markers
// stay. The device is told to finish all the same.
TEST_F(ConsoleTest, FinishWithoutDisplayLeavesTheDisplayAlone) {
  mark_display();
  start_redirected();
  console.write_text_line("to the file");
  console.finish_console();
  EXPECT_EQ(device.row_text(25), std::string(80, 'y'));
  EXPECT_TRUE(device.finished);
}

TEST_F(ConsoleTest, RedirectedOutputEndsLinesWithCrLf) {
  mark_display();
  start_redirected();
  console.write_text("a\nb\rc\vd\fe\x1b");
  console.write_text_line("");
  console.sound_bell();
  console.write_text_line("z");
  // CR and LF each become CR LF, while vertical tab, form feed and escape pass unchanged. The bell
  // goes out as the byte \a in the stream, so the device rings none.
  EXPECT_EQ(device.standard_output, "a\r\nb\r\nc\vd\fe\x1b\r\n\az\r\n");
  EXPECT_EQ(device.row_text(1), std::string(80, 'a'));  // the display is not written
  EXPECT_EQ(device.bells, 0);
}

TEST_F(ConsoleTest, RedirectedOutputKeepsTheLineBreakRule) {
  start_redirected();
  console.write_text(bytes(std::string(75, 'a')));
  console.write_text("12345");  // fits exactly
  console.write_text("b");      // column 81: does not fit
  EXPECT_EQ(device.standard_output, std::string(75, 'a') + "12345\r\nb");
  // 75 and 5 characters reach column 81 with no line end. The "b" then gets one before it and
  // leaves the column at 2.
  EXPECT_EQ(redirected_column_after([](Console& out) {
              out.write_text(bytes(std::string(75, 'a')));
              out.write_text("12345");
              out.write_text("b");
            }),
            2);
}

TEST_F(ConsoleTest, RedirectedColumnCountsEachKindOfCharacter) {
  // Each text follows those of the rows before it.
  const struct {
    const char* text;
    // The tab takes column 4 to 9. Form feed and vertical tab put the column back to 1 although no
    // line end goes out for them.
    int column;
  } steps[] = {{"abc", 4}, {"\t", 9}, {"x\f", 1}, {"xy\v", 1}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    // Step i replays all texts from the first up to its own, since the probe starts from a new
    // console each time.
    EXPECT_EQ(redirected_column_after([&](Console& out) {
                for (std::size_t k = 0; k <= i; ++k) out.write_text(steps[k].text);
              }),
              steps[i].column)
        << "after " << ::testing::PrintToString(steps[i].text);
  }
}

TEST_F(ConsoleTest, RedirectedClearStillClearsTheDisplay) {
  mark_display();
  start_redirected();
  // The clear acts on the display itself, redirected or not, and no form feed or other byte goes
  // to standard output in its place.
  console.clear_screen();
  EXPECT_EQ(device.row_text(10), std::string(80, ' '));
  EXPECT_TRUE(device.standard_output.empty());
}

TEST_F(ConsoleTest, DirectOutputRedirectedGoesOutAsItIs) {
  start_redirected();
  console.write_text("ab");
  // The CR LF in these bytes does not count: after them a text of 79 characters would still get a
  // line end first, as from column 3.
  console.direct_output("\r\nOverflow\a");
  EXPECT_EQ(device.standard_output, "ab\r\nOverflow\a");
  // Direct output leaves the column where the text put it.
  EXPECT_EQ(redirected_column_after([](Console& out) {
              out.write_text("ab");
              out.direct_output("\r\nOverflow\a");
            }),
            3);
}

TEST_F(ConsoleTest, DirectOutputOnTheDisplayKeepsTheCellColours) {
  start_at(1, 1);
  console.set_colors(14, 1);
  // The clear gives every cell 0x1E. The later change to 12 on 0 colours "ab" alone, and the X
  // sent directly takes over the 0x1E of its cell.
  console.clear_screen();
  console.set_colors(12, 0);
  console.write_text("ab");
  console.direct_output("\r\nX\a");
  EXPECT_EQ(at(2, 1), (Cell{'X', 0x1E}));
  EXPECT_EQ(console.cursor_row(), 2);
  EXPECT_EQ(console.cursor_column(), 2);
  EXPECT_EQ(device.bells, 1);
  EXPECT_TRUE(device.standard_output.empty());
}

// A cell nothing has written yet holds light grey on black, as a screen does
// before any program colours it.
TEST_F(ConsoleTest, DirectOutputOnAFreshCellIsLightGreyOnBlack) {
  start_at(3, 5);
  console.direct_output("X");
  EXPECT_EQ(at(3, 5), (Cell{'X', 0x07}));
}

// Direct output on the display: carriage return, line feed and backspace act
// as on a teletype, every other byte but the bell is a glyph.
TEST_F(ConsoleTest, DirectOutputMovesAsATeletype) {
  // Every case starts on row 3, and the rows are given without trailing blanks. In "ab\bc" the
  // backspace goes from column 3 to 2 and "c" replaces "b", which leaves "ac" and column 3. Line
  // feed keeps the column, so "cd" follows at column 3 of row 4.
  const struct {
    const char* name;
    int column;
    std::string bytes;
    std::string row3, row4;
    int cursor_row, cursor_column;
  } cases[] = {
      {"backspace", 1, "ab\bc", "ac", "", 3, 3},
      {"backspace in column 1", 1, "\bx", "x", "", 3, 2},
      {"backspace from column 2", 2, "\bx", "x", "", 3, 2},
      {"backspace from a full row", 81, "\bx", "", "", 3, 81},
      {"line feed keeps the column", 1, "ab\ncd", "ab", "  cd", 4, 5},
      {"return", 4, "ab\rc", "c  ab", "", 3, 2},
      {"other controls are glyphs", 1, "\t\v\x1c", "\t\v\x1c", "", 3, 4},
  };
  for (const auto& c : cases) {
    FakeConsoleDevice shown;
    shown.start_state.cursor_row = 3;
    shown.start_state.cursor_column = c.column;
    Console out(shown);
    out.start_console();
    out.direct_output(c.bytes);
    const auto text = [&shown](int row) {
      std::string t = shown.row_text(row);
      // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the result is
      // an empty string.
      return t.substr(0, t.find_last_not_of(' ') + 1);
    };
    // In the full-row case backspace goes from column 81 to 80 and the "x" lands there. That row
    // is spelled out here, and the case's row3 is not used.
    EXPECT_EQ(text(3), c.column == 81 ? std::string(79, ' ') + "x" : c.row3) << c.name;
    EXPECT_EQ(text(4), c.row4) << c.name;
    EXPECT_EQ(out.cursor_row(), c.cursor_row) << c.name;
    EXPECT_EQ(out.cursor_column(), c.cursor_column) << c.name;
  }
}

TEST_F(ConsoleTest, ConsoleDeviceBytesShowAsGlyphsOnTheDisplay) {
  start_at(1, 1);
  ScreenOutput& screen = console;
  ASSERT_TRUE(screen.console_is_screen());
  screen.write_to_console("\x1b[2Jok\r\n");
  // Escape is shown as glyph 0x1B and the bytes after it as plain text, so "[2J" clears nothing.
  // CR and LF at the end still move the cursor.
  EXPECT_EQ(at(1, 1).glyph, 0x1B);
  EXPECT_EQ(device.row_text(1).substr(1, 5), "[2Jok");
  EXPECT_EQ(console.cursor_row(), 2);
  EXPECT_EQ(console.cursor_column(), 1);
  EXPECT_TRUE(device.standard_output.empty());
}

TEST_F(ConsoleTest, ConsoleDeviceIsNotTheScreenWhenRedirected) {
  start_redirected();
  const ScreenOutput& screen = console;
  EXPECT_FALSE(screen.console_is_screen());
}

TEST_F(ConsoleTest, ScreenDeviceBytesActAsWrittenText) {
  start_at(1, 1);
  ScreenOutput& screen = console;
  // A lone CR ends the line here, as in write_text. Through write_to_console it would go back to
  // column 1 of the same row, and "two" would cover "one".
  screen.write_to_screen("one\rtwo");
  EXPECT_EQ(device.row_text(1).substr(0, 3), "one");
  EXPECT_EQ(device.row_text(2).substr(0, 3), "two");
}

// Through the console the channels reach the device's held output: the
// screen shown so far goes out before each read of a device, never after.
TEST_F(ConsoleTest, ChannelsReleaseTheDevicesHeldOutputBeforeEachDeviceRead) {
  start_at(1, 1);
  FakeDos dos;
  dos.add_host_device(HostDevice::Keyboard, "ab\r");
  TextFiles files(dos);
  files.set_screen_output(&console);
  std::vector<int> reads_at_release;
  // Notes how many reads had been made at each release, which gives the order of the two and not
  // just their number.
  device.on_release = [&] { reads_at_release.push_back(dos.calls(DosCall::Read)); };
  files.open_for_reading("kybd:", 1);
  EXPECT_EQ(std::string(files.read_line(1).view()), "ab");
  // The three characters "a", "b" and CR take one read each. The count starts at 0 because a
  // release comes before the first read; a release after it would give 1 first.
  EXPECT_EQ(reads_at_release, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(device.releases, 3);
}

TEST_F(ConsoleTest, RedirectionIsWhatTheDeviceFoundAtStart) {
  // The first flag says that output is a terminal, the second that input is. Here output alone is
  // redirected, and waiting for a key must still reach the device.
  device.start_state = ConsoleStart{false, true, 1, 1};
  console.start_console();
  EXPECT_TRUE(console.output_redirected());
  EXPECT_FALSE(console.input_redirected());
  console.wait_for_key();
  EXPECT_EQ(device.keys_waited, 1);
}

}  // namespace
}  // namespace doorweft

namespace doorweft {
namespace {

// Counts how often the console says it needs the whole display.
class WholeDisplayDevice : public testing::FakeConsoleDevice {
 public:
  // Counts the request and does nothing else, so a case can check the exact number of requests.
  void take_whole_display() override { ++whole_wanted; }
  int whole_wanted = 0;
};

// Only a clear and a move upward need the whole display; text, line ends,
// colours and moves within a row or downward are drawn where the shell's
// cursor stands.
TEST(ConsoleWholeDisplay, OnlyAClearOrAMoveUpwardNeedsIt) {
  const struct {
    const char* name;
    // Brings the cursor to where the operation needs it: a line end to give an upward move a row
    // above, or some text to give a left move room within the row.
    void (*before)(Console&);
    void (*operation)(Console&);
    int wanted;
  } cases[] = {
      {"text, a line end and colours", [](Console&) {},
       [](Console& c) {
         // Takes in a tab, a right and a down move as well as the teletype's CR, backspace and LF.
         // None of them goes to a row above, so the count must stay 0.
         c.set_colors(14, 1);
         c.write_text_line("text\r\nmore\n");
         c.write_text("\t\x1c\x1f");
         c.direct_output("\r\b\n");
         c.sound_bell();
       },
       0},
      {"clear_screen", [](Console&) {}, [](Console& c) { c.clear_screen(); }, 1},
      {"a form feed", [](Console&) {}, [](Console& c) { c.write_text("\f"); }, 1},
      {"home on the first row", [](Console&) {}, [](Console& c) { c.write_text("\v"); }, 1},
      {"up from the second row", [](Console& c) { c.write_text_line(""); },
       [](Console& c) { c.write_text("\x1e"); }, 1},
      {"up on the first row, which stays", [](Console&) {}, [](Console& c) { c.write_text("\x1e"); }, 0},
      {"left from column 1 to the row above", [](Console& c) { c.write_text_line(""); },
       [](Console& c) { c.write_text("\x1d"); }, 1},
      {"left within the row", [](Console& c) { c.write_text("ab"); },
       [](Console& c) { c.write_text("\x1d"); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WholeDisplayDevice device;
    Console console(device);
    console.start_console();
    c.before(console);
    // Makes sure that the preparation asked for nothing, so that the count below comes from the
    // operation alone.
    ASSERT_EQ(device.whole_wanted, 0);
    c.operation(console);
    EXPECT_EQ(device.whole_wanted, c.wanted);
  }
}

}  // namespace
}  // namespace doorweft
