/*
 * Interprets a byte stream as a terminal would and checks the resulting screen against a Display.
 * feed splits the bytes into glyphs, control characters and escape sequences, which update one
 * shared state: the cells, the cursor, the pen, the scroll region and the pending wrap. Input it
 * does not support is collected in strays_ for a test to inspect. The two expect_ functions then
 * compare cells and cursor with the Display, translating its PC colours and CP437 glyphs first.
 */
#include "support/terminal_emulator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/screen/cp437.h"

namespace doorweft::testing {
namespace {

// Splits parameters at semicolons, with an empty one counting as 0: ";5" gives {0, 5}, "5;" gives
// {5, 0}, and an empty text gives no values at all.
std::vector<int> numbers(std::string_view parameters) {
  std::vector<int> values;
  int value = 0;
  bool any = false;
  for (const char c : parameters) {
    if (c == ';') {
      values.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else {
      value = value * 10 + (c - '0');
      any = true;
    }
  }
  if (any || !values.empty()) values.push_back(any ? value : 0);
  return values;
}

// Zero counts as missing, so "0;7H" goes to row 1, column 7.
int number_or(const std::vector<int>& values, std::size_t i, int fallback) {
  return i < values.size() && values[i] != 0 ? values[i] : fallback;
}

}  // namespace

// Swaps bits 0 and 2, because PC colours keep blue in bit 0 and red in bit 2, and the terminal's
// the other way round. Green and the brightness bit stay: 1 becomes 4, and 14 becomes 11.
int ecma_colour_of(int pc_colour) {
  const int low = pc_colour & 7;
  return (pc_colour & 8) | (low & 2) | ((low & 1) << 2) | ((low & 4) >> 2);
}

TerminalEmulator::TerminalEmulator(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)),
      top_(1), bottom_(rows) {}

// Rows and columns count from 1 and are not checked; with 80 columns, row 2, column 1 is index 80.
const ScreenCell& TerminalEmulator::cell(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

std::u32string TerminalEmulator::row_text(int row) const {
  std::u32string text;
  for (int column = 1; column <= columns_; ++column) text.push_back(cell(row, column).glyph);
  return text;
}

// A colour of -1 is the terminal's own default, which is distinct from black, 0.
bool TerminalEmulator::pen_is_default() const {
  return pen_.foreground == -1 && pen_.background == -1 && !pen_.blink;
}

// Input may be cut anywhere: an unfinished sequence or UTF-8 character waits in partial_ and is
// put before the next input. So "ESC[1" followed by "0;5H" still moves to row 10, column 5.
void TerminalEmulator::feed(std::string_view input) {
  std::string bytes = partial_ + std::string(input);
  partial_.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1b) {
      if (i + 1 >= bytes.size()) {
        partial_ = bytes.substr(i);
        return;
      }
      if (bytes[i + 1] != '[') {
        strays_.push_back(bytes.substr(i, 2));
        i += 2;
        continue;
      }
      std::size_t end = i + 2;
      while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';' ||
                                    bytes[end] == '?')) {
        ++end;
      }
      if (end >= bytes.size()) {
        partial_ = bytes.substr(i);
        return;
      }
      if (bytes[end] == '\x18') {  // CAN abandons the sequence
        i = end + 1;
        continue;
      }
      // Passes what lies between the bracket and the final byte: "10;5" and 'H' for "ESC[10;5H".
      sequence(std::string_view(bytes).substr(i + 2, end - i - 2), bytes[end]);
      i = end + 1;
    } else if (byte < 0x20 || byte == 0x7f) {
      control(static_cast<char>(byte));
      ++i;
    } else if (byte < 0x80) {
      print(byte);
      ++i;
    } else {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      // A continuation byte without a lead byte before it.
      if (length == 1) {
        strays_.push_back(bytes.substr(i, 1));
        ++i;
        continue;
      }
      if (i + length > bytes.size()) {
        partial_ = bytes.substr(i);
        return;
      }
      // The mask keeps the lead byte's payload, 4 bits for a length of 3. E2 96 88 gives 2, then
      // 0x96, then 0x2588.
      char32_t glyph = byte & (0xFF >> (length + 1));
      for (std::size_t k = 1; k < length; ++k) {
        glyph = (glyph << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      }
      print(glyph);
      i += length;
    }
  }
}

