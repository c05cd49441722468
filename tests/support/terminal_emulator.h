// A small terminal for tests: it understands exactly the ECMA-48 subset the
// terminal display sends and records anything else it meets, so a test can
// check both what a real terminal would show and that nothing stray was sent.
#ifndef DOORWEFT_TESTS_SUPPORT_TERMINAL_EMULATOR_H_
#define DOORWEFT_TESTS_SUPPORT_TERMINAL_EMULATOR_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace doorweft::testing {

struct ScreenCell {
  char32_t glyph = ' ';
  int foreground = -1;  // ECMA-48 colour 0-15, -1 for the default
  int background = -1;
  bool blink = false;
};

class TerminalEmulator {
 public:
  TerminalEmulator(int rows, int columns);

  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const ScreenCell& cell(int row, int column) const;
  std::u32string row_text(int row) const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool has_scroll_region() const { return top_ != 1 || bottom_ != rows_; }
  bool pen_is_default() const;
  int bells() const { return bells_; }
  // Every byte or sequence that is not part of the subset, as received.
  const std::vector<std::string>& strays() const { return strays_; }

 private:
  void control(char c);
  void sequence(std::string_view parameters, char final);
  void select_graphic(std::string_view parameters);
  void print(char32_t glyph);
  void line_feed();
  void erase(int row, int first_column, int last_column);

  int rows_;
  int columns_;
  std::vector<ScreenCell> cells_;
  int row_ = 1;
  int column_ = 1;
  bool pending_wrap_ = false;
  int top_;
  int bottom_;
  ScreenCell pen_;
  bool cursor_visible_ = true;
  int bells_ = 0;
  std::vector<std::string> strays_;
  std::string partial_;  // an escape sequence or UTF-8 character cut by feed
};

// The ECMA-48 colour a PC colour number shows as.
int ecma_colour_of(int pc_colour);

// Records a test failure for every known cell of the display, on the
// terminal rows it maps to, that the emulated terminal does not show alike.
void expect_shows_display(const TerminalEmulator& terminal, const Display& display, int row_offset);
// While the run goes on (not after the give-back): a visible cursor of the
// display stands on the terminal where the display has it, within its columns.
void expect_cursor_as_display(const TerminalEmulator& terminal, const Display& display, int row_offset);

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_TERMINAL_EMULATOR_H_