void TerminalEmulator::control(char c) {
  switch (c) {
    case '\r':
      column_ = 1;
      pending_wrap_ = false;
      break;
    case '\n':
      // Moves down only; the column stays until a carriage return.
      line_feed();
      break;
    case '\a':
      ++bells_;
      break;
    case '\x18':
      break;
    default:
      strays_.push_back(std::string(1, c));
  }
}

// Scrolls only when the cursor is on the region's last row, and the cursor then stays there.
// Elsewhere it moves down one row, stopping at the screen's last.
void TerminalEmulator::line_feed() {
  pending_wrap_ = false;
  if (row_ == bottom_) {
    // Only a scroll of the whole screen adds to the history, and the row is saved before the
    // copying below overwrites it.
    if (top_ == 1 && bottom_ == rows_) history_.push_back(row_text(1));
    // Going from top to bottom, each row is read before it is overwritten.
    for (int row = top_; row < bottom_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)] = cell(row + 1, column);
      }
    }
    erase(bottom_, 1, columns_);
  } else if (row_ < rows_) {
    ++row_;
  }
}

void TerminalEmulator::erase(int row, int first_column, int last_column) {
  for (int column = first_column; column <= last_column; ++column) {
    ScreenCell& target = cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
    target = ScreenCell{};
    target.background = pen_.background;  // erasing uses the current background
  }
}

void TerminalEmulator::sequence(std::string_view parameters, char final) {
  // Private sequences are dealt with before numbers(), which expects only digits and semicolons.
  if (parameters == "?25" && (final == 'h' || final == 'l')) {
    cursor_visible_ = final == 'h';
    return;
  }
  if (!parameters.empty() && parameters[0] == '?') {
    strays_.push_back("ESC[" + std::string(parameters) + final);
    return;
  }
  const std::vector<int> values = numbers(parameters);
  switch (final) {
    case 'H':
      // A position beyond the edge is clamped to it: "99;99H" on 25 by 80 goes to row 25, column
      // 80.
      row_ = std::clamp(number_or(values, 0, 1), 1, rows_);
      column_ = std::clamp(number_or(values, 1, 1), 1, columns_);
      pending_wrap_ = false;
      break;
    case 'C':
      column_ = std::min(columns_, column_ + number_or(values, 0, 1));
      pending_wrap_ = false;
      break;
    case 'm':
      select_graphic(parameters);
      break;
    case 'K':
      if (number_or(values, 0, 0) != 0) strays_.push_back("EL with a parameter");
      erase(row_, column_, columns_);
      break;
    case 'J':
      // Clearing the whole screen leaves the cursor where it is.
      if (number_or(values, 0, 0) == 2) {
        for (int row = 1; row <= rows_; ++row) erase(row, 1, columns_);
      } else if (number_or(values, 0, 0) == 0) {
        erase(row_, column_, columns_);
        for (int row = row_ + 1; row <= rows_; ++row) erase(row, 1, columns_);
      } else {
        strays_.push_back("ED with a parameter");
      }
      break;
    // Sets the region in which line_feed scrolls; without parameters it is the whole screen again.
    // The cursor goes to the top left corner.
    case 'r':
      top_ = number_or(values, 0, 1);
      bottom_ = number_or(values, 1, rows_);
      row_ = column_ = 1;
      pending_wrap_ = false;
      break;
    default:
      strays_.push_back("ESC[" + std::string(parameters) + final);
  }
}

void TerminalEmulator::select_graphic(std::string_view parameters) {
  std::vector<int> values = numbers(parameters);
  // "ESC[m" without a number is a reset, like "ESC[0m".
  if (values.empty()) values.push_back(0);
  // Applied from left to right, so "0;91;44" resets the pen, then sets foreground 9 and background
  // 4. Bold and other unsupported attributes become strays.
  for (const int v : values) {
    if (v == 0) {
      pen_ = ScreenCell{};
    } else if (v >= 30 && v <= 37) {
      pen_.foreground = v - 30;
    } else if (v >= 90 && v <= 97) {
      pen_.foreground = v - 90 + 8;
    } else if (v >= 40 && v <= 47) {
      pen_.background = v - 40;
    } else if (v == 39) {
      pen_.foreground = -1;
    } else if (v == 49) {
      pen_.background = -1;
    } else if (v == 5 || v == 25) {
      pen_.blink = v == 5;
    } else {
      strays_.push_back("SGR " + std::to_string(v));
    }
  }
}

void TerminalEmulator::print(char32_t glyph) {
  // A glyph in the last column leaves the cursor there, and only the next glyph wraps. On 80
  // columns the 81st lands on the next row, and a full bottom row does not scroll until more is
  // printed.
  if (pending_wrap_) {
    column_ = 1;
    line_feed();
  }
  ScreenCell& target = cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)];
  // The pen is copied first, as it would otherwise overwrite the glyph.
  target = pen_;
  target.glyph = glyph;
  if (column_ < columns_) {
    ++column_;
  } else {
    pending_wrap_ = true;
  }
}

// Display row r is looked for on terminal row r + row_offset; rows that fall outside the terminal
// and cells the display does not know are skipped.
void expect_shows_display(const TerminalEmulator& terminal, const Display& display, int row_offset,
                          bool relative) {
  for (int row = 1; row <= display.rows(); ++row) {
    const int shown_row = row + row_offset;
    if (shown_row < 1 || shown_row > terminal.rows()) continue;
    for (int column = 1; column <= std::min(display.columns(), terminal.columns()); ++column) {
      if (!display.known(row, column)) continue;
      const Cell& want = display.cell(row, column);
      const ScreenCell& got = terminal.cell(shown_row, column);
      // Attribute 0x9E has background 1, which is 4 on the terminal, foreground 14, which is 11,
      // and the blink bit set.
      const int background = ecma_colour_of((want.attribute >> 4) & 7);
      EXPECT_EQ(static_cast<std::uint32_t>(got.glyph),
                static_cast<std::uint32_t>(cp437_to_unicode(want.glyph)))
          << "glyph at row " << row << ", column " << column;
      // With `relative`, a blank on black may also still have the terminal's default background.
      const bool untouched_blank = relative && background == 0 && got.background == -1 &&
                                   (want.glyph == ' ' || want.glyph == 0);
      if (!untouched_blank) {
        EXPECT_EQ(got.background, background) << "background at row " << row << ", column " << column;
      }
      // Foreground and blink cannot be seen on a blank, so they are not compared there.
      if (want.glyph != ' ' && want.glyph != 0) {
        EXPECT_EQ(got.foreground, ecma_colour_of(want.attribute & 15))
            << "foreground at row " << row << ", column " << column;
        EXPECT_EQ(got.blink, (want.attribute & 0x80) != 0)
            << "blink at row " << row << ", column " << column;
      }
    }
  }
}

// Checks nothing when the display hides its cursor or has it on a row outside the terminal. On a
// narrower terminal the cursor is expected in the last column.
void expect_cursor_as_display(const TerminalEmulator& terminal, const Display& display, int row_offset) {
  const int cursor_row = display.cursor_row() + row_offset;
  if (!display.cursor_visible() || cursor_row < 1 || cursor_row > terminal.rows()) return;
  EXPECT_TRUE(terminal.cursor_visible()) << "cursor hidden";
  EXPECT_EQ(terminal.cursor_row(), cursor_row) << "cursor row";
  EXPECT_EQ(terminal.cursor_column(), std::min(display.cursor_column(), terminal.columns())) << "cursor column";
}

}  // namespace doorweft::testing
